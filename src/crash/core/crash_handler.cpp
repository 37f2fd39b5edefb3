/*
 * Installs handlers for fatal signals and for std::terminate that write a plain-text report and
 * then run a helper program with the report path and an address. InstallCrashHandler copies every
 * string the handler needs into fixed global buffers, records the time-zone offset, loads the
 * unwinder and sets an alternate stack. The handler itself uses only system calls and stack
 * buffers. The first thread to claim g_owner writes a uniquely named report, waits for the helper,
 * then re-raises the signal with its default action. OnTerminate only stores a reason and aborts,
 * so its report comes through the SIGABRT path.
 */
#include "crash/core/crash_handler.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <typeinfo>

#include "crash/core/build_info.h"
#include "crash/core/feedback.h"
#include "platform/temp_files.h"

extern char** environ;

namespace quire::crash {

namespace {

constexpr size_t kPathSize = 4096;
constexpr size_t kAddressSize = 2048;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything the handler uses is prepared at install time in these fixed buffers.
struct Prepared {
    char folder[kPathSize];
    char helper[kPathSize];
    char version[128];
    char buildId[128];
    // Two address slots: SetCrashReportAddress fills the unused slot and then flips addressSlot.
    // The handler therefore reads the current slot, never the one being written by a single
    // change.
    char address[2][kAddressSize];
    std::atomic<int> addressSlot{0};
    // Seconds east of UTC, taken once at install time and added to the clock in the handler
    // instead of calling localtime there.
    long gmtOffset = 0;
    // Set by OnTerminate before it aborts; an empty string means the report has no Reason line.
    char reason[1024];
    // Filled by CreateReport and passed to the helper as its first argument.
    char reportPath[kPathSize];
};
Prepared g_prep;
// Thread id of the thread writing the report; 0 until the first fatal signal.
std::atomic<pid_t> g_owner{0};
// An alternate stack lets the handler run even when the faulting thread has exhausted its own
// stack.
alignas(16) char g_altStack[128 * 1024];

// Fails and leaves dst untouched when src plus its terminator does not fit, or when src contains a
// NUL, because every reader treats these buffers as C strings. For example, a 4096-character path
// does not fit a 4096-byte buffer.
bool CopyInto(char* dst, size_t size, const std::string& src) {
    if (src.size() >= size || src.find('\0') != std::string::npos)
        return false;
    std::memcpy(dst, src.c_str(), src.size() + 1);
    return true;
}

// A small buffered writer for the report: no allocation, no stdio.
class Out {
public:
    explicit Out(int fd) : m_fd(fd) {}
    ~Out() { Flush(); }
    void Put(const char* s) {
        while (*s)
            Char(*s++);
    }
    // Flushes only when the buffer is full, so data leaves in 512-byte writes; the destructor
    // sends the remainder.
    void Char(char c) {
        if (m_n == sizeof m_buf)
            Flush();
        m_buf[m_n++] = c;
    }
    // Digits are produced least significant first, zero-padded up to width, then emitted in
    // reverse. For example, 255 in base 16 with width 4 gives "00ff".
    void Number(unsigned long value, unsigned base = 10, int width = 0) {
        char digits[32];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value && n < 32);
        while (n < width && n < 32)
            digits[n++] = '0';
        while (n)
            Char(digits[--n]);
    }
    // Retries after EINTR and continues after partial writes. Any other error, or a zero-length
    // write, discards the rest of the buffer.
    void Flush() {
        size_t done = 0;
        while (done < m_n) {
            ssize_t w = write(m_fd, m_buf + done, m_n - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                break;
            done += size_t(w);
        }
        m_n = 0;
    }

private:
    int m_fd;
    char m_buf[512];
    size_t m_n = 0;
};

// Formats into a fixed buffer (for the report's file name).
struct Text {
    // p points at the current terminating NUL, and end is one past the last byte of the buffer.
    char* p;
    char* end;
    bool Put(const char* s) {
        while (*s) {
            // Returns false when only the terminator's byte would remain, and CreateReport then
            // gives up on that name.
            if (p + 1 >= end)
                return false;
            *p++ = *s++;
        }
        *p = '\0';
        return true;
    }
    bool Number(long value, int width) {
        char digits[24];
        int n = 0;
        // A negative value prints as 0. For example, width 4 turns 987 into "0987", and width 0
        // prints 12 as "12".
        unsigned long v = value < 0 ? 0 : value;
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v && n < 24);
        while (n < width && n < 24)
            digits[n++] = '0';
        char s[25];
        int k = 0;
        while (n)
            s[k++] = digits[--n];
        s[k] = '\0';
        return Put(s);
    }
};

struct Civil {
    long year;
    int month, day, hour, minute, second;
};

// Days since 1970-01-01 to a calendar date (proleptic Gregorian).
Civil ToCivil(long seconds) {
    // Moves a negative remainder into the previous day: -1 gives days -1 and rest 86399, which is
    // 23:59:59.
    long days = seconds / 86400, rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Counts in 400-year eras of 146097 days with each year starting in March. mp 0 is March, and
    // mp 10 and 11 are January and February of the next calendar year, hence the month <= 2
    // correction. For example, seconds 0 traces to era 4, doe 135080, yoe 369, doy 306 and mp 10,
    // which give day 1, month 1 and year 369 + 1600 + 1.
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long doe = days - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const long year = yoe + era * 400 + (month <= 2);
    return {year, month, day, int(rest / 3600), int(rest / 60 % 60), int(rest % 60)};
}

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

// Creates the report exclusively: CrashLog_<local time>.txt, or with "_2", "_3", ... when taken.
int CreateReport(const Civil& t) {
    // Attempt 1 uses the bare timestamp name, and attempts 2 to 99 append "_2" to "_99". O_EXCL
    // fails with EEXIST on an existing file and O_NOFOLLOW refuses a symlink, so no existing path
    // is reused. Any other error returns -1 at once.
    for (int attempt = 1; attempt < 100; ++attempt) {
        Text name{g_prep.reportPath, g_prep.reportPath + kPathSize};
        bool ok = name.Put(g_prep.folder) && name.Put("CrashLog_") && name.Number(t.year, 4) &&
                  name.Put("-") && name.Number(t.month, 2) && name.Put("-") &&
                  name.Number(t.day, 2) && name.Put("_") && name.Number(t.hour, 2) &&
                  name.Put("-") && name.Number(t.minute, 2) && name.Put("-") &&
                  name.Number(t.second, 2);
        if (ok && attempt > 1)
            ok = name.Put("_") && name.Number(attempt, 0);
        if (!ok || !name.Put(".txt"))
            return -1;
        int fd =
            open(g_prep.reportPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Flushes before the backtrace and before the maps, because backtrace_symbols_fd and the chunk
// writers write to fd directly. Without those flushes, their output would land ahead of the
// buffered headings. Each maps chunk goes through a short-lived Out whose destructor flushes it.
void WriteReport(int fd, int sig, siginfo_t* info, const Civil& t) {
    Out out(fd);
    out.Put("Quire fatal error report\n");
    out.Put("Version: ");
    out.Put(g_prep.version);
    out.Put("\nBuild id: ");
    out.Put(g_prep.buildId[0] ? g_prep.buildId : "(none)");
    out.Put("\nTime: ");
    out.Number(t.year, 10, 4);
    out.Char('-');
    out.Number(t.month, 10, 2);
    out.Char('-');
    out.Number(t.day, 10, 2);
    out.Char(' ');
    out.Number(t.hour, 10, 2);
    out.Char(':');
    out.Number(t.minute, 10, 2);
    out.Char(':');
    out.Number(t.second, 10, 2);
    out.Put("\nProcess: ");
    out.Number(unsigned(getpid()));
    out.Put("\nSignal: ");
    out.Put(SignalName(sig));
    out.Put(" (");
    out.Number(unsigned(sig));
    out.Put(")\n");
    if (info && info->si_code <= 0) {
        // Sent by a process (kill, raise, abort), not raised by a faulting instruction.
        out.Put("Sent by process: ");
        out.Number(unsigned(info->si_pid));
        out.Char('\n');
    } else if (info) {
        out.Put("Fault address: 0x");
        // The address is printed as 16 zero-padded hex digits.
        out.Number(reinterpret_cast<unsigned long>(info->si_addr), 16, 16);
        out.Put("\nSignal code: ");
        out.Number(unsigned(info->si_code));
        out.Char('\n');
    }
    if (g_prep.reason[0]) {
        out.Put("Reason: ");
        out.Put(g_prep.reason);
        out.Char('\n');
    }
    out.Put("\nBacktrace:\n");
    out.Flush();
    void* frames[64];
    int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, fd);
    out.Put("\nLoaded modules (/proc/self/maps):\n");
    out.Flush();
    int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char buf[4096];
        ssize_t r;
        while ((r = read(maps, buf, sizeof buf)) > 0 || (r < 0 && errno == EINTR)) {
            if (r > 0) {
                Out chunk(fd);
                for (ssize_t i = 0; i < r; ++i)
                    chunk.Char(buf[i]);
            }
        }
        close(maps);
    }
}

// Starts the helper with the report path and waits until the user has answered.
void RunHelper() {
    // Does nothing when no helper path was given or the file is not executable.
    if (!g_prep.helper[0] || access(g_prep.helper, X_OK) != 0)
        return;
    char* const argv[] = {g_prep.helper, g_prep.reportPath,
                          g_prep.address[g_prep.addressSlot.load()], nullptr};
    // A raw fork: the library's fork runs handlers registered by others, which need not be
    // safe here.
    long pid = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        // The handler runs with the fatal signals blocked, and the mask survives execve, so the
        // child clears it first. If exec fails, the child leaves with status 127.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(g_prep.helper, argv, environ);
        _exit(127);
    }
    if (pid < 0)
        return;
    int status = 0;
    // Blocks until the helper exits, retrying whenever the wait is interrupted.
    while (waitpid(pid_t(pid), &status, 0) < 0 && errno == EINTR) {
    }
}

void EndBySignal(int sig) {
    // Restores the default action before re-raising, so the process ends as that signal would end
    // it without a handler installed.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // The signal is blocked while this handler runs; it is delivered, now with the default
    // action, as soon as the handler returns. A faulting instruction faults again anyway.
    raise(sig);
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
    // errno is restored before leaving because the report's system calls overwrite it.
    const int savedErrno = errno;
    const pid_t self = pid_t(syscall(SYS_gettid));
    pid_t expected = 0;
    // The first thread to arrive stores its id and continues to write the report.
    if (!g_owner.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // A fault inside the handler: no second report.
            EndBySignal(sig);
            return;
        }
        // Another thread is reporting; it ends the process.
        for (;;)
            pause();
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // For example, an offset of 3600 moves the report time one hour ahead of UTC.
    const Civil t = ToCivil(long(now.tv_sec) + g_prep.gmtOffset);
    // If the report cannot be created, the helper is skipped, but the signal still ends the
    // process.
    int fd = CreateReport(t);
    if (fd >= 0) {
        WriteReport(fd, sig, info, t);
        // Flushed to disk before the helper opens the file.
        fsync(fd);
        close(fd);
        RunHelper();
    }
    errno = savedErrno;
    EndBySignal(sig);
}

void OnTerminate() {
    std::string reason = "std::terminate was called";
    // Runs outside any signal handler, so it may allocate. The reason gets the demangled exception
    // type and, for a std::exception, its what() text.
    if (std::type_info* type = abi::__cxa_current_exception_type()) {
        int status = 0;
        // The demangled name is allocated with malloc and freed below. If demangling fails, the
        // raw type name is used.
        char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        reason += std::string(" with an uncaught exception of type ") +
                  (status == 0 && readable ? readable : type->name());
        std::free(readable);
        try {
            // Rethrowing is the only way to reach what(). Exceptions of other types add nothing
            // beyond their type name.
            std::rethrow_exception(std::current_exception());
        } catch (const std::exception& e) {
            reason += std::string(": ") + e.what();
        } catch (...) {
        }
    }
    // Line breaks become spaces so the reason stays on one report line. Truncating it to 1023
    // characters lets CopyInto accept it.
    for (char& c : reason)
        if (c == '\n' || c == '\r')
            c = ' ';
    reason.resize(std::min(reason.size(), sizeof g_prep.reason - 1));
    CopyInto(g_prep.reason, sizeof g_prep.reason, reason);
    std::abort();
}

std::string ExecutableFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An unreadable /proc/self/exe gives "", which leaves the helper path empty.
    return ec ? std::string() : exe.parent_path().string();
}

}  // namespace

