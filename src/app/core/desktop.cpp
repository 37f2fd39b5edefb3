/*
 * Builds the fixed table of document types by splitting seven-field type strings, and writes each
 * type's extension, type name, open command and icons into the class root through ConfigPaths. It
 * also shortens long paths for menus by replacing middle folders with "...", and looks up page
 * sizes in a static paper table. Both tables are function-local statics, built on the first call
 * and returned by reference after that.
 */
#include "app/core/desktop.h"

#include <cmath>

#include "app/core/profile.h"

namespace quire::app {

// Always yields exactly seven fields, and fields missing at the end come out empty. For example,
// "a\nb" gives "a", "b" and five empty strings.
DocumentType ParseDocumentTypeString(int resourceId, std::string_view text) {
    std::vector<std::string> f;
    size_t start = 0;
    while (f.size() < 7) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        // Once the text is used up, start is text.size() + 1, and substr would throw for it, so an
        // empty field is pushed instead.
        f.emplace_back(start <= text.size() ? text.substr(start, end - start) : "");
        start = end + 1;
    }
    return {resourceId, f[0], f[1], f[2], f[3], f[4], f[5], f[6]};
}

const std::vector<DocumentType>& DocumentTypes() {
    // The WYP and TPM strings end in a newline, but the empty eighth field after it is never read
    // because parsing stops at seven fields.
    static const std::vector<DocumentType> kTypes = {
        ParseDocumentTypeString(
            129, "\nUntitled\nTeX file\nTEX Files (*.tex)\n.tex\nQuire.Document\nQuire Document"),
        ParseDocumentTypeString(
            132,
            "\nUntitled\nDVI file\nDVI Files (*.dvi)\n.DVI\nQuireDVI.Document\nQuire DVI Document"),
        ParseDocumentTypeString(
            149, "\nUntitled\nPS file\nPS Files (*.ps)\n.PS\nQuirePS.Document\nQuire PS Document"),
        ParseDocumentTypeString(
            151,
            "\nUntitled\nPDF file\nPDF Files (*.pdf)\n.PDF\nQuirePS.Document\nQuire PS Document"),
        ParseDocumentTypeString(
            150,
            "\nUntitled\nEPS file\nEPS Files (*.eps)\n.EPS\nQuirePS.Document\nQuire PS Document"),
        ParseDocumentTypeString(155,
                                "\nUntitled\nWYP file\nWYP Files (*.wyp)\n.WYP\nQuireWYP.Document\n"
                                "Quire Project File\n"),
        ParseDocumentTypeString(
            156,
            "\nUntitled\nTPM file\nTPM Files (*.tpm)\n.TPM\nQuireTPM.Document\nTeX Package File\n"),
    };
    return kTypes;
}

void RegisterHousekeeping(ConfigPaths& paths) {
    paths.WriteString("/HKCR/.tex/PersistentHandler/", "{5e941d80-bf96-11cd-b579-08002b30bfeb}");
    paths.WriteDword("/HKCU/Console/FullScreen", 0);
}

void RegisterFileTypes(ConfigPaths& paths, const std::string& executable) {
    // Quoting both the executable and %1 keeps paths with blanks as single arguments.
    const std::string open = "\"" + executable + "\" \"%1\"";
    for (const auto& t : DocumentTypes()) {
        paths.WriteString("/HKCR/" + t.extension + "/", t.typeId);
        paths.WriteString("/HKCR/" + t.typeId + "/", t.typeName);
        paths.WriteString("/HKCR/" + t.typeId + "/shell/open/command/", open);
        // Runs for every type on every call, whether or not the key exists.
        paths.DeleteKey("/HKCR/" + t.typeId + "/shell/open/ddeexec/Application/");
    }
    // Only the TeX and DVI types get icons; the suffix is appended to the executable path.
    const std::pair<const char*, const char*> icons[] = {{"Quire.Document", ",1"},
                                                         {"QuireDVI.Document", ",2"}};
    for (const auto& [typeId, suffix] : icons) {
        std::string path = std::string("/HKCR/") + typeId + "/DefaultIcon/";
        std::string want = executable + suffix, have;
        // Writes only when the value is missing or differs, so an unchanged store is not
        // rewritten.
        if (!paths.ReadString(path, have) || have != want)
            paths.WriteString(path, want);
    }
}

std::string AbbreviatePath(std::string_view path, size_t maxLength) {
    if (path.size() <= maxLength)
        return std::string(path);
    size_t lastSlash = path.rfind('/');
    if (lastSlash == std::string_view::npos)
        return std::string(path);
    std::string_view name = path.substr(lastSlash + 1);
    // Keep the first folder ("/home") and drop folders after it until it fits.
    size_t firstEnd = path.find('/', 1);
    // Example with maxLength 20: for "/home/u/proj/src/main.tex", head is "/home/". The loop tries
    // "/home/.../proj/src/main.tex" (27 characters) and "/home/.../src/main.tex" (22), then
    // returns "/home/.../main.tex" (18).
    std::string_view head = path.substr(0, firstEnd == std::string_view::npos ? 0 : firstEnd + 1);
    std::string_view tail = path.substr(head.size());
    while (!tail.empty()) {
        size_t next = tail.find('/');
        if (next == std::string_view::npos)
            break;
        tail = tail.substr(next + 1);
        std::string candidate = std::string(head) + ".../" + std::string(tail);
        if (candidate.size() <= maxLength)
            return candidate;
    }
    // When even the shortest candidate is too long, the bare name is returned, and it may still
    // exceed maxLength.
    return std::string(name);
}

const std::vector<PaperSize>& StandardPaperSizes() {
    // Letter, Legal and Executive are in inches and the A sizes in centimetres. MatchPaperSize
    // returns positions in this order.
    static const std::vector<PaperSize> kSizes = {
        {"Letter", 8.5, 11, false}, {"Legal", 8.5, 14, false}, {"Executive", 7.25, 10.5, false},
        {"A0", 84.1, 118.9, true},  {"A1", 59.4, 84.1, true},  {"A2", 42.0, 59.4, true},
        {"A3", 29.7, 42.0, true},   {"A4", 21.0, 29.7, true},  {"A5", 14.8, 21.0, true},
        {"A6", 10.5, 14.8, true},
    };
    return kSizes;
}

int MatchPaperSize(double width, double height, bool centimetres) {
    const auto& sizes = StandardPaperSizes();
    for (size_t i = 0; i < sizes.size(); ++i) {
        const auto& p = sizes[i];
        // Width and height are compared in order, so a landscape 11 x 8.5 gives -1. A width of
        // 8.499 still matches Letter's 8.5, but 8.49 does not.
        if (p.centimetres == centimetres && std::fabs(p.width - width) < 0.005 &&
            std::fabs(p.height - height) < 0.005)
            return int(i);
    }
    return -1;
}

}  // namespace quire::app
