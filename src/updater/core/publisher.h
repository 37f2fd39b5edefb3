#pragma once
// The maker's side: an update folder made from a staged program directory, ready for any
// static HTTP server.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quire::updater {

struct PublishOptions {
    std::filesystem::path programDir;
    std::filesystem::path outDir;
    /// The signing key (PEM, Ed25519).
    std::string privateKeyPem;
    /// Paths served as ZIP archives.
    std::set<std::string> zipPaths;
    /// Paths to delete from installations.
    std::vector<std::string> removes;
    /// The publication's serial; installations refuse a lower one than they have. 0: the time
    /// of publishing in seconds.
    uint64_t serial = 0;
    /// Paths to move in installations (old, new).
    std::vector<std::pair<std::string, std::string>> renames;
};

/// Writes every regular file of the program directory (links, the variable tree, file-name
/// databases and the updater's own lock and temporary files left out) under its relative path, then
/// "LISTING.TXT" with its signature "LISTING.TXT.sig" and "updater.sha256" with
/// "updater.sha256.sig". False with error set when something cannot be written or named.
bool PublishUpdate(const PublishOptions& options, std::string& error);

}  // namespace quire::updater
