/*
 * Tests the TeX editing commands on an in-memory buffer marked with '@'. Parse turns the marks
 * into the caret or selection and Show writes them back. RunCases runs a command once for each
 * expected state, compares the marked text after each run and checks the prompts shown. Other
 * tests call the delimiter search, list continuation on a line end, the bookmark marker, and the
 * DVI request and hotspot click directly.
 */
#include "editor/core/tex_commands.h"

#include <gtest/gtest.h>

#include "buffer_notation.h"
#include "scripted_prompter.h"

using namespace quire::editor;
using quire::editor::testing::Parse;
using quire::editor::testing::Show;
using quire::testing::ScriptedPrompter;

namespace {

// These texts must match the shown prompts exactly.
const char* const kMismatch = "$ and $$ mismatch!";
const char* const kNoMismatch = "No mismatches found!";

// A command run on a marked text, with the expected marked text and prompts.
struct Case {
    std::string before;
    std::vector<std::string> after;  // one state per run of the command
    std::vector<std::string> shown = {};
};

// Each case gets a new buffer, prompter and command object. State carries over between runs, so
// repeated runs show toggling or alternating. A "<beep>" is not queued as a reply but must still
// appear among the shown prompts. An UndoDepth of 0 after the runs requires every command to leave
// no undo action open.
template <typename Run>
void RunCases(const std::vector<Case>& cases, Run run) {
    for (const Case& c : cases) {
        MemoryTextBuffer b = Parse(c.before);
        ScriptedPrompter prompter;
        for (const std::string& s : c.shown)
            if (s != "<beep>")
                prompter.Expect(s);
        TexCommands commands(b, prompter);
        for (const std::string& expected : c.after) {
            run(commands);
            EXPECT_EQ(Show(b), expected) << c.before;
        }
        EXPECT_EQ(prompter.Shown(), c.shown) << c.before;
        EXPECT_EQ(b.UndoDepth(), 0);
    }
}

}  // namespace

// The text is 4002 bytes long, with the closing brace at 2500 and the opening brace at 4001, so
// searches in both directions cross the chunks the search reads.
TEST(TexCommands, SearchDelimiterCrossesChunksBothWays) {
    MemoryTextBuffer b(std::string(2500, 'a') + "}" + std::string(1500, 'b') + "{");
    EXPECT_EQ(SearchDelimiter(b, 0, true, "{}")->position, 2500);
    EXPECT_EQ(SearchDelimiter(b, 2501, true, "{}")->byte, '{');
    EXPECT_EQ(SearchDelimiter(b, 4002, false, "{}")->position, 4001);
    EXPECT_EQ(SearchDelimiter(b, 4001, false, "{}")->position, 2500);
    EXPECT_FALSE(SearchDelimiter(b, 2500, false, "{}"));  // the start itself is not looked at
    // 4002 is the text's length, so a forward search from there has nothing to look at.
    EXPECT_FALSE(SearchDelimiter(b, 4002, true, "{}"));
}

TEST(TexCommands, MatchBraceOrDollar) {
    // An escaped brace is passed over, and a sized closer such as \biggr) or \BIG) never matches a
    // plain parenthesis. A lone \bigl( or an escaped brace under the caret has no partner and
    // beeps. With a dollar selected, each run selects its partner, so repeated runs alternate
    // between the two.
    RunCases(
        {
            {"@{\\{}", {"{\\{@}@"}},  // the escaped brace is passed over
            {"{a{b}c@}", {"@{@a{b}c}"}},
            {"@{\\}}", {"{\\}@}@"}},
            {"f@(\\bigl( x \\bigr))", {"f(\\bigl( x \\bigr)@)@"}},
            {"f@(x \\biggr) \\BIG) y)", {"f(x \\biggr) \\BIG) y@)@"}},
            {"\\bigl@( x )", {"\\bigl@( x )"}, {"<beep>"}},
            {"\\@{x}", {"\\@{x}"}, {"<beep>"}},
            {"@{a", {"@{a"}, {"<beep>"}},
            {"a@b", {"a@b"}, {"<beep>"}},
            {"@$a$", {"$a@$@", "@$@a$", "$a@$@"}},
            {"@$$x$$", {"$$x@$$@", "@$$@x$$"}},
            {"@$x$$", {"$x@$$@"}, {kMismatch}},
            {"@$a\\$b$", {"$a\\$b@$@"}},
            {"@$$a$b$$", {"$$a$b@$$@"}},     // a "$$" start passes over single dollars
            {"$a@$", {"$a@$"}, {"<beep>"}},  // no selection: always forward
        },
        [](TexCommands& c) { c.MatchBraceOrDollar(); });
}

