/*
 * Reads package descriptions written as TPM elements inside an RDF document, from a plain file or
 * from the first ".tpm" entry of a ZIP archive. A small tag scanner keeps each element's text by
 * name, plus the package names under Requires and the map files under Installation. FromRepository
 * builds the same shape from a TeX Live database record, and ToTpmText writes a description back
 * in a form the scanner reads the same way. GatherPackages scans the configured trees for
 * installed and available descriptions, adds an online list and web packages, then sorts each list
 * and keeps one package per case-insensitive name. IsInstalled rewrites m_source, so callers probe
 * a copy.
 */
#include "packages/core/tpm_package.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "packages/core/tlpdb.h"
#include "packages/core/zip_access.h"
#include "platform/paths.h"
#include "platform/temp_files.h"

namespace quire::packages {

namespace fs = std::filesystem;
using platform::EqualNoCase;
using platform::JoinPath;

namespace {

// Tag prefixes matched at the start of a scanned piece. The Requires and addMap prefixes end just
// before the value or attributes that follow them.
constexpr std::string_view kRequiresTag = "<TPM:Package name=\"";
constexpr std::string_view kAddMapTag = "<TPM:Execute function=\"addMap\"";
constexpr std::string_view kExecuteTag = "<TPM:Execute";
constexpr std::string_view kMixedMode = "mode=\"mixed\"";
constexpr std::string_view kParameter = "parameter=\"";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           EqualNoCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The attribute value that starts text: up to a blank, a double quote or the tag's end.
std::string ValueAt(std::string_view text) {
    // `foo"/>` gives "foo" and `a b` gives "a". A leading quote or blank gives "", which callers
    // take as no value.
    size_t end = 0;
    while (end < text.size() && !IsSpace(text[end]) && text[end] != '"' && text[end] != '>')
        ++end;
    return std::string(text.substr(0, end));
}

// The map file named by an addMap tag ("" when it names none); rest follows the function.
std::string AddMapParameter(std::string_view rest) {
    auto skipSpace = [&] {
        while (!rest.empty() && IsSpace(rest.front()))
            rest.remove_prefix(1);
    };
    skipSpace();
    // The mode attribute is recognised only before parameter, and it is skipped rather than kept.
    // ` mode="mixed" parameter="x.map"/>` and ` parameter="x.map"/>` both give "x.map", while any
    // other attribute before parameter gives "".
    if (rest.substr(0, kMixedMode.size()) == kMixedMode) {
        rest.remove_prefix(kMixedMode.size());
        skipSpace();
    }
    if (rest.substr(0, kParameter.size()) != kParameter)
        return {};
    return ValueAt(rest.substr(kParameter.size()));
}

// Splits on line feeds and drops empty lines, so "a\n\nb\n" gives {"a", "b"}; carriage returns are
// left in place.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        if (end > pos)
            lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

// Returns "" when the file cannot be opened or reading fails, and ParseText then refuses it, since
// that text lacks "tpm.dtd".
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return {};
    return text;
}

// The error_code overload makes a missing or unreadable path give false instead of throwing.
bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// A package name that can stand as a file name in a tree (no folder parts).
bool IsPlainName(const std::string& name) {
    // Checked before a name is joined into paths, so a name like "../x" or "a/b" never leads
    // outside the tpm folders.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

// weakly_canonical resolves the part of each path that exists. If either call fails the raw
// strings are compared, and an empty path matches nothing, so an unset root is never taken as
// equal to another.
bool SameFolder(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty())
        return false;
    std::error_code ec1, ec2;
    const fs::path ca = fs::weakly_canonical(fs::path(a), ec1);
    const fs::path cb = fs::weakly_canonical(fs::path(b), ec2);
    if (ec1 || ec2)
        return a == b;
    // "dir" and "dir/" name the same folder.
    return (ca / "").lexically_normal() == (cb / "").lexically_normal();
}

// Platforms of binary packages: a dependency "name.PLATFORM" (or the placeholder
// "name.ARCH") is only needed on that platform.
bool IsPlatformDependency(const std::string& depend) {
    // "foo.ARCH" and "foo.win32" are platform dependencies, and so is "foo.x86_64-linux", because
    // "x86_64" is a listed CPU. "foo.bar-baz" is not, for its unknown CPU, and neither is
    // "foo.sty", which has no dash. A dot at index 0 never counts.
    const size_t dot = depend.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    const std::string suffix = depend.substr(dot + 1);
    if (depend.find(".ARCH") != std::string::npos || suffix == "win32" || suffix == "windows")
        return true;
    const size_t dash = suffix.find('-');
    if (dash == std::string::npos)
        return false;
    // The CPU is the text before the first dash of the suffix, matched exactly.
    static const char* const kCpus[] = {
        "aarch64", "alpha",   "amd64", "armel",     "armhf",  "hppa",  "i386",    "mips",
        "mipsel",  "powerpc", "sparc", "universal", "x86_64", "arm64", "sparc64", "ppc64le"};
    const std::string cpu = suffix.substr(0, dash);
    return std::any_of(std::begin(kCpus), std::end(kCpus), [&](const char* c) { return cpu == c; });
}

// Free text from outside goes into a description on one line at most and without "<":
// the scanner would take "<" as the start of a tag. Angle brackets become parentheses.
std::string CleanText(std::string_view text) {
    // "  a<b> " becomes "a(b)".
    std::string out(Trim(text));
    for (char& c : out) {
        if (c == '<')
            c = '(';
        else if (c == '>')
            c = ')';
    }
    return out;
}

// Each path is trimmed and blank ones are skipped. A "RELOC/" prefix is rewritten to "texmf/", so
// "RELOC/tex/latex/foo/foo.sty" becomes "texmf/tex/latex/foo/foo.sty". The result has one path per
// line and no final line feed.
std::string JoinLines(const std::vector<std::string>& paths) {
    std::string out;
    for (const std::string& path : paths) {
        std::string line(Trim(path));
        if (line.empty())
            continue;
        if (line.rfind("RELOC/", 0) == 0)
            line = "texmf/" + line.substr(6);
        if (!out.empty())
            out += '\n';
        out += line;
    }
    return out;
}

// Element text as written: nothing that the scanner would read as a tag, nothing that the
// trimming of the text would remove.
std::string WritableText(std::string_view text) {
    // Only "<" has to go: the scanner reads text up to the next "<", so a ">" in text reads back
    // unchanged. Trimming here makes the written text equal what ParseText's trim gives back.
    std::string out(Trim(text));
    std::replace(out.begin(), out.end(), '<', '(');
    return out;
}

void WriteElement(std::string& out, const std::string& name, const std::string& text) {
    const std::string value = WritableText(text);
    // "1.2" gives `  <TPM:Version>1.2</TPM:Version>`. `<TPM:Date></TPM:Date>` would yield no text
    // piece, so Date would be missing on reading; a line feed between the tags yields a piece that
    // trims to "" and keeps Date present.
    if (!value.empty() && value.find('\n') == std::string::npos) {
        out += "  <TPM:" + name + ">" + value + "</TPM:" + name + ">\n";
        return;
    }
    // Empty and multi-line texts stand between line ends: an element without text between
    // its tags would not be read back at all.
    out += "  <TPM:" + name + ">\n";
    if (!value.empty())
        out += value + "\n";
    out += "  </TPM:" + name + ">\n";
}

// Compares lower-cased ASCII copies, so "Foo" and "foo" sort as equal.
bool LessNoCase(const TpmPackage& a, const TpmPackage& b) {
    const std::string x = platform::ToLowerAscii(a.Name());
    const std::string y = platform::ToLowerAscii(b.Name());
    return x < y;
}

// stable_sort keeps insertion order among names that differ only in case, and unique keeps the
// first of each run. The package read first therefore wins: "Foo" from an earlier source hides
// "foo" from a later one.
void SortUnique(std::vector<TpmPackage>& list) {
    std::stable_sort(list.begin(), list.end(), LessNoCase);
    auto last = std::unique(list.begin(), list.end(), [](const TpmPackage& a, const TpmPackage& b) {
        return EqualNoCase(a.Name(), b.Name());
    });
    list.erase(last, list.end());
}

struct Pattern {
    const char* folder;
    const char* extension;
};

// Tpm folders of installed packages, relative to a TeX root. "texmf/tpm" is scanned itself as well
// as through its collection and package subfolders.
constexpr Pattern kInstalledPatterns[] = {
    {"texmf/tpm/collection", "tpm"}, {"texmf/tpm/package", "tpm"}, {"texmf/tpm", "tpm"},
    {"texmf-dist/tpm", "tpm"},       {"texmf-doc/tpm", "tpm"},
};

// Folders, relative to a root, that may hold available descriptions. The empty folder means the
// root itself, and the last entry takes ZIP archives, which Parse opens.
constexpr Pattern kAvailablePatterns[] = {
    {"tpm/collection", "tpm"},
    {"tpm/collections", "tpm"},
    {"texmf/tpm/collection", "tpm"},
    {"texmf/tpm/collections", "tpm"},
    {"tpm/package", "tpm"},
    {"tpm/packages", "tpm"},
    {"texmf/tpm/package", "tpm"},
    {"texmf/tpm/packages", "tpm"},
    {"", "tpm"},
    {"tpm", "tpm"},
    {"tpm", "zip"},
};

// The descriptions installed directly in the install tree ("texmf/" paths land there).
constexpr Pattern kInstallTreePatterns[] = {
    {"tpm/collection", "tpm"},
    {"tpm/package", "tpm"},
};

// The files of folder with that extension (any case), sorted by name.
std::vector<std::string> FilesWithExtension(const std::string& folder, std::string_view extension) {
    std::vector<std::string> files;
    std::error_code ec;
    // An empty folder means the current folder, and a folder that cannot be opened gives an empty
    // list.
    fs::directory_iterator it(folder.empty() ? "." : folder, ec);
    if (ec)
        return files;
    // increment(ec) stops the scan at the first error, keeping the files found so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code typeError;
        if (!entry.is_regular_file(typeError))
            continue;
        const std::string name = entry.path().filename().string();
        // The name must have something before ".EXT": "x.tpm" and "X.TPM" match, but a file named
        // just ".tpm" does not.
        if (name.size() > extension.size() + 1 && name[name.size() - extension.size() - 1] == '.' &&
            EndsWithNoCase(name, extension))
            files.push_back(name);
    }
    // Bare names are sorted before the folder is joined, so files within a folder come in byte
    // order of their names.
    std::sort(files.begin(), files.end());
    for (std::string& name : files)
        name = JoinPath(folder, name);
    return files;
}

