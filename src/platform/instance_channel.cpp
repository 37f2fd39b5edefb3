#include "platform/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace quire::platform {

namespace {

constexpr const char kRequest[] = "ACTIVATE\n";
constexpr const char kCloseRequest[] = "CLOSE\n";
// "OPEN <bytes>\n" and then the files, each ended by a NUL byte (a file name may hold any other
// byte, a line feed too).
constexpr const char kOpenRequest[] = "OPEN ";
// More than any command line carries.
constexpr size_t kMaxFileBytes = 1 << 20;

bool FillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

InstanceChannel::InstanceChannel(const std::filesystem::path& configFolder) {
    std::string candidate = (configFolder / "instance.sock").string();
    sockaddr_un probe{};
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!FillAddress(candidate, probe) && runtime && *runtime) {
        // Too long for a socket address: use the runtime folder, keyed by the store.
        char name[64];
        std::snprintf(name, sizeof name, "/quire6-%zx.sock",
                      std::hash<std::string>{}(configFolder.string()));
        candidate = std::string(runtime) + name;
    }
    m_path = candidate;
}

InstanceChannel::~InstanceChannel() {
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(m_path.c_str());
    }
}

bool InstanceChannel::ActivateRunning(const std::vector<std::string>& files, int timeoutMs) {
    std::string request = kRequest;
    if (!files.empty()) {
        std::string payload;
        for (const std::string& f : files)
            if (f.find('\0') == std::string::npos)
                payload += f + '\0';
        if (payload.size() <= kMaxFileBytes)
            request = kOpenRequest + std::to_string(payload.size()) + "\n" + payload;
    }
    return SendRequest(request, timeoutMs);
}

bool InstanceChannel::SendRequest(const std::string& request, int timeoutMs) {
    sockaddr_un addr{};
    if (!FillAddress(m_path, addr))
        return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    auto sendAll = [fd](const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return true;
    };
    bool answered = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && sendAll(request)) {
        std::string reply;
        pollfd p{fd, POLLIN, 0};
        while (reply.find('\n') == std::string::npos && ::poll(&p, 1, timeoutMs) > 0) {
            char buf[64];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            reply.append(buf, size_t(n));
        }
        // Only a live program listens on the socket. One that is busy (building formats at
        // its start, say) answers when its event loop runs again; the request waits for it,
        // and a second program must not start beside it in the meantime.
        answered = reply.empty() || std::strtoul(reply.c_str(), nullptr, 16) == kInstanceAnswer;
    }
    ::close(fd);
    return answered;
}

bool InstanceChannel::Listen() {
    sockaddr_un addr{};
    if (!FillAddress(m_path, addr))
        return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::listen(fd, 8) == 0) {
            ::chmod(m_path.c_str(), 0600);
            m_listenFd = fd;
            return true;
        }
        ::close(fd);
        // A socket left by a program that no longer runs: nobody answers a connect.
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool alive =
            probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0)
            ::close(probe);
        if (alive)
            return false;
        ::unlink(m_path.c_str());
    }
    return false;
}

int InstanceChannel::Poll(std::vector<std::string>* files) {
    if (m_listenFd < 0)
        return 0;
    int activations = 0;
    for (;;) {
        int c = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            break;
        // The asking side writes its request at once; give it a moment at most.
        pollfd p{c, POLLIN, 0};
        std::string request;
        while (request.find('\n') == std::string::npos && ::poll(&p, 1, 200) > 0) {
            char buf[64];
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            request.append(buf, size_t(n));
        }
        // A request with files: the rest of them after the first line.
        std::string payload;
        bool valid = request == kRequest;
        if (request == kCloseRequest) {
            valid = true;
            m_closeRequested = true;
        }
        if (request.rfind(kOpenRequest, 0) == 0) {
            const size_t eol = request.find('\n');
            const size_t want =
                std::strtoul(request.c_str() + sizeof kOpenRequest - 1, nullptr, 10);
            payload = request.substr(eol + 1);
            while (want <= kMaxFileBytes && payload.size() < want && ::poll(&p, 1, 200) > 0) {
                char buf[4096];
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                payload.append(buf, size_t(n));
            }
            valid = want <= kMaxFileBytes && payload.size() == want;
            if (valid && files)
                for (size_t at = 0, end; (end = payload.find('\0', at)) != std::string::npos;
                     at = end + 1)
                    if (end > at)
                        files->push_back(payload.substr(at, end - at));
        }
        if (valid) {
            char reply[16];
            int len = std::snprintf(reply, sizeof reply, "%08X\n", kInstanceAnswer);
            ::send(c, reply, size_t(len), MSG_NOSIGNAL);
            ++activations;
        }
        ::close(c);
    }
    return activations;
}

}  // namespace quire::platform
