#pragma once
// The class and package lists of the options wizard: the ".tpi" index files (one entry a
// line, "name||title||category") of the TeX tree's "tpm" folder and the option-wizard
// indexes of the program directory, whose entries carry the " * " title mark.

#include <string>
#include <vector>

namespace quire::wizards {

/// One row of a class or package list.
struct IndexEntry {
    std::string name;
    std::string title;
    std::string category;
    bool operator==(const IndexEntry&) const = default;
};

/// Which of the TeX tree's lists is read: the commonly used classes or packages, or all.
enum class IndexMode { Common, All };

/// The longest field kept from an index line (in bytes, cut at a character boundary).
inline constexpr std::size_t kIndexFieldLimit = 256;
/// The title mark of entries that have an options description.
inline constexpr const char* kWizardTitleMark = " * ";

/// The entry of one index line. A field is the text up to the first "|", trimmed and cut to
/// kIndexFieldLimit; the next field starts after the first "||" of the rest, and when the rest
/// holds none the same text is read again (so "foo" gives foo / foo / foo). With wizardMark
/// the title gets kWizardTitleMark in front.
IndexEntry ParseIndexLine(const std::string& line, bool wizardMark);
/// Every line of an index file's text is one entry, an empty one too; a final line break does
/// not start a further line. Carriage returns before line breaks are dropped.
std::vector<IndexEntry> ParseIndexText(const std::string& text, bool wizardMark);

/// The TeX tree's list for the flag and mode: tdsPath + "/tpm/" + popcls.tpi, cls.tpi,
/// poppkg.tpi or pkg.tpi.
std::string IndexListPath(const std::string& tdsPath, bool classes, IndexMode mode);
/// The option-wizard index of the program directory: texmf-wyn/wizards/documentclass/clstpx.tpi
/// or texmf-wyn/wizards/packages/pkgtpx.tpi.
std::string WizardIndexPath(const std::string& programDirectory, bool classes);

/// The result of loading a list: the entries, or the message naming the file that could not
/// be opened ("Cannot open index file " + path).
struct IndexLoad {
    bool ok = false;
    std::vector<IndexEntry> entries;
    std::string message;
};
/// The chosen TeX tree list followed by the option-wizard index (marked). When the first file
/// cannot be opened the second is not tried.
IndexLoad LoadIndex(const std::string& tdsPath, const std::string& programDirectory, bool classes,
                    IndexMode mode);

/// The title shown for a name that has no options description: the title of the first entry
/// with exactly this name, or "** Unknown package **" when there is none or its title is empty.
std::string IndexTitleFor(const std::vector<IndexEntry>& entries, const std::string& name);

/// The columns of the list.
enum class IndexColumn { Name = 0, Title = 1, Category = 2 };
/// Sorts the rows by a column (stable): cells compared regardless of case in the user's
/// collation, an empty cell as "ZZZZ".
void SortIndex(std::vector<IndexEntry>& entries, IndexColumn column, bool ascending);

/// The sort direction of the list: ascending after every reload; a click on a heading sorts in
/// the current direction and then reverses it.
class IndexSortDirection {
public:
    /// The direction the clicked column is sorted in.
    bool Click() {
        bool ascending = m_ascending;
        m_ascending = !m_ascending;
        return ascending;
    }
    void Reload() { m_ascending = true; }
    bool Ascending() const { return m_ascending; }

private:
    bool m_ascending = true;
};

/// The row selected after a reload: the first whose name equals the preselected name regardless
/// of case, else the first row; -1 when the list is empty.
int PreselectedRow(const std::vector<IndexEntry>& entries, const std::string& name);

/// The file whose documentation "View Documentation" looks up: name + ".cls" or ".sty".
std::string DocumentationFileName(const std::string& name, bool classes);

}  // namespace quire::wizards