TEST(TexCommands, FindMismatched) {
    // A closer with no opener is selected itself, and an opener still open at the end is selected,
    // as the outer brace in "{{}". "$$" and "$" count as different delimiters, so "$x$$" leaves
    // the "$$" unmatched.
    RunCases(
        {
            {"@{[}]", {"{@[@}]"}},  // the entry below the top matches the closer
            {"@([}", {"(@[}@"}},
            {"@{{}", {"@{@{}"}},
            {"@a}", {"a@}@"}},
            {"{@ab", {"{@ab"}, {kNoMismatch}},  // an opener before the start is not seen
            {"@$a$ {b} \\{ \\bigl( \\$", {"@$a$ {b} \\{ \\bigl( \\$"}, {kNoMismatch}},
            {"@$a$$", {"$a@$$@"}},
            {"@x $$a", {"x @$$@a"}},
            {"@{$a", {"{@$@a"}},
            {"@$a{", {"$a@{@"}},
            {"$$x@$ {a$", {"$$x$ @{@a$"}},  // from the start on, the single dollars pair up
        },
        [](TexCommands& c) { c.FindMismatched(); });
}

TEST(TexCommands, BlockCommentUncomment) {
    // Commenting works on whole lines and selects them all. If any line lacks a leading '%', each
    // line gets one; otherwise one '%' is taken from each line, so a second run undoes the first.
    RunCases(
        {
            {"@a\n%b\nc@\n", {"@%a\n%%b\n%c\n@", "@a\n%b\nc\n@"}},
            {"@a\nb\n@c", {"@%a\n%b\n@c"}},  // a selection ending at a line start
            {"a\nb@b\nc", {"a\n@%bb\n@c", "a\n@bb\n@c"}},
            {"a\n@b", {"a\n@%b@"}},
        },
        [](TexCommands& c) { c.BlockCommentUncomment(); });
}

TEST(TexCommands, DeleteLineInBothModes) {
    // Deleting stops at the line end. At the end of the text nothing is deleted and no prompt is
    // shown.
    RunCases(
        {
            {"ab@cd\nef", {"ab@\nef", "ab@ef"}},  // at the line end the next line joins
            {"ab@\r\ncd", {"ab@cd"}},
            {"a@b@c\n", {"a@c\n"}},
            {"ab@", {"ab@"}},
        },
        [](TexCommands& c) { c.DeleteLine(true); });
    RunCases(
        {
            {"ab@cd\nef", {"@\nef", "@ef"}},  // an empty line loses its line break
            {"x\nab@\r\ncd", {"x\n@\r\ncd", "x\n@cd"}},
            {"a@b@c\n", {"a@c\n"}},
        },
        [](TexCommands& c) { c.DeleteLine(false); });
}

TEST(TexCommands, InsertLists) {
    // The list replaces any selection and leaves the caret after \item, or inside the brackets for
    // a description list.
    RunCases({{"ab@cd", {"ab\\begin{itemize}\n  \\item @\n\\end{itemize}\ncd"}}},
             [](TexCommands& c) { c.InsertList(ListKind::Itemize); });
    RunCases({{"@x@", {"\\begin{enumerate}\n  \\item @\n\\end{enumerate}\n"}}},
             [](TexCommands& c) { c.InsertList(ListKind::Enumerate); });
    RunCases({{"@sel@\n", {"\\begin{description}\n  \\item[@] \n\\end{description}\n\n"}}},
             [](TexCommands& c) { c.InsertList(ListKind::Description); });
}

