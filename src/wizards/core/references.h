#pragma once
// Cross-reference labels and bibliography keys from the .aux files of the last
// typesetting run, the rows of the selection list and their order, and the
// selection itself (reading, messages, the insertion text).

#include <optional>
#include <string>
#include <vector>

#include "platform/console_sink.h"
#include "platform/prompter.h"

namespace quire::wizards {

/// Whether labels (\newlabel) or bibliography keys (\bibcite) are chosen.
enum class LabelMode { Reference, Citation };

/// One row of the selection list.
struct LabelEntry {
    std::string label;
    std::string type;
    std::string page;
    std::string description;
    bool operator==(const LabelEntry&) const = default;
};

/// The entry of one \newlabel line, or nullopt when the line is not a well-formed one (or its
/// label is a table-of-contents indent).
std::optional<LabelEntry> ParseNewLabel(const std::string& line);
/// The entry of one \bibcite line, or nullopt when the line is not a well-formed one.
std::optional<LabelEntry> ParseBibCite(const std::string& line);
/// The file named by an \@input{...} line, or "" when the line holds none.
std::string ParseAuxInput(const std::string& line);

/// Reads the entries of the mode from an .aux file and from the chapter files its \@input lines
/// name (relative to the folder of the first file, each file once). nullopt when the first file
/// cannot be opened; malformed \bibcite lines are reported to the console.
std::optional<std::vector<LabelEntry>> ReadAuxEntries(const std::string& auxPath, LabelMode mode,
                                                      platform::ConsoleSink& console);

/// The .aux file that lists the labels a document can refer to: the main file's when the
/// document belongs to a project whose main file has one (the chapters' files are reached
/// from it), else the document's own.
std::string LabelSourceFor(const std::string& documentPath, const std::string& mainFile);

/// The columns of the list.
enum class LabelColumn { Label = 0, Type = 1, Page = 2, Description = 3 };

/// Orders two cells: case-insensitively in the user's collation, an empty cell as "ZZZZ".
int CompareCells(const std::string& a, const std::string& b);
/// Sorts the rows by a column (stable, so equal cells keep their order).
void SortEntries(std::vector<LabelEntry>& entries, LabelColumn column, bool ascending);

/// The sort order of the list: by label ascending at first; the first click on a heading sorts
/// by its column ascending, every further click on any heading flips the direction.
class LabelSortOrder {
public:
    LabelColumn Column() const { return m_column; }
    bool Ascending() const { return m_ascending; }
    /// A click on a column heading.
    void HeadingClicked(LabelColumn column);

private:
    LabelColumn m_column = LabelColumn::Label;
    bool m_ascending = true;
    bool m_clicked = false;
};

/// The row to select at first: the one whose label is the trimmed current choice, else 0.
int InitialRow(const std::vector<LabelEntry>& entries, const std::string& currentChoice);

/// The text Insert Reference or Insert Cite puts in place of the selection.
std::string InsertionText(LabelMode mode, const std::string& label);

/// The list dialog: shows the sorted rows with one selected; the chosen label or nullopt.
class LabelChooser {
public:
    virtual ~LabelChooser() = default;
    virtual std::optional<std::string> Choose(LabelMode mode, std::vector<LabelEntry> entries,
                                              int selectedRow) = 0;
};

/// Reads the .aux file, says so when it cannot be opened or holds nothing of the mode, and
/// otherwise lets the chooser pick a row; the chosen label, or nullopt.
std::optional<std::string> SelectLabel(const std::string& auxPath, LabelMode mode,
                                       const std::string& currentChoice,
                                       platform::Prompter& prompter, platform::ConsoleSink& console,
                                       LabelChooser& chooser);

}  // namespace quire::wizards
