/*
 * Tests the store that keeps recovery copies of editor text in one folder. Each copy is a key from
 * NewKey with a record file and a text file, written by Store and read back by List and ReadText,
 * often through a second store object that acts as a new session. The tests cover exact byte round
 * trips and file modes, and the folder derived from a data path and a settings path. They also
 * cover skipping writes of unchanged text, removing one copy or a session's own copies, and
 * clearing leftover temporary files. Damaged records or texts must be reported and set aside while
 * the good copies stay listed.
 */
#include "editor/core/recovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "temp_dir.h"

using namespace quire::editor;
using quire::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// Binary mode returns CR bytes, NULs and Control-Z exactly as they are on disk.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The unnamed stream is closed at the end of the statement, so the bytes are on disk before the
// next line runs. Binary mode writes line ends exactly as given.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The error_code overload makes an unreadable or missing folder give an empty set instead of
// throwing.
std::set<std::string> FileNames(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

// Only the permission bits are returned. The stat result is not checked, so a missing path gives 0
// from the zero-filled struct.
mode_t Mode(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

}  // namespace

// Five copies are written by one store inside a block. That store is destroyed before a second
// store reads them back, so the data comes only from the files.
TEST(Recovery, CopiesReadBackInANewSessionWithTheirExactBytesAndRecords) {
    TempDir dir;
    // The folder depends on both the data path and the settings path, as the next test shows.
    const std::string folder = RecoveryFolder(dir.str() + "/data", dir.str() + "/settings");
    const fs::path original = dir.path() / "paper.tex";
    WriteFile(original, "on disk\n");
    const auto originalTime = fs::last_write_time(original);

    struct Case {
        std::string path, title, text;
    } cases[] = {
        {original.string(), "paper.tex", "\\section{Intro}\nTyped after the last save.\n"},
        {"", "Untitled1", "untitled text without a line end"},
        // Latin-1 bytes, a NUL, CR line ends and a Control-Z: kept byte for byte.
        {"/tmp/caf\xe9.tex", "caf\xe9.tex", std::string("caf\xe9\r\nna\0ve\r\x1a", 14)},
        // Names with the record's own separators in them.
        {"/tmp/odd\\name\nwith line.tex", "odd\\name\nwith line.tex", "x"},
        {"/tmp/empty.tex", "empty.tex", ""},
    };
    std::vector<std::string> keys;
    {
        RecoveryStore writer(folder);
        // Times count up from 1000, so each listed copy's time shows which write it came from.
        int64_t time = 1000;
        for (const Case& c : cases) {
            keys.push_back(writer.NewKey());
            std::string error;
            ASSERT_EQ(writer.Store(keys.back(), c.path, c.title, c.text, time++, error),
                      RecoveryWrite::Written)
                << error;
        }
    }
    // The copies folder and the folder two levels above it are private to the user, and each file
    // in it is readable only by the user.
    EXPECT_EQ(Mode(folder), 0700u);
    EXPECT_EQ(Mode(fs::path(folder).parent_path().parent_path()), 0700u);
    for (const std::string& name : FileNames(folder))
        EXPECT_EQ(Mode(fs::path(folder) / name), 0600u) << name;
    // The user's file is never written.
    EXPECT_EQ(ReadFile(original), "on disk\n");
    // Even the modification time of the user's file is unchanged, so nothing opened it for
    // writing.
    EXPECT_EQ(fs::last_write_time(original), originalTime);

    RecoveryStore reader(folder);
    const RecoveryListing listing = reader.List();
    EXPECT_TRUE(listing.damaged.empty());
    // The listing keeps the order of writing, so copies and keys can be compared index by index.
    ASSERT_EQ(listing.copies.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const RecoveryCopy& copy = listing.copies[i];
        EXPECT_EQ(copy.key, keys[i]);
        EXPECT_EQ(copy.originalPath, cases[i].path);
        EXPECT_EQ(copy.title, cases[i].title);
        EXPECT_EQ(copy.time, 1000 + int64_t(i));
        std::string error;
        EXPECT_EQ(reader.ReadText(copy.key, error), cases[i].text) << error;
    }
}

// Two settings folders under one data path get different copy folders. A trailing slash on either
// path makes no difference, and every folder lies under Recovery in the data path.
TEST(Recovery, SettingsFoldersSharingADataPathKeepSeparateCopies) {
    EXPECT_NE(RecoveryFolder("/d/Quire/", "/home/a/.config/Quire6"),
              RecoveryFolder("/d/Quire/", "/home/b/.config/Quire6"));
    EXPECT_EQ(RecoveryFolder("/d/Quire", "/c/Quire6/"), RecoveryFolder("/d/Quire/", "/c/Quire6"));
    EXPECT_TRUE(RecoveryFolder("/d/Quire/", "/c").starts_with("/d/Quire/Recovery/"));
}

// Store compares the text with what it last wrote for the key. The same text gives Unchanged and
// rewrites nothing, not even the record when only the time argument changed. New text replaces the
// old text file, so the folder holds the record and one text.
TEST(Recovery, OnlyChangedTextIsWrittenAgainAndOneTextFileRemains) {
    TempDir dir;
    RecoveryStore store(dir.str() + "/r/");
    const std::string key = store.NewKey();
    std::string error;
    ASSERT_EQ(store.Store(key, "/p/a.tex", "a.tex", "one", 1, error), RecoveryWrite::Written);
    const auto first = FileNames(dir.path() / "r");
    // The record's time is kept to prove the Unchanged call below does not rewrite it.
    const auto recordTime = fs::last_write_time(dir.path() / "r" / (key + ".record"));

    EXPECT_EQ(store.Store(key, "/p/a.tex", "a.tex", "one", 2, error), RecoveryWrite::Unchanged);
    EXPECT_EQ(FileNames(dir.path() / "r"), first);
    EXPECT_EQ(fs::last_write_time(dir.path() / "r" / (key + ".record")), recordTime);

    ASSERT_EQ(store.Store(key, "/p/a.tex", "a.tex", "two", 3, error), RecoveryWrite::Written);
    EXPECT_EQ(FileNames(dir.path() / "r").size(), 2u);  // the record and one text
    EXPECT_EQ(store.ReadText(key, error), "two");

    // An adopted copy is not written again while its text stays the same.
    RecoveryStore next(dir.str() + "/r/");
    // A new store is told that this key and text already exist. Storing the same text then gives
    // Unchanged, and List leaves the copy out because this store now owns it.
    next.Adopt(key, "two");
    EXPECT_EQ(next.Store(key, "/p/a.tex", "a.tex", "two", 4, error), RecoveryWrite::Unchanged);
    EXPECT_TRUE(next.List().copies.empty());  // its own copies are not offered again
}

// A copy written by an earlier store must survive RemoveOwn of a later store, which removes only
// the keys that store created.
TEST(Recovery, RemoveTakesOneCopyAndRemoveOwnLeavesOtherSessionsCopies) {
    TempDir dir;
    const std::string folder = dir.str() + "/r/";
    std::string error;
    RecoveryStore earlier(folder);
    const std::string left = earlier.NewKey();
    ASSERT_EQ(earlier.Store(left, "", "Untitled1", "kept", 1, error), RecoveryWrite::Written);

    RecoveryStore store(folder);
    const std::string a = store.NewKey();
    ASSERT_EQ(store.Store(a, "/p/a.tex", "a.tex", "a", 2, error), RecoveryWrite::Written);
    const std::string b = store.NewKey();
    ASSERT_EQ(store.Store(b, "/p/b.tex", "b.tex", "b", 3, error), RecoveryWrite::Written);
    ASSERT_NE(a, b);

    // Remove deletes one copy and drops ownership; ReadText then gives no text for it while the
    // other copy still reads.
    store.Remove(a);
    EXPECT_FALSE(store.Owns(a));
    EXPECT_FALSE(store.ReadText(a, error));
    EXPECT_EQ(store.ReadText(b, error), "b");

    // This removes b, the only copy the store still owns.
    store.RemoveOwn();
    // A write cut short by a crash leaves its temporary file; the next start removes it.
    WriteFile(fs::path(folder) / ".tmpAbC123", "half a text");
    // The count is the number of leftover temporary files deleted, here the one written just
    // above.
    EXPECT_EQ(RecoveryStore(folder).RemoveUnfinishedWrites(), 1);
    const RecoveryListing listing = RecoveryStore(folder).List();
    ASSERT_EQ(listing.copies.size(), 1u);
    EXPECT_EQ(listing.copies[0].key, left);
    // Every file left belongs to the earlier session's key, so nothing of a or b remains.
    for (const std::string& name : FileNames(folder))
        EXPECT_TRUE(name.starts_with(left + ".")) << name;
}

// Each case damages the first of two copies in its own way. An unreadable record gives a damaged
// entry with an empty original path, while a readable record with a bad or missing text keeps its
// path. In each case the good copy is still listed and ReadText refuses the damaged one. SetAside
// moves the record into DamagedFolder, after which the copy is no longer listed.
TEST(Recovery, DamagedCopiesAreReportedAndSetAsideWithoutHidingTheGoodOnes) {
    struct Case {
        const char* what;
        bool recordReadable;
        void (*damage)(const fs::path& folder, const std::string& key);
    } cases[] = {
        {"record not ours", false,
         [](const fs::path& f, const std::string& k) { WriteFile(f / (k + ".record"), "junk"); }},
        {"record names a file outside", false,
         [](const fs::path& f, const std::string& k) {
             // The text entry is pointed at a file outside the folder. That file holds exactly the
             // bad copy's text, so only a check on where the path leads can reject it.
             std::string r = ReadFile(f / (k + ".record"));
             const size_t at = r.find("text=") + 5;
             r.replace(at, r.find('\n', at) - at, "../../outside.text");
             WriteFile(f / (k + ".record"), r);
         }},
        {"record cut short", false,
         [](const fs::path& f, const std::string& k) {
             std::string r = ReadFile(f / (k + ".record"));
             // The record is cut just before its time entry.
             WriteFile(f / (k + ".record"), r.substr(0, r.find("time=")));
         }},
        {"text truncated", true,
         [](const fs::path& f, const std::string& k) {
             // "some" is shorter than the stored "some text".
             for (const std::string& n : FileNames(f))
                 if (n.starts_with(k) && n.ends_with(".text"))
                     WriteFile(f / n, "some");
         }},
        {"text altered in place", true,
         [](const fs::path& f, const std::string& k) {
             // "some tixt" has the stored length but different bytes, so a size check alone cannot
             // find the damage.
             for (const std::string& n : FileNames(f))
                 if (n.starts_with(k) && n.ends_with(".text"))
                     WriteFile(f / n, "some tixt");
         }},
        {"text missing", true,
         [](const fs::path& f, const std::string& k) {
             for (const std::string& n : FileNames(f))
                 if (n.starts_with(k) && n.ends_with(".text"))
                     fs::remove(f / n);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path folder = dir.path() / "r";
        std::string error;
        std::string bad, good;
        {
            RecoveryStore store(folder.string());
            bad = store.NewKey();
            good = store.NewKey();
            ASSERT_EQ(store.Store(bad, "/p/bad.tex", "bad.tex", "some text", 1, error),
                      RecoveryWrite::Written);
            ASSERT_EQ(store.Store(good, "/p/good.tex", "good.tex", "fine", 2, error),
                      RecoveryWrite::Written);
        }
        // The outside file is written after the copies so it exists when the record is pointed at
        // it.
        WriteFile(dir.path() / "outside.text", "some text");
        c.damage(folder, bad);

        RecoveryStore store(folder.string());
        RecoveryListing listing = store.List();
        ASSERT_EQ(listing.damaged.size(), 1u);
        EXPECT_EQ(listing.damaged[0].key, bad);
        EXPECT_FALSE(listing.damaged[0].reason.empty());
        EXPECT_EQ(listing.damaged[0].originalPath, c.recordReadable ? "/p/bad.tex" : "");
        ASSERT_EQ(listing.copies.size(), 1u);
        EXPECT_EQ(listing.copies[0].key, good);
        EXPECT_FALSE(store.ReadText(bad, error));

        EXPECT_TRUE(store.SetAside(bad));
        EXPECT_TRUE(fs::exists(fs::path(store.DamagedFolder()) / (bad + ".record")));
        listing = store.List();
        EXPECT_TRUE(listing.damaged.empty());
        EXPECT_EQ(listing.copies.size(), 1u);
        // Setting the copy aside must not move or change the file outside the folder.
        EXPECT_EQ(ReadFile(dir.path() / "outside.text"), "some text");
    }
}
