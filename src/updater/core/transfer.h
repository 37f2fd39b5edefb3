#pragma once
// Downloads over HTTP(S) and the ZIP archives of the update folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace quire::updater {

enum class FetchResult { Ok, Failed, Cancelled };

/// Called with the bytes received and the announced size (0 when unknown); false cancels.
using FetchProgress = std::function<bool(uint64_t received, uint64_t total)>;

/// Fetches url into dest (created or truncated); a status outside 200-299, a body larger than
/// maxBytes, a failed connection or a stalled transfer fail with error set.
FetchResult FetchToFile(const std::string& url, const std::filesystem::path& dest,
                        uint64_t maxBytes, const FetchProgress& progress, std::string& error);
/// The same into memory.
FetchResult FetchToString(const std::string& url, std::string& body, uint64_t maxBytes,
                          const FetchProgress& progress, std::string& error);

/// Extracts the entry named entry of the ZIP archive into dest; false when the archive is
/// damaged, has no such entry or the entry unpacks to more than maxBytes.
bool ExtractZipEntry(const std::filesystem::path& archive, const std::string& entry,
                     const std::filesystem::path& dest, uint64_t maxBytes);
/// Writes a ZIP archive holding source as an entry named entry.
bool WriteZipEntry(const std::filesystem::path& archive, const std::string& entry,
                   const std::filesystem::path& source);

}  // namespace quire::updater
