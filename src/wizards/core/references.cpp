/*
 * Collects cross-reference labels or bibliography keys from an .aux file and the chapter .aux
 * files it names, and leads the user to one of them. AuxReader walks the files depth-first,
 * following each \@input line into the named chapter file. ParseNewLabel and ParseBibCite turn
 * matching lines into list rows. SelectLabel reads the entries, reports an unreadable file or an
 * empty result, sorts the rows by label and hands them to the chooser with the current choice
 * preselected. CompareCells, SortEntries and LabelSortOrder order the rows when a column heading
 * is clicked.
 */
#include "wizards/core/references.h"

#include <wx/regex.h>
#include <wx/string.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/paths.h"

namespace quire::wizards {

namespace {

// Advanced syntax of the regular-expression engine (\s, \w).
const char* const kNewLabelPattern = "\\\\newlabel\\s*{([^}]*)}{{([^}]*)}{([^}]*)}";
// Group 1 is the key and group 2 is the text shown after "Ref# ".
const char* const kBibCitePattern = "\\\\bibcite\\s*{([^}]*)}\\s*{([^}]*)}";
// Matches a backslash and the letters or digits after it, plus any following blanks, at the very
// start of the text.
const char* const kLeadingControlWord = "^(\\\\[\\w]*\\s*)";

// Pages are right-aligned in a field this wide, so "12" becomes four spaces then "12".
constexpr size_t kPageWidth = 6;

// Maps each byte to one character, so text in any encoding passes through the regex engine and
// back through ToBytes byte for byte.
wxString Bytes(std::string_view s) {
    return wxString::From8BitData(s.data(), s.size());
}

std::string ToBytes(const wxString& s) {
    const wxCharBuffer buffer = s.To8BitData();
    return std::string(buffer.data(), buffer.length());
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string Trim(std::string_view s) {
    size_t begin = 0, end = s.size();
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    return std::string(s.substr(begin, end - begin));
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The next search starts after the inserted text, so a replacement that contains the searched
    // text is not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The description of a label as the list shows it: no braces, no \ignorespaces and no leading
// font or formatting command.
std::string CleanDescription(std::string text) {
    std::replace(text.begin(), text.end(), '{', ' ');
    std::replace(text.begin(), text.end(), '}', ' ');
    ReplaceAll(text, "\\ignorespaces ", "");
    // Only a match that starts at position 0 is cut off; any later control words stay in the text.
    static wxRegEx leading(Bytes(kLeadingControlWord), wxRE_ADVANCED);
    wxString wide = Bytes(text);
    if (leading.IsValid() && leading.Matches(wide)) {
        size_t start = 0, length = 0;
        if (leading.GetMatch(&start, &length, 0) && start == 0)
            wide = wide.Mid(length);
    }
    return Trim(ToBytes(wide));
}

std::string Fold(const std::string& s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Any value outside the three named cases falls through to the label.
const std::string& Cell(const LabelEntry& e, LabelColumn column) {
    switch (column) {
        case LabelColumn::Type:
            return e.type;
        case LabelColumn::Page:
            return e.page;
        case LabelColumn::Description:
            return e.description;
        case LabelColumn::Label:
            break;
    }
    return e.label;
}

// A chapter file named in an .aux file may only lie in or below the folder of the main file,
// where TeX itself writes them.
bool IsChapterName(const std::string& name) {
    // An empty name, an absolute path or any ".." component is refused, so only names inside the
    // main file's folder are read.
    if (name.empty() || platform::IsAbsolutePath(name))
        return false;
    for (const auto& part : std::filesystem::path(name))
        if (part == "..")
            return false;
    return true;
}

// Gives the same key for different spellings of one file; when canonicalising fails, the path
// itself is the key.
std::string Identity(const std::string& path) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

class AuxReader {
public:
    AuxReader(LabelMode mode, platform::ConsoleSink& console, std::string folder)
        : m_mode(mode), m_console(console), m_folder(std::move(folder)) {}

    // False when the file cannot be opened.
    bool Read(const std::string& path) {
        // A file reached a second time, including through circular \@input lines, is skipped and
        // counts as read.
        if (!m_seen.insert(Identity(path)).second)
            return true;
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        std::string line;
        // Lines are split on LF; a trailing CR is dropped so CRLF files parse the same way.
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            Take(line, path);
        }
        return true;
    }

    std::vector<LabelEntry> TakeEntries() { return std::move(m_entries); }

private:
    void Take(const std::string& line, const std::string& path) {
        // A line with \@input is only followed as a chapter, even if it also contains a label. The
        // chapter path is joined to the first file's folder, not to the folder of the file that
        // names it.
        if (const std::string chapter = ParseAuxInput(line); !chapter.empty()) {
            // A chapter that was never typeset has no file yet; TeX skips it too.
            if (IsChapterName(chapter))
                Read(platform::JoinPath(m_folder, chapter));
            return;
        }
        // The cheap substring test skips the regex for most lines. Only failed \bibcite lines are
        // reported; failed \newlabel lines are dropped silently.
        if (m_mode == LabelMode::Reference) {
            if (line.find("\\newlabel") == std::string::npos)
                return;
            if (std::optional<LabelEntry> entry = ParseNewLabel(line))
                m_entries.push_back(std::move(*entry));
        } else {
            if (line.find("\\bibcite") == std::string::npos)
                return;
            if (std::optional<LabelEntry> entry = ParseBibCite(line))
                m_entries.push_back(std::move(*entry));
            else
                m_console.Write("Invalid line: \"" + line + "\" while scanning " + path + "\n");
        }
    }

    LabelMode m_mode;
    platform::ConsoleSink& m_console;
    std::string m_folder;
    std::set<std::string> m_seen;
    std::vector<LabelEntry> m_entries;
};

}  // namespace

std::optional<LabelEntry> ParseNewLabel(const std::string& line) {
    static wxRegEx pattern(Bytes(kNewLabelPattern), wxRE_ADVANCED);
    const wxString text = Bytes(line);
    if (!pattern.IsValid() || !pattern.Matches(text))
        return std::nullopt;
    LabelEntry entry;
    entry.label = Trim(ToBytes(pattern.GetMatch(text, 1)));
    // Any label containing "tocindent" anywhere is left out of the list.
    if (entry.label.find("tocindent") != std::string::npos)
        return std::nullopt;
    // The second capture group becomes the description after braces and a leading control word are
    // removed.
    entry.description = CleanDescription(Trim(ToBytes(pattern.GetMatch(text, 2))));
    entry.page = Trim(ToBytes(pattern.GetMatch(text, 3)));
    if (entry.page.size() < kPageWidth)
        entry.page.insert(0, kPageWidth - entry.page.size(), ' ');
    return entry;
}

std::optional<LabelEntry> ParseBibCite(const std::string& line) {
    static wxRegEx pattern(Bytes(kBibCitePattern), wxRE_ADVANCED);
    const wxString text = Bytes(line);
    if (!pattern.IsValid() || !pattern.Matches(text))
        return std::nullopt;
    LabelEntry entry;
    entry.label = Trim(ToBytes(pattern.GetMatch(text, 1)));
    entry.type = "biblio";
    // The second group is not trimmed, so it keeps any blanks the .aux file holds.
    entry.description = "Ref# " + ToBytes(pattern.GetMatch(text, 2));
    return entry;
}

std::string ParseAuxInput(const std::string& line) {
    static constexpr std::string_view kInput = "\\@input{";
    const size_t at = line.find(kInput);
    if (at == std::string::npos)
        return {};
    const size_t start = at + kInput.size();
    // The name ends at the first closing brace, so "\@input{ch1.aux}" gives "ch1.aux".
    const size_t end = line.find('}', start);
    if (end == std::string::npos)
        return {};
    return Trim(std::string_view(line).substr(start, end - start));
}

std::optional<std::vector<LabelEntry>> ReadAuxEntries(const std::string& auxPath, LabelMode mode,
                                                      platform::ConsoleSink& console) {
    AuxReader reader(mode, console, platform::FolderPart(auxPath));
    if (!reader.Read(auxPath))
        return std::nullopt;
    return reader.TakeEntries();
}

// With main "book.tex" and document "ch1.tex": book.aux is chosen if it exists. It is also chosen
// when neither file exists, so the error message names the main file. ch1.aux is chosen only when
// it exists and book.aux does not.
std::string LabelSourceFor(const std::string& documentPath, const std::string& mainFile) {
    const std::string own = platform::StripExtension(documentPath) + ".aux";
    if (mainFile.empty())
        return own;
    const std::string main = platform::StripExtension(mainFile) + ".aux";
    if (main == own || platform::PathExists(main) || !platform::PathExists(own))
        return main;
    return own;
}

int CompareCells(const std::string& a, const std::string& b) {
    // Lower-cased to "zzzz", an empty cell sorts after most text when ascending.
    static const std::string kEmpty = "ZZZZ";
    const std::string x = Fold(a.empty() ? kEmpty : a);
    const std::string y = Fold(b.empty() ? kEmpty : b);
    // strcoll uses the current C locale, so the order follows the user's collation.
    const int order = std::strcoll(x.c_str(), y.c_str());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void SortEntries(std::vector<LabelEntry>& entries, LabelColumn column, bool ascending) {
    std::stable_sort(entries.begin(), entries.end(),
                     [column, ascending](const LabelEntry& x, const LabelEntry& y) {
                         const int order = CompareCells(Cell(x, column), Cell(y, column));
                         // Descending uses order > 0 rather than negating the ascending test, so
                         // equal cells stay unordered and stable_sort keeps their order.
                         return ascending ? order < 0 : order > 0;
                     });
}

void LabelSortOrder::HeadingClicked(LabelColumn column) {
    m_column = column;
    // The first click always sorts ascending; after that every click flips the direction, even on
    // another column.
    m_ascending = m_clicked ? !m_ascending : true;
    m_clicked = true;
}

int InitialRow(const std::vector<LabelEntry>& entries, const std::string& currentChoice) {
    const std::string choice = Trim(currentChoice);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].label == choice)
            return static_cast<int>(i);
    // Also the result for an empty list.
    return 0;
}

std::string InsertionText(LabelMode mode, const std::string& label) {
    // The placeholder is replaced once: a label may itself contain it.
    std::string text = mode == LabelMode::Reference ? "\\ref{s:}" : "\\cite{a}";
    const std::string placeholder = mode == LabelMode::Reference ? "s:" : "a";
    // The placeholder sits just after the first brace of the template, so it is replaced at that
    // position rather than by searching.
    const size_t at = text.find('{') + 1;
    text.replace(at, placeholder.size(), label);
    return text;
}

std::optional<std::string> SelectLabel(const std::string& auxPath, LabelMode mode,
                                       const std::string& currentChoice,
                                       platform::Prompter& prompter, platform::ConsoleSink& console,
                                       LabelChooser& chooser) {
    std::optional<std::vector<LabelEntry>> entries = ReadAuxEntries(auxPath, mode, console);
    if (!entries) {
        prompter.MessageBox(
            "Cannot open file " + auxPath + "\n\nTypeset the LaTeX file again to create this.",
            "Quire", platform::Buttons::Ok, platform::Icon::Warning);
        return std::nullopt;
    }
    if (entries->empty()) {
        prompter.MessageBox(mode == LabelMode::Reference ? "No labels found." : "No entries found.",
                            "Quire", platform::Buttons::Ok, platform::Icon::Information);
        return std::nullopt;
    }
    // Sorting by label ascending matches the starting state of LabelSortOrder.
    SortEntries(*entries, LabelColumn::Label, true);
    const int row = InitialRow(*entries, currentChoice);
    return chooser.Choose(mode, std::move(*entries), row);
}

}  // namespace quire::wizards
