// The tool runner: placeholder expansion, the choice of the file a tool works on, captured
// runs through real child processes, the BibTeX and MakeIndex records and the stored tools.

#include "typeset/core/tool_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "recording_console.h"
#include "typeset_fixture.h"

using namespace quire::typeset;
using namespace quire::testing;
namespace fs = std::filesystem;
namespace platform = quire::platform;

namespace {

struct FakeHost : ToolHost {
    std::string mainFile;
    ActiveWindow active;
    bool saveResult = true;
    int saves = 0;
    std::string CurrentMainFile() override { return mainFile; }
    ActiveWindow Active() override { return active; }
    bool SaveActiveDocument() override {
        ++saves;
        return saveResult;
    }
};

struct Started {
    std::vector<std::string> argv;
    std::string folder;
    std::vector<std::string> environment;
};

class ToolRunnerTest : public ::testing::Test {
protected:
    // The runner is declared after every member it refers to, so the settings, process list,
    // console, prompter and host it binds are built before it. Moving it above them would hand it
    // unbuilt objects. The list {"ONLY=inherited"} is the environment the runner passes on to the
    // tools it starts detached.
    ToolRunnerTest()
        : m_prog(m_root.str() + "/prog/"),
          m_runner({m_prog, m_settings, m_processes, m_console, m_prompter, {"ONLY=inherited"}},
                   m_host) {
        // The program folder keeps its trailing slash. "%i/args" still comes out as one slash
        // before "args", as the uncaptured test checks.
        fs::create_directories(m_prog);
        // The blank in the folder name shows that "%w" and "%d" reach the tool as one argument and
        // are not split at the space.
        m_docs = m_root.str() + "/my docs";
        fs::create_directories(m_docs);
        // Prints each argument on a line of its own, then the folder it runs in.
        WriteShellScript(m_prog + "args", "for a in \"$@\"; do echo \"[$a]\"; done; pwd\n");
        // Detached starts are recorded here, and 0 is returned without starting any child. Tests
        // that run uncaptured tools can then inspect argv, folder and environment without a real
        // process.
        m_runner.SetDetachedStarter([this](const std::vector<std::string>& argv,
                                           const std::string& folder,
                                           const std::vector<std::string>& env) {
            m_detached.push_back({argv, folder, env});
            return pid_t(0);
        });
    }

    // The record runs the "args" script in the file's folder with its output captured. With the
    // default kFileNone, the file reaches the script only through tokens in the parameters.
    // Passing kFileSelectedTeX puts the full path in front of them.
    ToolRecord Captured(const std::string& parameters, int fileParameter = kFileNone) {
        ToolRecord t;
        t.menuText = "&Args";
        t.program = "%i/args";
        t.parameters = parameters;
        t.workingDirectory = "%w";
        t.fileParameter = fileParameter;
        t.captureOutput = true;
        return t;
    }

    /// Waits for every listed process to end and returns what they wrote.
    std::string Output() {
        std::string out;
        // One deadline serves all processes, so a hung child cannot stall the test longer than 60
        // seconds in total.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (const auto& p : m_processes.Processes()) {
            while (p->IsRunning() && std::chrono::steady_clock::now() < deadline)
                p->Drain(100, m_console);
            // A last drain after the process has stopped picks up output that was written just
            // before it exited.
            p->Drain(100, m_console);
        }
        // Each finished process is removed, so the next Run starts with an empty list and its
        // output is not mixed with this one.
        while (!m_processes.Processes().empty())
            m_processes.Remove(m_processes.Processes().front().get());
        out = m_console.Text();
        // The console is cleared so that every call returns only what was written since the call
        // before.
        m_console.Clear();
        return out;
    }

    TempDir m_root;
    std::string m_prog;
    std::string m_docs;
    quire::app::Settings m_settings;
    platform::ProcessList m_processes;
    RecordingConsole m_console;
    ScriptedPrompter m_prompter;
    FakeHost m_host;
    ToolRunner m_runner;
    std::vector<Started> m_detached;
};

}  // namespace

