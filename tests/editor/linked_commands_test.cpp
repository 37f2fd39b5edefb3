/*
 * Checks how a click inside a line is matched to a linked command and how a click on the buffer
 * hands that match to a wizard. MatchLinkedCommand is tested on single lines with the byte offset
 * of the click. HandleLinkedCommandClick runs on a buffer marked with '@' for the caret or
 * selection. It uses a fake set of wizards that records every call and returns one scripted
 * answer, and a scripted prompter that checks any message shown. The expected text after the click
 * shows whether the command was replaced, selected or left alone.
 */
#include "editor/core/linked_commands.h"

#include <gtest/gtest.h>

#include "buffer_notation.h"
#include "scripted_prompter.h"

using namespace quire::editor;
using quire::editor::testing::Parse;
using quire::editor::testing::Show;
using quire::testing::ScriptedPrompter;

// The kind is expected even when matched is false, as in the \ref and \preface cases, so
// recognising the command name and matching its whole form are separate results. \UsePackage gives
// no kind while \Ref* and \NoCite do, so the case rule differs between command names.
TEST(LinkedCommands, PatternsMatchAtTheClickedBackslash) {
    struct Case {
        std::string line;
        int offset;
        LinkedKind kind;
        bool matched;
        std::string options, argument;
        // start is the offset of the command's backslash and defaults to 0 for a line that opens
        // with the command. In "x \ref{a} \ref{b}" a click at 11 lies in the second command, whose
        // backslash is at 10.
        int start = 0;
    } cases[] = {
        {"\\documentclass[a4paper,12pt]{article}\n", 3, LinkedKind::DocumentClass, true,
         "a4paper,12pt", "article"},
        {"\\documentclass {book}", 0, LinkedKind::DocumentClass, true, "", "book"},
        {"\\usepackage[T1]{fontenc}", 5, LinkedKind::UsePackage, true, "T1", "fontenc"},
        {"\\UsePackage{x}", 5, LinkedKind::None, false, "", ""},
        {"see \\eqref{eq:1}.", 8, LinkedKind::Reference, true, "", "eq:1", 4},
        {"\\Ref* {x}", 2, LinkedKind::Reference, true, "", "x"},
        {"x \\ref{a} \\ref{b}", 11, LinkedKind::Reference, true, "", "b", 10},
        {"\\ref \\ref{a}", 1, LinkedKind::Reference, false, "", ""},  // a match further on
        {"\\preface", 3, LinkedKind::Reference, false, "", ""},
        {"\\citep[p.~3]{knuth84,lamport}", 1, LinkedKind::Citation, true, "p.~3",
         "knuth84,lamport"},
        {"\\NoCite{*}", 4, LinkedKind::Citation, true, "", "*"},
        {"plain text", 4, LinkedKind::None, false, "", ""},
    };
    for (const Case& c : cases) {
        LinkedCommandMatch m = MatchLinkedCommand(c.line, c.offset);
        EXPECT_EQ(m.kind, c.kind) << c.line;
        EXPECT_EQ(m.matched, c.matched) << c.line;
        EXPECT_EQ(m.options, c.options) << c.line;
        EXPECT_EQ(m.argument, c.argument) << c.line;
        // With LinkedKind::None no command was found, so there is no start to compare.
        if (c.kind != LinkedKind::None) {
            EXPECT_EQ(m.start, c.start) << c.line;
        }
    }
}

// A graphic match needs both width and height. Option names are matched without regard to case, as
// with Width, and spaces around '=' and inside the braces are dropped. The length of 83 counts 16
// bytes of \includegraphics, 54 for the bracketed options and 13 for "{ fig/a.png }", so the
// trailing " x" is left out.
TEST(LinkedCommands, IncludeGraphicsNeedsWidthAndHeight) {
    LinkedCommandMatch m = MatchLinkedCommand(
        "\\includegraphics[angle=90, Width=3.5in, height = 2cm, keepaspectratio]{ fig/a.png } x",
        4);
    ASSERT_TRUE(m.matched);
    EXPECT_EQ(m.graphic.width, "3.5");
    EXPECT_EQ(m.graphic.widthUnit, "in");
    EXPECT_EQ(m.graphic.height, "2");
    EXPECT_EQ(m.graphic.heightUnit, "cm");
    EXPECT_TRUE(m.graphic.keepAspectRatio);
    EXPECT_EQ(m.graphic.file, "fig/a.png");
    EXPECT_EQ(m.length, 83);

    m = MatchLinkedCommand("\\includegraphics[width=1in,height=2in]{b}", 0);
    ASSERT_TRUE(m.matched);
    EXPECT_FALSE(m.graphic.keepAspectRatio);
    EXPECT_EQ(m.graphic.file, "b");

    // A width without a height, or no options at all, gives no match.
    EXPECT_FALSE(MatchLinkedCommand("\\includegraphics[width=1in]{b}", 0).matched);
    EXPECT_FALSE(MatchLinkedCommand("\\includegraphics{b}", 0).matched);
}

