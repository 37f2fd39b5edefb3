// The dvips run with TeX Live's dvips from the staged program directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "output/core/make_postscript.h"
#include "scripted_prompter.h"

using quire::output::MakePostScript;
using quire::output::PostScriptRequest;
using quire::testing::TempDir;

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(MakePostScriptTexLive, RealDvipsWritesEveryPage) {
    TempDir dir;
    std::ofstream(dir.str() + "/two.tex")
        << "\\documentclass{article}\\begin{document}One.\\newpage Two.\\end{document}\n";
    ASSERT_EQ(std::system(
                  ("cd '" + dir.str() + "' && latex -interaction=batchmode two.tex >/dev/null 2>&1")
                      .c_str()),
              0);
    PostScriptRequest r;
    r.dviPath = dir.str() + "/two.dvi";
    r.programDirectory = QUIRE_STAGE_DIR;
    r.pageCount = 2;
    r.userOptions = "-j0";
    const std::string made = MakePostScript(r);
    const std::string text = Read(made);
    EXPECT_EQ(text.rfind("%!PS-Adobe", 0), 0u);
    EXPECT_NE(text.find("%%Page: 2 2\n"), std::string::npos);
    // Not the blank document of a failed run: the text is there.
    EXPECT_NE(text.find("(One.)"), std::string::npos);
    // The page size went through -T, the resolution through -D.
    EXPECT_NE(text.find("%%BoundingBox: 0 0 612 792\n"), std::string::npos);
    EXPECT_NE(text.find("%%Feature: *Resolution 300dpi\n"), std::string::npos);
    std::filesystem::remove(made);
}

}  // namespace
