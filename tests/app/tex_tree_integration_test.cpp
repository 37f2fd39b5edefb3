// The data paths, the child environment, the maker tree's texmf.cnf and the
// lookup program against the installed TeX Live.

#include <gtest/gtest.h>

#include "app/core/data_paths.h"
#include "app/core/file_lookup.h"
#include "app/core/settings.h"
#include "app/core/tex_environment.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "tex_tree_fixture.h"

using namespace quire::app;
using namespace quire::testing;
using quire::platform::PipeProcess;
namespace fs = std::filesystem;

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Collects every line until ReadLine returns false.
std::vector<std::string> Lines(PipeProcess& p) {
    std::vector<std::string> lines;
    std::string line;
    while (p.ReadLine(line, 60000))
        lines.push_back(line);
    return lines;
}

class TexLiveTest : public TexTreeTest {
protected:
    // Builds a program folder from the source texmf-wyn tree, the staged kpathsearch and the
    // system texmf-dist, plus an extra folder and a leak folder that each hold one package.
    TexLiveTest() : m_dataPaths(m_prog, m_profile, m_paths) {
        fs::copy(QUIRE_SOURCE_DIR "/data/texmf-wyn", m_prog + "texmf-wyn",
                 fs::copy_options::recursive);
        fs::create_symlink(QUIRE_STAGE_DIR "/kpathsearch", m_prog + "kpathsearch");
        fs::create_directory_symlink("/usr/share/texlive/texmf-dist", m_prog + "texmf-dist");
        m_extra = m_root.str() + "/extra";
        m_leak = m_root.str() + "/leak";
        WriteFile(m_extra + "/quireextra.sty", "\\ProvidesPackage{quireextra}\n");
        WriteFile(m_leak + "/quireleak.sty", "\\ProvidesPackage{quireleak}\n");

        // What the desktop session might hand down.
        m_env.Set("TEXINPUTS", m_leak + ":");
        m_env.Set("texmfcnf", m_leak);
        m_env.Set("TeXMFHOME", m_leak);

        // Inherited variables are removed before SetUp and SetChildEnvironment, so neither this
        // process nor its children see the leak folder.
        RemoveInheritedTexVariables();
        EXPECT_TRUE(m_dataPaths.SetUp(m_prompter, m_console));
        m_settings.SetInstallationDefaults(m_dataPaths.DefaultTreeList(), m_prog, {});
        m_settings.extraTexInputPath = {m_extra};
        m_settings.tfmPath = {};
        m_settings.figurePath = {"."};
        SetChildEnvironment(m_dataPaths, m_settings);

        // The user package is written after the environment is set, and the lookups below still
        // find it.
        m_userSty = m_dataPaths.UserTree() + "/tex/latex/quiretest/quireuser.sty";
        WriteFile(m_userSty,
                  "\\ProvidesPackage{quireuser}\n\\def\\quireuser{from the user tree}\n");
    }

    ScriptedPrompter m_prompter;
    RecordingConsole m_console;
    DataPaths m_dataPaths;
    Settings m_settings;
    std::string m_extra, m_leak, m_userSty;
};

}  // namespace

TEST_F(TexLiveTest, LookupServiceFindsTheTreesAndTheExtraFolders) {
    TexFileLookup lookup(m_prog);
    int installs = 0;
    // The installer only counts its calls and reports success.
    lookup.SetInstaller([&](const std::string&) {
        ++installs;
        return true;
    });
    EXPECT_TRUE(EndsWith(lookup.Find("article.cls", true), "/tex/latex/base/article.cls"));
    EXPECT_TRUE(EndsWith(lookup.Find("cmr10.tfm", true), "/cmr10.tfm"));
    EXPECT_EQ(lookup.Find("quireuser.sty", true), m_userSty);
    EXPECT_EQ(lookup.Find("quireextra.sty", true), m_extra + "/quireextra.sty");
    EXPECT_EQ(lookup.Find("texmf.cnf", false), m_prog + "texmf-wyn/web2c/texmf.cnf");
    WriteFile(m_prog + "quiredot.sty");  // found in the working folder, reported in full
    EXPECT_EQ(lookup.Find("quiredot.sty", false), m_prog + "quiredot.sty");
    EXPECT_EQ(installs, 0);
    // The leak folder is no longer on any search path once TEXINPUTS is removed.
    EXPECT_EQ(lookup.Find("quireleak.sty", false), "");
    EXPECT_EQ(lookup.Find("quire-no-such-file.sty", true), "");
    // Of the lookups passing true, only the one for a file that does not exist reaches the
    // installer. The quireleak lookup passes false and does not call it.
    EXPECT_EQ(installs, 1);
}