CrashHandlerOptions DefaultCrashHandlerOptions() {
    CrashHandlerOptions o;
    o.reportFolder = platform::TempFolder();
    const std::string folder = ExecutableFolder();
    if (!folder.empty())
        o.helperPath = folder + "/crashreport";
    o.address = ResolveCrashReportAddress(std::getenv("QUIRE_CRASH_URL"), {});
    o.version = ProgramVersion();
    o.buildId = ExecutableBuildId();
    return o;
}

// Returns false if any string is too long or contains a NUL, or if sigaltstack or sigaction fails.
// The trailing slash lets CreateReport append the file name directly.
bool InstallCrashHandler(const CrashHandlerOptions& options) {
    std::string folder = options.reportFolder;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    if (!CopyInto(g_prep.folder, kPathSize, folder) ||
        !CopyInto(g_prep.helper, kPathSize, options.helperPath) ||
        !CopyInto(g_prep.version, sizeof g_prep.version, options.version) ||
        !CopyInto(g_prep.buildId, sizeof g_prep.buildId, options.buildId) ||
        !CopyInto(g_prep.address[0], kAddressSize, options.address))
        return false;
    g_prep.addressSlot = 0;
    g_prep.reason[0] = '\0';

    time_t now = time(nullptr);
    struct tm local {};
    // If localtime_r fails, the previous offset (initially 0) is kept.
    if (localtime_r(&now, &local))
        g_prep.gmtOffset = local.tm_gmtoff;

    // The first backtrace loads the unwinder, which must not happen inside the handler.
    void* frame[2];
    backtrace(frame, 2);

    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    if (sigaltstack(&stack, nullptr) != 0)
        return false;
    struct sigaction action {};
    action.sa_sigaction = &OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // All five signals stay blocked while the handler runs on this thread. Other threads reaching
    // the handler stop at g_owner.
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        sigaddset(&action.sa_mask, sig);
    for (int sig : kSignals)
        if (sigaction(sig, &action, nullptr) != 0)
            return false;
    std::set_terminate(&OnTerminate);
    return true;
}

void SetCrashReportAddress(const std::string& address) {
    // An address longer than 2047 characters, or one containing a NUL, is ignored and the current
    // address stays.
    const int next = 1 - g_prep.addressSlot.load();
    if (CopyInto(g_prep.address[next], kAddressSize, address))
        g_prep.addressSlot = next;
}

std::string CrashReportAddress() {
    // Copies the current slot into a new string.
    return g_prep.address[g_prep.addressSlot.load()];
}

}  // namespace quire::crash
