#pragma once
// One running program per user and settings folder. The first instance
// listens on a local socket; a later start asks it to come to the front and,
// when it answers with the magic value, ends at once. A later start may hand
// over the files it was asked to open; the running program opens them. The update
// program asks the running program to close ("CLOSE\n") before it replaces its files.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quire::platform {

/// The value a running instance answers with.
inline constexpr unsigned kInstanceAnswer = 0x1234ABCD;

class InstanceChannel {
public:
    /// The socket belongs to the settings folder, so separate stores run separately.
    explicit InstanceChannel(const std::filesystem::path& configFolder);
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    /// Asks a running instance to activate itself; true when one answered kInstanceAnswer
    /// within timeoutMs, or took the request without answering yet (it is busy).
    bool ActivateRunning(int timeoutMs = 800) { return ActivateRunning({}, timeoutMs); }
    /// The same, handing over files (absolute paths) for the running instance to open.
    bool ActivateRunning(const std::vector<std::string>& files, int timeoutMs = 800);
    /// Starts listening; false when the socket cannot be made.
    bool Listen();
    /// Answers pending requests without blocking; returns how many asked to be activated.
    /// The files handed over are appended to files when it is given.
    int Poll(std::vector<std::string>* files = nullptr);
    /// True once after Poll() took a request to close the program.
    bool TakeCloseRequest() { return std::exchange(m_closeRequested, false); }
    const std::string& SocketPath() const { return m_path; }

private:
    bool SendRequest(const std::string& request, int timeoutMs);

    std::string m_path;
    int m_listenFd = -1;
    bool m_closeRequested = false;
};

}  // namespace quire::platform