// After a line end, a line opening a list makes the new item two spaces deeper than the opener. A
// line starting with \item, including \itemsep, keeps its indent and its bracket form. With CR LF
// line ends only the LF starts the item. No call returns a completion.
TEST(TexCommands, ListItemsContinueAfterALineEnd) {
    struct ItemCase {
        std::string before;
        int ch;
        std::string after;
    } cases[] = {
        {"\\begin{itemize}\n@", '\n', "\\begin{itemize}\n  \\item @"},
        {" \\begin{enumerate}\n@", '\n', " \\begin{enumerate}\n   \\item @"},
        {"  \\begin{description}\n@", '\n', "  \\begin{description}\n    \\item[@] "},
        {"\t\\item[x] foo\n@", '\n', "\t\\item[x] foo\n \\item[@] "},
        {"  \\item foo\n@bar", '\n', "  \\item foo\n  \\item @bar"},
        {"  \\itemsep 0pt\n@", '\n', "  \\itemsep 0pt\n  \\item @"},
        {"\\begin{itemize}\r\n@", '\r', "\\begin{itemize}\r\n@"},  // wait for the LF
        {"\\begin{itemize}\r\n@", '\n', "\\begin{itemize}\r\n  \\item @"},
        {"\\begin{itemize}\r@", '\r', "\\begin{itemize}\r  \\item @"},
        {"text\n@", '\n', "text\n@"},
        {"\\item x@", 'x', "\\item x@"},
    };
    // An empty completion list leaves only the item logic to act.
    CompletionList noEntries;
    for (const ItemCase& c : cases) {
        MemoryTextBuffer b = Parse(c.before);
        ScriptedPrompter prompter;
        TexCommands commands(b, prompter);
        EXPECT_EQ(commands.OnCharAdded(c.ch, true, noEntries), std::nullopt);
        EXPECT_EQ(Show(b), c.after) << c.before;
    }
    // The same text with auto-complete off gets no item.
    MemoryTextBuffer off = Parse("\\begin{itemize}\n@");
    ScriptedPrompter prompter;
    TexCommands commands(off, prompter);
    commands.OnCharAdded('\n', false, noEntries);
    EXPECT_EQ(Show(off), "\\begin{itemize}\n@");  // only while auto-complete is on
}

// There is one bookmark marker, moved by edits with its line. Jumping restores the saved column,
// clamped to the line's length, and setting the mark again on its own line removes it.
TEST(TexCommands, BookmarkMovesWithItsLineAndStaysOnIt) {
    MemoryTextBuffer b = Parse("l0\nl1x@yz\nl2\n");
    ScriptedPrompter prompter;
    TexCommands c(b, prompter);
    EXPECT_FALSE(c.HasBookmark());
    c.SetBookmark();
    EXPECT_TRUE(c.HasBookmark());
    EXPECT_EQ(b.MarkerNext(0, kBookmarkMask), 1);

    b.SetSelection(0, 0);
    b.InsertText(0, "new\n");
    c.JumpToBookmark();
    EXPECT_EQ(Show(b), "new\nl0\nl1x@yz\nl2\n");

    // The column is kept, but the caret never leaves the line.
    b.DeleteRange(b.PositionFromLine(2) + 1, 4);
    c.JumpToBookmark();
    EXPECT_EQ(Show(b), "new\nl0\nl@\nl2\n");

    // Setting it elsewhere moves the one marker; setting it on its line removes it.
    b.SetSelection(1, 1);
    c.SetBookmark();
    EXPECT_EQ(b.MarkerNext(0, kBookmarkMask), 0);
    EXPECT_EQ(b.MarkerNext(1, kBookmarkMask), -1);
    c.SetBookmark();
    EXPECT_FALSE(c.HasBookmark());
    EXPECT_EQ(b.MarkerNext(0, kBookmarkMask), -1);

    // On the empty last line the column is 0.
    b.SetSelection(b.Length(), b.Length());
    c.SetBookmark();
    c.JumpToBookmark();
    EXPECT_EQ(b.CurrentPos(), b.Length());
}

// The DVI path is the main file's path with .dvi in place of .tex, and the source name is the
// current file's name without its folder. The line is 1-based, so the caret on the third line
// gives 3. TakeHotspotClick returns the stored position once and -1 when none is pending.
TEST(TexCommands, DviRequestAndHotspotClick) {
    MemoryTextBuffer b = Parse("a\nb\n@c");
    DviRequest r = MakeDviRequest(b, "/home/ann/thesis/ch1.tex", "/home/ann/thesis/main.tex");
    EXPECT_EQ(r.dviPath, "/home/ann/thesis/main.dvi");
    EXPECT_EQ(r.sourceName, "ch1.tex");
    EXPECT_EQ(r.line, 3);

    ScriptedPrompter prompter;
    TexCommands c(b, prompter);
    EXPECT_EQ(c.TakeHotspotClick(), -1);
    c.OnHotspotClick(4);
    EXPECT_EQ(c.TakeHotspotClick(), 4);
    EXPECT_EQ(c.TakeHotspotClick(), -1);
}
