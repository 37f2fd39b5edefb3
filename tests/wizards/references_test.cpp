// Labels and bibliography keys read from .aux files, their order in the list,
// and the selection with its messages.

#include "wizards/core/references.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "recording_console.h"
#include "scripted_prompter.h"
#include "temp_dir.h"

namespace quire::wizards {
namespace {

namespace fs = std::filesystem;
using testing::RecordingConsole;
using testing::ScriptedPrompter;
using testing::TempDir;

// Creates the parent folders so that chapter files in subfolders can be written.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Keeps only the labels, in order, so that whole lists can be compared.
std::vector<std::string> Labels(const std::vector<LabelEntry>& entries) {
    std::vector<std::string> labels;
    for (const LabelEntry& e : entries)
        labels.push_back(e.label);
    return labels;
}

// The description comes from the first group and the page from the second, right-aligned to six
// characters. A seven-digit page such as 1234567 is kept whole. Leading macros such as
// \ignorespaces and \textbf are dropped, and spaces around the label are trimmed. Labels starting
// with tocindent are rejected whatever their groups hold, and so is a line with no second group.
TEST(References, NewLabelLines) {
    struct Case {
        const char* line;
        std::optional<LabelEntry> entry;
    } cases[] = {
        {"\\newlabel{sec:intro}{{1}{3}}", LabelEntry{"sec:intro", "", "     3", "1"}},
        // The form hyperref writes: the extra groups do not matter.
        {"\\newlabel{sec:x}{{2.1}{15}{Intro}{section.2}{}}",
         LabelEntry{"sec:x", "", "    15", "2.1"}},
        {"\\newlabel { fig:plot }{{ \\ignorespaces 4}{1234567}}",
         LabelEntry{"fig:plot", "", "1234567", "4"}},
        {"\\newlabel{eq:a}{{\\textbf  7}{2}}", LabelEntry{"eq:a", "", "     2", "7"}},
        {"\\newlabel{tocindent-1}{0pt}", std::nullopt},
        {"\\newlabel{tocindent0}{{1}{1}}", std::nullopt},
        {"\\newlabel{broken}", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<LabelEntry> entry = ParseNewLabel(c.line);
        ASSERT_EQ(entry.has_value(), c.entry.has_value());
        if (entry) {
            EXPECT_EQ(entry->label, c.entry->label);
            EXPECT_EQ(entry->type, c.entry->type);
            EXPECT_EQ(entry->page, c.entry->page);
            EXPECT_EQ(entry->description, c.entry->description);
        }
    }
}

// A citation's type is "biblio", its page is empty, and its description is "Ref# " followed by the
// second group. Spaces between the groups are allowed.
TEST(References, BibCiteAndInputLines) {
    const std::optional<LabelEntry> knuth = ParseBibCite("\\bibcite{knuth84}{7}");
    ASSERT_TRUE(knuth);
    EXPECT_EQ(*knuth, (LabelEntry{"knuth84", "biblio", "", "Ref# 7"}));
    const std::optional<LabelEntry> spaced = ParseBibCite("\\bibcite {lamport} {Lam94}");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(*spaced, (LabelEntry{"lamport", "biblio", "", "Ref# Lam94"}));
    EXPECT_FALSE(ParseBibCite("\\bibcite{half"));

    // ParseAuxInput returns the path inside \@input, or an empty string for other lines and for an
    // unclosed group.
    EXPECT_EQ(ParseAuxInput("\\@input{ch1.aux}"), "ch1.aux");
    EXPECT_EQ(ParseAuxInput("\\@input{chapters/two.aux}"), "chapters/two.aux");
    EXPECT_EQ(ParseAuxInput("\\newlabel{a}{{1}{1}}"), "");
    EXPECT_EQ(ParseAuxInput("\\@input{open"), "");
}

// The main file's .aux names the chapters' files; each is read once, only from the main
// folder or below it, and one that was never written is passed over.
TEST(References, ChapterFilesAreFollowed) {
    // outside.aux lies above the main folder, and is refused both through "../" and through an
    // absolute path.
    TempDir dir;
    Write(dir.path() / "outside.aux", "\\newlabel{secret}{{9}{9}}\n");
    const fs::path folder = dir.path() / "doc";
    Write(folder / "main.aux",
          "\\relax\r\n"
          "\\newlabel{main:a}{{1}{1}}\r\n"
          "\\@input{ch1.aux}\r\n"
          "\\@input{chapters/ch2.aux}\r\n"
          "\\@input{never.aux}\r\n"
          "\\@input{../outside.aux}\r\n"
          "\\@input{" +
              (dir.path() / "outside.aux").string() +
              "}\r\n"
              "\\@input{main.aux}\r\n"
              "\\bibcite{knuth84}{1}\r\n");
    // ch1.aux names ch2 again, and ch2 names ch1 back. Each file must still be read only once.
    Write(folder / "ch1.aux",
          "\\newlabel{ch1:x}{{1.1}{2}}\n\\@input{chapters/ch2.aux}\n\\bibcite{broken\n");
    // A chapter's own \@input is relative to the main folder, where TeX runs.
    Write(folder / "chapters" / "ch2.aux",
          "\\newlabel{ch2:y}{{2.1}{5}}\n\\@input{ch1.aux}\n\\bibcite{lamport}{2}\n");

    RecordingConsole console;
    const auto refs = ReadAuxEntries((folder / "main.aux").string(), LabelMode::Reference, console);
    ASSERT_TRUE(refs);
    // Entries are kept in reading order: main's own line, then ch1, then ch2. The "\r\n" endings,
    // the missing never.aux, and main.aux naming itself add nothing and print nothing.
    EXPECT_EQ(Labels(*refs), (std::vector<std::string>{"main:a", "ch1:x", "ch2:y"}));
    EXPECT_EQ(console.Text(), "");

    const auto cites = ReadAuxEntries((folder / "main.aux").string(), LabelMode::Citation, console);
    ASSERT_TRUE(cites);
    // lamport comes before knuth84 because main's \bibcite line follows its \@input lines, and ch2
    // is read at that point.
    EXPECT_EQ(Labels(*cites), (std::vector<std::string>{"lamport", "knuth84"}));
    // In Reference mode the broken \bibcite line was not reported. In Citation mode it is reported
    // with the file it came from.
    EXPECT_EQ(console.Text(), "Invalid line: \"\\bibcite{broken\" while scanning " +
                                  (folder / "ch1.aux").string() + "\n");

    // A main .aux that does not exist gives no result.
    EXPECT_FALSE(ReadAuxEntries((folder / "none.aux").string(), LabelMode::Reference, console));
}

// The main file's .aux is used when it exists. Otherwise the document's own .aux is used if it
// exists, and when neither exists the main file's path is returned anyway.
TEST(References, LabelSourceFollowsTheProjectMainFile) {
    TempDir dir;
    const std::string d = dir.str() + "/";
    Write(d + "main.aux", "");
    Write(d + "alone.aux", "");
    Write(d + "other.aux", "");
    struct Case {
        std::string document, mainFile, source;
    } cases[] = {
        {d + "ch1.tex", "", d + "ch1.aux"},                     // no project
        {d + "ch1.tex", d + "main.tex", d + "main.aux"},        // a chapter of a typeset project
        {d + "main.tex", d + "main.tex", d + "main.aux"},       // the main file itself
        {d + "alone.tex", d + "untyped.tex", d + "alone.aux"},  // the main file has none yet
        {d + "ch9.tex", d + "untyped.tex", d + "untyped.aux"},  // neither has one: the main's
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelSourceFor(c.document, c.mainFile), c.source) << c.document;
}

TEST(References, SortingAndTheHeadingClicks) {
    // Cells are compared ignoring case, and an empty cell counts as "ZZZZ". It therefore sorts
    // after "zz" but before "zzzzz".
    EXPECT_LT(CompareCells("Alpha", "beta"), 0);
    EXPECT_EQ(CompareCells("FIG:A", "fig:a"), 0);
    EXPECT_GT(CompareCells("", "zz"), 0);  // an empty cell counts as ZZZZ
    EXPECT_LT(CompareCells("", "zzzzz"), 0);

    std::vector<LabelEntry> entries = {
        {"b", "", "    10", "Zeta"},
        {"A", "", "     2", ""},
        {"c", "", "     3", "alpha"},
    };
    SortEntries(entries, LabelColumn::Label, true);
    EXPECT_EQ(Labels(entries), (std::vector<std::string>{"A", "b", "c"}));
    // The pages are padded to the same width, so their strings sort as numbers: "     2" < "
    // 3" < "    10".
    SortEntries(entries, LabelColumn::Page, true);  // padded pages sort as numbers
    EXPECT_EQ(Labels(entries), (std::vector<std::string>{"A", "c", "b"}));
    // In descending order the empty description counts as ZZZZ and comes first. Then "Zeta" comes
    // before "alpha", ignoring case, which gives A, b, c.
    SortEntries(entries, LabelColumn::Description, false);
    EXPECT_EQ(Labels(entries), (std::vector<std::string>{"A", "b", "c"}));

    // A new order starts on the Label column, ascending.
    LabelSortOrder order;
    EXPECT_EQ(order.Column(), LabelColumn::Label);
    EXPECT_TRUE(order.Ascending());
    const std::pair<LabelColumn, bool> clicks[] = {
        {LabelColumn::Label, true},  // the first click sorts ascending
        {LabelColumn::Page, false},  // every further click flips, whatever the column
        {LabelColumn::Page, true},
        {LabelColumn::Description, false},
    };
    for (const auto& [column, ascending] : clicks) {
        order.HeadingClicked(column);
        EXPECT_EQ(order.Column(), column);
        EXPECT_EQ(order.Ascending(), ascending);
    }
}

TEST(References, InsertionTextAndInitialRow) {
    // The label is wrapped unchanged in \ref or \cite.
    EXPECT_EQ(InsertionText(LabelMode::Reference, "fig:plot"), "\\ref{fig:plot}");
    EXPECT_EQ(InsertionText(LabelMode::Reference, "s:s:"), "\\ref{s:s:}");
    EXPECT_EQ(InsertionText(LabelMode::Citation, "knuth84"), "\\cite{knuth84}");
    EXPECT_EQ(InsertionText(LabelMode::Citation, "a"), "\\cite{a}");

    const std::vector<LabelEntry> entries = {{"eq:1", "", "", ""}, {"fig:b", "", "", ""}};
    // The current word is trimmed of spaces and tabs before matching. A match must be exact and
    // case-sensitive; otherwise row 0 is used.
    EXPECT_EQ(InitialRow(entries, " fig:b\t"), 1);
    EXPECT_EQ(InitialRow(entries, "FIG:B"), 0);  // exact match only
    EXPECT_EQ(InitialRow(entries, "s:"), 0);
}

// Records what SelectLabel passes in and returns the scripted answer. An empty answer stands for
// the user cancelling.
class FakeChooser final : public LabelChooser {
public:
    std::optional<std::string> Choose(LabelMode mode, std::vector<LabelEntry> entries,
                                      int selectedRow) override {
        ++calls;
        shownMode = mode;
        shown = std::move(entries);
        row = selectedRow;
        return answer;
    }
    int calls = 0;
    LabelMode shownMode = LabelMode::Reference;
    std::vector<LabelEntry> shown;
    int row = -1;
    std::optional<std::string> answer;
};

TEST(References, SelectLabelMessagesAndChoice) {
    TempDir dir;
    const std::string missing = dir.str() + "/paper.aux";
    RecordingConsole console;
    FakeChooser chooser;
    {
        ScriptedPrompter prompter;
        // When the .aux file is missing, the user is told to typeset again, and no chooser is
        // shown.
        prompter.Expect("Cannot open file " + missing +
                        "\n\nTypeset the LaTeX file again to create this.");
        EXPECT_FALSE(SelectLabel(missing, LabelMode::Reference, "s:", prompter, console, chooser));
        EXPECT_TRUE(prompter.AllAnswered());
    }
    const std::string aux = dir.str() + "/empty.aux";
    // The file has only lines that give no entry: the tocindent label is skipped, and the \bibcite
    // line lacks its second group.
    Write(aux, "\\relax\n\\newlabel{tocindent-1}{0pt}\n\\bibcite{broken}\n");
    {
        ScriptedPrompter prompter;
        // An empty list gives a message that depends on the mode: "labels" for references and
        // "entries" for citations.
        prompter.Expect("No labels found.");
        EXPECT_FALSE(SelectLabel(aux, LabelMode::Reference, "s:", prompter, console, chooser));
        prompter.Expect("No entries found.");
        EXPECT_FALSE(SelectLabel(aux, LabelMode::Citation, "a", prompter, console, chooser));
        EXPECT_TRUE(prompter.AllAnswered());
    }
    // The chooser is never shown for an empty list.
    EXPECT_EQ(chooser.calls, 0);
    EXPECT_NE(console.Text().find("Invalid line: \"\\bibcite{broken}\" while scanning " + aux),
              std::string::npos);

    const std::string full = dir.str() + "/full.aux";
    Write(full, "\\newlabel{sec:b}{{2}{4}}\n\\newlabel{Fig:a}{{1}{1}}\n\\newlabel{eq:c}{{3}{9}}\n");
    ScriptedPrompter quiet;
    chooser.answer = "eq:c";
    EXPECT_EQ(SelectLabel(full, LabelMode::Reference, "sec:b", quiet, console, chooser), "eq:c");
    EXPECT_EQ(chooser.shownMode, LabelMode::Reference);
    // Entries are sorted by label, ignoring case, before they are shown: eq:c, Fig:a, sec:b.
    EXPECT_EQ(Labels(chooser.shown), (std::vector<std::string>{"eq:c", "Fig:a", "sec:b"}));
    // The current word sec:b matches row 2, so that row starts selected, and the chooser's answer
    // is returned.
    EXPECT_EQ(chooser.row, 2);
    chooser.answer.reset();
    // A cancelled chooser gives no result. "s:" matches no label exactly, so row 0 was offered.
    EXPECT_FALSE(SelectLabel(full, LabelMode::Reference, "s:", quiet, console, chooser));
    EXPECT_EQ(chooser.row, 0);
}

}  // namespace
}  // namespace quire::wizards
