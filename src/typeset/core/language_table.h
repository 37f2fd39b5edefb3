#pragma once
// The hyphenation languages the LaTeX format loads, and the babel options
// of a document, for the check before a run: a language the document asks
// babel for that is known but not loaded is enabled and the LaTeX format is
// made again.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quire::typeset {

/// Written for a babel option the table does not know.
inline constexpr std::string_view kUnknownLanguageText =
    "Skipping unknown language '%s' during pretypesettingcheck:babel\n";
/// Written for a known language that is enabled for this run.
inline constexpr std::string_view kPreppingLanguageText =
    "Prepping LaTeX for first use of language '%s'\n";

/// The language table as the check before a run uses it.
class LanguageTable {
public:
    virtual ~LanguageTable() = default;
    /// Reads the table afresh.
    virtual void Load() = 0;
    /// The index of the first language whose name or one of whose aliases is name
    /// (exactly), -1 when none.
    virtual int FindLanguage(std::string_view name) const = 0;
    virtual bool IsEnabled(int index) const = 0;
    virtual void Enable(int index) = 0;
    /// Writes the table back; false when it could not be written.
    virtual bool Save() = 0;
};

/// The table read from the user's "language.dat" alone. Following TeX Live's convention,
/// a line "name file" loads a language, "%!name file" lists one that is not loaded, and
/// "=alias" lines name aliases of the language line above them. Every other line is kept
/// as it is; enabling a language only drops the "%!" of its line.
class LanguageDatTable final : public LanguageTable {
public:
    explicit LanguageDatTable(std::string path) : m_path(std::move(path)) {}
    void Load() override;
    int FindLanguage(std::string_view name) const override;
    bool IsEnabled(int index) const override;
    void Enable(int index) override;
    bool Save() override;

    struct Entry {
        std::string name;
        std::string patternFile;
        std::vector<std::string> aliases;
        bool enabled = false;
        std::vector<size_t> disabledLines;  // its "%!" lines (language and aliases)
    };
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    std::string m_path;
    std::vector<std::string> m_lines;
    std::vector<Entry> m_entries;
};

/// The options of the document's "\usepackage[...]{package}" line among its first 100 lines
/// (blanks removed; "" for a line without options); nullopt when no uncommented line loads
/// the package.
std::optional<std::string> PackageOptions(std::string_view text, std::string_view package);

}  // namespace quire::typeset
