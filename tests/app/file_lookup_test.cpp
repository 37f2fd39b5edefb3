/*
 * Tests TexFileLookup, which keeps one lookup program running, writes "find NAME" lines to it and
 * reads back OK with a path, or NOTFOUND. The fixture makes that program a shell script that logs
 * each start, so Starts counts launches. The tests check that one running process is reused, and
 * that a new one starts after it exits or when its environment changes. They also cover the single
 * install of a missing file, package-database regeneration, and the case-insensitive tree search.
 */
#include "app/core/file_lookup.h"

#include <gtest/gtest.h>

#include "app/core/data_paths.h"
#include "tex_tree_fixture.h"

using namespace quire::app;
using namespace quire::testing;
namespace fs = std::filesystem;

namespace {

// Each start logged by the script adds one line.
int LineCount(const std::string& path) {
    std::string text = ReadFile(path);
    return int(std::count(text.begin(), text.end(), '\n'));
}

// A stand-in for the lookup program: it logs each start, answers a.sty with
// trailing blanks, and finds installed.sty once the file "installed" exists in
// its working folder.
class LookupTest : public ::testing::Test {
protected:
    // Members are declared as TempDir, path, then lookup, so each initializer can use the one
    // before it. The script gives a.sty a path with an inner blank and two trailing blanks, and
    // exits after answering bye.sty.
    LookupTest() : m_prog(m_dir.str() + "/prog/"), m_lookup(m_prog) {
        WriteScript(
            m_prog + "kpathsearch",
            "echo start >> starts.log\n"
            "while IFS= read -r line; do\n"
            "  case \"$line\" in\n"
            "    \"find a.sty\") echo 'OK /x/a b/a.sty  ' ;;\n"
            "    \"find installed.sty\") if [ -f installed ]; then\n"
            "        echo 'OK /x/installed.sty'; else echo 'NOTFOUND installed.sty'; fi ;;\n"
            "    \"find bye.sty\") echo 'NOTFOUND bye.sty'; exit 0 ;;\n"
            "    *) echo \"NOTFOUND ${line#find }\" ;;\n"
            "  esac\n"
            "done\n");
    }
    int Starts() const { return LineCount(m_prog + "starts.log"); }

    TempDir m_dir;
    std::string m_prog;
    TexFileLookup m_lookup;
    int m_installs = 0;
};

}  // namespace

TEST_F(LookupTest, ReplyIsThePathWithoutTrailingBlanksFromOneRunningProgram) {
    EXPECT_FALSE(m_lookup.IsRunning());
    // Both calls reuse the first process; trailing blanks are trimmed but the inner blank is kept.
    EXPECT_EQ(m_lookup.Find("a.sty", false), "/x/a b/a.sty");
    EXPECT_EQ(m_lookup.Find("a.sty", true), "/x/a b/a.sty");
    EXPECT_TRUE(m_lookup.IsRunning());
    EXPECT_EQ(Starts(), 1);
    m_lookup.Stop();
    EXPECT_FALSE(m_lookup.IsRunning());
    EXPECT_EQ(m_lookup.Find("a.sty", false), "/x/a b/a.sty");
    EXPECT_EQ(Starts(), 2);
    // A program that ended is started again on the next lookup.
    EXPECT_EQ(m_lookup.Find("bye.sty", false), "");
    EXPECT_EQ(m_lookup.Find("a.sty", false), "/x/a b/a.sty");
    EXPECT_EQ(Starts(), 3);
    // Other search folders (or a debug log to write) need a fresh program.
    EnvGuard env;
    env.Set("QUIRE_USERTEXINPUT", "/other;");
    EXPECT_EQ(m_lookup.Find("a.sty", false), "/x/a b/a.sty");
    EXPECT_EQ(m_lookup.Find("a.sty", false), "/x/a b/a.sty");
    EXPECT_EQ(Starts(), 4);
    env.Set("KPATHSEA_DEBUG", "32");
    EXPECT_EQ(m_lookup.Find("a.sty", false), "/x/a b/a.sty");
    EXPECT_EQ(Starts(), 5);
}

TEST_F(LookupTest, AMissingFileIsInstalledOnceAndLookedUpOnceMore) {
    m_lookup.SetInstaller([&](const std::string& name) {
        EXPECT_EQ(name, "installed.sty");
        ++m_installs;
        WriteFile(m_prog + "installed");
        return true;
    });
    // With false there is no install; with true, NOTFOUND runs the installer once, restarts the
    // program, which now sees its marker file, and asks again.
    EXPECT_EQ(m_lookup.Find("installed.sty", false), "");
    EXPECT_EQ(m_installs, 0);
    EXPECT_EQ(m_lookup.Find("installed.sty", true), "/x/installed.sty");
    EXPECT_EQ(m_installs, 1);
    EXPECT_EQ(Starts(), 2);  // restarted after the install
}

