#pragma once
// The command line of the update program.

#include <string>
#include <vector>

namespace quire::updater {

struct UpdaterOptions {
    bool hasUrl = false;
    /// The update location as given (its case is kept: servers may tell case apart).
    std::string url;
    /// Replacement mode: the path of the updater this process replaces.
    bool replacementMode = false;
    std::string newUpdaterTarget;
    /// A temporary copy of the updater to delete at start.
    std::string finalizeFile;
    bool skipUpdaterCheck = false;
    bool testAll = false;
    bool skipDirectoryCheck = false;
};

/// Parses the arguments (without the program name). An option may be written with a slash,
/// one dash or two dashes and in any case; values keep their case.
UpdaterOptions ParseUpdaterOptions(const std::vector<std::string>& args);

/// The arguments that give an update location to another updater process.
std::vector<std::string> UrlArguments(const UpdaterOptions& options);

}  // namespace quire::updater
