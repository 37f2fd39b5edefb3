#pragma once
// One running program per user and settings folder. The first instance
// listens on a local socket; a later start asks it to come to the front and,
// when it answers with the magic value, ends at once.

#include <filesystem>
#include <string>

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
    bool ActivateRunning(int timeoutMs = 800);
    /// Starts listening; false when the socket cannot be made.
    bool Listen();
    /// Answers pending requests without blocking; returns how many asked to be activated.
    int Poll();
    const std::string& SocketPath() const { return m_path; }

private:
    std::string m_path;
    int m_listenFd = -1;
};

}  // namespace quire::platform