// Templated on the array size so that each pattern table can be passed as it is.
template <size_t N>
void ReadSource(const std::string& root, const Pattern (&patterns)[N], bool available,
                const PackageRoots& roots, std::vector<TpmPackage>& list) {
    if (root.empty())
        return;
    for (const Pattern& pattern : patterns) {
        const std::string folder =
            *pattern.folder ? JoinPath(root, pattern.folder) : std::string(root);
        for (const std::string& file : FilesWithExtension(folder, pattern.extension)) {
            TpmPackage package;
            // Files that do not parse are skipped without notice.
            if (!package.Parse(file))
                continue;
            if (available) {
                // IsInstalled rewrites m_source, so it runs on a copy and the listed package keeps
                // pointing at the description just read.
                TpmPackage probe = package;
                if (probe.IsInstalled(roots))
                    continue;
            }
            list.push_back(std::move(package));
        }
    }
}

// The entries of the online package list: records separated by lines that begin with "-".
void ReadOnlineList(const std::string& path, std::vector<TpmPackage>& list) {
    // A list that cannot be opened adds nothing.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    TpmPackage current;
    // A record without a name (the head of the file before the first separator, a trailing
    // separator) is no package.
    auto close = [&] {
        if (!current.Name().empty())
            list.push_back(std::move(current));
        // The reset keeps fields of one record from carrying into the next.
        current = TpmPackage();
    };
    static const std::pair<std::string_view, const char*> kFields[] = {
        {"Name: ", "Name"},
        {"Date: ", "Date"},
        {"Version: ", "Version"},
        {"Description: ", "Description"}};
    std::string line;
    // "Name: foo" sets the Name element to "foo". The prefixes are case-sensitive and need the
    // blank after the colon, and lines matching none of them are ignored.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A line starting with '-' ends the record. Closing before any Name line adds nothing.
        if (!line.empty() && line.front() == '-') {
            close();
            continue;
        }
        if (line.rfind("url: ", 0) == 0) {
            current.SetSource(line.substr(5));
            continue;
        }
        for (const auto& [prefix, element] : kFields)
            if (line.rfind(prefix, 0) == 0)
                current.SetElement(element, line.substr(prefix.size()));
    }
    // The last record has no separator after it, so it is closed at the end of the file.
    close();
}

}  // namespace

