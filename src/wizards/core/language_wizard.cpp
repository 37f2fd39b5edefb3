/*
 * Builds the table of languages TeX can hyphenate from languages.info, where each language is a
 * block beginning with a "Name:" line. It then marks entries enabled from the user's language.dat,
 * keeping every dat line it does not match so those lines can be written back. ReadInfo must run
 * before ReadDat, because dat lines only match entries that already exist. DatText and
 * SaveLanguageDat rebuild language.dat from the enabled entries, followed by the kept lines. Free
 * functions add or adjust the babel and inputenc lines in a document's preamble and choose the
 * Ispell dictionary row to preselect.
 */
#include "wizards/core/language_wizard.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/paths.h"
#include "wizards/core/graphics_insert.h"

namespace quire::wizards {

namespace {

// Both files are read in pieces of at most 79 characters, as lines.
constexpr size_t kLinePiece = 79;

// A trailing carriage return is stripped and an empty line stays one empty piece. Longer lines are
// split: a 200-character line becomes pieces of 79, 79 and 42 characters, and each later piece is
// parsed as a line of its own.
std::vector<std::string> ReadPieces(std::istream& in) {
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty()) {
            lines.push_back(line);
            continue;
        }
        for (size_t at = 0; at < line.size(); at += kLinePiece)
            lines.push_back(line.substr(at, kLinePiece));
    }
    return lines;
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

// substr clamps to the string's length, so a string shorter than the prefix never matches.
bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Replaces the file at path (a link itself, not its target) with text.
bool WriteAtomically(const std::string& path, const std::string& text) {
    // The temporary file lies beside the target, so the rename stays on one filesystem and
    // replaces the target in one step. O_TRUNC empties any leftover temporary file with the same
    // name.
    std::string temp = path + ".tmp" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += size_t(n);
    }
    bool ok = ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // The temporary file is removed when syncing, closing or renaming fails, so only a complete
    // file ever takes the target's name.
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Example: "/opt/quire" gives "/opt/quire/texmf-wyn/tex/tex/languages.info". An empty directory
// gives a path relative to the working directory.
std::string LanguagesInfoPath(const std::string& programDirectory) {
    std::string dir = programDirectory;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + "texmf-wyn/tex/tex/languages.info";
}

std::string UserLanguageDatPath(const std::string& userTree) {
    return userTree + "/tex/generic/config/language.dat";
}

void LanguageTable::Load(const std::string& infoPath, const std::string& datPath,
                         std::vector<std::string>* badLines) {
    // Both lists are cleared so that a repeated Load does not duplicate entries or kept lines.
    m_entries.clear();
    m_otherLines.clear();
    if (std::ifstream info(infoPath); info)
        ReadInfo(info, badLines);
    if (std::ifstream dat(datPath); dat)
        ReadDat(dat);
}

void LanguageTable::ReadInfo(std::istream& in, std::vector<std::string>* badLines) {
    // Lines that describe a language before the first usable "Name:" line have no entry
    // to go to and are skipped.
    LanguageEntry* current = nullptr;
    for (const std::string& line : ReadPieces(in)) {
        if (StartsWith(line, "%") || StartsWith(line, "-"))
            continue;
        // A known prefix is recognised only at the very start of a line; a leading blank makes it
        // an unknown line.
        if (StartsWith(line, "Name:")) {
            auto words = Words(std::string_view(line).substr(5));
            // current is reset first, so property lines after an unusable "Name:" line are ignored
            // rather than attached to the previous language.
            current = nullptr;
            if (words.empty())
                continue;
            LanguageEntry entry;
            // Only the first two words are kept: "Name: Brazilian Portuguese (pt)" gives
            // "Brazilian Portuguese".
            entry.displayName = words.size() > 1 ? words[0] + " " + words[1] : words[0];
            m_entries.push_back(std::move(entry));
            current = &m_entries.back();
        } else if (StartsWith(line, "Hyphenation:")) {
            auto words = Words(std::string_view(line).substr(12));
            // A hyphenation line needs exactly the language name and the pattern file. Any other
            // count is reported even when no entry is open.
            if (words.size() != 2) {
                if (badLines)
                    badLines->push_back(line);
                continue;
            }
            if (current) {
                current->hyphenationName = words[0];
                current->patternFile = words[1];
                // An entry whose pattern file is hyphen.tex starts enabled. Others become enabled
                // only when language.dat lists them.
                current->enabled = words[1] == "hyphen.tex";
            }
        } else if (StartsWith(line, "Package:") || StartsWith(line, "Alias:") ||
                   StartsWith(line, "Ispell:")) {
            const size_t colon = line.find(':');
            auto words = Words(std::string_view(line).substr(colon + 1));
            if (words.empty()) {
                if (badLines)
                    badLines->push_back(line);
                continue;
            }
            if (!current)
                continue;
            // The three prefixes start with different letters, so the first character decides
            // which field is set. Only the first word after the colon is used.
            if (line[0] == 'P')
                current->package = words[0];
            else if (line[0] == 'A')
                current->aliases.push_back(words[0]);
            else
                current->ispellName = words[0];
        } else if (badLines) {
            // Every other line is reported, including a later piece of a line longer than
            // kLinePiece.
            badLines->push_back(line);
        }
    }
    // An entry without a hyphenation line cannot be loaded by TeX: it is dropped.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [](const LanguageEntry& e) { return e.patternFile.empty(); }),
                    m_entries.end());
}

