// The dvips run for the previewer and the exports, against a stand-in dvips that reports how
// it was started.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "output/core/make_postscript.h"
#include "recording_console.h"
#include "scripted_prompter.h"

using quire::output::MakePostScript;
using quire::output::PostScriptRequest;
using quire::testing::TempDir;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// program holds the fake dvips and documents holds the DVI path; the DVI file itself never has to
// exist, since the fake dvips does not read it.
class MakePostScriptFixture : public ::testing::Test {
protected:
    // A dvips that writes its arguments, folder and the exclusion variable as PostScript
    // comments into the -o file, followed by body (and exits with status).
    void FakeDvips(const std::string& body, int status = 0) {
        // The script takes the -o argument as its output path. body is spliced between single
        // quotes of a shell printf, so it must not contain a single quote.
        const std::string path = program.str() + "/dvips";
        std::ofstream(path)
            << "#!/bin/sh\nout=\nfor a; do case \"$a\" in -o*) out=\"${a#-o}\";; "
               "esac; done\n{ echo '%!PS-Adobe-3.0'; echo \"%ARGS $*\"; "
               "echo \"%CWD $(pwd)\"; echo \"%EXCLUDE ${QUIRE_EXCLUDESPECIAL-unset}\"; "
               "printf '%s' '"
            << body << "'; } > \"$out\"\nexit " << status << "\n";
        ::chmod(path.c_str(), 0755);
    }
    // 850 by 1100 hundredths of an inch appear to dvips as -T 8.50in,11.00in.
    PostScriptRequest Request() {
        PostScriptRequest r;
        r.dviPath = documents.str() + "/my doc.dvi";
        r.programDirectory = program.str();
        r.widthHundredths = 850;
        r.heightHundredths = 1100;
        r.pageCount = 2;
        r.userOptions = "-Z";
        r.extraOptions = "-E -n1 -p =3";
        return r;
    }
    TempDir program, documents;
};

TEST_F(MakePostScriptFixture, DvipsRunsInTheDocumentFolderWithTheOptions) {
    FakeDvips("%%Page: 1 1\n");
    PostScriptRequest r = Request();
    r.excludeGraphics = true;
    const std::string made = MakePostScript(r);
    ASSERT_FALSE(made.empty());
    const std::string text = Read(made);
    // The expected order is -M -q, the page size, -D300, the user's options, the extra options, -o
    // with the output path, and last the DVI name without its folder, since dvips runs in that
    // folder.
    EXPECT_NE(text.find("%ARGS -M -q -T 8.50in,11.00in -D300 -Z -E -n1 -p =3 -o" + made +
                        " my doc.dvi\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("%CWD " + documents.str() + "\n"), std::string::npos) << text;
    // excludeGraphics gives dvips the variable with the value 1.
    EXPECT_NE(text.find("%EXCLUDE 1\n"), std::string::npos);
    // The variable is the child's only.
    EXPECT_EQ(std::getenv("QUIRE_EXCLUDESPECIAL"), nullptr);
    std::filesystem::remove(made);

    // Without excludeGraphics the variable is not set at all, which the script shows as "unset".
    r.excludeGraphics = false;
    const std::string plain = MakePostScript(r);
    EXPECT_NE(Read(plain).find("%EXCLUDE unset\n"), std::string::npos);
    std::filesystem::remove(plain);
}

TEST_F(MakePostScriptFixture, FailingDvipsLeavesABlankDocument) {
    // The output is replaced by a blank document of pageCount pages, each a bare showpage.
    FakeDvips("garbage\n", 1);
    const std::string made = MakePostScript(Request());
    EXPECT_EQ(Read(made), "%!PS-Adobe\n%%Page: 1\n showpage\n%%Page: 2\n showpage\n%%EOF\n");
    std::filesystem::remove(made);

    // No dvips at all.
    std::filesystem::remove(program.str() + "/dvips");
    const std::string none = MakePostScript(Request());
    EXPECT_EQ(Read(none), "%!PS-Adobe\n%%Page: 1\n showpage\n%%Page: 2\n showpage\n%%EOF\n");
    std::filesystem::remove(none);
}

// The @landscape calls after %%BeginSetup are removed, in the setup and on the page, while its
// definition in the prolog stays; the spaces around a removed call remain, which gives "  end" and
// "begin  1".
TEST_F(MakePostScriptFixture, LandscapeCommandsAfterTheSetupAreLeftOut) {
    FakeDvips(
        "%%BeginProlog\n/@landscape{}def\n%%BeginSetup\n @landscape end\n%%Page: 1 1\n"
        "TeXDict begin @landscape 1 0 bop (keep) eop end\n");
    PostScriptRequest r = Request();
    for (int way = 0; way < 2; ++way) {
        // Turned by the setting, or by a page wider than high.
        r.landscape = way == 0;
        r.widthHundredths = way == 0 ? 850 : 1100;
        r.heightHundredths = way == 0 ? 1100 : 850;
        const std::string made = MakePostScript(r);
        const std::string text = Read(made);
        EXPECT_NE(text.find("/@landscape{}def\n%%BeginSetup\n  end\n%%Page: 1 1\n"
                            "TeXDict begin  1 0 bop (keep) eop end\n"),
                  std::string::npos)
            << text;
        std::filesystem::remove(made);
    }
    // Upright pages keep everything.
    const std::string upright = MakePostScript(Request());
    EXPECT_NE(Read(upright).find("%%BeginSetup\n @landscape end\n"), std::string::npos);
    std::filesystem::remove(upright);
}

// The fake dvips writes three complaints to its error output, two about bitmap specials and one
// about a font.
TEST_F(MakePostScriptFixture, ThePreviewsRunLeavesOutComplaintsAboutBitmapSpecials) {
    const std::string path = program.str() + "/dvips";
    std::ofstream(path) << "#!/bin/sh\nfor a; do case \"$a\" in -o*) out=\"${a#-o}\";; esac; done\n"
                           "echo '%!PS' > \"$out\"\n"
                           "echo 'dvips: Unknown keyword (bmp:a.bmp) in \\\\special will be ignored' >&2\n"
                           "echo 'dvips: No \\\\special psfile was given; figure will be blank' >&2\n"
                           "echo 'dvips: Font cmr10 not found' >&2\n";
    ::chmod(path.c_str(), 0755);
    for (bool exclude : {true, false}) {
        quire::testing::RecordingConsole console;
        PostScriptRequest r = Request();
        r.excludeGraphics = exclude;
        r.console = &console;
        // The made file is removed at once; only the console's text matters here.
        std::filesystem::remove(MakePostScript(r));
        const std::string all =
            "dvips: Unknown keyword (bmp:a.bmp) in \\special will be ignored\n"
            "dvips: No \\special psfile was given; figure will be blank\n"
            "dvips: Font cmr10 not found\n";
        // With excludeGraphics only the font message reaches the console; without it all three
        // pass, in their order.
        EXPECT_EQ(console.Text(), exclude ? "dvips: Font cmr10 not found\n" : all);
    }
}

}  // namespace