TEST_F(LookupTest, NoLoopWhenTheInstallDoesNotHelp) {
    bool succeed = true;
    m_lookup.SetInstaller([&](const std::string&) {
        ++m_installs;
        return succeed;
    });
    // An install that claims success but does not help is still tried only once per Find, as is a
    // failing one.
    EXPECT_EQ(m_lookup.Find("nothing.sty", true), "");
    EXPECT_EQ(m_installs, 1);
    succeed = false;
    EXPECT_EQ(m_lookup.Find("nothing.sty", true), "");
    EXPECT_EQ(m_installs, 2);
    // Names that would pose as several requests are never sent.
    EXPECT_EQ(m_lookup.Find("a.sty\nfind a.sty", true), "");
    EXPECT_EQ(m_installs, 2);
}

TEST(FileLookup, MissingProgramFindsNothingAndInstallsNothing) {
    TempDir dir;
    TexFileLookup lookup(dir.str(), "no-such-program");
    int installs = 0;
    lookup.SetInstaller([&](const std::string&) { return ++installs > 0; });
    // With the program absent, Find returns empty, never calls the installer, and nothing is left
    // running.
    EXPECT_EQ(lookup.Find("article.cls", true), "");
    EXPECT_EQ(installs, 0);
    EXPECT_FALSE(lookup.IsRunning());
}

// The symlinked texmf-dist is not in the run. One mktexlsr call covers texmf, My TeXMF and
// texmf-wyn, reports progress 0/3 then 3/3, and the lookup program is stopped afterwards.
TEST_F(TexTreeTest, RegenerationRebuildsTheProgramsOwnTreesThenStopsTheLookup) {
    WriteScript(m_prog + "mktexlsr", "echo \"$*\" >> mktexlsr.log\n");
    WriteScript(m_prog + "kpathsearch", "while read line; do echo NOTFOUND; done\n");
    WriteFile(m_prog + "texmf-wyn/tex/generic/config/language.dat");
    fs::create_directories(m_prog + "texmf/tex");
    fs::create_directories(m_root.str() + "/system-dist");
    fs::create_directory_symlink(m_root.str() + "/system-dist", m_prog + "texmf-dist");
    DataPaths paths(m_prog, m_profile, m_paths);
    TexFileLookup lookup(m_prog);
    std::vector<std::pair<int, int>> progress;
    auto record = [&](int done, int total) { progress.emplace_back(done, total); };

    // Before set-up nothing is queued: nothing happens.
    EXPECT_EQ(lookup.Find("x.sty", false), "");
    // Before SetUp nothing is queued, so the result is 0, no progress is reported, and the program
    // started by the Find above keeps running.
    EXPECT_EQ(RegeneratePackageDatabases(paths, lookup, record), 0);
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(lookup.IsRunning());

    ScriptedPrompter prompter;
    RecordingConsole console;
    ASSERT_TRUE(paths.SetUp(prompter, console));
    EXPECT_EQ(RegeneratePackageDatabases(paths, lookup, record), 3);
    // One run of the program for all trees, in order.
    EXPECT_EQ(ReadFile(m_prog + "mktexlsr.log"),
              "--quiet " + m_prog + "texmf " + DataFolder() + "My TeXMF " + m_prog + "texmf-wyn\n");
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 3}, {3, 3}}));
    EXPECT_FALSE(lookup.IsRunning());
}

TEST(FileLookup, FindFileInTreeGoesDepthFirstIgnoringCase) {
    TempDir dir;
    std::string d = dir.str();
    WriteFile(d + "/a/deep/Target.TXT");
    WriteFile(d + "/b/target.txt");
    WriteFile(d + "/m/x.txt");
    WriteFile(d + "/x.txt");
    // a/deep/Target.TXT wins over b/target.txt, and m/x.txt wins over the top-level x.txt.
    EXPECT_EQ(FindFileInTree(d, "target.txt"), d + "/a/deep/Target.TXT");
    EXPECT_EQ(FindFileInTree(d, "X.TXT"), d + "/m/x.txt");
    EXPECT_EQ(FindFileInTree(d, "missing.txt"), "");
    EXPECT_EQ(FindFileInTree(d + "/no-such-folder", "x.txt"), "");
}
