// Downloads from a server on the loopback address that the test starts and fills.
#include "platform/http_download.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "http_server.h"
#include "temp_dir.h"

using namespace quire::platform;
using quire::testing::HttpServer;
using quire::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// Creates missing parent folders first, then writes the text as raw bytes.
void Put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class HttpDownloadTest : public ::testing::Test {
protected:
    // A local test server serves the files under served, and downloads go into into.
    void SetUp() override {
        served = m_dir.path() / "served";
        into = m_dir.path() / "into";
        fs::create_directories(into);
        // 3 << 20 is 3145728 bytes, which arrives in many pieces and is larger than a 1 MiB limit.
        big.resize(3 << 20);
        // A linear congruential generator seeded with 7 fills the data; taking the top byte of
        // each state gives the same bytes on every run, with less repetition than the low bits
        // would give.
        uint32_t state = 7;
        for (char& c : big) {
            state = state * 1103515245u + 12345u;
            c = char(state >> 24);
        }
        Put(served / "archive/big.tar.xz", big);
        Put(served / "tlpkg/texlive.tlpdb", "name foo\n");
        m_server = std::make_unique<HttpServer>(served);
        // An empty address means the server could not start.
        ASSERT_FALSE(m_server->Url().empty()) << "the test server did not start";
        url = m_server->Url();
    }
    // Nothing but the wanted files is in the destination folder (no partial file).
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(into))
            names.push_back(entry.path().filename().string());
        // Sorting makes the comparisons independent of directory order.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir m_dir;
    fs::path served, into;
    std::string big, url;
    std::unique_ptr<HttpServer> m_server;
};

TEST_F(HttpDownloadTest, DownloadsWholeFilesWithProgress) {
    DownloadOptions options;
    int64_t last = -1, total = 0;
    int calls = 0;
    // Checks that the received count never goes down and keeps the last known total; returning
    // true lets the download go on.
    options.progress = [&](int64_t received, int64_t size) {
        EXPECT_GE(received, last);
        last = received;
        if (size > 0)
            total = size;
        ++calls;
        return true;
    };
    std::string error;
    ASSERT_EQ(
        DownloadFile(url + "/archive/big.tar.xz", (into / "big.tar.xz").string(), options, error),
        DownloadStatus::kDone)
        << error;
    EXPECT_EQ(Read(into / "big.tar.xz"), big);
    EXPECT_GT(calls, 0);
    // The last report covers the whole file.
    EXPECT_EQ(last, int64_t(big.size()));
    EXPECT_EQ(total, int64_t(big.size()));
    // The downloaded file must be readable by others.
    EXPECT_NE(fs::status(into / "big.tar.xz").permissions() & fs::perms::others_read,
              fs::perms::none);

    // A redirect is followed, and an existing file is replaced.
    Put(into / "texlive.tlpdb", "old\n");
    // The server answers the redirect path by pointing at the real file, whose contents must
    // replace the old ones.
    ASSERT_EQ(DownloadFile(url + "/redirect/tlpkg/texlive.tlpdb", (into / "texlive.tlpdb").string(),
                           {}, error),
              DownloadStatus::kDone)
        << error;
    EXPECT_EQ(Read(into / "texlive.tlpdb"), "name foo\n");
    // No other file, such as a partial one, remains.
    EXPECT_EQ(Files(), (std::vector<std::string>{"big.tar.xz", "texlive.tlpdb"}));
}

TEST_F(HttpDownloadTest, FailuresLeaveNoFileAndKeepTheOldOne) {
    Put(into / "keep", "the old file\n");
    struct Case {
        std::string label;
        std::string path;
        // Adjusts the options for the case; null keeps the defaults.
        std::function<void(DownloadOptions&)> set;
        DownloadStatus status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"missing", "/archive/none.tar.xz", nullptr, DownloadStatus::kFailed,
         "the server answered 404"},
        {"truncated", "/truncated/archive/big.tar.xz", nullptr, DownloadStatus::kFailed,
         "closed before the whole file arrived"},
        {"too large", "/archive/big.tar.xz", [](DownloadOptions& o) { o.maxBytes = 1 << 20; },
         DownloadStatus::kFailed, "is larger than 1048576 bytes"},
        {"cancelled", "/archive/big.tar.xz",
         [](DownloadOptions& o) {
             // The callback lets the download go on only while nothing has arrived, so the first
             // report with data cancels it.
             o.progress = [](int64_t received, int64_t) { return received == 0; };
         },
         DownloadStatus::kCancelled, "was cancelled"},
        {"stalled", "/stall/archive/big.tar.xz",
         [](DownloadOptions& o) { o.stallTimeoutSeconds = 1; }, DownloadStatus::kFailed,
         "cannot download"},
        {"no server", "", nullptr, DownloadStatus::kFailed, "cannot download"},
        {"other protocol", "", nullptr, DownloadStatus::kFailed, "cannot download"},
    };
    for (const Case& c : cases) {
        DownloadOptions options;
        if (c.set)
            c.set(options);
        std::string address = url + c.path;
        if (c.label == "no server")
            address = "http://127.0.0.1:1/archive/big.tar.xz";
        if (c.label == "other protocol")
            address = "ftp://127.0.0.1:1/archive/big.tar.xz";
        std::string error;
        EXPECT_EQ(DownloadFile(address, (into / "keep").string(), options, error), c.status)
            << c.label;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.label << ": " << error;
        // Each failure keeps the old file unchanged and leaves no other file beside it.
        EXPECT_EQ(Read(into / "keep"), "the old file\n") << c.label;
        EXPECT_EQ(Files(), std::vector<std::string>{"keep"}) << c.label;
    }
    // Into a folder that does not exist.
    std::string error;
    // The destination's folder does not exist, so writing the file fails.
    EXPECT_EQ(
        DownloadFile(url + "/tlpkg/texlive.tlpdb", (into / "no/such/file").string(), {}, error),
        DownloadStatus::kFailed);
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

TEST_F(HttpDownloadTest, AFileAddressIsReadLikeAServer) {
    std::string error;
    // A file address is copied the same way as a download.
    ASSERT_EQ(DownloadFile("file://" + (served / "tlpkg/texlive.tlpdb").string(),
                           (into / "db").string(), {}, error),
              DownloadStatus::kDone)
        << error;
    EXPECT_EQ(Read(into / "db"), "name foo\n");
    EXPECT_EQ(
        DownloadFile("file://" + (served / "none").string(), (into / "none").string(), {}, error),
        DownloadStatus::kFailed);
    // A failed file download creates no destination file.
    EXPECT_FALSE(fs::exists(into / "none"));
}

}  // namespace
