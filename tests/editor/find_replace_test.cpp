/*
 * Tests searching and replacing in buffers written in '@' notation. It covers direction, case and
 * whole-word matching, the dialog's messages through a scripted prompter, and single and full
 * replacement. It also covers how the dialog is opened and where it moves to keep a match in view.
 */
#include "editor/core/find_replace.h"

#include <gtest/gtest.h>

#include "buffer_notation.h"
#include "scripted_prompter.h"

using namespace quire::editor;
using quire::editor::testing::Parse;
using quire::editor::testing::Show;
using quire::testing::ScriptedPrompter;

namespace {

// Builds a search state whose dialog fields keep their defaults.
SearchState State(std::string find, bool down, bool matchCase = false, bool wholeWord = false,
                  std::string replace = {}) {
    SearchState s;
    s.findText = std::move(find);
    s.replaceText = std::move(replace);
    s.searchDown = down;
    s.matchCase = matchCase;
    s.wholeWord = wholeWord;
    return s;
}

}  // namespace

TEST(FindReplace, SearchDirectionCaseAndWholeWord) {
    // Searching down starts at the selection end, and searching up stops before the selection
    // start; there is no wrap-around, so "ab@" finds nothing. A whole word may follow a backslash
    // but must not run on into letters, so "items" and "abab" do not match.
    struct Case {
        std::string before;
        SearchState state;
        std::string after;  // unchanged when nothing is found
    } cases[] = {
        {"@ab Ab ab", State("Ab", true), "@ab@ Ab ab"},
        {"@ab Ab ab", State("Ab", true, true), "ab @Ab@ ab"},
        {"ab @Ab@ ab", State("ab", true), "ab Ab @ab@"},
        {"ab @Ab@ ab", State("ab", false), "@ab@ Ab ab"},
        {"x@x@", State("x", false), "@x@x"},  // upwards from a selection at 1 finds position 0
        {"@x@x", State("x", false), "@x@x"},
        {"@abab", State("ab", true, false, true), "@abab"},
        {"@\\item items item", State("item", true, false, true), "\\@item@ items item"},
        {"\\item @items@ item", State("item", true, false, true), "\\item items @item@"},
        {"ab@", State("ab", true), "ab@"},
    };
    for (const Case& c : cases) {
        MemoryTextBuffer b = Parse(c.before);
        SearchNext(b, c.state);
        EXPECT_EQ(Show(b), c.after) << c.before << " / " << c.state.findText;
    }
}

TEST(FindReplace, NotFoundIsReportedByTheDialogOnly) {
    MemoryTextBuffer b = Parse("@abc");
    ScriptedPrompter prompter;
    prompter.Expect("Could not find string 'zz'");
    EXPECT_FALSE(DialogFindNext(b, State("zz", true), prompter));
    // The failed dialog search beeps first and then shows the message, in that order.
    EXPECT_EQ(prompter.Shown(), (std::vector<std::string>{"<beep>", "Could not find string 'zz'"}));

    EXPECT_FALSE(FindNextAgain(b, State("zz", true)));  // Find Next (F3): silent
    // An empty find text also returns false.
    EXPECT_FALSE(FindNextAgain(b, State("", true)));
    EXPECT_TRUE(FindNextAgain(b, State("b", true)));
    EXPECT_EQ(Show(b), "a@b@c");
}

TEST(FindReplace, ReplaceSelectsFirstThenReplaces) {
    MemoryTextBuffer b = Parse("@Cat cat dog cat");
    ScriptedPrompter prompter;
    const SearchState s = State("cat", true, true, false, "cow");
    // Match case skips "Cat". The first call only selects the next match, because the empty
    // selection is not one; the second call replaces that selection and selects the following
    // match.
    EXPECT_TRUE(DialogReplace(b, s, prompter));
    EXPECT_EQ(Show(b), "Cat @cat@ dog cat");
    EXPECT_TRUE(DialogReplace(b, s, prompter));
    EXPECT_EQ(Show(b), "Cat cow dog @cat@");

    // Without match case the selection is compared ignoring case.
    MemoryTextBuffer c = Parse("@CAT@ x cat");
    EXPECT_TRUE(DialogReplace(c, State("cat", true, false, false, "cow"), prompter));
    EXPECT_EQ(Show(c), "cow x @cat@");
    EXPECT_TRUE(prompter.AllAnswered());
}

