// The in-memory buffer stands in for the editing component in every other
// test, so its line, marker and search rules are checked against the
// component's behaviour here.

#include "editor/core/memory_text_buffer.h"

#include <gtest/gtest.h>

using quire::editor::kFindMatchCase;
using quire::editor::kFindWholeWord;
using quire::editor::MemoryTextBuffer;

TEST(MemoryTextBuffer, LinesEndInLfCrLfOrCrAndMissingLinesGiveMinusOne) {
    MemoryTextBuffer b("a\r\nbb\rc\n");
    ASSERT_EQ(b.LineCount(), 4);
    EXPECT_EQ(b.PositionFromLine(1), 3);
    EXPECT_EQ(b.PositionFromLine(2), 6);
    EXPECT_EQ(b.PositionFromLine(3), 8);  // the empty last line
    EXPECT_EQ(b.PositionFromLine(4), -1);
    EXPECT_EQ(b.PositionFromLine(-1), -1);
    EXPECT_EQ(b.LineEndPosition(0), 1);
    EXPECT_EQ(b.LineLength(0), 3);
    EXPECT_EQ(b.LineLength(3), 0);
    EXPECT_EQ(b.LineFromPosition(2), 0);
    EXPECT_EQ(b.LineFromPosition(100), 3);
    EXPECT_EQ(MemoryTextBuffer("").LineCount(), 1);
}

TEST(MemoryTextBuffer, EditsMoveSelectionMarkersAndStyledEnd) {
    MemoryTextBuffer b("l0\nl1\nl2\nl3\n");
    int lastPos = -1, lastLines = 0;
    b.SetModificationListener([&](int pos, int lines) { lastPos = pos, lastLines = lines; });
    b.StartStyling(0, 0xFF);
    b.SetStyling(b.Length(), 1);
    b.MarkerAdd(2, 1);
    b.SetSelection(7, 8);

    b.InsertText(3, "x\ny\n");
    EXPECT_EQ(lastPos, 3);
    EXPECT_EQ(lastLines, 2);
    EXPECT_EQ(b.MarkerNext(0, 2u), 4);
    EXPECT_EQ(b.SelectionStart(), 11);
    EXPECT_EQ(b.EndStyled(), 3);
    EXPECT_EQ(b.StyleAt(3), 0);  // new text is unstyled
    EXPECT_EQ(b.StyleAt(2), 1);

    // Deleting the marked line merges its marker into the line where the deletion starts.
    b.DeleteRange(b.PositionFromLine(3), 6);  // "l1\nl2\n"
    EXPECT_EQ(lastLines, -2);
    EXPECT_EQ(b.MarkerNext(0, 2u), 3);
    EXPECT_EQ(b.Text(), "l0\nx\ny\nl3\n");

    // Lines inserted at the start of a marked line push the marker down with its text.
    b.InsertText(b.PositionFromLine(3), "new\n");
    EXPECT_EQ(b.MarkerNext(0, 2u), 4);
}

TEST(MemoryTextBuffer, FindTextForwardBackwardWholeWordAndCase) {
    MemoryTextBuffer b("Abab ab \\ab_x ab");
    int end = 0;
    EXPECT_EQ(b.FindText(0, b.Length(), "ab", kFindMatchCase, &end), 2);
    EXPECT_EQ(end, 4);
    EXPECT_EQ(b.FindText(0, b.Length(), "ab", 0, &end), 0);
    EXPECT_EQ(b.FindText(0, b.Length(), "ab", kFindWholeWord, &end), 5);
    // A backslash is punctuation, so "ab" after it starts a word; "ab_x" goes on.
    EXPECT_EQ(b.FindText(6, b.Length(), "ab", kFindWholeWord, &end), 14);
    // Backwards: the last match that ends at or before the start of the range.
    EXPECT_EQ(b.FindText(7, 0, "ab", kFindMatchCase, &end), 5);
    EXPECT_EQ(b.FindText(6, 0, "ab", kFindMatchCase, &end), 2);
    EXPECT_EQ(b.FindText(1, 0, "ab", 0, &end), -1);
    EXPECT_EQ(b.FindText(0, b.Length(), "", 0, &end), -1);
}