TEST_F(TexLiveTest, ChildrenSeeOurTreesAndNoInheritedTexVariables) {
    PipeProcess kpsewhich;
    ASSERT_TRUE(
        kpsewhich.Start("kpsewhich quireuser.sty quireextra.sty quireleak.sty", m_root.str()));
    // kpsewhich prints only the files it finds, so quireleak is absent from the output.
    EXPECT_EQ(Lines(kpsewhich), (std::vector<std::string>{m_userSty, m_extra + "/quireextra.sty"}));

    PipeProcess env;
    ASSERT_TRUE(env.Start("env", m_root.str()));
    auto lines = Lines(env);
    for (const auto& line : lines) {
        EXPECT_FALSE(quire::platform::StartsWithNoCase(line, "TEXINPUTS=")) << line;
        EXPECT_FALSE(quire::platform::StartsWithNoCase(line, "TEXMFHOME=")) << line;
        // texmfcnf is compared exactly, not by prefix, because TEXMFCNF is set on purpose and
        // would match a case-insensitive prefix test.
        EXPECT_NE(line, "texmfcnf=" + m_leak);
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TEXMFCNF=" + m_prog + "texmf-wyn/web2c:"),
              lines.end());
}

TEST_F(TexLiveTest, LatexRunThroughThePipeProcessUsesTheUserTreeAndExtraFolder) {
    std::string doc = m_root.str() + "/doc";
    WriteFile(doc + "/doc.tex",
              "\\documentclass{article}\\usepackage{quireuser}\\usepackage{quireextra}\n"
              "\\begin{document}\\quireuser\\end{document}\n");
    PipeProcess latex;
    ASSERT_TRUE(latex.Start("latex -interaction=nonstopmode doc.tex", doc));
    RecordingConsole console;
    ASSERT_TRUE(latex.Drain(120000, console));
    EXPECT_EQ(latex.ExitCode(), 0) << console.text;
    // The console output of the run is searched for the full paths of the two packages, proving
    // they were loaded from the user tree and the extra folder.
    EXPECT_NE(console.text.find(m_userSty), std::string::npos) << console.text;
    EXPECT_NE(console.text.find(m_extra + "/quireextra.sty"), std::string::npos);
    EXPECT_TRUE(fs::exists(doc + "/doc.dvi"));
}

TEST_F(TexLiveTest, RegenerationStopsTheLookupAndNewFilesAreFoundAtOnce) {
    TexFileLookup lookup(m_prog);
    // This first Find starts the lookup service, so regeneration has a running service to stop.
    EXPECT_EQ(lookup.Find("quireuser.sty", false), m_userSty);
    int calls = 0;
    // Regeneration returns 2 and writes an ls-R database into both the user tree and the maker
    // tree.
    EXPECT_EQ(RegeneratePackageDatabases(m_dataPaths, lookup, [&](int, int) { ++calls; }), 2);
    EXPECT_EQ(calls, 2);  // before and after the one run
    EXPECT_FALSE(lookup.IsRunning());
    EXPECT_TRUE(fs::exists(m_dataPaths.UserTree() + "/ls-R"));
    EXPECT_TRUE(fs::exists(m_dataPaths.MakerTree() + "/ls-R"));

    // A file added after the database was written is found all the same.
    std::string late = m_dataPaths.UserTree() + "/tex/latex/quiretest/quirelate.sty";
    WriteFile(late);
    EXPECT_EQ(lookup.Find("quirelate.sty", false), late);
}