// Empties every field, so a reused object keeps nothing from an earlier Parse.
void TpmPackage::Reset() {
    m_source.clear();
    m_elements.clear();
    m_requires.clear();
    m_mapFiles.clear();
    m_repositoryName.clear();
}

bool TpmPackage::Parse(const std::string& path) {
    Reset();
    m_source = path;
    // For an archive, the first entry ending in ".tpm" (any case) is extracted to a temporary file
    // and parsed by the recursive call. m_source is then set back to the archive, replacing what
    // the inner Parse recorded. The temporary file is removed whether or not parsing succeeded.
    if (IsZip()) {
        std::vector<std::string> entries;
        if (!ListEntries(path, entries))
            return false;
        const auto found = std::find_if(entries.begin(), entries.end(), [](const std::string& e) {
            return EndsWithNoCase(e, ".tpm");
        });
        if (found == entries.end())
            return false;
        const std::string temp = platform::MakeTempFile(".tpm");
        if (temp.empty())
            return false;
        const bool ok = ExtractEntry(path, *found, temp) && Parse(temp);
        std::error_code ec;
        fs::remove(temp, ec);
        m_source = path;
        return ok;
    }
    // After a plain read, "pkg/foo.tpm" with "pkg/foo.zip" beside it gets the m_source
    // "pkg/foo.zip".
    if (!ParseText(ReadWholeFile(path)))
        return false;
    // The files of a description with an archive of the same base name beside it are taken
    // from that archive.
    if (EndsWithNoCase(path, ".tpm")) {
        const std::string archive = path.substr(0, path.size() - 4) + ".zip";
        if (IsRegularFile(archive))
            m_source = archive;
    }
    return true;
}

