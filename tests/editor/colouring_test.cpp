/*
 * Tests TeX colouring in four ways. It checks the per-line style bytes from TexLineStyles, and
 * whole-buffer styling through OnStyleNeeded against golden files. It checks that line-by-line and
 * post-edit styling agree with styling the whole text. It also checks that the spelling indicator
 * bit survives restyling and that log files stay plain. MemoryTextBuffer keeps one style byte per
 * text byte plus an end-of-styled position, and the tests read both back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "editor/core/memory_text_buffer.h"
#include "editor/core/tex_colouring.h"

using namespace quire::editor;

namespace {

const std::string kDataDir = std::string(QUIRE_TEST_DATA) + "/editor/";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Style bits as digits, one line of digits per text line (line end included).
std::string StyleDigits(const TextBuffer& b) {
    // Masking with kStyleBitsMask drops the indicator bits, so the golden files record only the
    // syntax style.
    std::string out;
    for (int line = 0; line < b.LineCount(); ++line) {
        const int start = b.PositionFromLine(line);
        for (int i = 0; i < b.LineLength(line); ++i)
            out += char('0' + (b.StyleAt(start + i) & kStyleBitsMask));
        out += '\n';
    }
    return out;
}

std::string ColourWhole(const std::string& text) {
    // An end position of -1 asks for the whole text; the style bytes produced this way are the
    // reference the incremental tests compare against.
    MemoryTextBuffer b(text);
    OnStyleNeeded(b, -1, "/docs/a.tex");
    return b.Styles();
}

}  // namespace

TEST(TexColouring, LineStyles) {
    const std::string longWord = "\\" + std::string(600, 'a') + "ref";
    struct Case {
        std::string line, styles;
    } cases[] = {
        {"\\% rest", "1100000"},  // an escaped percent is no comment
        {"a % c\n", "003333"},    // a comment takes the line end too
        {"%\r\n", "333"},
        {"\\\\ \\{\\$x",
         "1101111"
         "0"},  // control symbols: two bytes each
        {"\\ x", "110"},
        {"x\\\n", "011"},  // a backslash before the line end
        {"x\\", "01"},     // ... and at the end of the text
        {"$x^2_i$ & ~#{}", "40404040404444"},
        {"\\eqref{a}", "555555404"},
        {"\\pageref \\citep \\nocite",
         "55555555"
         "0"
         "555555"
         "0"
         "5555555"},
        {"\\includegraphics", std::string(16, '5')},
        {"\\includegraphicsx", std::string(17, '1')},
        {"\\usepackagex", std::string(12, '1')},
        {"\\documentclass[a]{b}", std::string(14, '5') + "000404"},
        {"\\preface \\Cite \\REF",
         "55555555"
         "0"
         "55555"
         "0"
         "5555"},
        {"\\emph{x}9", "111114040"},
        {longWord, std::string(longWord.size(), '1')},  // too long to be a link
        {"caf\xc3\xa9", "00000"},
    };
    for (const Case& c : cases) {
        std::string got = TexLineStyles(c.line);
        // TexLineStyles returns raw style numbers; they are turned into digit characters here so
        // they compare with the table.
        for (char& s : got)
            s = char('0' + s);
        EXPECT_EQ(got, c.styles) << c.line;
    }
}

TEST(TexColouring, GoldenStylesOfRealSources) {
    // Setting QUIRE_UPDATE_GOLDEN rewrites each .styles file from the current output before
    // comparing, so such a run only confirms the files were written.
    const bool update = std::getenv("QUIRE_UPDATE_GOLDEN") != nullptr;
    for (const char* name : {"sample2e", "small2e", "common-draftmode-en", "edge_cases"}) {
        MemoryTextBuffer b(ReadFile(kDataDir + name + ".tex"));
        ASSERT_GT(b.Length(), 0) << name;
        OnStyleNeeded(b, -1, std::string("/docs/") + name + ".tex");
        // A whole-text request must leave the styled end at the text's length.
        EXPECT_EQ(b.EndStyled(), b.Length());
        const std::string goldenPath = kDataDir + name + ".styles";
        if (update)
            std::ofstream(goldenPath, std::ios::binary) << StyleDigits(b);
        EXPECT_EQ(StyleDigits(b), ReadFile(goldenPath)) << name;
    }
}

TEST(TexColouring, LineByLineAndAfterRandomEditsEqualsWholeText) {
    const std::string source =
        ReadFile(kDataDir + "sample2e.tex") + ReadFile(kDataDir + "edge_cases.tex");

    // Line by line, as the component asks while the window scrolls down.
    MemoryTextBuffer lines(source);
    // Each request reaches only to the start of one more line, yet the final result must equal
    // styling the whole text at once.
    for (int line = 0; line < lines.LineCount(); ++line)
        OnStyleNeeded(lines, lines.PositionFromLine(line), "/docs/a.tex");
    EXPECT_EQ(lines.Styles(), ColourWhole(source));

    // Random edits, each followed by a request for a screenful from the edited line.
    const char* pieces[] = {"\\",  "%",    "{", "}",  "\n",        "\r\n", "\r",
                            "ref", "cite", "$", "ab", "\\cite{x}", " ",    "\\includegraphics",
                            "~"};
    // A fixed seed makes the 400 edits identical on every run, so a failing step number can be
    // reproduced.
    std::mt19937 rng(4);
    MemoryTextBuffer b(source);
    OnStyleNeeded(b, -1, "/docs/a.tex");
    for (int step = 0; step < 400; ++step) {
        const int pos = std::uniform_int_distribution<int>(0, b.Length())(rng);
        if (rng() % 3 == 0)
            b.DeleteRange(pos, 1 + int(rng() % 12));
        else
            b.InsertText(pos, pieces[rng() % std::size(pieces)]);
        // The request runs to the end of a line up to 29 lines below the edit, clamped to the last
        // line.
        const int last = std::min(b.LineFromPosition(pos) + int(rng() % 30), b.LineCount() - 1);
        OnStyleNeeded(b, b.LineEndPosition(last), "/docs/a.tex");
        const int styled = b.EndStyled();
        // Only the styled prefix is compared, because bytes past EndStyled have not been
        // recoloured since the edit.
        ASSERT_EQ(b.Styles().substr(0, styled), ColourWhole(b.Text()).substr(0, styled))
            << "step " << step;
    }
    // A final whole-text request must bring the entire buffer into agreement with fresh styling.
    OnStyleNeeded(b, -1, "/docs/a.tex");
    EXPECT_EQ(b.Styles(), ColourWhole(b.Text()));
}

TEST(TexColouring, KeepsTheSpellingIndicatorAndClearsTheOthers) {
    MemoryTextBuffer b("\\emph{wrod} x\n");
    // Mask 0xFF lets both SetStyling calls write every bit: kIndicatorOther goes on "\emph{"
    // (bytes 0 to 5), and spelling, other and style 3 go on "wrod" (bytes 6 to 9).
    b.StartStyling(0, 0xFF);
    b.SetStyling(6, kIndicatorOther);
    b.SetStyling(4, kIndicatorSpelling | kIndicatorOther | 3);
    OnStyleNeeded(b, -1, "/docs/a.tex");
    // After colouring, bytes 6 to 9 keep only kIndicatorSpelling on top of the plain style;
    // kIndicatorOther and the old style 3 are gone.
    EXPECT_EQ(b.StyleAt(0), kStyleCommand);
    EXPECT_EQ(b.StyleAt(5), kStyleSymbol);
    EXPECT_EQ(b.StyleAt(6), kIndicatorSpelling | kStylePlain);
    EXPECT_EQ(b.StyleAt(9), kIndicatorSpelling | kStylePlain);
    EXPECT_EQ(b.StyleAt(10), kStyleSymbol);
}

TEST(TexColouring, LogFilesStayPlainButCountAsStyled) {
    // A ".log" anywhere in the path, even in a folder name, leaves every byte at style 0 while
    // still marking the whole text as styled.
    for (const char* path : {"/docs/a.log", "/docs/x.logs/a.tex"}) {
        MemoryTextBuffer b("\\section{A} % c\n$x$\n");
        OnStyleNeeded(b, -1, path);
        EXPECT_EQ(b.Styles(), std::string(b.Length(), '\0')) << path;
        EXPECT_EQ(b.EndStyled(), b.Length()) << path;
    }
}