void LanguageTable::ReadDat(std::istream& in) {
    // The header is compared without its newline, because ReadPieces drops line ends. A header
    // read back is therefore skipped, and DatText writes it again only once.
    const std::string header(kLanguageDatHeader.substr(0, kLanguageDatHeader.size() - 1));
    LanguageEntry* recent = nullptr;  // the entry alias lines belong to, if known
    for (const std::string& line : ReadPieces(in)) {
        if (line == header)
            continue;
        if (StartsWith(line, "=")) {
            auto words = Words(std::string_view(line).substr(1));
            // An "=" line is an alias of the most recently matched entry. It is added only when
            // that entry does not already have it, for example from an "Alias:" line in
            // languages.info. Otherwise the line is kept verbatim.
            if (recent && !words.empty()) {
                if (std::find(recent->aliases.begin(), recent->aliases.end(), words[0]) ==
                    recent->aliases.end())
                    recent->aliases.push_back(words[0]);
                continue;
            }
            m_otherLines.push_back(line);
            continue;
        }
        // A language line: two words, perhaps followed by a comment.
        auto words = Words(line.substr(0, line.find('%')));
        LanguageEntry* match = nullptr;
        if (words.size() == 2 && line[0] != '%') {
            for (LanguageEntry& e : m_entries)
                if (e.hyphenationName == words[0] && e.patternFile == words[1]) {
                    match = &e;
                    break;
                }
        }
        if (match) {
            match->enabled = true;
            recent = match;
            continue;
        }
        // Aliases after a language the table does not know stay with it; comments and
        // blank lines do not end the run of aliases of a known language.
        if (!words.empty() && line[0] != '%')
            recent = nullptr;
        // Unmatched lines keep their order and are written after all enabled entries.
        m_otherLines.push_back(line);
    }
}

int LanguageTable::FindLanguage(std::string_view name) const {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const LanguageEntry& e = m_entries[i];
        if (e.hyphenationName == name ||
            std::find(e.aliases.begin(), e.aliases.end(), name) != e.aliases.end())
            return int(i);
    }
    return -1;
}

std::vector<std::string> LanguageTable::EnabledNames() const {
    std::vector<std::string> names;
    for (const auto& e : m_entries)
        if (e.enabled)
            names.push_back(e.hyphenationName);
    return names;
}

std::vector<std::string> LanguageTable::IspellNames() const {
    std::vector<std::string> names;
    for (const auto& e : m_entries)
        if (!e.ispellName.empty())
            names.push_back(e.ispellName);
    return names;
}

bool LanguageTable::SetEnabled(const std::vector<bool>& enabled) {
    bool changed = false;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // A flag vector shorter than the table leaves the remaining entries disabled.
        bool on = i < enabled.size() && enabled[i];
        changed = changed || on != m_entries[i].enabled;
        m_entries[i].enabled = on;
    }
    return changed;
}

// Output order: the header, then each enabled entry in table order followed by its aliases, then
// the kept lines.
std::string LanguageTable::DatText() const {
    std::string text(kLanguageDatHeader);
    for (const auto& e : m_entries) {
        if (!e.enabled)
            continue;
        text += e.hyphenationName + " " + e.patternFile + "\n";
        for (const auto& alias : e.aliases)
            text += "=" + alias + "\n";
    }
    for (const auto& line : m_otherLines)
        text += line + "\n";
    return text;
}