// Refuses any text that does not mention "tpm.dtd". Otherwise it cuts the text into pieces, each
// either a tag from "<" through the next ">" or a run of text up to the next "<". A "<TPM:X ...>"
// tag makes X the current element, any "</" tag clears it, and text inside an element replaces
// that element's value, trimmed. Text after the last tag is dropped, and so is a final "<" with
// neither ">" nor "<" after it. Returns true even when no element was found.
bool TpmPackage::ParseText(std::string_view input) {
    if (input.find("tpm.dtd") == std::string_view::npos)
        return false;
    // Line ends are read as line feeds, whichever system wrote the file (carriage returns
    // before a line feed are dropped, however many there are).
    std::string normalized;
    normalized.reserve(input.size());
    // "a\r\r\nb" becomes "a\nb", while a carriage return with no line feed after it, as in "a\rb",
    // is kept.
    for (size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '\r') {
            size_t next = i;
            while (next < input.size() && input[next] == '\r')
                ++next;
            if (next == input.size() || input[next] != '\n')
                normalized.append(input.substr(i, next - i));
            // The loop's ++i then lands on the line feed, which is copied as usual.
            i = next - 1;
            continue;
        }
        normalized += input[i];
    }
    const std::string_view text = normalized;

    std::string current;
    size_t pos = 0;
    // The next ">" is looked for once per tag, and not again once there is none: a text of
    // many "<" and no ">" is scanned in linear time.
    size_t close = 0;
    bool closeLeft = true;
    while (pos < text.size()) {
        size_t end;
        if (text[pos] == '<') {
            // close is reused while it lies ahead of pos. For "<a <b>" both "<" share the same
            // ">", and the first piece is "<a <b>" whole.
            if (closeLeft && close <= pos) {
                close = text.find('>', pos + 1);
                closeLeft = close != std::string_view::npos;
            }
            if (closeLeft) {
                end = close + 1;
            } else {
                // With no ">" left, a tag runs to the next "<", and the last such tag ends the
                // scan.
                end = text.find('<', pos + 1);
                if (end == std::string_view::npos)
                    break;
            }
        } else {
            end = text.find('<', pos);
            if (end == std::string_view::npos)
                break;
        }
        const std::string_view piece = text.substr(pos, end - pos);
        pos = end;

        // Tags that are neither TPM tags nor closing tags leave current alone.
        // `<TPM:Name>foo<x/>bar</TPM:Name>` therefore ends with Name set to "bar", the last text
        // piece.
        if (piece.front() != '<') {
            // Text outside every element belongs to nothing.
            if (!current.empty())
                m_elements[current] = std::string(Trim(piece));
            continue;
        }
        // The Requires and addMap tests come before the general "<TPM:" branch, so those tags do
        // not become the current element. Outside their own element such tags fall through to it
        // and do.
        if (current == "Requires" && piece.substr(0, kRequiresTag.size()) == kRequiresTag) {
            std::string name = ValueAt(piece.substr(kRequiresTag.size()));
            if (!name.empty())
                m_requires.push_back(std::move(name));
        } else if (current == "Installation" && piece.substr(0, kAddMapTag.size()) == kAddMapTag) {
            std::string map = AddMapParameter(piece.substr(kAddMapTag.size()));
            if (!map.empty())
                m_mapFiles.push_back(std::move(map));
        } else if (current == "Installation" &&
                   piece.substr(0, kExecuteTag.size()) == kExecuteTag &&
                   (piece.size() == kExecuteTag.size() || IsSpace(piece[kExecuteTag.size()]))) {
            // Other installation steps are not carried out here; they must not end the
            // installation element, or the map files after them would be lost.
        } else if (piece.substr(0, 5) == "<TPM:") {
            // The element name runs from after "<TPM:" to a blank or ">". "<TPM:Name>" gives
            // "Name", "<TPM:Package name=...>" gives "Package", and "<TPM:X/>" gives "X/".
            size_t stop = 5;
            while (stop < piece.size() && !IsSpace(piece[stop]) && piece[stop] != '>')
                ++stop;
            current = std::string(piece.substr(5, stop - 5));
        } else if (piece.substr(0, 2) == "</") {
            // Any closing tag ends the current element, whatever its name.
            current.clear();
        }
    }
    return true;
}

