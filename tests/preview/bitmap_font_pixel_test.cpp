// Fonts without an outline are drawn from bitmap fonts that METAFONT makes on first use: pages
// drawn by dvirender agree with the same pages drawn by dvips and Ghostscript, in grey and in
// monochrome. The user's var tree lies in the test's own home, so the fonts are made afresh.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "grey_image.h"
#include "shell_tools.h"
#include "temp_dir.h"

using namespace quire::testing;

namespace {

constexpr int kDpi = 150;

class BitmapFonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        std::filesystem::create_directories(Path("home"));
        // T1 text in the sizes a paper has: heading, footnote, small and large passages.
        std::ofstream(Path("t1.tex")) << R"(\documentclass{article}
\usepackage[T1]{fontenc}
\pagestyle{empty}
\begin{document}
\section{Introduction}
Caf\'e, na\"ive and gar\c{c}on are set in the T1 layout.\footnote{A footnote in its own size.}
{\small A small passage with \textbf{bold} and \textit{italic} words.}
{\Large A large passage.} {\footnotesize And a footnote-sized one.}
\end{document}
)";
        // Fonts that exist only as METAFONT source: a text font, at two sizes, and a bold
        // slanted sans serif.
        std::ofstream(Path("mfonly.tex")) << R"(\nopagenumbers
\font\vt=cmvtti10 \font\bigvt=cmvtti10 scaled 1440 \font\ss=cmssbxo10
\vt Variable-width typewriter italic, \bigvt larger, \ss and bold slanted sans.
\rm With some roman text.
\bye
)";
        RunQuietly(Env() + "latex -interaction=batchmode t1.tex");
        RunQuietly(Env() + "tex -interaction=batchmode mfonly.tex");
        // The program's own map minus every T1 and TS1 font: those draw from bitmap fonts,
        // whichever outlines the machine has.
        std::ifstream map(Kpsewhich("pdftex.map"));
        std::ofstream without(Path("without-t1.map"));
        for (std::string line; std::getline(map, line);)
            if (line.rfind("ec", 0) != 0 && line.rfind("tc", 0) != 0)
                without << line << "\n";
    }
    static void TearDownTestSuite() { delete dir; }
    static std::string Path(const std::string& name) { return dir->str() + "/" + name; }
    // A shell prefix: in the test's folder, with its own home (and so its own var tree).
    static std::string Env() {
        return "cd '" + dir->str() + "' && HOME='" + Path("home") + "' QUIRE_CONFIG_HOME='" +
               Path("config") + "' XDG_DATA_HOME='" + Path("data") + "' ";
    }

    // Draws the first page with dvirender and with dvips + Ghostscript, grey and monochrome, and
    // checks both ways that nearly all ink lies within one pixel of the other's.
    static void Compare(const std::string& stem, const std::string& map) {
        const std::string dvi = Path(stem + ".dvi");
        ASSERT_TRUE(std::filesystem::exists(dvi)) << dvi;
        ASSERT_EQ(RunQuietly(Env() + "dvips -q -o '" + Path(stem + ".ps") + "' '" + dvi + "'"), 0);
        for (const char* mode : {"--aa", "--mono"}) {
            const bool grey = std::string(mode) == "--aa";
            const std::string ours = Path(stem + (grey ? "-qa%d.png" : "-qm%d.png"));
            const std::string theirs = Path(stem + (grey ? "-ga.png" : "-gm.png"));
            std::string log = Path(stem + "-dvirender.log");
            ASSERT_EQ(std::system((Env() + "'" QUIRE_STAGE_DIR "/dvirender' --dpi " +
                                   std::to_string(kDpi) + " " + mode + " --pages 1" +
                                   (map.empty() ? "" : " --map '" + Path(map) + "'") + " -o '" +
                                   ours + "' '" + dvi + "' 2>'" + log + "' >/dev/null")
                                      .c_str()),
                      0);
            // What dvirender said about fonts: none may be left without glyphs.
            std::stringstream said;
            said << std::ifstream(log).rdbuf();
            EXPECT_EQ(said.str().find("No font mapping entry"), std::string::npos) << said.str();
            ASSERT_EQ(RunQuietly(Env() +
                                 "gs -q -dSAFER -dBATCH -dNOPAUSE -dFirstPage=1 "
                                 "-dLastPage=1 -r" +
                                 std::to_string(kDpi) +
                                 (grey ? " -sDEVICE=pnggray -dTextAlphaBits=4 "
                                         "-dGraphicsAlphaBits=4"
                                       : " -sDEVICE=pngmono") +
                                 " -sOutputFile='" + theirs + "' '" + Path(stem + ".ps") + "'"),
                      0);
            const GreyImage a = ReadPng(Path(stem + (grey ? "-qa1.png" : "-qm1.png")));
            const GreyImage b = ReadPng(theirs);
            ASSERT_GT(a.width, 0);
            ASSERT_GT(b.width, 0);
            long aInk = 0, bInk = 0;
            const double ourShare = CoveredShare(a, b, &aInk);
            const double theirShare = CoveredShare(b, a, &bInk);
            EXPECT_GT(aInk, 1000) << stem << " " << mode;
            EXPECT_GE(ourShare, 0.97) << stem << " " << mode << " (" << aInk << " inked)";
            EXPECT_GE(theirShare, 0.97) << stem << " " << mode << " (" << bInk << " inked)";
            // Ours and Ghostscript's first page side by side stay in the build folder.
            WritePng(QUIRE_PREVIEW_ARTIFACTS "/" + stem + (grey ? "-grey" : "-mono") +
                         "-dvirender-gs.png",
                     SideBySide(a, b));
        }
    }

    static inline TempDir* dir = nullptr;
};

TEST_F(BitmapFonts, T1TextInEverySizeAgreesWithDvipsAndGhostscript) {
    Compare("t1", "without-t1.map");
}

TEST_F(BitmapFonts, MetafontOnlyFontsAgreeWithDvipsAndGhostscript) {
    Compare("mfonly", "");
}

}  // namespace
