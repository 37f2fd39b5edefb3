#pragma once
// What the update program needs from the system: safe targets inside the program directory,
// the lock, the main program's settings and its single-instance socket, starting programs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quire::updater {

/// The file a listing path names inside programDir, or nullopt (with error set) when the path
/// is absolute, holds "..", or its existing folders lead through links out of programDir.
std::optional<std::filesystem::path> SafeTarget(const std::filesystem::path& programDir,
                                                const std::string& relative, std::string& error);

/// One updater per program directory at a time (an advisory lock on a file in it).
class UpdateLock {
public:
    UpdateLock() = default;
    ~UpdateLock();
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;
    /// Tries for up to waitMs; false when another updater holds the lock or the folder
    /// cannot be written (then Writable() is false).
    bool Acquire(const std::filesystem::path& programDir, int waitMs);
    bool Writable() const { return m_writable; }

private:
    int m_fd = -1;
    bool m_writable = true;
};

/// The name of the lock file in the program directory.
inline constexpr const char* kLockFileName = ".updater.lock";
/// The serial of the last publication installed, kept in the program directory.
inline constexpr const char* kSerialFileName = ".updater.serial";
/// Downloads wait in private folders with this prefix in the program directory.
inline constexpr const char* kStagingPrefix = ".update-";

/// The serial of the publication the program directory was last brought up to (0: none).
uint64_t ReadInstalledSerial(const std::filesystem::path& programDir);
/// Records serial as installed (written beside and renamed over the old record).
bool WriteInstalledSerial(const std::filesystem::path& programDir, uint64_t serial);

/// The main program's settings folder (QUIRE_CONFIG_HOME, else $XDG_CONFIG_HOME/Quire6).
std::filesystem::path ConfigFolder();
/// The program directory the main program recorded in its per-user settings; empty if none.
std::string ReadInstallDirectory(const std::filesystem::path& configFolder);
/// The socket on which the running main program listens.
std::string InstanceSocketPath(const std::filesystem::path& configFolder);
/// Asks the main program listening on socketPath to close and waits up to waitMs for it to
/// go; true when it is gone or none was running.
bool AskMainProgramToClose(const std::string& socketPath, int waitMs);

/// Starts program with args as a process of its own (no shell); false when it cannot start.
bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace quire::updater
