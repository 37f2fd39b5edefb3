/*
 * Connects the updater to the operating system. It checks that a listing path lands inside the
 * program directory, takes an exclusive lock on that directory, reads and writes the installed
 * serial, and finds the settings folder and the install path recorded there. AskMainProgramToClose
 * uses the socket path that InstanceSocketPath derives from the settings folder to ask a running
 * program to quit, then waits until it stops answering. StartProgram launches a program detached
 * in its own session.
 */
#include "updater/core/system.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

extern char** environ;

namespace quire::updater {

namespace fs = std::filesystem;

namespace {

// True when each non-empty part of outer matches the part of inner at the same position; inner
// equal to outer counts as within.
bool Within(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty())
            continue;  // the trailing separator of a folder
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A double-quoted string of the settings file with its C escapes, starting at pos.
bool Unquote(const std::string& line, size_t& pos, std::string& out) {
    if (pos >= line.size() || line[pos] != '"')
        return false;
    // On success pos is left just past the closing quote, so the caller can read what follows,
    // such as '='.
    out.clear();
    for (++pos; pos < line.size();) {
        char c = line[pos++];
        if (c == '"')
            return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= line.size())
            return false;
        char e = line[pos++];
        if (e == 'n')
            out += '\n';
        else if (e == 'r')
            out += '\r';
        else if (e == 't')
            out += '\t';
        else if (e == '"' || e == '\\')
            out += e;
        else if (e == 'x' && pos + 2 <= line.size() && HexDigit(line[pos]) >= 0 &&
                 HexDigit(line[pos + 1]) >= 0) {
            // Two hex digits make one byte: \x4a gives 4 * 16 + 10 = 74.
            out += char(HexDigit(line[pos]) * 16 + HexDigit(line[pos + 1]));
            pos += 2;
        } else {
            // Any other escape, or \x without two hex digits after it, makes the string malformed.
            return false;
        }
    }
    // Reached when the line ends before the closing quote.
    return false;
}

bool Connect(const std::string& socketPath, int& fd) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path and its terminating NUL must fit in sun_path, so a path exactly as long as sun_path
    // is refused.
    if (socketPath.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // SOCK_CLOEXEC keeps the socket out of programs started later.
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        fd = -1;
        return false;
    }
    return true;
}

}  // namespace

std::optional<fs::path> SafeTarget(const fs::path& programDir, const std::string& relative,
                                   std::string& error) {
    // Set first so that every refusal below returns with this message; it is cleared only on
    // success.
    error = "Unsafe path in listing: " + relative;
    const fs::path rel(relative);
    if (relative.empty() || rel.is_absolute() || relative.find('\0') != std::string::npos)
        return std::nullopt;
    // Each part names an entry below the last; the last names a file, never a folder.
    for (const fs::path& part : rel)
        if (part == ".." || part == ".")
            return std::nullopt;
    // A path such as "bin/" has no file name and is refused, because the target must be a file.
    if (!rel.has_filename())
        return std::nullopt;
    std::error_code ec;
    const fs::path root = fs::canonical(programDir, ec);
    if (ec)
        return std::nullopt;
    const fs::path target = root / rel;
    // The folders that exist already are followed through their links; the file itself is
    // replaced by a rename and never written through.
    const fs::path folder = fs::weakly_canonical(target.parent_path(), ec);
    // weakly_canonical resolves the existing folders and their links, so a link inside the program
    // directory that points outside it puts the folder outside root, and the path is refused.
    if (ec || !Within(folder, root))
        return std::nullopt;
    error.clear();
    // The file name is appended unresolved, so a link at the file itself is not followed.
    return folder / target.filename();
}

UpdateLock::~UpdateLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool UpdateLock::Acquire(const fs::path& programDir, int waitMs) {
    const std::string path = (programDir / kLockFileName).string();
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // An open lock file is not enough; the folder itself must also be writable, or Acquire fails
    // at once without waiting.
    m_writable = m_fd >= 0 && ::access(programDir.c_str(), W_OK) == 0;
    if (!m_writable) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return false;
    }
    // Polls every 50 ms: waitMs 200 gives tries at 0, 50, 100, 150 and 200 ms, five in all, and
    // waitMs 0 gives one try.
    for (int waited = 0;; waited += 50) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (waited >= waitMs)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::close(m_fd);
    // The flock is released by closing the descriptor, either here or in the destructor.
    m_fd = -1;
    return false;
}