TEST(ToolExpansion, TokensOfTheTemplate) {
    TempDir dir;
    const ToolFile file = SplitToolFile(dir.str() + "/a folder/paper.tex");
    const std::string folder = dir.str() + "/a folder";
    struct Case {
        std::string tmpl;
        bool withFile;
        std::vector<std::string> arguments;  // empty with ok false: aborted
        bool ok;
    };
    // Worked cases. "%q 100%% %" keeps the unknown token "%q" and the lone "%" as they stand, and
    // turns "%%" into "%". Quotes group "--out=%d" into one argument and are dropped. "%t" and
    // "%f" without a file fail with no arguments. An empty template succeeds with none.
    const std::vector<Case> cases = {
        {FileParameterPrefix(kFileSelectedTeX) + "-x", true, {folder + "/paper.tex", "-x"}, true},
        {"%d/%f.log", true, {folder + "/paper.log"}, true},
        {FileParameterPrefix(kFileSelectedDvi), true, {folder + "/paper.dvi"}, true},
        {"%q 100%% %", true, {"%q", "100%", "%"}, true},
        {"\"--out=%d\" -o%f", true, {"--out=" + folder, "-opaper"}, true},
        {"--plain", false, {"--plain"}, true},
        {"%t", false, {}, false},
        {"-a %f", false, {}, false},
        {"", true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpl);
        // None of these templates uses "%p", so the answer of the callback plays no part.
        Expansion e = ExpandParameters(c.tmpl, c.withFile ? std::optional(file) : std::nullopt,
                                       [] { return std::optional<std::string>(); });
        EXPECT_EQ(e.ok, c.ok);
        EXPECT_FALSE(e.cancelled);
        EXPECT_EQ(e.arguments, c.arguments);
    }
    // "%p" asks at that moment; its answer is one argument even with blanks in it.
    Expansion chosen = ExpandParameters(" %p -v", std::nullopt,
                                        [] { return std::optional<std::string>("/x y/z.tex"); });
    EXPECT_TRUE(chosen.ok);
    EXPECT_EQ(chosen.arguments, (std::vector<std::string>{"/x y/z.tex", "-v"}));
    // Cancelling the "%p" question sets cancelled as well as clearing ok. That lets a caller tell
    // a user's cancel apart from a missing file.
    Expansion cancelled = ExpandParameters("%p", std::nullopt, [] { return std::nullopt; });
    EXPECT_FALSE(cancelled.ok);
    EXPECT_TRUE(cancelled.cancelled);
}

TEST(ToolExpansion, FilePartsAndTemplatesThatNeedAFile) {
    TempDir dir;
    // Only the last extension is stripped: "paper.tar.gz" gives the base "paper.tar", and the DVI
    // name is the folder, the base and ".dvi".
    ToolFile f = SplitToolFile("/w/paper.tar.gz");
    EXPECT_EQ(f.folder, "/w");
    EXPECT_EQ(f.base, "paper.tar");
    EXPECT_EQ(f.dvi, "/w/paper.tar.dvi");
    // A file at the root gets "/" as its folder, not an empty string.
    EXPECT_EQ(SplitToolFile("/top.tex").folder, "/");
    // The DVI file is the one that exists: only an upper-case one is taken as it is.
    WriteText(dir.path() / "old.DVI", "x");
    EXPECT_EQ(SplitToolFile(dir.str() + "/old.tex").dvi, dir.str() + "/old.DVI");
    WriteText(dir.path() / "new.dvi", "x");
    WriteText(dir.path() / "new.DVI", "x");
    // When both cases of the extension exist, the lower-case DVI file wins.
    EXPECT_EQ(SplitToolFile(dir.str() + "/new.tex").dvi, dir.str() + "/new.dvi");

    // "%%%d" needs a file, because the escaped percent is followed by a real "%d". In "%%d" the
    // percent is escaped, so no token follows. "%p" asks for its own file, and "%q" is not a file
    // token.
    for (const char* t : {"%d", "x%f", " %t ", "%v", "%%%d"})
        EXPECT_TRUE(NeedsFile(t)) << t;
    for (const char* t : {"", "%p", "%%d", "%q", "-8", "%"})
        EXPECT_FALSE(NeedsFile(t)) << t;
}

