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

#include "scripted_prompter.h"
#include "grey_image.h"
#include "shell_tools.h"

using namespace quire::testing;

using quire::testing::TempDir;

namespace {

constexpr int kDpi = 150;

GreyImage SideBySide(const GreyImage& left, const GreyImage& right) {
    const int gap = 8;
    GreyImage out;
    out.width = left.width + gap + right.width;
    out.height = std::max(left.height, right.height);
    out.pixels.assign(size_t(out.width) * size_t(out.height), 0x80);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < left.width && y < left.height; ++x)
            out.pixels[size_t(y) * out.width + x] = left.At(x, y);
        for (int x = 0; x < right.width && y < right.height; ++x)
            out.pixels[size_t(y) * out.width + left.width + gap + x] = right.At(x, y);
    }
    return out;
}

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

}  // namespace
