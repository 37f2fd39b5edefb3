/*
 * Downloads one address with libcurl into a temporary file beside the destination, and renames it
 * into place only after every check passes. WriteBytes and Progress, called from within
 * curl_easy_perform, share a Transfer record whose flags tell afterwards why a transfer stopped.
 * The checks then run in a fixed order: cancel, size, local write, curl error, HTTP status,
 * announced length. Each failing path goes through discard, which closes and deletes the temporary
 * file.
 */
#include "platform/http_download.h"

#include <curl/curl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

namespace quire::platform {

namespace fs = std::filesystem;

namespace {

// Filled by the callbacks during curl_easy_perform and read afterwards; the flags are needed
// because an abort from a callback shows up only as a general curl error.
struct Transfer {
    FILE* file = nullptr;
    const DownloadOptions* options = nullptr;
    int64_t received = 0;
    bool tooLarge = false;
    bool cancelled = false;
    bool writeFailed = false;
    CURL* curl = nullptr;
};

// Gives -1 when curl does not know the length.
int64_t AnnouncedSize(CURL* curl) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return -1;
    return length;
}

size_t WriteBytes(char* data, size_t size, size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    const int64_t max = t.options->maxBytes;
    // Checks both the running total and the announced length, so an oversized answer stops at its
    // first chunk. With maxBytes 1000 and 900 received, a 200-byte chunk makes 1100 and stops the
    // transfer.
    if (max >= 0 && (t.received + int64_t(bytes) > max || AnnouncedSize(t.curl) > max)) {
        t.tooLarge = true;
        // Returning an error makes curl abort the transfer.
        return CURL_WRITEFUNC_ERROR;
    }
    if (std::fwrite(data, 1, bytes, t.file) != bytes) {
        t.writeFailed = true;
        return CURL_WRITEFUNC_ERROR;
    }
    t.received += int64_t(bytes);
    return bytes;
}

int Progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    Transfer& t = *static_cast<Transfer*>(user);
    // curl reports an unknown total as 0, which is passed on as -1; a false answer aborts through
    // the nonzero return.
    if (t.options->progress && !t.options->progress(now, total > 0 ? total : -1)) {
        t.cancelled = true;
        return 1;
    }
    return 0;
}

void GlobalInit() {
    static std::once_flag once;
    // curl_global_init has to run once, before any handle is made and not concurrently with other
    // curl calls.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

DownloadStatus DownloadFile(const std::string& url, const std::string& destination,
                            const DownloadOptions& options, std::string& error) {
    GlobalInit();
    const fs::path dest(destination);
    const fs::path folder = dest.has_parent_path() ? dest.parent_path() : fs::path(".");
    // A hidden name in the destination's own folder, so the final rename stays within one file
    // system: "out.zip" gives ".out.zip.part-" followed by six characters from mkstemp.
    std::string tmpl = (folder / ("." + dest.filename().string() + ".part-XXXXXX")).string();
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        error = "cannot write a file in " + folder.string();
        return DownloadStatus::kFailed;
    }
    Transfer t;
    t.options = &options;
    t.file = fdopen(fd, "wb");
    if (!t.file) {
        ::close(fd);
        ::unlink(tmpl.c_str());
        error = "cannot write a file in " + folder.string();
        return DownloadStatus::kFailed;
    }
    // Every failure after the temporary file exists goes through here, so no partial file stays
    // behind.
    auto discard = [&](DownloadStatus status, const std::string& why) {
        if (t.file)
            std::fclose(t.file);
        t.file = nullptr;
        ::unlink(tmpl.c_str());
        error = why;
        return status;
    };

    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return discard(DownloadStatus::kFailed, "cannot start a download");
    t.curl = curl.get();
    char curlError[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Only these schemes are accepted, and a redirect cannot lead to a file: address.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // Keeps curl from using signals for its timeouts, as a threaded program requires.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    // Fewer than 1 byte per second for stallTimeoutSeconds aborts the transfer.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.stallTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, curlError);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBytes);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    if (options.maxBytes >= 0)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.maxBytes));

    const CURLcode rc = curl_easy_perform(c);
    // Checked first, since a cancel also leaves rc as an error.
    if (t.cancelled)
        return discard(DownloadStatus::kCancelled, "the download of " + url + " was cancelled");
    if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        return discard(DownloadStatus::kFailed,
                       url + " is larger than " + std::to_string(options.maxBytes) + " bytes");
    if (t.writeFailed)
        return discard(DownloadStatus::kFailed, "cannot write the download of " + url);
    if (rc != CURLE_OK) {
        std::string why = curlError[0] ? curlError : curl_easy_strerror(rc);
        if (rc == CURLE_PARTIAL_FILE)
            why = "the connection closed before the whole file arrived";
        return discard(DownloadStatus::kFailed, "cannot download " + url + ": " + why);
    }
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    char* scheme = nullptr;
    curl_easy_getinfo(c, CURLINFO_SCHEME, &scheme);
    const bool http = scheme && (std::string(scheme) == "HTTP" || std::string(scheme) == "HTTPS" ||
                                 std::string(scheme) == "http" || std::string(scheme) == "https");
    // Only a 200 answer counts for http and https; file: addresses have no status to check.
    if (http && code != 200)
        return discard(DownloadStatus::kFailed,
                       "cannot download " + url + ": the server answered " + std::to_string(code));
    const int64_t announced = AnnouncedSize(c);
    // A connection that closes early can still end without a curl error; comparing with the
    // announced length catches it.
    if (announced >= 0 && announced != t.received)
        return discard(
            DownloadStatus::kFailed,
            "cannot download " + url + ": the connection closed before the whole file arrived");
    // mkstemp made the file private; the download is an ordinary readable file.
    if (std::fflush(t.file) != 0 || ::fchmod(fileno(t.file), 0644) != 0 ||
        fsync(fileno(t.file)) != 0 || std::fclose(t.file) != 0) {
        t.file = nullptr;
        return discard(DownloadStatus::kFailed, "cannot write the download of " + url);
    }
    // Already closed, so discard must not close it again.
    t.file = nullptr;
    // Replaces any existing destination in one step.
    if (std::rename(tmpl.c_str(), destination.c_str()) != 0)
        return discard(DownloadStatus::kFailed, "cannot write " + destination);
    return DownloadStatus::kDone;
}

}  // namespace quire::platform
