#pragma once
// The fatal-error handler: on a fatal signal or std::terminate it writes a text
// report to the temporary folder, lets the report helper ask the user whether to
// send it, and then ends the program by the same signal.

#include <string>

namespace quire::crash {

struct CrashHandlerOptions {
    /// Folder of the report files, with a trailing separator.
    std::string reportFolder;
    /// The helper started with the report path and the crash-report address ("" starts none).
    std::string helperPath;
    /// Where the helper sends a report the user agrees to send.
    std::string address;
    /// Program version and build identifier, written into the report.
    std::string version;
    std::string buildId;
};

/// The options of the main program: the temporary folder, "crashreport" beside the
/// executable, the address from the environment or the deployment default.
CrashHandlerOptions DefaultCrashHandlerOptions();

/// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and std::terminate on
/// an alternate stack of the calling thread. Everything the handler needs is prepared here;
/// the handler itself only makes async-signal-safe calls. Returns false when a value does
/// not fit the prepared buffers or a handler cannot be set.
bool InstallCrashHandler(const CrashHandlerOptions& options);

/// Replaces the address handed to the helper (once the settings are read).
void SetCrashReportAddress(const std::string& address);

/// The address the helper receives now.
std::string CrashReportAddress();

}  // namespace quire::crash