// Replace All starts at the selection start in either direction, so a selected match counts, and
// runs to that end of the text. Inserted text is not searched again, as "aa" for "a" shows. The
// message gives the count even when it is 0, and the undo depth must be back at 0 afterwards.
TEST(FindReplace, ReplaceAllRunsFromTheSelectionToTheEndInItsDirection) {
    struct Case {
        std::string before;
        SearchState state;
        std::string text;
        int count;
    } cases[] = {
        {"a b a @b a b", State("a", true, false, false, "x"), "a b a b x b", 1},
        {"a b a @b@ a b", State("b", true, false, false, "x"), "a b a x a x",
         2},  // selection holds it
        {"a b a @b a b", State("a", false, false, false, "aa"), "aa b aa b a b", 2},
        {"a b @a@ b a", State("A", false, false, false, "c"), "c b c b a", 2},
        {"@abc", State("z", true, false, false, "y"), "abc", 0},
    };
    for (const Case& c : cases) {
        MemoryTextBuffer b = Parse(c.before);
        ScriptedPrompter prompter;
        prompter.Expect("Replaced " + std::to_string(c.count) + " occurrences");
        EXPECT_EQ(DialogReplaceAll(b, c.state, prompter), c.count) << c.before;
        EXPECT_EQ(b.Text(), c.text) << c.before;
        EXPECT_TRUE(prompter.AllAnswered());
        EXPECT_EQ(b.UndoDepth(), 0);
    }
}

TEST(FindReplace, OpeningTheDialog) {
    SearchState s = State("old", true);
    int viewA = 0, viewB = 0;
    // With no dialog open, one is created; the same kind for the same view is brought to the
    // front; a different kind or a different view closes the open dialog first.
    EXPECT_EQ(PlanDialogOpening(s, FindDialogKind::Find, &viewA), DialogOpening::Create);
    s.dialogOpen = true;
    s.dialogKind = FindDialogKind::Find;
    s.dialogOwner = &viewA;
    EXPECT_EQ(PlanDialogOpening(s, FindDialogKind::Find, &viewA), DialogOpening::BringToFront);
    EXPECT_EQ(PlanDialogOpening(s, FindDialogKind::Replace, &viewA), DialogOpening::CloseAndCreate);
    EXPECT_EQ(PlanDialogOpening(s, FindDialogKind::Find, &viewB), DialogOpening::CloseAndCreate);

    // A non-empty selection is proposed as the find text, otherwise the previous find text; the
    // title names only the file.
    EXPECT_EQ(ProposedFindText(Parse("a @sel@ b"), s), "sel");
    EXPECT_EQ(ProposedFindText(Parse("a @ b"), s), "old");
    EXPECT_EQ(FindDialogTitle("/home/ann/thesis/ch1.tex"), "Find in ch1.tex");
    EXPECT_EQ(&SharedSearchState(), &SharedSearchState());
}

TEST(FindReplace, DialogMovesOffTheMatch) {
    // Rectangles here have left, top, right and bottom. A covered dialog moves just far enough for
    // its edge to meet the match, e.g. bottom 300 to 280. In these cases up is taken before down
    // or sideways, and left before right, but only where the move stays on screen; a dialog that
    // fits nowhere stays put.
    const ScreenRect screen{0, 0, 1000, 800};
    struct Case {
        ScreenRect dialog, match, moved;
    } cases[] = {
        {{100, 100, 400, 300}, {500, 500, 600, 520}, {100, 100, 400, 300}},  // not covered
        {{100, 100, 400, 300}, {150, 280, 250, 300}, {100, 80, 400, 280}},   // up
        {{100, 10, 400, 210}, {150, 50, 250, 70}, {100, 70, 400, 270}},      // down
        {{300, 0, 600, 800}, {500, 50, 550, 70}, {200, 0, 500, 800}},        // left
        {{0, 0, 400, 800}, {150, 50, 250, 70}, {250, 0, 650, 800}},          // right
        {{0, 0, 1000, 800}, {150, 50, 250, 70}, {0, 0, 1000, 800}},          // nowhere to go
    };
    for (const Case& c : cases) {
        ScreenRect r = MoveDialogOffMatch(c.dialog, c.match, screen);
        EXPECT_EQ(r.left, c.moved.left);
        EXPECT_EQ(r.top, c.moved.top);
        EXPECT_EQ(r.right, c.moved.right);
        EXPECT_EQ(r.bottom, c.moved.bottom);
    }
}
