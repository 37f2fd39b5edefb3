/*
 * Runs child programs in two ways. PipeProcess spawns a child with its standard input on one pipe
 * and its merged standard output and error on a second, non-blocking pipe. It buffers that output
 * for line or bulk reads and records the exit status. StartDetached launches a program in its own
 * session with all three streams on /dev/null and returns only its pid. Children closed while
 * still running go to a shared orphan list that is reaped on each later Spawn or Close.
 * ProcessList owns PipeProcess objects and can terminate all of them or only those reporting
 * IsTypesetter.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace quire::platform {

namespace {

// Set through PipeProcess::SetStartLog; when non-null, Start and StartArgs write each command line
// and folder to it.
ConsoleSink* g_startLog = nullptr;

// Children closed while still running; reaped whenever a process starts or
// closes, so they do not stay behind as zombies.
std::vector<pid_t>& Orphans() {
    static std::vector<pid_t> orphans;
    return orphans;
}

void ReapOrphans() {
    auto& orphans = Orphans();
    std::erase_if(orphans, [](pid_t pid) {
        int status = 0;
        // A pid leaves the list once waitpid collects it, or when ECHILD shows it is no longer a
        // child of this process. A still-running pid makes waitpid return 0 and stays on the list.
        pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

void CloseFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Pipe ends must not land on 0, 1 or 2 (possible when the application runs
// with a standard stream closed), or the dup2 in the child would misplace them.
bool MovedAboveStandard(int& fd) {
    if (fd > 2)
        return true;
    // F_DUPFD_CLOEXEC picks the lowest free descriptor of at least 3 and keeps close-on-exec. The
    // low original is closed either way, and fd becomes -1 when the duplicate fails.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    fd = moved;
    return fd >= 0;
}

bool MakePipe(int fds[2]) {
    // O_CLOEXEC keeps both ends out of any other exec. The spawn's dup2 actions give the child
    // copies on 0 to 2, and dup2 clears the flag on those copies.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    if (MovedAboveStandard(fds[0]) && MovedAboveStandard(fds[1]))
        return true;
    CloseFd(fds[0]);
    CloseFd(fds[1]);
    return false;
}

std::string EnvName(std::string_view entry) {
    // An entry without '=' yields the whole string as its name.
    return std::string(entry.substr(0, entry.find('=')));
}

// Every inherited variable whose name appears in extra is dropped, then each extra entry
// containing '=' is appended. A bare name in extra therefore removes a variable without setting
// it. Example: PATH=/bin and HOME=/h with extra {"HOME=/x"} give PATH=/bin and HOME=/x.
std::vector<std::string> BuildEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        std::string name = EnvName(entry);
        bool replaced = std::any_of(extra.begin(), extra.end(),
                                    [&](const std::string& x) { return EnvName(x) == name; });
        if (!replaced)
            env.push_back(std::move(entry));
    }
    for (const auto& x : extra)
        if (x.find('=') != std::string::npos)
            env.push_back(x);
    return env;
}

// The pointers refer into strings, so strings must stay alive and unresized until the array has
// been used. The trailing nullptr ends the list as exec expects.
std::vector<char*> PointerArray(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

long long FileSize(std::string_view path) {
    struct stat st {};
    // Returns -1 when stat fails, for instance when the file does not exist yet.
    if (stat(std::string(path).c_str(), &st) != 0)
        return -1;
    return st.st_size;
}

}  // namespace

// Returns the PATH folder, not the full path, of the first regular executable file named program,
// in PATH order. Empty entries are skipped, and "" means none was found or PATH is unset.
std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    const std::string list = path ? path : "";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string dir = list.substr(start, end - start);
        if (!dir.empty()) {
            const std::string candidate = dir + (dir.back() == '/' ? "" : "/") + program;
            struct stat st {};
            if (::access(candidate.c_str(), X_OK) == 0 && ::stat(candidate.c_str(), &st) == 0 &&
                S_ISREG(st.st_mode))
                return dir;
        }
        // After the last entry, end equals list.size(), so start moves past it and the loop ends.
        start = end + 1;
    }
    return {};
}

// Arguments split on spaces and tabs outside double quotes, and each quote toggles quoting and is
// dropped. For example, a "b c"d gives the two arguments a and "b cd", and "" alone gives one
// empty argument.
std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = line.size();
    while (true) {
        while (i < n && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= n)
            break;
        std::string arg;
        bool quoted = false;
        for (; i < n; ++i) {
            char c = line[i];
            if (!quoted && (c == ' ' || c == '\t'))
                break;
            if (c == '\\') {
                // Backslashes are literal unless they come before a double quote:
                // then each pair gives one backslash and an odd one quotes the quote.
                size_t count = 0;
                while (i < n && line[i] == '\\') {
                    ++count;
                    ++i;
                }
                if (i < n && line[i] == '"') {
                    // Example: three backslashes before a quote give one backslash and a literal
                    // quote, while two give one backslash and toggle quoting. i stays on the
                    // quote, so the loop's ++i consumes it.
                    arg.append(count / 2, '\\');
                    if (count % 2) {
                        arg += '"';
                    } else {
                        quoted = !quoted;
                    }
                } else {
                    arg.append(count, '\\');
                    // Steps back one so the loop's ++i lands on the character after the
                    // backslashes instead of skipping it.
                    --i;
                }
                continue;
            }
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            arg += c;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::string QuoteArgument(std::string_view arg) {
    bool plain = !arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos;
    if (plain)
        return std::string(arg);
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

PipeProcess::~PipeProcess() {
    // Close leaves a child that is still running on the orphan list rather than killing it.
    Close();
}

void PipeProcess::SetStartLog(ConsoleSink* console) {
    g_startLog = console;
}

bool PipeProcess::Start(std::string_view commandLine, std::string_view folder,
                        const std::vector<std::string>& extraEnvironment) {
    m_commandLine = std::string(commandLine);
    m_folder = std::string(folder);
    if (g_startLog)
        g_startLog->Write("starting process: '" + m_commandLine + "' in '" + m_folder + "'\n");
    // The text is split here so Start and StartArgs share Spawn, while m_commandLine keeps the
    // text exactly as given.
    return Spawn(SplitCommandLine(commandLine), folder, extraEnvironment);
}

bool PipeProcess::StartArgs(const std::vector<std::string>& argv, std::string_view folder,
                            const std::vector<std::string>& extraEnvironment) {
    // The stored command line is rebuilt from argv with QuoteArgument, so splitting it again gives
    // the same argv.
    m_commandLine.clear();
    for (const auto& a : argv) {
        if (!m_commandLine.empty())
            m_commandLine += ' ';
        m_commandLine += QuoteArgument(a);
    }
    m_folder = std::string(folder);
    if (g_startLog)
        g_startLog->Write("starting process: '" + m_commandLine + "' in '" + m_folder + "'\n");
    return Spawn(argv, folder, extraEnvironment);
}

bool PipeProcess::Spawn(const std::vector<std::string>& argvIn, std::string_view folder,
                        const std::vector<std::string>& extraEnvironment) {
    // Any previous child is closed first and orphaned if still running. The state is reset before
    // the empty-argv check, so a failed start leaves no process and an exit code of 1.
    ReapOrphans();
    if (m_pid)
        Close();
    m_pid = 0;
    m_exited = false;
    m_eof = false;
    m_exitCode = 1;
    m_buffer.clear();
    if (argvIn.empty() || argvIn[0].empty())
        return false;

    // in carries this program's writes to the child's stdin, and out carries both stdout and
    // stderr back, so their text arrives interleaved on one stream.
    int in[2], out[2];
    if (!MakePipe(in))
        return false;
    if (!MakePipe(out)) {
        CloseFd(in[0]);
        CloseFd(in[1]);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::string dir(folder);
    // The child changes folder before exec, leaving this program's working folder alone.
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

    // The child gets its own process group (so Terminate reaches what it starts),
    // an empty signal mask and default signal handling.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t empty, all;
    sigemptyset(&empty);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Group 0 makes the child's pid its group id, which Terminate relies on when it signals
    // -m_pid.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    // PointerArray needs mutable strings, so argv is copied. args and env must outlive the spawn
    // call, since the pointer arrays refer into them.
    std::vector<std::string> args = argvIn;
    std::vector<char*> argvPtrs = PointerArray(args);
    std::vector<std::string> env = BuildEnvironment(extraEnvironment);
    std::vector<char*> envPtrs = PointerArray(env);

    pid_t pid = 0;
    // A name without '/' is looked up on PATH through posix_spawnp; a name containing '/' is used
    // as a path.
    bool searchPath = args[0].find('/') == std::string::npos;
    int rc =
        searchPath
            ? posix_spawnp(&pid, args[0].c_str(), &actions, &attr, argvPtrs.data(), envPtrs.data())
            : posix_spawn(&pid, args[0].c_str(), &actions, &attr, argvPtrs.data(), envPtrs.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The child's ends are closed in this program whether or not the spawn worked. Keeping out[1]
    // open here would stop Fill from ever seeing the end of the stream.
    CloseFd(in[0]);
    CloseFd(out[1]);
    if (rc != 0) {
        CloseFd(in[1]);
        CloseFd(out[0]);
        return false;
    }
    m_pid = pid;
    m_inFd = in[1];
    m_outFd = out[0];
    // Only the output end is made non-blocking, so Fill can drain it without stalling, while Write
    // on the input still blocks when that pipe is full.
    fcntl(m_outFd, F_SETFL, fcntl(m_outFd, F_GETFL) | O_NONBLOCK);
    return true;
}

bool PipeProcess::Write(std::string_view bytes) {
    if (m_inFd < 0)
        return false;
    // A child that has closed its input would raise SIGPIPE; block it for this
    // thread and swallow a signal the write made pending.
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    // Noting whether SIGPIPE was already pending keeps the cleanup below from consuming a signal
    // this write did not cause.
    bool wasPending = sigismember(&pendingBefore, SIGPIPE);

    bool ok = true;
    int error = 0;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = write(m_inFd, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            ok = false;
            break;
        }
        done += size_t(w);
    }
    if (error == EPIPE && !wasPending) {
        struct timespec zero {
            0, 0
        };
        // A zero timeout makes sigtimedwait take the pending SIGPIPE at once, so restoring the old
        // mask does not deliver it.
        sigtimedwait(&pipeSet, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

bool PipeProcess::WriteLine(std::string_view line) {
    std::string text(line);
    text += '\n';
    return Write(text);
}

void PipeProcess::CloseInput() {
    CloseFd(m_inFd);
}

void PipeProcess::Fill() {
    // Fill reads until the pipe would block, appending to m_buffer. End of file or any error other
    // than EINTR, EAGAIN or EWOULDBLOCK sets m_eof, after which Fill does nothing.
    if (m_outFd < 0 || m_eof)
        return;
    char chunk[65536];
    while (true) {
        ssize_t r = read(m_outFd, chunk, sizeof chunk);
        if (r > 0) {
            m_buffer.append(chunk, size_t(r));
            continue;
        }
        if (r == 0) {
            m_eof = true;
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            m_eof = true;
        }
        return;
    }
}

bool PipeProcess::ReadLine(std::string& line, int timeoutMs) {
    // A negative timeoutMs waits without limit. After output ends, leftover text without a newline
    // is returned as a last line, and the next call returns false.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        auto nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            return true;
        }
        if (m_eof || m_outFd < 0) {
            if (m_buffer.empty())
                return false;
            line = std::move(m_buffer);
            m_buffer.clear();
            return true;
        }
        int wait = -1;
        if (timeoutMs >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                // At the deadline, one final non-blocking Fill gives output that has already
                // arrived a chance before giving up.
                Fill();
                if (m_buffer.find('\n') != std::string::npos || m_eof)
                    continue;
                return false;
            }
            wait = int(left.count());
        }
        struct pollfd p {
            m_outFd, POLLIN, 0
        };
        // Any poll error other than EINTR ends the read. A closed writer also wakes poll, and the
        // following Fill then sets m_eof.
        if (poll(&p, 1, wait) < 0 && errno != EINTR)
            return false;
        Fill();
    }
}

size_t PipeProcess::Available() {
    size_t waiting = m_buffer.size();
    if (m_outFd >= 0 && !m_eof) {
        int n = 0;
        // FIONREAD counts bytes still in the pipe, so the total includes output not yet pulled
        // into m_buffer, without reading it.
        if (ioctl(m_outFd, FIONREAD, &n) == 0 && n > 0)
            waiting += size_t(n);
    }
    return waiting;
}

std::string PipeProcess::ReadAvailable() {
    Fill();
    std::string out = std::move(m_buffer);
    m_buffer.clear();
    return out;
}

bool PipeProcess::Reap(bool block) {
    // Returns whether the child has been reaped; a non-blocking call on a live child returns
    // false. Exit codes follow the shell convention, so a child ended by signal 9 gives 137.
    if (!m_pid || m_exited)
        return m_exited;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(m_pid, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return false;
    m_exited = true;
    if (r < 0) {
        m_exitCode = 1;  // reaped elsewhere: the status cannot be asked
    } else if (WIFEXITED(status)) {
        m_exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        m_exitCode = 128 + WTERMSIG(status);
    } else {
        m_exitCode = 1;
    }
    return true;
}

bool PipeProcess::IsRunning() {
    // IsRunning reaps as a side effect, so the first call after the child ends records its exit
    // code.
    return m_pid && !Reap(false);
}

int PipeProcess::ExitCode() {
    if (!m_pid)
        return 1;
    if (IsRunning())
        return kStillRunning;
    return m_exitCode;
}

void PipeProcess::Terminate() {
    if (!IsRunning())
        return;
    // The negative pid signals the whole process group made in Spawn; if that fails, only the
    // child is killed. The blocking reap collects the child, and the 137 it records is replaced
    // with kTerminatedExitCode.
    if (kill(-m_pid, SIGKILL) != 0)
        kill(m_pid, SIGKILL);
    Reap(true);
    m_exitCode = kTerminatedExitCode;
}

void PipeProcess::Close() {
    CloseFd(m_inFd);
    CloseFd(m_outFd);
    // A child still running after a non-blocking reap goes to the orphan list, and m_pid is
    // cleared so this object can start another. An exited child keeps its pid and exit code.
    if (m_pid && !m_exited && !Reap(false)) {
        Orphans().push_back(m_pid);
        m_pid = 0;  // let go of it: it is reaped when it ends
    }
    ReapOrphans();
}

bool PipeProcess::Wait(int ms) {
    using namespace std::chrono;
    // Returns true once the child has ended or output is waiting, and false after ms milliseconds.
    // Each round waits at most 100 ms, on poll while the pipe is open so output wakes it early,
    // and otherwise by sleeping.
    auto start = steady_clock::now();
    while (true) {
        if (!IsRunning() || Available() > 0)
            return true;
        auto elapsed = duration_cast<milliseconds>(steady_clock::now() - start).count();
        if (elapsed >= ms)
            return false;
        int step = int(std::min<long long>(100, ms - elapsed));
        if (m_outFd >= 0 && !m_eof) {
            struct pollfd p {
                m_outFd, POLLIN, 0
            };
            poll(&p, 1, step);
            Fill();  // also notices the end of the stream, after which we sleep instead
        } else {
            std::this_thread::sleep_for(milliseconds(step));
        }
    }
}

bool PipeProcess::Drain(int ms, ConsoleSink& console) {
    // Output goes to console until the child ends, and one more ReadAvailable after the end picks
    // up text that arrived between the last read and the exit. Returns false when ms pass with
    // neither output nor an exit.
    while (true) {
        if (!Wait(ms))
            return false;
        std::string text = ReadAvailable();
        if (!text.empty())
            console.Write(text);
        if (!IsRunning()) {
            text = ReadAvailable();
            if (!text.empty())
                console.Write(text);
            return true;
        }
    }
}

bool PipeProcess::WaitForOutputFile(std::string_view path, ConsoleSink& console) {
    // Waits for a file written by the child to stop growing. After a first drain, it compares
    // sizes across up to 120 further drains of at most 5 seconds each and stops when two sizes
    // match. Only a non-empty file at the end gives true; Drain's results are ignored.
    Drain(5000, console);
    long long size = FileSize(path);
    for (int i = 0; i < 120; ++i) {
        Drain(5000, console);
        long long now = FileSize(path);
        if (now == size)
            break;
        size = now;
    }
    return FileSize(path) > 0;
}

PipeProcess& ProcessList::Add(std::unique_ptr<PipeProcess> process) {
    m_processes.push_back(std::move(process));
    return *m_processes.back();
}

std::unique_ptr<PipeProcess> ProcessList::Remove(const PipeProcess* process) {
    // Hands ownership back to the caller, or returns nullptr when the pointer is not in the list.
    auto it = std::find_if(m_processes.begin(), m_processes.end(),
                           [&](const auto& p) { return p.get() == process; });
    if (it == m_processes.end())
        return nullptr;
    std::unique_ptr<PipeProcess> out = std::move(*it);
    m_processes.erase(it);
    return out;
}

bool ProcessList::TypesetterRunning() const {
    return std::any_of(m_processes.begin(), m_processes.end(),
                       [](const auto& p) { return p->IsTypesetter() && p->IsRunning(); });
}

void ProcessList::CancelTypesetting(ConsoleSink& console) {
    // Terminate skips processes that have already ended, so only live typesetter runs are killed,
    // but kAbortedText is written in every case.
    for (auto& p : m_processes)
        if (p->IsTypesetter())
            p->Terminate();
    console.Write(kAbortedText);
}

void ProcessList::TerminateAll() {
    for (auto& p : m_processes)
        p->Terminate();
}

pid_t StartDetached(const std::vector<std::string>& args) {
    return StartDetached(args, {}, nullptr);
}

pid_t StartDetached(const std::vector<std::string>& args, std::string_view folder,
                    const std::vector<std::string>* environment) {
    // The child gets its own session through POSIX_SPAWN_SETSID, so it leaves this program's
    // process group and controlling terminal. Its pid is not put on the orphan list. Without an
    // environment, the current environ is passed unchanged. The result is -1 for an empty argv or
    // a failed spawn.
    if (args.empty() || args[0].empty())
        return -1;
    std::vector<std::string> copy = args;
    std::vector<char*> argv = PointerArray(copy);
    std::vector<std::string> envCopy;
    std::vector<char*> envPtrs;
    if (environment) {
        envCopy = *environment;
        envPtrs = PointerArray(envCopy);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string dir(folder);
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t empty, all;
    sigemptyset(&empty);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    char* const* env = environment ? envPtrs.data() : environ;
    bool searchPath = copy[0].find('/') == std::string::npos;
    int rc = searchPath ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), env)
                        : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

}  // namespace quire::platform