uint64_t ReadInstalledSerial(const fs::path& programDir) {
    std::ifstream in(programDir / kSerialFileName);
    uint64_t serial = 0;
    // A missing, empty or non-numeric file reads as serial 0.
    return in >> serial ? serial : 0;
}

bool WriteInstalledSerial(const fs::path& programDir, uint64_t serial) {
    const fs::path target = programDir / kSerialFileName;
    // The temporary file carries the staging prefix, which PublishUpdate skips, and sits in the
    // same folder so the rename replaces the serial file in one step.
    const fs::path temp = programDir / (std::string(kStagingPrefix) + "serial");
    {
        std::ofstream out(temp, std::ios::trunc);
        out << serial << '\n';
        out.flush();
        if (!out)
            return false;
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (!ec)
        return true;
    // After a failed rename the temporary file is removed and the old serial file is left as it
    // was.
    fs::remove(temp, ec);
    return false;
}

fs::path ConfigFolder() {
    if (const char* own = std::getenv("QUIRE_CONFIG_HOME"); own && *own)
        return fs::path(own);
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/')
        return fs::path(xdg) / "Quire6";
    // Reached when QUIRE_CONFIG_HOME is unset or empty and XDG_CONFIG_HOME is unset, empty or
    // relative; falls back to /tmp when HOME is unset or empty.
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".config" / "Quire6";
}

std::string ReadInstallDirectory(const fs::path& configFolder) {
    std::ifstream in(configFolder / "HKCU.conf", std::ios::binary);
    std::string line;
    bool inKey = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t pos = 0;
        std::string text;
        // A '[' line opens a section; later lines count only when its quoted name matches without
        // regard to ASCII case, and any other '[' line ends the section.
        if (!line.empty() && line[0] == '[') {
            pos = 1;
            inKey = Unquote(line, pos, text) &&
                    LowerAscii(text) == "software/marlowe inc/quire6/directories";
        } else if (inKey && Unquote(line, pos, text) && LowerAscii(text) == "install" &&
                   pos < line.size() && line[pos] == '=') {
            ++pos;
            if (Unquote(line, pos, text))
                return text;
        }
    }
    // Empty when the file is missing or holds no such entry.
    return "";
}

std::string InstanceSocketPath(const fs::path& configFolder) {
    // The main program's rule: the socket lives in the settings folder unless that path is
    // too long for a socket address; then in the runtime folder, keyed by the settings folder.
    std::string candidate = (configFolder / "instance.sock").string();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Without XDG_RUNTIME_DIR the over-long path is returned as it is, and Connect refuses it.
    if (candidate.size() >= sizeof(sockaddr_un{}.sun_path) && runtime && *runtime) {
        char name[64];
        // The name is keyed by a hash of the settings folder path, printed in hex.
        std::snprintf(name, sizeof name, "/quire6-%zx.sock",
                      std::hash<std::string>{}(configFolder.string()));
        candidate = std::string(runtime) + name;
    }
    return candidate;
}

bool AskMainProgramToClose(const std::string& socketPath, int waitMs) {
    int fd = -1;
    // No listener means no running program, which counts as already closed.
    if (!Connect(socketPath, fd))
        return true;
    static const char kClose[] = "CLOSE\n";
    // MSG_NOSIGNAL makes a peer that has already gone produce an error return instead of SIGPIPE.
    if (::send(fd, kClose, sizeof kClose - 1, MSG_NOSIGNAL) == ssize_t(sizeof kClose - 1)) {
        pollfd p{fd, POLLIN, 0};
        char reply[32];
        // Waits up to 800 ms for any reply; its content is not examined.
        if (::poll(&p, 1, 800) > 0)
            (void)::recv(fd, reply, sizeof reply, 0);
    }
    ::close(fd);
    // The program counts as closed once connections are refused; with waitMs 1000 that is up to 21
    // tries, 50 ms apart.
    for (int waited = 0; waited <= waitMs; waited += 50) {
        if (!Connect(socketPath, fd))
            return true;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Still accepting connections after waitMs.
    return false;
}

bool StartProgram(const fs::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    // argv points into all, which outlives the spawn call; posix_spawn needs the terminating null
    // pointer.
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own session: the program outlives the updater and its terminal.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    // The path is used as given, with no PATH search, and the child is not waited for, so true
    // means only that it was started.
    const int rc = posix_spawn(&pid, all[0].c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc == 0;
}

}  // namespace quire::updater