TEST_F(ToolRunnerTest, TheActiveTexDocumentIsSavedAndGivenWithItsFullPathBeforeTheParameters) {
    const std::string doc = m_docs + "/paper.tex";
    m_host.active = {ActiveWindow::Kind::TeX, doc};
    // With kFileSelectedTeX the document's full path comes first, then "-x". The output lines are
    // the two arguments followed by the folder the script ran in.
    EXPECT_EQ(m_runner.Run(Captured("-x", kFileSelectedTeX)), ToolOutcome::Started);
    EXPECT_EQ(m_host.saves, 1);
    // The working directory "%w" is the file's folder, whose name has a blank.
    EXPECT_EQ(Output(), "[" + doc + "]\n[-x]\n" + m_docs + "\n");

    // A DVI window gives its DVI file; a cancelled save question runs nothing.
    m_host.active = {ActiveWindow::Kind::Dvi, m_docs + "/paper.dvi"};
    // For a DVI window "%v" is the DVI file itself, and "%f" is the base name "paper".
    EXPECT_EQ(m_runner.Run(Captured("%v %f")), ToolOutcome::Started);
    EXPECT_EQ(Output(), "[" + m_docs + "/paper.dvi]\n[paper]\n" + m_docs + "\n");
    m_host.active = {ActiveWindow::Kind::TeX, doc};
    m_host.saveResult = false;
    // A refused save aborts before anything is started and without showing any prompt or beep.
    EXPECT_EQ(m_runner.Run(Captured("%t")), ToolOutcome::Aborted);
    EXPECT_TRUE(m_processes.Processes().empty());
    EXPECT_TRUE(m_prompter.Shown().empty());
}

TEST_F(ToolRunnerTest, WithoutAFileTheTemplatesTokensAskForOneFirst) {
    const std::string chosen = m_docs + "/other.tex";
    // Neither an empty window nor a window of another kind supplies the file. Its path, a picture
    // here, is ignored and the user is asked instead.
    for (auto kind : {ActiveWindow::Kind::None, ActiveWindow::Kind::Other}) {
        m_host.active = {kind, "/somewhere/picture.png"};
        m_prompter.ExpectInput("Select File For Tool:", chosen);
        EXPECT_EQ(m_runner.Run(Captured("%d %f")), ToolOutcome::Started);
        EXPECT_EQ(Output(), "[" + m_docs + "]\n[other]\n" + m_docs + "\n");
    }
    // Cancelling the dialog aborts without a beep; a template without tokens needs no file.
    m_prompter.ExpectInput("Select File For Tool:", std::nullopt);
    EXPECT_EQ(m_runner.Run(Captured("%t")), ToolOutcome::Aborted);
    // "plain" contains no file token, so no question is asked and the tool starts at once.
    EXPECT_EQ(m_runner.Run(Captured("plain")), ToolOutcome::Started);
    EXPECT_NE(Output().find("[plain]\n"), std::string::npos);
    EXPECT_TRUE(m_prompter.AllAnswered());
    EXPECT_EQ(std::count(m_prompter.Shown().begin(), m_prompter.Shown().end(), "<beep>"), 0);

    // The main file of a record that uses it, without a save; a token without a value beeps.
    ToolRecord main = Captured("%f");
    main.useMainFile = true;
    m_host.mainFile = m_docs + "/book.tex";
    m_host.active = {ActiveWindow::Kind::TeX, m_docs + "/chapter.tex"};
    int saves = m_host.saves;
    EXPECT_EQ(m_runner.Run(main), ToolOutcome::Started);
    EXPECT_EQ(m_host.saves, saves);
    EXPECT_NE(Output().find("[book]"), std::string::npos);
}