namespace {

// Records each wizard call as one string so a test can compare the exact calls made. Every method
// that can answer returns the same scripted answer; EditGraphic returns nothing.
struct FakeWizards : LinkedCommandWizards {
    std::optional<std::string> answer;
    std::vector<std::string> calls;
    void EditGraphic(const GraphicInclusion& g) override { calls.push_back("graphic " + g.file); }
    std::optional<std::string> ConfigureClassOrPackage(bool isClass, const std::string& name,
                                                       const std::string& options) override {
        calls.push_back(std::string(isClass ? "class " : "package ") + name + " [" + options + "]");
        return answer;
    }
    std::optional<std::string> ChooseReference(const std::string& label,
                                               const std::string& aux) override {
        calls.push_back("ref " + label + " " + aux);
        return answer;
    }
    std::optional<std::string> ChooseCitation(const std::string& keys,
                                              const std::string& aux) override {
        calls.push_back("cite " + keys + " " + aux);
        return answer;
    }
};

}  // namespace

// The text is prefixed with '@' so the caret starts at 0. A class or package answer replaces the
// whole command and a reference answer replaces only the braced label; the caret ends after the
// new text. The aux path passed on is the source path with .aux in place of .tex. A cancelled
// answer leaves the text and caret unchanged and returns false. A graphic click returns true with
// no answer, leaving the command selected for the graphic wizard.
TEST(LinkedCommands, ClickOpensTheWizardAndReplacesTheCommandOnOk) {
    struct Case {
        std::string text;
        int click;
        std::optional<std::string> answer;
        std::string call, after;
        bool acted;
    } cases[] = {
        {"x\n\\documentclass[11pt]{article}\ny", 5, "\\documentclass{book}", "class article [11pt]",
         "x\n\\documentclass{book}@\ny", true},
        {"\\usepackage{url} z", 2, std::nullopt, "package url []", "@\\usepackage{url} z", false},
        {"See \\ref{sec:a}.", 6, "sec:b", "ref sec:a /d/ch.aux", "See \\ref{sec:b}@.", true},
        {"\\cite{k1}", 3, std::nullopt, "cite k1 /d/ch.aux", "@\\cite{k1}", false},
        {"a \\includegraphics[width=1in,height=1in]{f}.", 4, std::nullopt, "graphic f",
         "a @\\includegraphics[width=1in,height=1in]{f}@.", true},
    };
    for (const Case& c : cases) {
        MemoryTextBuffer b = Parse("@" + c.text);
        ScriptedPrompter prompter;
        FakeWizards wizards;
        wizards.answer = c.answer;
        EXPECT_EQ(HandleLinkedCommandClick(b, c.click, "/d/ch.tex", wizards, prompter), c.acted)
            << c.text;
        EXPECT_EQ(wizards.calls, std::vector<std::string>{c.call}) << c.text;
        EXPECT_EQ(Show(b), c.after) << c.text;
    }

    // Here the options hold no width and height, so the click is not matched as a graphic. No
    // wizard is called; the prompt points to Insert..Graphic and the handler returns false.
    MemoryTextBuffer b("\\includegraphics[scale=2]{f}");
    ScriptedPrompter prompter;
    prompter.Expect(
        "Unrecognized \\includegraphics format\nReplace this command using Insert..Graphic");
    FakeWizards wizards;
    EXPECT_FALSE(HandleLinkedCommandClick(b, 3, "/d/ch.tex", wizards, prompter));
    EXPECT_TRUE(wizards.calls.empty());
    EXPECT_TRUE(prompter.AllAnswered());
}