bool LanguageTable::SaveLanguageDat(const std::string& datPath) const {
    // The result of creating the folders is not checked; a missing folder makes the write below
    // fail instead.
    platform::CreateFolders(platform::FolderPart(datPath));
    return WriteAtomically(datPath, DatText());
}

std::vector<bool> InstalledPatterns(const LanguageTable& table,
                                    const std::function<bool(const std::string&)>& patternFound) {
    std::vector<bool> offered;
    for (const auto& e : table.Entries())
        offered.push_back(e.enabled || (patternFound && patternFound(e.patternFile)));
    return offered;
}

bool ChangePackageOptions(editor::TextBuffer& text, std::string_view package, std::string options) {
    auto found = FindPackage(text, package);
    if (!found)
        return false;
    const int start = found->first;
    const int line = text.LineFromPosition(start);
    // found->first is used as a buffer position and found->second as the package's current option
    // text. All offsets below are relative to start.
    const std::string lineText = text.GetTextRange(start, text.LineEndPosition(line));
    const std::string& old = found->second;
    if (!old.empty()) {
        const size_t at = lineText.find(old);
        if (at == std::string::npos || old == options)
            return false;
        text.DeleteRange(start + int(at), int(old.size()));
        text.InsertText(start + int(at), options);
        return true;
    }
    // With no existing options there is nothing for a leading comma to separate from.
    if (!options.empty() && options[0] == ',')
        options.erase(0, 1);
    size_t at = lineText.find(']');
    if (at == std::string::npos) {
        at = lineText.find('{');
        if (at == std::string::npos)
            return false;
        options = "[" + options + "]";
    }
    text.InsertText(start + int(at), options);
    return true;
}

bool LooksLikeUtf8(std::string_view text) {
    bool beyondAscii = false;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the count of continuation bytes: 110xxxxx one, 1110xxxx two,
        // 11110xxx three. Stray continuation bytes get zero and fail. C0 and C1 would only start
        // overlong encodings, and a sequence running past the end fails.
        size_t more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
        if (more == 0 || c == 0xC0 || c == 0xC1 || i + more >= text.size())
            return false;
        for (size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        beyondAscii = true;
        i += more + 1;
    }
    // Pure ASCII gives false, since nothing marks it as UTF-8. "é" encoded as C3 A9 gives true.
    return beyondAscii;
}

LanguageEdits ApplyLanguageToPreamble(editor::TextBuffer& text, const std::string& language,
                                      bool utf8Document) {
    LanguageEdits edits;
    if (language.empty() || !HasPreamble(text))
        return edits;
    // When the caller does not already know, the whole buffer is examined.
    const bool utf8 = utf8Document || LooksLikeUtf8(text.GetTextRange(0, text.Length()));
    // Both package edits form one undo step.
    text.BeginUndoAction();
    if (auto babel = FindPackage(text, "babel"); !babel) {
        edits.babelInserted = InsertPreambleLine(text, "\\usepackage[" + language + "]{babel}");
    } else if (Lower(babel->second).find(Lower(language)) == std::string::npos) {
        std::string options = babel->second.empty() ? language : babel->second + "," + language;
        edits.babelChanged = ChangePackageOptions(text, "babel", options);
    }
    // Reading a UTF-8 file as latin1 turns every accented letter into two wrong ones, so a
    // UTF-8 document keeps (or gets) utf8.
    const std::string encoding = utf8 ? "utf8" : "latin1";
    if (auto inputenc = FindPackage(text, "inputenc"); !inputenc) {
        edits.inputencInserted =
            InsertPreambleLine(text, "\\usepackage[" + encoding + "]{inputenc}");
    } else if (inputenc->second.find(encoding) == std::string::npos) {
        edits.inputencChanged = ChangePackageOptions(text, "inputenc", encoding);
    }
    text.EndUndoAction();
    return edits;
}

int PreselectedSpellLine(const std::vector<std::string>& sortedNames,
                         const std::string& projectLanguage, const LanguageTable& table,
                         const std::string& language) {
    std::string wanted = projectLanguage;
    const int index = table.FindLanguage(language);
    // An Ispell name from the table entry takes precedence over the project language.
    if (index >= 0 && !table.Entries()[size_t(index)].ispellName.empty())
        wanted = table.Entries()[size_t(index)].ispellName;
    if (wanted.empty())
        return 0;
    const std::string lower = Lower(wanted);
    for (size_t i = 0; i < sortedNames.size(); ++i)
        if (Lower(sortedNames[i]).rfind(lower, 0) == 0)
            return int(i);
    return 0;
}

}  // namespace quire::wizards