TEST_F(ToolRunnerTest, ATokenWithoutAValueBeepsAndRunsNothing) {
    // "/" has no base name, so "%f" has nothing to expand to. The run is aborted with a beep
    // before any process is listed.
    m_host.active = {ActiveWindow::Kind::TeX, "/"};  // a folder without a base name
    EXPECT_EQ(m_runner.Run(Captured("%f")), ToolOutcome::Aborted);
    EXPECT_EQ(m_prompter.Shown(), (std::vector<std::string>{"<beep>"}));
    EXPECT_TRUE(m_processes.Processes().empty());
}

TEST_F(ToolRunnerTest, UncapturedToolsStartOnTheirOwnWithTheInheritedEnvironment) {
    m_host.active = {ActiveWindow::Kind::TeX, m_docs + "/paper.tex"};
    // Under kFileNone only the "%f" in the parameters brings the file in, giving the single
    // argument "paper".
    ToolRecord t = Captured("%f", kFileNone);
    t.captureOutput = false;
    t.workingDirectory = "/tmp";
    EXPECT_EQ(m_runner.Run(t), ToolOutcome::Started);
    ASSERT_EQ(m_detached.size(), 1u);
    EXPECT_EQ(m_detached[0].argv,
              (std::vector<std::string>{m_prog.substr(0, m_prog.size() - 1) + "/args", "paper"}));
    EXPECT_EQ(m_detached[0].folder, "/tmp");
    // The detached child gets exactly the inherited list handed to the runner, and nothing else.
    EXPECT_EQ(m_detached[0].environment, (std::vector<std::string>{"ONLY=inherited"}));
    EXPECT_TRUE(m_processes.Processes().empty());
}

