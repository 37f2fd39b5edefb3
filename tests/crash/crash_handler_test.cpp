/*
 * Forks a child that installs the crash handler and then faults. The parent checks the report file
 * left behind, the arguments handed to the helper program, and that the child still died by the
 * original signal. Forking confines the fault to the child; the parent waits for it and then reads
 * the report folder. A second test checks that a missing report folder gives no report and no
 * helper run, while the signal still ends the process.
 */
#include "crash/core/crash_handler.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "crash/core/build_info.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace quire::crash {
namespace {

// A page the process may not touch: writing to it faults at a known address.
volatile int* const g_forbidden =
    static_cast<volatile int*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));

// Writes to the PROT_NONE page mapped above, so the SIGSEGV carries that page's own address, which
// FaultAddressLine expects to find in the report.
void ForbiddenWrite() {
    *g_forbidden = 1;
}

// Formats the page address as 16 zero-padded hex digits, which is the exact line the report must
// contain in the segmentation fault case.
std::string FaultAddressLine() {
    char line[64];
    std::snprintf(line, sizeof line, "Fault address: 0x%016lx\n",
                  reinterpret_cast<unsigned long>(g_forbidden));
    return line;
}

void Throw() {
    throw std::runtime_error("the disk is on fire");
}

// An exception leaving a noexcept function calls std::terminate, which ends in SIGABRT; the report
// must name the exception's type and message.
void ThrowThroughNoexcept() noexcept {
    Throw();
}

std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds the report name the handler would use for a given second in local time, so the test can
// occupy those names in advance.
std::string LocalStampName(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char name[64];
    std::strftime(name, sizeof name, "CrashLog_%Y-%m-%d_%H-%M-%S.txt", &tm);
    return name;
}

struct Fault {
    const char* name;
    void (*fault)();
    int signal;
    std::string reportLines;
};

TEST(CrashHandler, AFaultingProcessWritesItsReportStartsTheHelperAndEndsByTheSignal) {
    const Fault faults[] = {
        {"write to a forbidden page", &ForbiddenWrite, SIGSEGV,
         "Signal: SIGSEGV (11)\n" + FaultAddressLine()},
        {"std::terminate", &ThrowThroughNoexcept, SIGABRT,
         "Signal: SIGABRT (6)\nSent by process: "},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        testing::TempDir dir;
        const fs::path reports = dir.path() / "reports";
        fs::create_directory(reports);
        const fs::path argsFile = dir.path() / "helper-args";
        const fs::path helper = dir.path() / "helper";
        // The helper is a shell script that writes each argument it receives on its own line to
        // argsFile, so the parent can read back what the handler passed.
        std::ofstream(helper) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << argsFile.string()
                              << "'\n";
        fs::permissions(helper, fs::perms::owner_all);

        // Every name the next seconds could take is held by a link to a file that must stay
        // untouched: the report may neither follow nor replace one.
        const fs::path victim = dir.path() / "victim";
        std::ofstream(victim) << "keep";
        const std::time_t now = std::time(nullptr);
        // Covers from one second before now to 29 seconds after, so the child's crash time falls
        // on a name that is already taken.
        for (int s = -1; s < 30; ++s)
            fs::create_symlink(victim, reports / LocalStampName(now + s));

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Core dumps are turned off so the deliberate crash leaves no core file behind.
            rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            CrashHandlerOptions options;
            options.reportFolder = reports.string();
            options.helperPath = helper.string();
            options.address = "http://first";
            options.version = "6.0.0";
            options.buildId = ExecutableBuildId();
            // Exit code 3 means installing failed and 4 means the fault did not end the process;
            // either one fails the WIFSIGNALED check and shows its status.
            if (!InstallCrashHandler(options))
                _exit(3);
            SetCrashReportAddress("http://127.0.0.1:1/later");
            f.fault();
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), f.signal);

        EXPECT_EQ(Slurp(victim), "keep");
        fs::path report;
        for (const auto& entry : fs::directory_iterator(reports))
            if (!entry.is_symlink())
                report = entry.path();
        ASSERT_FALSE(report.empty()) << "no report written";
        // Because the stamp name is taken, the report is expected under a name ending in "_2.txt".
        EXPECT_TRUE(report.filename().string().ends_with("_2.txt")) << report;
        struct stat st {};
        ASSERT_EQ(stat(report.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        const std::string text = Slurp(report);
        EXPECT_NE(text.find(f.reportLines), std::string::npos) << text;
        EXPECT_NE(text.find("Version: 6.0.0\n"), std::string::npos);
        ASSERT_FALSE(ExecutableBuildId().empty());
        EXPECT_NE(text.find("Build id: " + ExecutableBuildId() + "\n"), std::string::npos);
        // A backtrace line names this test program, and the maps name its stack.
        const std::string self = fs::read_symlink("/proc/self/exe").filename().string();
        const size_t trace = text.find("\nBacktrace:\n");
        const size_t maps = text.find("\nLoaded modules (/proc/self/maps):\n");
        ASSERT_NE(trace, std::string::npos);
        ASSERT_NE(maps, std::string::npos);
        // Only the text between the backtrace heading and the maps heading is searched, so the
        // executable name followed by '(' has to come from a backtrace line and not from the maps.
        EXPECT_NE(text.substr(trace, maps - trace).find(self + "("), std::string::npos) << text;
        EXPECT_NE(text.find("[stack]", maps), std::string::npos);
        if (f.signal == SIGABRT) {
            EXPECT_NE(text.find("Reason: std::terminate was called with an uncaught exception of "
                                "type std::runtime_error: the disk is on fire\n"),
                      std::string::npos)
                << text;
        }

        // The helper gets exactly two arguments: the report path first, then the crash report
        // address.
        EXPECT_EQ(Slurp(argsFile), report.string() + "\nhttp://127.0.0.1:1/later\n");
    }
}

// A report folder that does not exist must not keep the handler from letting the signal end the
// child by SIGSEGV.
TEST(CrashHandler, WithoutAReportFolderTheProcessStillEndsByTheSignal) {
    testing::TempDir dir;
    const fs::path marker = dir.path() / "helper-ran";
    const fs::path helper = dir.path() / "helper";
    std::ofstream(helper) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    fs::permissions(helper, fs::perms::owner_all);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        CrashHandlerOptions options;
        options.reportFolder = (dir.path() / "missing").string();
        options.helperPath = helper.string();
        if (!InstallCrashHandler(options))
            _exit(3);
        ForbiddenWrite();
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    // With no report written there is nothing to hand over, so the helper must not have been
    // started.
    EXPECT_FALSE(fs::exists(marker)) << "the helper ran without a report";
}

}  // namespace
}  // namespace quire::crash
