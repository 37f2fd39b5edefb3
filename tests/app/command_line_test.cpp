/*
 * Tests the command-line parser and how its result is written into the settings. The table test
 * runs ParseCommandLine on each case's arguments, with a ScriptedPrompter loaded with the expected
 * message boxes in order. It then checks the proceed flag and that every expected message
 * appeared, and runs the case's own checks on the parsed CommandLine. The second test applies two
 * command lines to one Settings object, so the custom-paper step starts from what the named-paper
 * step left.
 */
#include "app/core/command_line.h"

#include <gtest/gtest.h>

#include "app/core/settings.h"
#include "scripted_prompter.h"

using namespace quire::app;

namespace {

// check may be null for cases that stop, where only the messages and the verdict matter.
struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> messages;  // expected message boxes, in order
    bool proceed;
    std::function<void(const CommandLine&)> check;
};

}  // namespace

TEST(CommandLine, TableOfCases) {
    // The cases show that options match in any letter case with a slash or a dash. An empty value
    // stops the start for PRINT, TEX, FORMAT and TEXMODE, but only warns for WORKDIR and the paper
    // options.
    const std::vector<Case> cases = {
        {"nologo and a file open without splash",
         {"/nologo", "paper.tex"},
         {},
         true,
         [](const CommandLine& c) {
             // Either a file argument or a print request turns the splash off, with or without
             // /nologo.
             EXPECT_TRUE(c.noSplash);
             EXPECT_EQ(c.files, std::vector<std::string>{"paper.tex"});
         }},
        {"a file alone suppresses the splash",
         {"paper.tex"},
         {},
         true,
         [](const CommandLine& c) { EXPECT_TRUE(c.noSplash); }},
        {"no arguments", {}, {}, true, [](const CommandLine& c) { EXPECT_FALSE(c.noSplash); }},
        {"absolute paths are files, not options",
         {"/home/u/thesis.tex", "-NoLogo"},
         {},
         true,
         [](const CommandLine& c) {
             // A slash-led argument that names no option is a file, while -NoLogo still matches
             // the option in mixed case.
             EXPECT_EQ(c.files, std::vector<std::string>{"/home/u/thesis.tex"});
             EXPECT_TRUE(c.noSplash);
         }},
        {"print request",
         {"-PRINT=/tmp/a.dvi"},
         {},
         true,
         [](const CommandLine& c) {
             EXPECT_TRUE(c.printRequest);
             EXPECT_EQ(c.printPath, "/tmp/a.dvi");
             EXPECT_TRUE(c.noSplash);
         }},
        {"bare PRINT= stops", {"/PRINT=", "x.tex"}, {"Invalid PRINT command!"}, false, nullptr},
        {"typeset request with format",
         {"/tex=doc.tex", "/format=latex"},
         {},
         true,
         [](const CommandLine& c) {
             EXPECT_TRUE(c.typesetRequest);
             EXPECT_EQ(c.typesetPath, "doc.tex");
             // The format name is stored upper-cased: latex becomes LATEX.
             EXPECT_EQ(c.formatName, "LATEX");
         }},
        {"bare TEX= stops", {"-TEX="}, {"Invalid TEX command!"}, false, nullptr},
        {"bare FORMAT= stops", {"-FORMAT="}, {"Invalid FORMAT command!"}, false, nullptr},
        {"TEXMODE letters",
         {"-TEXMODE=batch"},
         {},
         true,
         [](const CommandLine& c) { EXPECT_EQ(c.interactionMode, 3); }},
        {"TEXMODE nonstop",
         {"-texmode=n"},
         {},
         true,
         [](const CommandLine& c) { EXPECT_EQ(c.interactionMode, 2); }},
        {"TEXMODE unknown letter is silent",
         {"-TEXMODE=Q"},
         {},
         true,
         [](const CommandLine& c) { EXPECT_EQ(c.interactionMode, 0); }},
        {"bare TEXMODE= stops", {"-TEXMODE="}, {"Invalid TEXMODE command!"}, false, nullptr},
        {"WORKDIR stored with suffix",
         {"-WORKDIR=/w"},
         {},
         true,
         [](const CommandLine& c) { EXPECT_EQ(c.workDirectory, "/w\\."); }},
        {"bare WORKDIR= only warns",
         {"-WORKDIR=", "a.tex"},
         {"Invalid WORKDIR command!"},
         true,
         [](const CommandLine& c) { EXPECT_EQ(c.files.size(), 1u); }},
        {"orientation landscape",
         {"-OR=la"},
         {},
         true,
         [](const CommandLine& c) { EXPECT_EQ(c.orientation, 2); }},
        {"orientation as a word",
         {"-OR=PORTRAIT"},
         {"Invalid ORIENTATION command!"},
         true,
         [](const CommandLine& c) { EXPECT_EQ(c.orientation, 0); }},
        {"paper by prefix",
         {"-PAPER=A4PAPER"},
         {},
         true,
         [](const CommandLine& c) { EXPECT_EQ(c.paper, 4); }},
        {"unknown paper",
         {"-PAPER=B5"},
         {"Invalid PAPER command!"},
         true,
         [](const CommandLine& c) { EXPECT_EQ(c.paper, 0); }},
        {"custom paper in inches",
         {"-PAPER=CUSTOM", "-W=8.5in", "-H=11.0005in"},
         {},
         true,
         [](const CommandLine& c) {
             // Custom sizes are stored in thousandths of the unit: 8.5in gives 8500, and 11.0005in
             // gives 11000.5, rounded up to 11001. Inches give units 0.
             EXPECT_EQ(c.paper, 5);
             EXPECT_EQ(c.customWidth, 8500);
             EXPECT_EQ(c.customHeight, 11001);  // halves round up
             EXPECT_EQ(c.customUnits, 0);
         }},
        {"custom paper with disagreeing units",
         {"-W=8.5in", "-H=20cm", "-PAPER=CUSTOM"},
         {"Invalid PAPER=CUSTOM command!"},
         true,
         [](const CommandLine& c) {
             // Width in inches and height in centimetres disagree, so PAPER=CUSTOM is refused. The
             // paper stays 0 and the units become -1.
             EXPECT_EQ(c.paper, 0);
             EXPECT_EQ(c.customUnits, -1);
         }},
        {"a width of exactly 1 is ignored",
         {"-W=1in", "-H=20CM", "-PAPER=CUSTOM"},
         {"Invalid PAPER=CUSTOM command!"},
         true,
         [](const CommandLine& c) {
             // The width of 1 is dropped to 0, so only the height's centimetres set the units to
             // 1, and the message still appears.
             EXPECT_EQ(c.customWidth, 0);
             EXPECT_EQ(c.customUnits, 1);
         }},
        {"a height without unit invalidates the unit",
         {"-W=20cm", "-H=30", "-PAPER=CUSTOM"},
         {"Invalid PAPER=CUSTOM command!"},
         true,
         [](const CommandLine& c) { EXPECT_EQ(c.customUnits, -1); }},
        {"updated",
         {"/updated"},
         {},
         true,
         [](const CommandLine& c) { EXPECT_TRUE(c.justUpdated); }},
        {"unknown options warn with the argument",
         {"-frobnicate", "/NOLOGOS", "b.tex"},
         {"-frobnicate\n\nInvalid command line parameter!\n"},
         true,
         [](const CommandLine& c) {
             // "/NOLOGOS" names no option, so on Linux it is a path.
             EXPECT_EQ(c.files, (std::vector<std::string>{"/NOLOGOS", "b.tex"}));
         }},
    };
    // Each case gets a fresh prompter, and SCOPED_TRACE puts the case name on any failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quire::testing::ScriptedPrompter prompter;
        for (const auto& m : c.messages)
            prompter.Expect(m);
        ParseResult r = ParseCommandLine(c.args, prompter);
        EXPECT_EQ(r.proceed, c.proceed);
        // Fails the case when an expected message box never appeared.
        EXPECT_TRUE(prompter.AllAnswered());
        if (c.check)
            c.check(r.line);
    }
}

TEST(CommandLine, OrientationAndPaperReplaceTheLoadedSettings) {
    Settings s;
    s.dviPageWidth = 1234;
    CommandLine named;
    // Orientation 2 becomes stored orientation 1 and paper 4 becomes page size 3, while the width
    // of 1234 set before survives.
    named.orientation = 2;
    named.paper = 4;
    ApplyCommandLine(named, s);
    EXPECT_EQ(s.dviOrientation, 1);
    EXPECT_EQ(s.dviPageSize, 3);
    EXPECT_EQ(s.dviPageWidth, 1234);  // a named paper keeps the stored custom size

    CommandLine custom;
    // Paper 5 maps to page size 4 and copies the width, height and units, replacing the 1234 left
    // from the first step.
    custom.paper = 5;
    custom.customWidth = 21000;
    custom.customHeight = 29700;
    custom.customUnits = 1;
    ApplyCommandLine(custom, s);
    EXPECT_EQ(s.dviPageSize, 4);
    EXPECT_EQ(s.dviPageWidth, 21000);
    EXPECT_EQ(s.dviPageHeight, 29700);
    EXPECT_EQ(s.dviPageUnits, 1);
}