// By name first: "foo.zip.tpm" is an archive although it ends in ".tpm"; a name without either
// ending is an archive when its content begins with the ZIP signature "PK".
bool TpmPackage::IsZip() const {
    // "foo.zip.tpm" and "foo.ZIP" are archives and "foo.tpm" is not. For other names the first two
    // bytes decide, and a file that cannot be opened or is shorter than two bytes is not an
    // archive.
    if (EndsWithNoCase(m_source, ".zip.tpm") || EndsWithNoCase(m_source, ".zip"))
        return true;
    if (EndsWithNoCase(m_source, ".tpm"))
        return false;
    std::ifstream in(m_source, std::ios::binary);
    char magic[2] = {};
    return in && in.read(magic, 2) && magic[0] == 'P' && magic[1] == 'K';
}

// The path this package's description takes once installed below root, chosen by its Type.
std::string TpmPackage::InstalledDescriptionPath(const std::string& root) const {
    return JoinPath(root,
                    std::string(IsCollection() ? "texmf/tpm/collection/" : "texmf/tpm/package/") +
                        Name() + ".tpm");
}

// A name that is not a plain file name is never installed. The candidates are, for the TeX root
// and then the server tree, the three tpm folders followed by the folder for the package's type.
// Last comes the install tree, unless it is the TeX root's "texmf" folder, which is already
// covered. The first path that exists becomes m_source.
bool TpmPackage::IsInstalled(const PackageRoots& roots) {
    const std::string name = Name();
    if (!IsPlainName(name))
        return false;
    std::vector<std::string> candidates;
    for (const std::string* root : {&roots.tdsPath, &roots.serverTree}) {
        if (root->empty())
            continue;
        for (const char* tree : {"texmf/tpm/", "texmf-dist/tpm/", "texmf-doc/tpm/"})
            candidates.push_back(JoinPath(*root, tree + name + ".tpm"));
        candidates.push_back(InstalledDescriptionPath(*root));
    }
    if (!roots.installTree.empty() &&
        (roots.tdsPath.empty() || !SameFolder(roots.installTree, JoinPath(roots.tdsPath, "texmf"))))
        candidates.push_back(JoinPath(
            roots.installTree,
            std::string(IsCollection() ? "tpm/collection/" : "tpm/package/") + name + ".tpm"));
    for (const std::string& candidate : candidates) {
        if (platform::PathExists(candidate)) {
            m_source = candidate;
            return true;
        }
    }
    return false;
}

