/*
 * Finds the LaTeX command around a click and hands it to a wizard. MatchLinkedCommand walks back
 * to the nearest backslash, reads the letters after it to pick a kind, then matches that kind's
 * regular expression starting at the backslash and copies the capture groups into a
 * LinkedCommandMatch. HandleLinkedCommandClick turns the buffer position into a line offset and
 * calls it. It then either selects the command and opens the graphics wizard, or replaces the
 * command's span with the text that a class, package, reference or citation wizard returns.
 */
#include "editor/core/linked_commands.h"

#include <wx/regex.h>
#include <wx/string.h>

#include <algorithm>

#include "editor/core/view_operations.h"
#include "platform/paths.h"

namespace quire::editor {

namespace {

// The patterns in the regular-expression engine's advanced syntax (\s, \w)
// and its extended syntax.
const char* const kGraphicsPattern =
    "\\\\includegraphics\\s*\\[([^]]+\\s*,\\s*)*\\s*width\\s*=\\s*([0-9.]+)\\s*(..)\\s*,\\s*"
    "height\\s*=\\s*([0-9.]+)\\s*(..)(\\s*,\\s*keepaspectratio)?(\\s*,\\s*[^]]+)?\\]\\s*\\{\\s*"
    "([^}]+)\\s*\\}";
// In both this pattern and the package pattern, group 2 holds the bracketed options and group 3
// holds the braced name; MatchLinkedCommand reads exactly these two groups.
const char* const kClassPattern = "\\\\documentclass\\s*(\\[\\s*([^]]*)\\])?{([^}]+)}";
const char* const kPackagePattern = "\\\\usepackage(\\[([^]]*)\\])?{([^}]+)}";
// The letters allowed before "ref" let names such as \pageref or \eqref match. Group 3 is the
// braced label, and group 2 holds any bracketed options.
const char* const kReferencePattern =
    "\\\\[a-zA-Z]*[r|R]ef\\s*[\\*]?\\s*(\\[([^]]*)\\])?\\s*{([^}]*)}";
const char* const kCitationPattern =
    "\\\\[\\w]*cite[\\w]*\\s*[\\*]?\\s*(\\[([^]]*)\\])?\\s*{([^}]*)}";

const char* const kUnrecognizedGraphics =
    "Unrecognized \\includegraphics format\nReplace this command using Insert..Graphic";

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Lowers only ASCII letters, so the "ref" and "cite" tests in KindOf ignore case without depending
// on the locale.
std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
    return out;
}

// Each byte becomes one wxString character. Offsets and lengths reported by the regex therefore
// count bytes of the line, and ToBytes turns the captured groups back into the same bytes.
wxString Bytes(std::string_view s) {
    return wxString::From8BitData(s.data(), s.size());
}

std::string ToBytes(const wxString& s) {
    const wxCharBuffer buffer = s.To8BitData();
    return std::string(buffer.data(), buffer.length());
}

// Each pattern is compiled once, on first use, and then reused. The default branch serves
// Citation; the caller returns before this point for None.
wxRegEx& Pattern(LinkedKind kind) {
    static wxRegEx graphics(Bytes(kGraphicsPattern), wxRE_ADVANCED | wxRE_ICASE);
    static wxRegEx documentClass(Bytes(kClassPattern), wxRE_EXTENDED);
    static wxRegEx package(Bytes(kPackagePattern), wxRE_EXTENDED);
    static wxRegEx reference(Bytes(kReferencePattern), wxRE_ADVANCED | wxRE_ICASE);
    static wxRegEx citation(Bytes(kCitationPattern), wxRE_ADVANCED | wxRE_ICASE);
    switch (kind) {
        case LinkedKind::IncludeGraphics:
            return graphics;
        case LinkedKind::DocumentClass:
            return documentClass;
        case LinkedKind::UsePackage:
            return package;
        case LinkedKind::Reference:
            return reference;
        default:
            return citation;
    }
}

// The three exact names are tested first. Any other name containing "ref" is a reference before
// "cite" is tried, so "\citeref" counts as Reference.
LinkedKind KindOf(std::string_view command) {
    if (command == "\\includegraphics")
        return LinkedKind::IncludeGraphics;
    if (command == "\\documentclass")
        return LinkedKind::DocumentClass;
    if (command == "\\usepackage")
        return LinkedKind::UsePackage;
    const std::string lower = Lower(command);
    if (lower.find("ref") != std::string::npos)
        return LinkedKind::Reference;
    if (lower.find("cite") != std::string::npos)
        return LinkedKind::Citation;
    return LinkedKind::None;
}

// Group 8 of the graphics pattern, [^}]+, also captures any spaces before the closing brace; this
// removes them from the file name.
std::string TrimRight(std::string s) {
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

// Every "{old}" of text becomes "{new}".
std::string ReplaceBraced(std::string text, const std::string& oldValue,
                          const std::string& newValue) {
    const std::string from = "{" + oldValue + "}";
    const std::string to = "{" + newValue + "}";
    // The search resumes after the inserted text. A new value that itself contains "{old}" is
    // therefore not replaced again: old "a" and new "{a}" give "{{a}}" once.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

LinkedCommandMatch MatchLinkedCommand(std::string_view lineText, int offset) {
    LinkedCommandMatch result;
    if (offset < 0 || lineText.empty())
        return result;
    // An offset past the line's end is clamped to the last byte. A click anywhere in "\ref{x}"
    // walks back to the backslash at 0.
    int backslash = std::min(offset, static_cast<int>(lineText.size()) - 1);
    while (backslash >= 0 && lineText[backslash] != '\\')
        --backslash;
    if (backslash < 0)
        return result;
    // The command name is the letters after the backslash. "\\" or "\{" gives the bare "\", which
    // KindOf maps to None.
    size_t end = backslash + 1;
    while (end < lineText.size() && IsLetter(lineText[end]))
        ++end;
    result.kind = KindOf(lineText.substr(backslash, end - backslash));
    // start is set even for None and for failed matches, so the caller always has the backslash
    // offset.
    result.start = backslash;
    if (result.kind == LinkedKind::None)
        return result;

    // The text runs from the backslash to the end of the line. The patterns are not anchored, so a
    // match found further along is rejected by the matchStart check below.
    const wxString tail = Bytes(lineText.substr(backslash));
    wxRegEx& re = Pattern(result.kind);
    size_t matchStart = 0, matchLength = 0;
    // The pattern must match at the backslash itself.
    if (!re.IsValid() || !re.Matches(tail) || !re.GetMatch(&matchStart, &matchLength, 0) ||
        matchStart != 0)
        return result;
    result.matched = true;
    result.length = static_cast<int>(matchLength);
    // Group numbers follow the patterns' parentheses. For graphics, group 1 collects leading
    // options, 6 is the keepaspectratio clause and 7 holds trailing options; only the groups read
    // below are kept.
    auto group = [&](int n) { return ToBytes(re.GetMatch(tail, n)); };
    if (result.kind == LinkedKind::IncludeGraphics) {
        result.graphic.width = group(2);
        result.graphic.widthUnit = group(3);
        result.graphic.height = group(4);
        result.graphic.heightUnit = group(5);
        result.graphic.keepAspectRatio = !group(6).empty();
        result.graphic.file = TrimRight(group(8));
    } else {
        result.options = group(2);
        result.argument = group(3);
    }
    return result;
}

bool HandleLinkedCommandClick(TextBuffer& buffer, int position, const std::string& documentPath,
                              LinkedCommandWizards& wizards, platform::Prompter& prompter) {
    if (position < 0)
        return false;
    // The buffer position becomes a byte offset within its line, because MatchLinkedCommand works
    // on a single line's text.
    const int line = buffer.LineFromPosition(position);
    const int lineStart = buffer.PositionFromLine(line);
    const LinkedCommandMatch match =
        MatchLinkedCommand(GetLineText(buffer, line), position - lineStart);
    if (match.kind == LinkedKind::None)
        return false;
    // A known command whose arguments do not fit its pattern changes nothing; only
    // \includegraphics also warns the user.
    if (!match.matched) {
        if (match.kind == LinkedKind::IncludeGraphics)
            prompter.MessageBox(kUnrecognizedGraphics, "Quire", platform::Buttons::Ok,
                                platform::Icon::Warning);
        return false;
    }
    const int start = lineStart + match.start;
    const int end = start + match.length;
    // The .aux path is documentPath passed through platform::StripExtension with ".aux" appended.
    // It stays empty for a document without a path.
    const std::string auxPath =
        documentPath.empty() ? std::string() : platform::StripExtension(documentPath) + ".aux";

    std::optional<std::string> replacement;
    switch (match.kind) {
        case LinkedKind::IncludeGraphics:
            // The graphics wizard gets the parsed sizes and file while the whole command is
            // selected. This function changes no text itself and reports true.
            buffer.SetSelection(start, end);
            wizards.EditGraphic(match.graphic);
            return true;
        case LinkedKind::DocumentClass:
        case LinkedKind::UsePackage:
            replacement = wizards.ConfigureClassOrPackage(match.kind == LinkedKind::DocumentClass,
                                                          match.argument, match.options);
            break;
        case LinkedKind::Reference:
        case LinkedKind::Citation: {
            // For references and citations only the braced argument is swapped, so the command
            // name and options stay as they were: "\ref{a}" with "b" chosen becomes "\ref{b}".
            std::optional<std::string> chosen =
                match.kind == LinkedKind::Reference
                    ? wizards.ChooseReference(match.argument, auxPath)
                    : wizards.ChooseCitation(match.argument, auxPath);
            if (chosen)
                replacement =
                    ReplaceBraced(buffer.GetTextRange(start, end), match.argument, *chosen);
            break;
        }
        case LinkedKind::None:
            break;
    }
    // A cancelled wizard leaves the buffer untouched, and the click reports false.
    if (!replacement)
        return false;
    // The span is selected again before ReplaceSelection, which leaves the caret just after the
    // new text.
    buffer.SetSelection(start, end);
    buffer.ReplaceSelection(*replacement);
    return true;
}

}  // namespace quire::editor
