/*
 * Tests the free editing and view functions on MemoryTextBuffer, mostly written in the buffer
 * notation of Parse and Show. In that notation a single @ marks the caret and a pair of @ marks
 * the ends of the selection. ScriptedPrompter stands in for the user and records beeps and
 * messages, so a test can see whether an operation was refused. Each test builds a fresh buffer,
 * so no state carries over between cases.
 */
#include "editor/core/view_operations.h"

#include <gtest/gtest.h>

#include "buffer_notation.h"
#include "scripted_prompter.h"

using namespace quire::editor;
using quire::editor::testing::Parse;
using quire::editor::testing::Show;
using quire::testing::ScriptedPrompter;

TEST(ViewOperations, GoToTeXLineCentresTheLineAndBeepsPastTheEnd) {
    std::string text;
    // Fifty lines, each ending in a line feed, give 51 lines, and the last one is empty.
    for (int i = 1; i <= 50; ++i)
        text += "line " + std::to_string(i) + "\n";
    MemoryTextBuffer b(text);
    b.SetLinesOnScreen(10);
    ScriptedPrompter prompter;

    ASSERT_TRUE(GoToTeXLine(b, 30, prompter));
    EXPECT_EQ(b.CurrentPos(), b.PositionFromLine(29));
    EXPECT_EQ(b.SelectionStart(), b.SelectionEnd());
    EXPECT_EQ(b.FirstVisibleLine(), 24);

    ASSERT_TRUE(GoToTeXLine(b, 2, prompter));
    EXPECT_EQ(b.FirstVisibleLine(), 0);  // never above the first line

    GoToTeXLine(b, 40, prompter);
    const int caret = b.CurrentPos();
    const int first = b.FirstVisibleLine();
    EXPECT_FALSE(GoToTeXLine(b, 52, prompter));  // 51 lines: the last one is empty
    EXPECT_FALSE(GoToTeXLine(b, 0, prompter));
    EXPECT_EQ(b.CurrentPos(), caret);
    EXPECT_EQ(b.FirstVisibleLine(), first);
    EXPECT_EQ(prompter.Shown(), (std::vector<std::string>{"<beep>", "<beep>"}));
}

TEST(ViewOperations, InsertTemplateWrapsTheSelectionAndPutsTheCaretAtTheMarker) {
    const std::string marker(1, kTemplateCaretMarker);
    struct Case {
        std::string before, text, after;
    } cases[] = {
        {"a @word@ b", "\\emph{" + marker + "}", "a \\emph{word}@ b"},
        {"a @ b", "\\emph{" + marker + "}", "a \\emph{@} b"},
        {"a @word@ b", "\\LaTeX{}", "a \\LaTeX{}@ b"},
        {"@x@", marker + "}", "x}@"},
        {"@x@", "\\begin{center}\n" + marker + "\n\\end{center}\n" + marker,
         "\\begin{center}\nx\n\\end{center}\n" + marker + "@"},  // only the first marker counts
    };
    // With a selection, the selected text replaces the first marker and the caret goes to the end
    // of the inserted text. Without a selection, the caret lands where the marker was. A template
    // without a marker also leaves the caret at its end, and any later marker stays in as literal
    // text. UndoDepth must be back at zero after each insertion.
    for (const Case& c : cases) {
        MemoryTextBuffer b = Parse(c.before);
        InsertTemplate(b, c.text);
        EXPECT_EQ(Show(b), c.after) << c.before;
        EXPECT_EQ(b.UndoDepth(), 0);
    }
}

TEST(ViewOperations, CaretTextLineTextAndStatusPane) {
    MemoryTextBuffer b = Parse("ab\r\n\tc@d@e");
    EXPECT_EQ(GetCaretText(b), "6");
    EXPECT_EQ(GetSelectedText(b), "d");
    EXPECT_EQ(GetLineText(b, 0), "ab\r\n");
    EXPECT_EQ(GetLineText(b, 1), "\tcde");
    EXPECT_EQ(GetLineText(b, 2), "");
    // Line and column count from 1.
    EXPECT_EQ(PositionPaneText(b), "Line:2 Col:4");  // a tab counts as one byte

    // The leading blank and the letters after "3" are ignored, so the caret goes to 3, between the
    // CR and the LF.
    EXPECT_TRUE(SetCaretFromText(b, " 3xyz"));
    EXPECT_EQ(Show(b), "ab\r@\n\tcde");
    // Text without digits is refused, and the caret stays at 3.
    EXPECT_FALSE(SetCaretFromText(b, "caret"));
    EXPECT_EQ(b.CurrentPos(), 3);
    // A position past the end is clamped to the buffer's length.
    EXPECT_TRUE(SetCaretFromText(b, "999"));
    EXPECT_EQ(b.CurrentPos(), b.Length());
}