// Missing and empty elements both give "", and m_elements.count tells them apart where that
// matters.
std::string TpmPackage::Element(const std::string& name) const {
    const auto found = m_elements.find(name);
    return found == m_elements.end() ? std::string() : found->second;
}

// Only the exact lower-case "collection" counts.
bool TpmPackage::IsCollection() const {
    return Element("Type") == "collection";
}

// Packages built by FromRepository always count, through their repository name.
bool TpmPackage::IsWebPackage() const {
    return m_source.rfind("http://", 0) == 0 || m_source.rfind("https://", 0) == 0 ||
           !m_repositoryName.empty();
}

// Run files are marked essential and document and source files are not. The order is run, then
// doc, then source files, each as listed.
std::vector<TpmFile> TpmPackage::Files() const {
    std::vector<TpmFile> files;
    for (const char* element : {"RunFiles", "DocFiles", "SourceFiles"}) {
        const bool essential = std::string_view(element) == "RunFiles";
        for (std::string& line : Lines(Element(element)))
            files.push_back({std::move(line), essential});
    }
    return files;
}

// The result begins with the folder of the first DocFiles line, or "." when it has no slash. Every
// listed file with a pdf, dvi, htm or html extension (any case) follows. "doc/foo/README" and
// "doc/foo/foo.PDF" give {"doc/foo", "doc/foo/foo.PDF"}, and no DocFiles lines give an empty
// result.
std::vector<std::string> TpmPackage::Documentation() const {
    const std::vector<std::string> lines = Lines(Element("DocFiles"));
    std::vector<std::string> documentation;
    if (lines.empty())
        return documentation;
    const size_t slash = lines.front().find_last_of("/\\");
    documentation.push_back(slash == std::string::npos ? "." : lines.front().substr(0, slash));
    for (const std::string& line : lines) {
        const size_t dot = line.rfind('.');
        const size_t lastSlash = line.find_last_of("/\\");
        // A dot before the last slash, as in "doc.d/readme", is not an extension.
        if (dot == std::string::npos || (lastSlash != std::string::npos && dot < lastSlash))
            continue;
        const std::string extension = line.substr(dot + 1);
        for (const char* wanted : {"pdf", "dvi", "htm", "html"})
            if (EqualNoCase(extension, wanted)) {
                documentation.push_back(line);
                break;
            }
    }
    return documentation;
}

