// Font maps against the TeX Live of this machine, through kpathsea's own search.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "packages/core/font_maps.h"
#include "scripted_prompter.h"
#include "shell_tools.h"

using namespace quire::testing;

using namespace quire::packages;

namespace {

}  // namespace

TEST(FontMapsTexLive, ShippedListGivesOutlinesForTheFontsOfAStandardDocument) {
    // QUIRE_STAGE_DIR is a build-time path to the staged program directory; without it staged, the
    // test is skipped.
    const std::string shipped = std::string(QUIRE_STAGE_DIR) + "/texmf-wyn/fonts/map/wynmapfiles.map";
    if (!std::ifstream(shipped)) GTEST_SKIP() << "program directory not staged";
    quire::testing::TempDir dir;
    FontMapSetup setup;
    setup.userMap = dir.str() + "/user.map";
    setup.varTree = dir.str() + "/texmf-var";
    setup.programDirectory = QUIRE_STAGE_DIR;
    // The shipped list resolves to the staged file; every other name goes through kpsewhich.
    setup.lookup = [&](const std::string& name, bool) {
        return name == "wynmapfiles.map" ? shipped : Kpsewhich(name);
    };
    FontMaps maps(setup);
    ASSERT_TRUE(maps.RegenerateFontMaps());
    const FontMapTable& t = maps.Table();
    for (const char* font : {"cmr10", "cmmi10", "cmsy10", "cmex10", "msam10", "msbm10",
                             "ptmr8r", "phvr8r", "pcrr8r", "psyr", "pzdr"}) {
        std::string outline = t.OutlineFile(font);
        EXPECT_FALSE(outline.empty()) << font;
        // An outline that starts with "!PS " counts as a font with no outline file.
        EXPECT_NE(outline.rfind("!PS ", 0), 0u) << font << " has no outline file: " << outline;
        // Only real file names are checked against kpsewhich, so each must be found in this TeX
        // Live.
        if (!outline.empty() && outline.rfind("!PS ", 0) != 0) {
            EXPECT_FALSE(Kpsewhich(outline).empty()) << font << ": " << outline;
        }
    }
    EXPECT_TRUE(t.IsReencoded("ptmr8r"));
    // More than 300 entries shows that the maps named in the list were read, not only a few.
    EXPECT_GT(t.Size(), 300u);
}

// dvips started with the program's environment reads the combined map the program wrote.
TEST(FontMapsTexLive, DvipsEmbedsTheFontsOfTheGeneratedMap) {
    const std::string stage = QUIRE_STAGE_DIR;
    const std::string shipped = stage + "/texmf-wyn/fonts/map/wynmapfiles.map";
    if (!std::ifstream(shipped)) GTEST_SKIP() << "program directory not staged";
    quire::testing::TempDir dir;
    const std::string var = dir.str() + "/texmf-var";
    FontMapSetup setup;
    setup.userMap = dir.str() + "/user.map";
    setup.varTree = var;
    setup.programDirectory = stage;
    setup.lookup = [&](const std::string& name, bool) {
        return name == "wynmapfiles.map" ? shipped : Kpsewhich(name);
    };
    FontMaps maps(setup);
    ASSERT_TRUE(maps.RegenerateFontMaps());
    std::ofstream(dir.str() + "/t.tex")
        << "\\documentclass{article}\\usepackage{times}\\begin{document}Hello\\end{document}\n";
    // env -i clears the environment, so latex and dvips see only PATH, HOME and the TeX variables
    // pointing at the stage and the temp var tree.
    const std::string env = "cd '" + dir.str() + "' && env -i PATH=/usr/bin:/bin HOME='" +
                            dir.str() + "' TEXMFCNF='" + stage + "/texmf-wyn/web2c:' TEXMFLOCAL='" +
                            stage + "/texmf-wyn' VARTEXMF='" + var + "' ";
    ASSERT_EQ(std::system((env + "latex -interaction=batchmode t.tex >/dev/null 2>&1").c_str()), 0);
    auto embeds = [&](const std::string& out) {
        // dvips's exit status is ignored; only the contents of its output are checked.
        std::system((env + "dvips -q t.dvi -o " + out + " >/dev/null 2>&1").c_str());
        std::ifstream in(dir.str() + "/" + out);
        std::string line;
        while (std::getline(in, line))
            if (line.find("%%BeginFont: NimbusRomNo9L-Regu") != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(embeds("with.ps"));
    // Emptying the combined map makes the embedding disappear, which shows that dvips reads this
    // map and not some other.
    std::ofstream(maps.DvipsMapPath(), std::ios::trunc);  // an empty combined map
    EXPECT_FALSE(embeds("without.ps"));
}