TEST(ViewOperations, TypedControlCharactersAreDroppedExceptTabAndLineEnds) {
    std::string passed;
    for (int ch = 0; ch < 0x20; ++ch)
        if (AcceptTypedCharacter(ch))
            passed += char(ch);
    // Of the control characters, only tab, line feed and carriage return are accepted. Bytes from
    // 0x20 up, including high bytes such as 0xA4, pass.
    EXPECT_EQ(passed, "\t\n\r");
    EXPECT_TRUE(AcceptTypedCharacter(' '));
    EXPECT_TRUE(AcceptTypedCharacter(0xA4));
}

TEST(ViewOperations, HelpTakesTheCommandBeforeTheCaret) {
    struct Case {
        const char* text;
        std::optional<std::string> keyword;
    } cases[] = {
        {"x \\sec@tion{A}", "\\section"},
        {"\\section{In@tro}", "\\section"},
        {"@\\emph{a}", "\\emph"},
        {"\\emph@ x", "\\emph"},
        {"@\\\\", "\\\\"},               // at least two bytes
        {"a \\@", "\\"},                 // at the end of the text only one is left
        {"\\emph{a b@}", std::nullopt},  // white space before any backslash
        {"plain@", std::nullopt},
    };
    // The keyword is the backslash command at or before the caret, or the one just after it when
    // the caret sits on the backslash. White space met before any backslash means there is no
    // command.
    for (const Case& c : cases) {
        std::optional<HelpCommand> help = HelpCommandAtCaret(Parse(c.text));
        ASSERT_EQ(help.has_value(), c.keyword.has_value()) << c.text;
        if (help) {
            EXPECT_EQ(help->keyword, *c.keyword) << c.text;
        }
    }
}

TEST(ViewOperations, ReversePrintRangeIsRefused) {
    ScriptedPrompter prompter;
    // A single-page range, where first equals last, is accepted without a message.
    EXPECT_TRUE(AcceptPrintRange(2, 2, prompter));
    prompter.Expect("You cannot print text files in reverse page order.");
    EXPECT_FALSE(AcceptPrintRange(3, 2, prompter));
    EXPECT_TRUE(prompter.AllAnswered());
}

TEST(ViewOperations, AppearanceFollowsTheSettings) {
    quire::app::Settings s;
    quire::app::EditorFont font;
    s.fontSize = 105;
    s.backColor = 0x202020;
    font.weight = 600;
    font.italic = 1;
    EditorAppearance a = AppearanceFromSettings(s, font);
    EXPECT_EQ(a.faceName, "Courier New");
    // Sizes are in tenths of a point and round half up, so 105 gives 11 and 104 gives 10.
    EXPECT_EQ(a.pointSize, 11);
    // Weight 600 is the lowest that counts as bold, since 599 does not.
    EXPECT_TRUE(a.bold);
    EXPECT_TRUE(a.italic);
    // The caret colour is the complement of the background: 0xFFFFFF - 0x202020 = 0xDFDFDF.
    EXPECT_EQ(a.caretColour, 0xDFDFDFu);
    EXPECT_EQ(a.foregrounds[kStyleLinked], s.commandColor);
    EXPECT_EQ(a.foregrounds[kStyleComment], s.commentColor);
    EXPECT_EQ(a.foregrounds[kStyleMath], s.mathColor);
    EXPECT_EQ(a.selectionMarginWidth, 16);
    EXPECT_EQ(a.wrapMode, 1);

    s.chromaCoding = 0;
    s.editSelectColumn = 0;
    s.wordWrap = 0;
    s.fontSize = 104;
    font.weight = 599;
    a = AppearanceFromSettings(s, font);
    EXPECT_EQ(a.pointSize, 10);
    EXPECT_FALSE(a.bold);
    // With chromaCoding off, no style gets a foreground colour.
    for (const auto& fg : a.foregrounds)
        EXPECT_FALSE(fg.has_value());
    EXPECT_EQ(a.selectionMarginWidth, 0);
    EXPECT_EQ(a.wrapMode, 0);
}
