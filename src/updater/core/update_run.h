#pragma once
// One run of the update program: the self-update, the signed listing, the question, the
// downloads (all fetched and checked before anything is replaced), the replacement and the
// restart of the main program. The window and the system are reached through interfaces so
// the run is tested without a display.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "updater/core/options.h"

namespace quire::updater {

inline constexpr const char* kMainProgramName = "quirev6";
inline constexpr const char* kUpdaterName = "updater";
inline constexpr const char* kSupportAddress = "support@quire-tex.org";
inline constexpr const char* kDefaultUpdateLocation =
    "https://updates.quire-tex.org/update/6/release/";

/// The progress window and the message boxes.
class UpdaterUi {
public:
    enum class Buttons { Ok, YesNo, OkCancel };
    virtual ~UpdaterUi() = default;
    virtual void SetStatus(const std::string& text) = 0;
    virtual void SetProgress(uint64_t position, uint64_t range) = 0;
    /// Keeps the window responsive; true once the user pressed "Cancel".
    virtual bool CancelPressed() = 0;
    /// Shows text; true for Yes or OK.
    virtual bool Message(const std::string& text, Buttons buttons) = 0;
    /// Closes the progress window.
    virtual void CloseWindow() = 0;
};

/// Processes and the running main program.
class UpdaterSystem {
public:
    virtual ~UpdaterSystem() = default;
    virtual bool Start(const std::filesystem::path& program,
                       const std::vector<std::string>& args) = 0;
    /// Asks the running main program to close; true when it is gone (or none ran).
    virtual bool CloseMainProgram() = 0;
    virtual void Wait(int milliseconds) = 0;
};

struct UpdateSetup {
    /// The running updater and the folder it runs from.
    std::filesystem::path ownPath;
    std::filesystem::path programDir;
    /// The arguments this process was started with (handed on when it moves).
    std::vector<std::string> arguments;
    /// The key the listing must be signed with (PEM).
    std::string publicKeyPem;
    /// Where the log file goes (the temporary folder).
    std::filesystem::path logFolder;
    /// The main program's settings folder.
    std::filesystem::path configFolder;
    std::string defaultUrl = kDefaultUpdateLocation;
    /// Largest file the update may bring.
    uint64_t maxFileBytes = uint64_t(1) << 30;
};

/// Runs the updater; returns the process exit code (0 when the run ended without failure).
int RunUpdater(const UpdaterOptions& options, const UpdateSetup& setup, UpdaterUi& ui,
               UpdaterSystem& system);

/// The text of the message box that reports a failure.
std::string FailureText(const std::string& error);

}  // namespace quire::updater