std::string TpmPackage::ListLabel() const {
    // A web package "foo" of version "1.2" is labelled "foo(WEB) 1.2 -- " followed by its date.
    return Name() + (IsWebPackage() ? "(WEB)" : "") + " " + Version() + " -- " + Date();
}

// Writes a document that ParseText accepts, since its doctype names "tpm.dtd", and that reads back
// to the same elements, requirements and map files. Leading elements come first, then the
// remaining named elements, then the file lists, and last Requires and Installation with their
// inner tags.
std::string TpmPackage::ToTpmText() const {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE rdf:RDF SYSTEM \"tpm.dtd\">\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
        "xmlns:TPM=\"http://texlive.dante.de/\">\n"
        "<rdf:Description>\n";
    // The well-known elements first, in their usual order, then every other one.
    static const char* const kLeading[] = {"Name", "Type", "Date", "Version", "Description"};
    static const char* const kTrailing[] = {"RunFiles", "DocFiles", "SourceFiles"};
    // Marks the elements written in a fixed place rather than in the general loop.
    auto special = [](const std::string& name) {
        for (const char* n : kLeading)
            if (name == n)
                return true;
        for (const char* n : kTrailing)
            if (name == n)
                return true;
        return name == "Requires" || name == "Installation";
    };
    for (const char* name : kLeading)
        if (m_elements.count(name))
            WriteElement(out, name, Element(name));
    // The other elements come in the iteration order of m_elements.
    for (const auto& [name, text] : m_elements) {
        // A name the scanner cannot read back as written is left out.
        if (special(name) || name.empty() || name.find('>') != std::string::npos ||
            std::any_of(name.begin(), name.end(), IsSpace))
            continue;
        WriteElement(out, name, text);
    }
    for (const char* name : kTrailing)
        if (m_elements.count(name))
            WriteElement(out, name, Element(name));

    // The tags inside come first: the text before the closing tag is the element's text. An
    // element without text is written on one line, so that no text is read back for it.
    auto writeList = [&](const char* element, const std::vector<std::string>& values,
                         const std::string& before, const std::string& after) {
        // Requirements {"a","b"} without Requires text give one line: `
        // <TPM:Requires><TPM:Package name="a"/><TPM:Package name="b"/></TPM:Requires>`. When the
        // element has text, each tag goes on its own indented line, then the text on a line of its
        // own, then the closing tag. The text is thus the last piece before "</".
        const bool hasText = m_elements.count(element) > 0;
        if (values.empty() && !hasText)
            return;
        const char* separator = hasText ? "\n    " : "";
        out += std::string("  <TPM:") + element + ">";
        for (const std::string& value : values) {
            // ValueAt cuts each value at a blank, quote or ">", so no value can end its attribute
            // or tag early. Values that come out empty are left out.
            const std::string clean = ValueAt(value);
            if (!clean.empty())
                out += separator + before + clean + after;
        }
        if (hasText)
            out += "\n" + WritableText(Element(element)) + "\n  ";
        out += std::string("</TPM:") + element + ">\n";
    };
    writeList("Requires", m_requires, "<TPM:Package name=\"", "\"/>");
    // Maps are always written as plain addMap with no mode, since m_mapFiles holds only file
    // names.
    writeList("Installation", m_mapFiles, "<TPM:Execute function=\"addMap\" parameter=\"", "\"/>");
    out += "</rdf:Description>\n</rdf:RDF>\n";
    return out;
}

