#pragma once
// Downloading one file over HTTP(S) (or from a file: address) into a local file. The bytes
// go to a temporary file beside the destination, which replaces the destination only when
// the whole answer has arrived: a failed, cancelled, truncated or oversized download leaves
// no file behind and the destination as it was.

#include <cstdint>
#include <functional>
#include <string>

namespace quire::platform {

struct DownloadOptions {
    /// Longest wait for the connection to the server.
    long connectTimeoutSeconds = 30;
    /// The download is given up when no byte arrives for this long.
    long stallTimeoutSeconds = 60;
    /// The largest answer accepted, in bytes (-1: no limit).
    int64_t maxBytes = -1;
    /// Called as bytes arrive with the bytes so far and the announced size (-1 when the
    /// server does not say); returning false cancels the download.
    std::function<bool(int64_t received, int64_t total)> progress;
};

enum class DownloadStatus { kDone, kCancelled, kFailed };

/// Downloads url to destination. On kFailed and kCancelled error says why.
DownloadStatus DownloadFile(const std::string& url, const std::string& destination,
                            const DownloadOptions& options, std::string& error);

}  // namespace quire::platform
