#pragma once
// The languages TeX hyphenates: the table built from the shipped
// "languages.info" and the user's "language.dat", the rewriting of
// "language.dat" when languages are enabled, and the babel and inputenc
// lines the Language wizard puts into a document's preamble.

#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/text_buffer.h"

namespace quire::wizards {

/// The first line of a "language.dat" the wizard wrote (dropped when read).
inline constexpr std::string_view kLanguageDatHeader = "% Edited by Quire Language Wizard\n";
/// Shown, followed by the line, for each line of "languages.info" that is not understood.
inline constexpr std::string_view kLanguagesInfoError = "Error in languages.info: ";
inline constexpr std::string_view kChooseLanguageText =
    "You must choose a language, or press cancel";
inline constexpr std::string_view kLanguageDialogTitle = "Select the language for this document";
inline constexpr std::string_view kEnableDialogTitle =
    "Select Languages to support in your documents";
inline constexpr std::string_view kSpellLanguageTitle = "Spell check language";
inline constexpr std::string_view kSpellLanguagePrompt = "Choose a language:";
inline constexpr std::string_view kDictionaryFailedText =
    "Could not load spell check dictionary - ";

/// "languages.info" below the program directory, "language.dat" below the user's tree.
std::string LanguagesInfoPath(const std::string& programDirectory);
std::string UserLanguageDatPath(const std::string& userTree);

struct LanguageEntry {
    std::string displayName;
    std::string hyphenationName;  ///< the name in language.dat and the babel option
    std::string patternFile;
    std::string ispellName;  ///< may be empty
    std::string package;
    std::vector<std::string> aliases;
    bool enabled = false;
};

class LanguageTable {
public:
    /// Empties the table, reads languages.info (its bad lines go to badLines), then the
    /// user's language.dat. Missing files leave the table empty or unchanged.
    void Load(const std::string& infoPath, const std::string& datPath,
              std::vector<std::string>* badLines = nullptr);
    void ReadInfo(std::istream& in, std::vector<std::string>* badLines = nullptr);
    void ReadDat(std::istream& in);

    const std::vector<LanguageEntry>& Entries() const { return m_entries; }
    std::vector<LanguageEntry>& Entries() { return m_entries; }
    const std::vector<std::string>& OtherLines() const { return m_otherLines; }

    /// The first entry whose hyphenation name or one of whose aliases is name; -1 when none.
    int FindLanguage(std::string_view name) const;
    /// The hyphenation names of the enabled entries, in table order.
    std::vector<std::string> EnabledNames() const;
    /// The non-empty Ispell names, in table order.
    std::vector<std::string> IspellNames() const;
    /// Enables exactly the entries whose flag is set; true when the set changed.
    bool SetEnabled(const std::vector<bool>& enabled);

    /// The text SaveLanguageDat writes.
    std::string DatText() const;
    /// Writes language.dat (folders created, the file replaced atomically); false when it
    /// could not be written.
    bool SaveLanguageDat(const std::string& datPath) const;

private:
    std::vector<LanguageEntry> m_entries;
    std::vector<std::string> m_otherLines;
};

/// Which entries may be offered for enabling: those already enabled, and those whose
/// pattern file TeX finds (patternFound answers for a file name).
std::vector<bool> InstalledPatterns(const LanguageTable& table,
                                    const std::function<bool(const std::string&)>& patternFound);

/// Sets the options of a package's \usepackage line: the first occurrence of its options
/// (blanks removed) in the line is replaced; a line without options gets them. False when
/// nothing changed.
bool ChangePackageOptions(editor::TextBuffer& text, std::string_view package, std::string options);

/// True when the text is UTF-8 with at least one character beyond ASCII.
bool LooksLikeUtf8(std::string_view text);

/// What the preamble edits did.
struct LanguageEdits {
    bool babelInserted = false, babelChanged = false;
    bool inputencInserted = false, inputencChanged = false;
};
/// The babel and inputenc lines for language L in a document with a preamble: babel gets
/// the language, inputenc is loaded with latin1 — or utf8 when the document is UTF-8 (its
/// text, or utf8Document), where an existing utf8 option is kept. Nothing happens without
/// a preamble.
LanguageEdits ApplyLanguageToPreamble(editor::TextBuffer& text, const std::string& language,
                                      bool utf8Document);

/// The line of the sorted Ispell names to preselect: the first beginning (without regard to
/// case) with the project's spelling language, else with the Ispell name of the entry
/// named language; 0 when none.
int PreselectedSpellLine(const std::vector<std::string>& sortedNames,
                         const std::string& projectLanguage, const LanguageTable& table,
                         const std::string& language);

}  // namespace quire::wizards
