/*
 * Reads the class and package lists of the options wizard, the TeX tree's ".tpi" list followed by
 * the program directory's wizard index. Each line is parsed into name, title and category fields,
 * trimmed and cut to kIndexFieldLimit bytes. The entries of the second file carry the title mark.
 * Callers can then sort the rows by a column, look up a title, and pick the row to select after a
 * reload.
 */
#include "wizards/core/options_index.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/paths.h"
#include "wizards/core/references.h"

namespace quire::wizards {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string Trim(std::string_view s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    return std::string(s.substr(begin, end - begin));
}

// Cuts to at most limit bytes without splitting a UTF-8 sequence.
std::string Cut(std::string s, std::size_t limit) {
    if (s.size() <= limit)
        return s;
    std::size_t end = limit;
    // s[end] exists because s is longer than limit. Stepping back over continuation bytes lands on
    // a lead byte, and that whole character is dropped. With limit 256 and a two-byte character at
    // bytes 255 and 256, the result has 255 bytes.
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    s.resize(end);
    return s;
}

std::string ReadField(std::string_view& rest) {
    std::size_t bar = rest.find('|');
    std::string field = Cut(Trim(rest.substr(0, bar)), kIndexFieldLimit);
    // The field ends at the first single "|", but the rest advances only past the first "||":
    // "a|b||c" gives the field "a" and leaves "c".
    std::size_t separator = rest.find("||");
    if (separator != std::string_view::npos)
        rest.remove_prefix(separator + 2);
    return field;
}

bool ReadFile(const std::string& path, std::string& text) {
    // Binary mode keeps carriage returns, which ParseIndexText removes line by line.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

}  // namespace

IndexEntry ParseIndexLine(const std::string& line, bool wizardMark) {
    std::string_view rest(line);
    IndexEntry entry;
    entry.name = ReadField(rest);
    entry.title = ReadField(rest);
    entry.category = ReadField(rest);
    // The mark is added after cutting, so a marked title can exceed kIndexFieldLimit by the mark's
    // length.
    if (wizardMark)
        entry.title = kWizardTitleMark + entry.title;
    return entry;
}

std::vector<IndexEntry> ParseIndexText(const std::string& text, bool wizardMark) {
    std::vector<IndexEntry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // next is fixed before end is clamped, so a last line without a line break ends the loop
        // at text.size().
        std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        std::size_t stop = end;
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        entries.push_back(ParseIndexLine(text.substr(start, stop - start), wizardMark));
        start = next;
    }
    return entries;
}

std::string IndexListPath(const std::string& tdsPath, bool classes, IndexMode mode) {
    const char* file = classes ? (mode == IndexMode::Common ? "popcls.tpi" : "cls.tpi")
                               : (mode == IndexMode::Common ? "poppkg.tpi" : "pkg.tpi");
    return platform::JoinPath(tdsPath, std::string("tpm/") + file);
}

std::string WizardIndexPath(const std::string& programDirectory, bool classes) {
    return platform::JoinPath(programDirectory, classes
                                                    ? "texmf-wyn/wizards/documentclass/clstpx.tpi"
                                                    : "texmf-wyn/wizards/packages/pkgtpx.tpi");
}

IndexLoad LoadIndex(const std::string& tdsPath, const std::string& programDirectory, bool classes,
                    IndexMode mode) {
    IndexLoad load;
    const std::string paths[] = {IndexListPath(tdsPath, classes, mode),
                                 WizardIndexPath(programDirectory, classes)};
    for (int i = 0; i < 2; ++i) {
        std::string text;
        if (!ReadFile(paths[i], text)) {
            // Entries already read from the first file are discarded, so a failed load never
            // returns a partial list.
            load.entries.clear();
            load.message = "Cannot open index file " + paths[i];
            return load;
        }
        // Only the second file, the wizard index, gets the title mark.
        std::vector<IndexEntry> entries = ParseIndexText(text, i == 1);
        load.entries.insert(load.entries.end(), entries.begin(), entries.end());
    }
    load.ok = true;
    return load;
}

std::string IndexTitleFor(const std::vector<IndexEntry>& entries, const std::string& name) {
    for (const IndexEntry& entry : entries) {
        if (entry.name == name)
            return entry.title.empty() ? "** Unknown package **" : entry.title;
    }
    return "** Unknown package **";
}

namespace {

const std::string& Cell(const IndexEntry& e, IndexColumn column) {
    switch (column) {
        case IndexColumn::Name:
            return e.name;
        case IndexColumn::Title:
            return e.title;
        case IndexColumn::Category:
            // Category breaks out of the switch to the shared return, so any value outside the
            // three names also yields the category.
            break;
    }
    return e.category;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

void SortIndex(std::vector<IndexEntry>& entries, IndexColumn column, bool ascending) {
    // The stable sort keeps the previous order among equal cells, so sorting by title after
    // sorting by name keeps names ordered within each title.
    std::stable_sort(entries.begin(), entries.end(), [&](const IndexEntry& a, const IndexEntry& b) {
        int order = CompareCells(Cell(a, column), Cell(b, column));
        // Descending order swaps the test rather than negating it, so equal cells still compare
        // false both ways, as std::stable_sort requires.
        return ascending ? order < 0 : order > 0;
    });
}

int PreselectedRow(const std::vector<IndexEntry>& entries, const std::string& name) {
    if (entries.empty())
        return -1;
    std::string wanted = Lower(name);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (Lower(entries[i].name) == wanted)
            return static_cast<int>(i);
    }
    // No match, including an empty name when no entry has an empty name, selects the first row.
    return 0;
}

std::string DocumentationFileName(const std::string& name, bool classes) {
    return name + (classes ? ".cls" : ".sty");
}

}  // namespace quire::wizards
