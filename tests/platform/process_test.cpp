/*
 * Starts real children and checks PipeProcess and ProcessList on them: small /bin/sh scripts
 * written into a TempDir, plus cat, sleep and true. Command lines are split by SplitCommandLine
 * without a shell. The tests check that QuoteArgument round-trips through it and that shell syntax
 * reaches the child as plain text. Output is read line by line with ReadLine or gathered into a
 * RecordingConsole by Drain and WaitForOutputFile. Exit codes are then compared, including 99
 * after Terminate and 1 before or after a failed start.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "scripted_prompter.h"

using namespace quire::platform;
using quire::testing::TempDir;

namespace {

// Collects all text written to it, so a test can compare a child's whole output at once; Clear
// empties it between runs.
struct RecordingConsole : ConsoleSink {
    std::string text;
    void Write(std::string_view t) override { text += t; }
    void Clear() override { text.clear(); }
};

// Writes an executable /bin/sh script and returns its path.
std::string Script(const TempDir& dir, const std::string& name, const std::string& body) {
    std::string path = dir.str() + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    // Mode 0755 lets the child be executed directly through its #! line.
    chmod(path.c_str(), 0755);
    return path;
}

// Stops at the first ReadLine that returns false, each waiting up to 5000 ms; lines arrive without
// their newline.
std::vector<std::string> AllLines(PipeProcess& p) {
    std::vector<std::string> lines;
    std::string line;
    while (p.ReadLine(line, 5000))
        lines.push_back(line);
    return lines;
}

// Prints every argument in brackets, one per line.
const char* kPrintArgs = "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n";

}  // namespace

TEST(ShellLessCommandLine, SplitsWithoutAShell) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"prog a  b\tc", {"prog", "a", "b", "c"}},
        {"\"/x y/prog\" \"a b\" c", {"/x y/prog", "a b", "c"}},
        {"dvips -o\"/t/out file.ps\" \"in.dvi\"", {"dvips", "-o/t/out file.ps", "in.dvi"}},
        {"p a\\\"b", {"p", "a\"b"}},
        {"p \"a\\\\\" b", {"p", "a\\", "b"}},
        {"p a\\b c\\\\d", {"p", "a\\b", "c\\\\d"}},
        {"p \"\" x", {"p", "", "x"}},
        {"p \"unterminated arg", {"p", "unterminated arg"}},
        {"   ", {}},
    };
    // Tabs and runs of spaces separate words, and a quote may open mid-word. A backslash escapes a
    // quote, and two backslashes before a quote give one backslash. Backslashes elsewhere stay
    // literal. Empty quotes give an empty argument, an unterminated quote runs to the end, and
    // blank input gives no arguments.
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(ShellLessCommandLine, QuotedArgumentsComeBackUnchanged) {
    const std::vector<std::string> names = {"plain",
                                            "a b",
                                            "a\"b",
                                            "\"",
                                            "x\\",
                                            "x\\\\\"y",
                                            "",
                                            "tab\there",
                                            "f;touch SENTINEL",
                                            "$(touch SENTINEL)",
                                            "`touch SENTINEL`",
                                            "-rf",
                                            "a\\ b"};
    std::string line = "prog";
    for (const auto& n : names)
        line += " " + QuoteArgument(n);
    std::vector<std::string> expected = {"prog"};
    expected.insert(expected.end(), names.begin(), names.end());
    // All thirteen names must come back in order, unchanged, including the empty one, a lone quote
    // and a trailing backslash.
    EXPECT_EQ(SplitCommandLine(line), expected);
}

TEST(PipeProcess, ArgumentsReachTheChildWholeAndNeverRunCommands) {
    TempDir dir;
    // The space in the script's name means it only runs if its own path was quoted and split
    // correctly.
    std::string printer = Script(dir, "print args.sh", kPrintArgs);
    const std::vector<std::string> names = {
        "my file.tex",      "quote\"d.tex", "a;touch SENTINEL",   "$(touch SENTINEL)",
        "`touch SENTINEL`", "-n",           "x';touch SENTINEL;'"};
    std::vector<std::string> expected;
    std::string line = QuoteArgument(printer);
    for (const auto& n : names) {
        line += " " + QuoteArgument(n);
        expected.push_back("[" + n + "]");
    }
    PipeProcess p;
    ASSERT_TRUE(p.Start(line, dir.str()));
    EXPECT_EQ(AllLines(p), expected);

    PipeProcess q;
    std::vector<std::string> argv = {printer};
    argv.insert(argv.end(), names.begin(), names.end());
    // StartArgs takes argv directly instead of a command line, and must deliver the same arguments
    // as Start.
    ASSERT_TRUE(q.StartArgs(argv, dir.str()));
    EXPECT_EQ(AllLines(q), expected);

    // A command line built to run a second command only runs the first program.
    PipeProcess r;
    ASSERT_TRUE(r.Start("echo hi;touch SENTINEL && touch SENTINEL", dir.str()));
    // Without a shell, echo receives everything after it as arguments, so ';' and '&&' are printed
    // rather than obeyed.
    EXPECT_EQ(AllLines(r), std::vector<std::string>{"hi;touch SENTINEL && touch SENTINEL"});
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "SENTINEL"));
}

TEST(PipeProcess, StandardErrorExitCodeFolderAndEnvironment) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "work");
    std::string s = Script(dir, "s.sh", "echo out\necho err >&2\npwd\necho \"v=$QX\"\nexit 7\n");
    PipeProcess p;
    EXPECT_EQ(p.ExitCode(), 1);  // never started
    // The environment entries take the form NAME=value; pwd and $QX in the script show both the
    // folder and the variable reached the child.
    ASSERT_TRUE(p.Start(QuoteArgument(s), dir.str() + "/work", {"QX=42"}));
    RecordingConsole console;
    EXPECT_TRUE(p.Drain(5000, console));
    // Standard error goes to the same console as standard output, between the lines around it.
    EXPECT_EQ(console.text, "out\nerr\n" + dir.str() + "/work\nv=42\n");
    EXPECT_FALSE(p.IsRunning());
    EXPECT_EQ(p.ExitCode(), 7);

    PipeProcess missing;
    EXPECT_FALSE(missing.Start(dir.str() + "/no-such-program", dir.str()));
    EXPECT_FALSE(missing.Start(QuoteArgument(s), dir.str() + "/no-such-folder"));
    EXPECT_FALSE(missing.Start("", dir.str()));
    // Failed starts leave ExitCode at 1, the same value as before any start.
    EXPECT_EQ(missing.ExitCode(), 1);
}

TEST(PipeProcess, LinesSplitAcrossWritesAndInteractiveInput) {
    TempDir dir;
    std::string s = Script(dir, "s.sh",
                           "printf 'ab'; sleep 0.2; printf 'c\\nde'; sleep 0.2; printf 'f\\n'\n"
                           "printf 'tail'\n");
    PipeProcess p;
    ASSERT_TRUE(p.Start(QuoteArgument(s), dir.str()));
    // ReadLine joins pieces that arrive in separate writes until a newline, and returns the final
    // unterminated "tail" once output ends.
    EXPECT_EQ(AllLines(p), (std::vector<std::string>{"abc", "def", "tail"}));

    PipeProcess cat;
    ASSERT_TRUE(cat.Start("cat", dir.str()));
    std::string line;
    EXPECT_FALSE(cat.ReadLine(line, 200));  // nothing yet: times out
    ASSERT_TRUE(cat.WriteLine("hello"));
    // Write sends the bytes as given, while WriteLine appends the newline.
    ASSERT_TRUE(cat.Write("wor"));
    ASSERT_TRUE(cat.Write("ld\n"));
    ASSERT_TRUE(cat.ReadLine(line, 5000));
    EXPECT_EQ(line, "hello");
    ASSERT_TRUE(cat.ReadLine(line, 5000));
    EXPECT_EQ(line, "world");
    // Closing input gives cat end of file, so it exits with 0 and ReadLine then fails.
    cat.CloseInput();
    EXPECT_FALSE(cat.ReadLine(line, 5000));
    EXPECT_TRUE(cat.Wait(5000));
    EXPECT_EQ(cat.ExitCode(), 0);
    EXPECT_FALSE(cat.Write("late"));  // input closed
}

TEST(PipeProcess, WritingToAChildThatStoppedReadingFailsQuietly) {
    PipeProcess p;
    ASSERT_TRUE(p.Start("true", ""));
    EXPECT_TRUE(p.Wait(5000));
    // Write reports the broken pipe by returning false.
    EXPECT_FALSE(p.Write(std::string(100000, 'x')));  // EPIPE, and no SIGPIPE ends the test
}

TEST(PipeProcess, TerminateReportsNinetyNineButNotAfterExit) {
    TempDir dir;
    // The script backgrounds a sleep, prints its pid via $!, and then waits, so the shell stays
    // alive as the direct child.
    std::string s = Script(dir, "s.sh", "sleep 30 &\necho $!\nwait\n");
    PipeProcess p;
    ASSERT_TRUE(p.Start(QuoteArgument(s), dir.str()));
    std::string grandchild;
    ASSERT_TRUE(p.ReadLine(grandchild, 5000));
    EXPECT_TRUE(p.IsRunning());
    EXPECT_EQ(p.ExitCode(), kStillRunning);
    // Terminate ends the child at once; afterwards ExitCode reports 99.
    p.Terminate();
    EXPECT_FALSE(p.IsRunning());
    EXPECT_EQ(p.ExitCode(), 99);
    // What the child started ends with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The third field of /proc/<pid>/stat is the state, and Z means the grandchild has exited. If
    // the entry is already gone, the check is skipped.
    std::ifstream stat("/proc/" + grandchild + "/stat");
    std::string pid, name, state;
    if (stat >> pid >> name >> state) {
        EXPECT_EQ(state, "Z");
    }

    PipeProcess done;
    // SplitCommandLine turns this into sh, -c and "exit 3", so here a shell is run deliberately.
    ASSERT_TRUE(done.Start("sh -c \"exit 3\"", ""));
    EXPECT_TRUE(done.Wait(5000));
    // Terminate after the child has already exited keeps its real code, 3, instead of 99.
    done.Terminate();
    EXPECT_EQ(done.ExitCode(), 3);
}

TEST(PipeProcess, ChildrenDoNotInheritOtherPipes) {
    // If cat's input pipe leaked into the second child, cat would see no end of
    // its input while that child lives.
    PipeProcess cat, sleeper;
    ASSERT_TRUE(cat.Start("cat", ""));
    ASSERT_TRUE(sleeper.Start("sleep 30", ""));
    cat.CloseInput();
    // This succeeds within 3000 ms only if sleeper holds no copy of the write end of cat's input.
    EXPECT_TRUE(cat.Wait(3000));
    EXPECT_FALSE(cat.IsRunning());
    sleeper.Terminate();
}

TEST(PipeProcess, WaitDrainAndOutputFile) {
    TempDir dir;
    PipeProcess p;
    ASSERT_TRUE(p.Start("sleep 1", ""));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(p.Wait(300));
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    EXPECT_GE(ms, 300);
    // Wait(300) must give up after about 300 ms: not early, and not after the whole second of
    // sleep.
    EXPECT_LT(ms, 900);
    RecordingConsole console;
    // Drain returns false when its time runs out before the child ends.
    EXPECT_FALSE(p.Drain(200, console));
    EXPECT_TRUE(p.Drain(5000, console));
    EXPECT_EQ(p.ExitCode(), 0);

    std::string out = dir.str() + "/out.ps";
    std::string s = Script(
        dir, "s.sh", "printf x > \"$1\"; echo one; sleep 0.3; printf y >> \"$1\"; echo two\n");
    PipeProcess w;
    ASSERT_TRUE(w.StartArgs({s, out}, dir.str()));
    console.Clear();
    EXPECT_TRUE(w.WaitForOutputFile(out, console));
    // Both lines are present, so output was collected until after the second write, not only until
    // the file appeared.
    EXPECT_EQ(console.text, "one\ntwo\n");

    PipeProcess none;
    ASSERT_TRUE(none.StartArgs({s, dir.str() + "/missing/out.ps"}, dir.str()));
    // The missing folder makes the script's redirect fail, so no file ever appears.
    EXPECT_FALSE(none.WaitForOutputFile(dir.str() + "/missing/out.ps", console));
}

TEST(PipeProcess, StartLogAndCancelTypesetting) {
    RecordingConsole log;
    PipeProcess::SetStartLog(&log);
    PipeProcess p;
    ASSERT_TRUE(p.Start("true", "/tmp"));
    PipeProcess::SetStartLog(nullptr);
    ASSERT_TRUE(p.Start("true", "/"));
    // Only the first start is logged; setting nullptr stops logging.
    EXPECT_EQ(log.text, "starting process: 'true' in '/tmp'\n");

    ProcessList list;
    auto engine = std::make_unique<PipeProcess>();
    ASSERT_TRUE(engine->Start("sleep 30", ""));
    // Only processes marked as typesetters are ended by CancelTypesetting, so the tool keeps
    // running.
    engine->SetTypesetter(true);
    auto tool = std::make_unique<PipeProcess>();
    ASSERT_TRUE(tool->Start("sleep 30", ""));
    // Add takes ownership and returns a reference, which the later checks use.
    PipeProcess& e = list.Add(std::move(engine));
    PipeProcess& t = list.Add(std::move(tool));
    EXPECT_TRUE(list.TypesetterRunning());
    RecordingConsole console;
    list.CancelTypesetting(console);
    EXPECT_EQ(console.text, "\nTypesetter process aborted\n");
    EXPECT_EQ(e.ExitCode(), 99);
    EXPECT_TRUE(t.IsRunning());
    EXPECT_FALSE(list.TypesetterRunning());
    // Remove hands back ownership of that same object and leaves one process in the list.
    auto removed = list.Remove(&e);
    EXPECT_EQ(removed.get(), &e);
    EXPECT_EQ(list.Processes().size(), 1u);
    list.TerminateAll();
    EXPECT_EQ(t.ExitCode(), 99);
}

TEST(PipeProcess, ClosingARunningChildLetsItGoWithoutLeavingAZombie) {
    PipeProcess p;
    ASSERT_TRUE(p.Start("sleep 0.2", ""));
    pid_t pid = p.Pid();
    p.Close();
    p.Close();
    EXPECT_FALSE(p.IsRunning());
    // Close on a running child gives ExitCode 1, not the 99 that Terminate gives; calling Close
    // twice is allowed.
    EXPECT_EQ(p.ExitCode(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    PipeProcess next;  // any later start reaps what was let go
    ASSERT_TRUE(next.Start("true", ""));
    // After the 0.2 s sleep has exited and a later start has run, no /proc entry remains for that
    // pid.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}
