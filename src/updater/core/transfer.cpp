/*
 * Fetches a URL with libcurl into a byte sink that either writes a file or fills a string, and
 * reads and writes single-entry ZIP archives with libarchive. A Sink is shared by the two curl
 * callbacks through the user pointer: OnData stores bytes and enforces the size limit, and
 * OnProgress reports progress and carries the cancel request. After curl returns, Fetch turns the
 * flags the callbacks left into one result. It checks them in a fixed order: cancel first, then
 * size, then write failure, then curl's own error, then the HTTP status. FetchToFile and
 * FetchToString differ only in the write function they put in the Sink.
 */
#include "updater/core/transfer.h"

#include <archive.h>
#include <archive_entry.h>
#include <curl/curl.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace quire::updater {

namespace fs = std::filesystem;

namespace {

// The state both callbacks share. The flags record why a transfer stopped, because curl reports
// every callback abort as a generic error code.
struct Sink {
    std::function<bool(const char*, size_t)> write;
    uint64_t received = 0;
    uint64_t maxBytes = 0;
    bool tooLarge = false;
    bool failedWrite = false;
    const FetchProgress* progress = nullptr;
    bool cancelled = false;
};

// The libcurl write callback. Returning 0 instead of n makes curl abort the transfer. The limit is
// checked before writing, so nothing past maxBytes is stored: with maxBytes 100, received 90 and a
// chunk of 20, 110 > 100 sets tooLarge and the 20 bytes are dropped.
size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->received + n > sink->maxBytes) {
        sink->tooLarge = true;
        return 0;
    }
    if (!sink->write(data, n)) {
        sink->failedWrite = true;
        return 0;
    }
    // Counts only the bytes the sink accepted, so the limit check above sees exactly what was
    // stored.
    sink->received += n;
    return n;
}

// A nonzero return aborts the transfer. Negative counts are clamped to 0, which FetchProgress
// reads as an unknown total. Both the pointer and the std::function it points to may be empty, and
// then the transfer is never cancelled.
int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* sink = static_cast<Sink*>(user);
    if (sink->progress && *sink->progress &&
        !(*sink->progress)(uint64_t(now < 0 ? 0 : now), uint64_t(total < 0 ? 0 : total))) {
        sink->cancelled = true;
        return 1;
    }
    return 0;
}

FetchResult Fetch(const std::string& url, Sink& sink, std::string& error) {
    // A function-local static, initialised once on the first call in a thread-safe way; a failed
    // start is remembered, so every later call fails too.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == 0;
    if (!initialised) {
        error = "network library could not start";
        return FetchResult::Failed;
    }
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        error = "network library could not start";
        return FetchResult::Failed;
    }
    // Asks any cache between here and the server to forward the request rather than answer from a
    // stored copy.
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    // Owns the header list; curl reads it during curl_easy_perform, so it must live until after
    // that call.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> own(headers, curl_slist_free_all);
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    // Up to 5 redirects are followed, and both the first request and every redirect are limited to
    // http and https.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for its timeouts.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // A transfer that brings less than one byte a second for a minute has stalled.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    // Lets curl refuse a body whose announced size is too large before any of it arrives
    // (CURLE_FILESIZE_EXCEEDED); OnData covers bodies with no announced size.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(sink.maxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    // The transfer-info callback is only called when NOPROGRESS is 0.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sink);
    const CURLcode rc = curl_easy_perform(c);
    // Checked first because a cancelled transfer also ends with an error code, and a user's cancel
    // must not be reported as a failure.
    if (sink.cancelled)
        return FetchResult::Cancelled;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Checked before rc because OnData's abort surfaces as a generic write error, which would
    // otherwise hide the real cause.
    if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        error = "the file is larger than allowed";
        return FetchResult::Failed;
    }
    if (sink.failedWrite) {
        error = "the download could not be written";
        return FetchResult::Failed;
    }
    if (rc != CURLE_OK) {
        error = curl_easy_strerror(rc);
        return FetchResult::Failed;
    }
    // For example, a 404 answer gives "the server answered 404".
    if (status < 200 || status > 299) {
        error = "the server answered " + std::to_string(status);
        return FetchResult::Failed;
    }
    return FetchResult::Ok;
}

}  // namespace