TpmPackage TpmPackage::FromRepository(const TlpdbPackage& package,
                                      const std::string& containerAddress) {
    TpmPackage tpm;
    // The container address becomes the source, and the record name becomes the repository name,
    // which makes IsWebPackage true.
    tpm.m_source = containerAddress;
    tpm.m_repositoryName = package.name;
    tpm.SetElement("Name", CleanText(package.name));
    // Only the exactly spelled category "Collection" makes a collection.
    if (package.category == "Collection")
        tpm.SetElement("Type", "collection");
    // The repository records no date for a package.
    tpm.SetElement("Date", "");
    tpm.SetElement("Version", std::to_string(package.revision));
    tpm.SetElement("Description", CleanText(package.shortDescription));
    const std::pair<const char*, const std::vector<std::string>*> lists[] = {
        {"RunFiles", &package.runFiles},
        {"DocFiles", &package.docFiles},
        {"SourceFiles", &package.sourceFiles}};
    for (const auto& [element, paths] : lists) {
        // An empty list sets no element, so ToTpmText writes no file list for it.
        std::string text = JoinLines(*paths);
        if (!text.empty())
            tpm.SetElement(element, std::move(text));
    }
    for (const std::string& depend : package.depends) {
        // Platform-specific requirements such as "foo.ARCH" or "foo.x86_64-linux" are dropped.
        const std::string name = ValueAt(Trim(depend));
        if (!name.empty() && !IsPlatformDependency(name))
            tpm.m_requires.push_back(name);
    }
    for (const TlpdbMap& map : package.maps) {
        const std::string file = ValueAt(Trim(map.file));
        if (!file.empty())
            tpm.m_mapFiles.push_back(file);
    }
    return tpm;
}

PackageLists GatherPackages(PackageRoots roots, const std::vector<TpmPackage>& webPackages,
                            const std::function<void(bool)>& busy) {
    // busy(true) comes before any scanning, and busy(false) only after both lists are sorted.
    if (busy)
        busy(true);
    PackageLists lists;
    const std::string& tds = roots.tdsPath;
    // A program folder or server tree that is the TeX root is dropped, so that tree is not scanned
    // twice.
    const std::string program =
        SameFolder(roots.programDirectory, tds) ? std::string() : roots.programDirectory;
    const std::string server = SameFolder(roots.serverTree, tds) ? std::string() : roots.serverTree;
    // Packages installed into a tree of their own (when "texmf/" paths do not land below
    // the TeX root) are installed all the same.
    std::string installTree = roots.installTree;
    // When the install tree is the TeX root's "texmf" folder, the installed patterns already read
    // its tpm folders through the TeX root.
    if (!installTree.empty() && !tds.empty() && SameFolder(installTree, JoinPath(tds, "texmf")))
        installTree.clear();

    // The reading order decides which copy SortUnique keeps: TeX root, program folder, server
    // tree, then the install tree.
    for (const std::string* root : {&tds, &program, &server})
        ReadSource(*root, kInstalledPatterns, false, roots, lists.installed);
    ReadSource(installTree, kInstallTreePatterns, false, roots, lists.installed);
    const std::string& repository = roots.repositoryFolder;
    // Available descriptions that are already installed are skipped inside ReadSource. Online list
    // entries are added without that test, and web packages with it.
    for (const std::string* root : {&tds, &program, &server, &repository})
        ReadSource(*root, kAvailablePatterns, true, roots, lists.available);

    if (!roots.onlineList.empty())
        ReadOnlineList(roots.onlineList, lists.available);
    for (const TpmPackage& web : webPackages) {
        TpmPackage probe = web;
        // IsInstalled rewrites m_source, so the test runs on a copy and the untouched package is
        // listed.
        if (!probe.IsInstalled(roots))
            lists.available.push_back(web);
    }
    SortUnique(lists.installed);
    SortUnique(lists.available);
    if (busy)
        busy(false);
    return lists;
}

}  // namespace quire::packages