TEST(ToolStart, ADetachedToolGetsItsArgumentsFolderAndEnvironment) {
    TempDir dir;
    const std::string out = dir.str() + "/out.txt";
    const std::string script = dir.str() + "/with blank/tool";
    fs::create_directories(dir.path() / "with blank");
    // The script writes to a ".part" file and then renames it. The file the loop below waits for
    // therefore appears only with its full content.
    WriteShellScript(script,
                     "{ for a in \"$@\"; do echo \"[$a]\"; done; pwd; echo \"$MARK\"; } > " + out +
                         ".part && mv " + out + ".part " + out + "\n");
    pid_t pid =
        StartToolDetached({script, "a b", "c"}, dir.str(), {"MARK=given", "PATH=/usr/bin:/bin"});
    ASSERT_GT(pid, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(out) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int status = 0;
    // Waiting on the pid reaps the child once its output has been read.
    waitpid(pid, &status, 0);
    EXPECT_EQ(ReadText(out), "[a b]\n[c]\n" + dir.str() + "\ngiven\n");
    // A program that does not exist gives -1 even with an empty folder and environment.
    EXPECT_EQ(StartToolDetached({dir.str() + "/missing"}, "", {}), -1);
}

TEST_F(ToolRunnerTest, BibliographyRunsBibTeXWithItsOptionsAndSearchPathsForThatStartOnly) {
    // The stand-in BibTeX shows its arguments and the variables it was given.
    WriteShellScript(m_prog + "bibtex",
                     "for a in \"$@\"; do echo \"[$a]\"; done; pwd\n"
                     "echo \"BIB=$BIBINPUTS BST=$BSTINPUTS CSF=$CSFINPUT FILE=$BIBTEX_CSFILE\"\n");
    // The "-8" option is dropped wherever it stands, so only "--min-crossrefs=3" reaches BibTeX,
    // in front of the file.
    m_settings.bibtexOptions = "-8 --min-crossrefs=3 -8";
    // Semicolons in the search paths become colons, and a colon is added at the end. "/refs;/more
    // refs" turns into "/refs:/more refs:" and "/styles/" into "/styles/:". The CSF folder and
    // file are passed unchanged.
    m_settings.bibInput = "/refs;/more refs";
    m_settings.bstInput = "/styles/";
    m_settings.csfInput = "/csf";
    m_settings.csFile = "88591lat.csf";
    m_host.mainFile = m_docs + "/paper.tex";
    // The active window has no file, so the bibliography works on the host's main file, in that
    // file's folder.
    m_host.active = {ActiveWindow::Kind::Other, ""};
    EXPECT_EQ(m_runner.RunBibliography(), ToolOutcome::Started);
    EXPECT_EQ(Output(), "[--min-crossrefs=3]\n[paper]\n" + m_docs +
                            "\nBIB=/refs:/more refs: BST=/styles/: CSF=/csf FILE=88591lat.csf\n");
    // The search variables go to the child only, and the test process's own environment stays
    // unset.
    EXPECT_EQ(std::getenv("BIBINPUTS"), nullptr);
    EXPECT_EQ(std::getenv("BSTINPUTS"), nullptr);

    // Without options only the file name is passed; unset paths are not given at all.
    m_settings.bibtexOptions = "-8";
    m_settings.bibInput.clear();
    m_settings.bstInput.clear();
    m_settings.csfInput.clear();
    m_settings.csFile.clear();
    // Once "-8" is dropped and nothing is left, the parameters are the bare "%f". Empty settings
    // add no variables at all.
    EXPECT_EQ(m_runner.BibTeXRecord().parameters, "%f");
    EXPECT_TRUE(m_runner.BibTeXEnvironment().empty());

    // MakeIndex: the program directory's makeindex on the main file, in its folder.
    ToolRecord index = m_runner.MakeIndexRecord();
    EXPECT_EQ(index.program, "%i/makeindex");
    EXPECT_EQ(index.parameters, "%f");
    EXPECT_TRUE(index.captureOutput && index.useMainFile);
    fs::copy_file(m_prog + "args", m_prog + "makeindex");
    EXPECT_EQ(m_runner.RunMakeIndex(), ToolOutcome::Started);
    EXPECT_EQ(Output(), "[paper]\n" + m_docs + "\n");
    // Options are split like a template: the quoted "my style.ist" stays one argument, and the
    // options come before the file.
    m_settings.makeIndexOptions = "-s \"my style.ist\"";
    EXPECT_EQ(m_runner.RunMakeIndex(), ToolOutcome::Started);
    EXPECT_EQ(Output(), "[-s]\n[my style.ist]\n[paper]\n" + m_docs + "\n");
}

TEST_F(ToolRunnerTest, BiberTakesOverForADocumentThatAsksForIt) {
    WriteShellScript(m_prog + "biber", "echo \"biber [$1]\"\n");
    WriteShellScript(m_prog + "bibtex", "echo \"bibtex [$1]\"\n");
    const std::string base = m_docs + "/paper";
    m_host.mainFile = base + ".tex";
    // A biblatex line in the ".aux" file alone does not switch to biber. The ".bcf" control file
    // must also exist.
    WriteText(base + ".aux", "\\relax\n\\abx@aux@refcontext{nty/global//global/global}\n");
    EXPECT_FALSE(ToolRunner::WantsBiber(base));
    EXPECT_EQ(m_runner.RunBibliography(), ToolOutcome::Started);
    EXPECT_EQ(Output(), "bibtex [paper]\n");

    WriteText(base + ".bcf", "<bcf:controlfile/>");
    EXPECT_TRUE(ToolRunner::WantsBiber(base));
    EXPECT_EQ(m_runner.RunBibliography(), ToolOutcome::Started);
    // When biber is chosen, the console first names the main file that biber runs for.
    EXPECT_EQ(Output(), "Running biber for paper.tex\nbiber [paper]\n");

    // A document that names BibTeX databases keeps BibTeX even with a stale ".bcf".
    WriteText(base + ".aux", "\\bibstyle{plain}\n\\bibdata{refs}\n");
    EXPECT_FALSE(ToolRunner::WantsBiber(base));
}

TEST_F(ToolRunnerTest, AProgramThatCannotStartIsReported) {
    ToolRecord t = Captured("");
    t.program = m_prog + "missing";
    // A missing program and, below, a missing working folder are both reported as StartFailed and
    // leave no process in the list.
    EXPECT_EQ(m_runner.Run(t), ToolOutcome::StartFailed);
    t.program = "%i/args";
    t.workingDirectory = m_docs + "/no such folder";
    EXPECT_EQ(m_runner.Run(t), ToolOutcome::StartFailed);
    EXPECT_TRUE(m_processes.Processes().empty());
}

TEST(StoredTools, SavedAndLoadedWithACappedCount) {
    TempDir dir;
    quire::platform::ConfigStore store(dir.path() / "config");
    quire::app::Profile profile(store);
    std::vector<ToolRecord> tools(3);
    for (size_t i = 0; i < tools.size(); ++i) {
        tools[i].menuText = "&Tool " + std::to_string(i);
        tools[i].program = "/usr/bin/tool" + std::to_string(i);
        tools[i].parameters = "-v %t";
        tools[i].workingDirectory = "%w";
        // The values 0, 1 and 2 are valid file parameters here, unlike the 9 written further down.
        tools[i].fileParameter = int(i);
        tools[i].captureOutput = i != 1;
    }
    SaveTools(profile, tools);
    EXPECT_EQ(profile.GetInt("Tools", "Count", -1), 3);
    // Each field is kept under its own key followed by the tool's index, so the program of the
    // third tool is "CommandLine2".
    EXPECT_EQ(profile.GetString("Tools", "CommandLine2"), "/usr/bin/tool2");
    EXPECT_EQ(LoadTools(profile), tools);

    // Deleting tools drops the entries of the ones that are gone.
    tools.pop_back();
    SaveTools(profile, tools);
    EXPECT_EQ(LoadTools(profile), tools);
    EXPECT_FALSE(profile.HasEntry("Tools", "MenuText2"));
    EXPECT_FALSE(profile.HasEntry("Tools", "FilenameParameter2"));

    // A damaged count or file parameter is kept within bounds.
    profile.PutInt("Tools", "Count", -4);
    EXPECT_TRUE(LoadTools(profile).empty());
    profile.PutInt("Tools", "Count", 1 << 30);
    EXPECT_EQ(LoadTools(profile).size(), size_t(kMaxTools));
    profile.PutInt("Tools", "Count", 1);
    profile.PutInt("Tools", "FilenameParameter0", 9);
    EXPECT_EQ(LoadTools(profile)[0].fileParameter, kFileNone);
}

TEST(ToolList, AddAndDeleteMoveTheSelection) {
    // An empty list has selection -1 and no selected record, and deleting from it does nothing.
    ToolListEditor list({});
    EXPECT_EQ(list.Selection(), -1);
    EXPECT_EQ(list.Selected(), nullptr);
    list.DeleteSelected();  // nothing to delete
    list.Add("/usr/bin/wc");
    list.Add("/opt/my tools/check.sh");
    ASSERT_EQ(list.Selection(), 1);
    ToolRecord added = *list.Selected();
    // A new record's menu text is "&" followed by the program's file name. It runs in "%w" with no
    // file parameter and captured output, and it becomes the selection.
    EXPECT_EQ(added.menuText, "&check.sh");
    EXPECT_EQ(added.program, "/opt/my tools/check.sh");
    EXPECT_EQ(added.workingDirectory, "%w");
    EXPECT_EQ(added.fileParameter, kFileNone);
    EXPECT_TRUE(added.captureOutput);
    list.Add("/usr/bin/true");
    list.Select(1);
    list.DeleteSelected();  // from the middle: the next one takes its place
    EXPECT_EQ(list.Selection(), 1);
    EXPECT_EQ(list.Selected()->program, "/usr/bin/true");
    list.DeleteSelected();  // the last one: the previous is selected
    EXPECT_EQ(list.Selection(), 0);
    list.DeleteSelected();
    EXPECT_EQ(list.Selection(), -1);
    EXPECT_TRUE(list.Tools().empty());
}