// dest is opened before any network traffic, so an unwritable target fails at once. On failure,
// dest keeps whatever bytes had arrived.
FetchResult FetchToFile(const std::string& url, const fs::path& dest, uint64_t maxBytes,
                        const FetchProgress& progress, std::string& error) {
    std::ofstream out(dest, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot write " + dest.string();
        return FetchResult::Failed;
    }
    Sink sink;
    sink.write = [&out](const char* d, size_t n) { return bool(out.write(d, std::streamsize(n))); };
    sink.maxBytes = maxBytes;
    sink.progress = &progress;
    FetchResult r = Fetch(url, sink, error);
    // Closing flushes the stream; a buffered write error only shows after the flush, so a transfer
    // curl reported as Ok is checked again here.
    out.close();
    if (r == FetchResult::Ok && !out) {
        error = "the download could not be written";
        return FetchResult::Failed;
    }
    return r;
}

FetchResult FetchToString(const std::string& url, std::string& body, uint64_t maxBytes,
                          const FetchProgress& progress, std::string& error) {
    // Cleared first, so the body holds only bytes from this call.
    body.clear();
    Sink sink;
    sink.write = [&body](const char* d, size_t n) {
        body.append(d, n);
        return true;
    };
    sink.maxBytes = maxBytes;
    sink.progress = &progress;
    return Fetch(url, sink, error);
}

// Entries are read in order, and the first regular file whose name equals entry exactly is
// extracted; a folder or link with that name is skipped.
bool ExtractZipEntry(const fs::path& archivePath, const std::string& entry, const fs::path& dest,
                     uint64_t maxBytes) {
    std::unique_ptr<archive, int (*)(archive*)> a(archive_read_new(), archive_read_free);
    if (!a)
        return false;
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), archivePath.c_str(), 65536) != ARCHIVE_OK)
        return false;
    archive_entry* e = nullptr;
    while (archive_read_next_header(a.get(), &e) == ARCHIVE_OK) {
        const char* name = archive_entry_pathname(e);
        if (!name || entry != name || archive_entry_filetype(e) != AE_IFREG)
            continue;
        // Opened only once a matching entry is found; if it cannot be opened, the first write
        // below fails and the function returns false.
        std::ofstream out(dest, std::ios::binary | std::ios::trunc);
        char buf[65536];
        // The archive is checked only through what it unpacks to: bound that first.
        for (uint64_t total = 0;;) {
            const la_ssize_t n = archive_read_data(a.get(), buf, sizeof buf);
            if (n < 0)
                return false;
            if (n == 0)
                break;
            total += uint64_t(n);
            // The running total is checked before each chunk is written, so the chunk that crosses
            // maxBytes is never written, though earlier chunks stay in dest.
            if (total > maxBytes)
                return false;
            if (!out.write(buf, n))
                return false;
        }
        out.close();
        return bool(out);
    }
    // Reached when no entry matches, or when a header cannot be read.
    return false;
}

bool WriteZipEntry(const fs::path& archivePath, const std::string& entry, const fs::path& source) {
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return false;
    // The whole source is read into memory, because the entry's size must be set in its header
    // before its data is written.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unique_ptr<archive, int (*)(archive*)> a(archive_write_new(), archive_write_free);
    if (!a || archive_write_set_format_zip(a.get()) != ARCHIVE_OK ||
        archive_write_open_filename(a.get(), archivePath.c_str()) != ARCHIVE_OK)
        return false;
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(),
                                                               archive_entry_free);
    archive_entry_set_pathname(e.get(), entry.c_str());
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), 0644);
    archive_entry_set_size(e.get(), la_int64_t(bytes.size()));
    if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK)
        return false;
    // An empty source gets a header and no data call.
    if (!bytes.empty() &&
        archive_write_data(a.get(), bytes.data(), bytes.size()) != la_ssize_t(bytes.size()))
        return false;
    // Closing writes the end of the archive; until it succeeds the archive is not complete.
    return archive_write_close(a.get()) == ARCHIVE_OK;
}

}  // namespace quire::updater
