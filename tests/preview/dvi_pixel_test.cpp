// Pages drawn by dvirender compared with the same pages drawn by dvipng: with the same page
// origin and no alignment, nearly all ink of each image lies within one pixel of ink in the
// other.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "grey_image.h"
#include "scripted_prompter.h"
#include "shell_tools.h"

using namespace quire::testing;

using quire::testing::TempDir;

namespace {

constexpr int kDpi = 150;

class PixelTruth : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        std::ofstream(Path("long.tex")) << R"(\documentclass{article}
\usepackage{amsmath}
\begin{document}
\section{Mathematics}
Text with $\int_0^\infty e^{-x^2}\,dx = \frac{\sqrt\pi}{2}$ and more text to fill the line.
\[ \sum_{k=1}^n k^2 = \frac{n(n+1)(2n+1)}{6}, \qquad
   \begin{pmatrix} a & b\\ c & d\end{pmatrix} \]
\end{document}
)";
        const std::string cd = "cd '" + dir->str() + "' && ";
        RunQuietly(cd + "latex -interaction=batchmode sample2e");
        RunQuietly(cd + "latex -interaction=batchmode long.tex");
        std::ofstream(Path("red.tex")) << R"(\documentclass{article}
\usepackage{xcolor}
\pagestyle{empty}
\begin{document}
\textcolor{red}{Red words} \textcolor{blue}{blue words}
\end{document}
)";
        RunQuietly(cd + "latex -interaction=batchmode red.tex");
    }
    static void TearDownTestSuite() { delete dir; }
    static std::string Path(const std::string& name) { return dir->str() + "/" + name; }

    // Draws pages with the staged dvirender and with dvipng at the same paper size and origin,
    // and checks every page both ways.
    static void Compare(const std::string& stem, int pages, const std::string& sideBySide = {}) {
        const std::string dvi = Path(stem + ".dvi");
        ASSERT_TRUE(std::filesystem::exists(dvi)) << dvi;
        ASSERT_EQ(RunQuietly("QUIRE_CONFIG_HOME='" + Path("config") +
                             "' '" QUIRE_STAGE_DIR "/dvirender' --dpi " + std::to_string(kDpi) +
                             " --aa --pages 1-" + std::to_string(pages) + " -o '" +
                             Path(stem + "-q%d.png") + "' '" + dvi + "'"),
                  0);
        const GreyImage first = ReadPng(Path(stem + "-q1.png"));
        ASSERT_GT(first.width, 0);
        // Ours puts the DVI origin one inch right of and below the paper's corner; dvipng does
        // so with a fixed image size only when told.
        const std::string size = std::to_string(double(first.width) / kDpi) + "in," +
                                 std::to_string(double(first.height) / kDpi) + "in";
        ASSERT_EQ(RunQuietly("dvipng -q -D " + std::to_string(kDpi) + " -T " + size +
                             " -O 1in,1in -l " + std::to_string(pages) + " -o '" +
                             Path(stem + "-p%d.png") + "' '" + dvi + "'"),
                  0);
        for (int page = 1; page <= pages; ++page) {
            const GreyImage ours = ReadPng(Path(stem + "-q" + std::to_string(page) + ".png"));
            const GreyImage theirs = ReadPng(Path(stem + "-p" + std::to_string(page) + ".png"));
            ASSERT_GT(theirs.width, 0) << stem << " page " << page;
            EXPECT_NEAR(ours.width, theirs.width, 1);
            EXPECT_NEAR(ours.height, theirs.height, 1);
            long oursInk = 0, theirsInk = 0;
            const double ourShare = CoveredShare(ours, theirs, &oursInk);
            const double theirShare = CoveredShare(theirs, ours, &theirsInk);
            EXPECT_GT(oursInk, 1000) << stem << " page " << page;
            EXPECT_GE(ourShare, 0.97) << stem << " page " << page << " (" << oursInk << " inked)";
            EXPECT_GE(theirShare, 0.97)
                << stem << " page " << page << " (" << theirsInk << " inked)";
            if (page == 1 && !sideBySide.empty())
                WritePng(sideBySide, SideBySide(ours, theirs));
        }
    }

    static inline TempDir* dir = nullptr;
};

TEST_F(PixelTruth, Sample2eAgreesWithDvipng) {
    // The first page, ours left and dvipng's right, is kept in the build folder to look at.
    Compare("sample2e", 3, QUIRE_PREVIEW_ARTIFACTS "/sample2e-dvirender-dvipng.png");
}

TEST_F(PixelTruth, MathematicsAgreesWithDvipng) {
    Compare("long", 1);
}

TEST_F(PixelTruth, ColouredTextInTheGreyModeIsDrawnAtItsColoursGrey) {
    ASSERT_EQ(RunQuietly("QUIRE_CONFIG_HOME='" + Path("config") +
                         "' '" QUIRE_STAGE_DIR "/dvirender' --dpi 150 --aa -o '" +
                         Path("red-%d.png") + "' '" + Path("red.dvi") + "'"),
              0);
    const GreyImage page = ReadPng(Path("red-1.png"));
    ASSERT_GT(page.width, 0);
    // Coloured characters are drawn solid in their colour's grey: red (76) on the left half of
    // the line, blue (29) on the right; nothing black, nothing between ink and paper.
    long red = 0, blue = 0, other = 0;
    for (uint8_t p : page.pixels) {
        red += p == 76;
        blue += p == 29;
        other += p != 76 && p != 29 && p != 255;
    }
    EXPECT_GT(red, 200);
    EXPECT_GT(blue, 200);
    EXPECT_EQ(other, 0);
}

}  // namespace
