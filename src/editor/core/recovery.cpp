/*
 * Keeps recovery copies of open documents in a folder chosen per settings folder. A copy under a
 * key is a text file plus a short record naming that file with its length, hash, time, original
 * path and title. Store writes the text first and the record second, each flushed under a
 * temporary name and then renamed into place. List reads the records this instance did not write,
 * checks each text against its record's length and hash, and sorts the good copies by time while
 * reporting the others as damaged. m_written remembers what this instance stored or adopted:
 * unchanged text is skipped, those keys are hidden from List, and RemoveOwn deletes them.
 */
#include "editor/core/recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quire::editor {

namespace fs = std::filesystem;

namespace {

constexpr char kRecordHeader[] = "Quire recovery copy 1";
constexpr char kRecordSuffix[] = ".record";
constexpr char kTextSuffix[] = ".text";
constexpr char kTempPrefix[] = ".tmp";
// A record is a few short lines; anything larger is not one of ours.
constexpr std::streamsize kMaxRecordSize = 64 * 1024;

// Hashes the bytes by xoring each one in and then multiplying. The same hash checks texts against
// their records and names the folder in RecoveryFolder.
uint64_t Fnv1a(const std::string& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string Hex(uint64_t value) {
    char buf[17];
    // Always 16 lowercase hex digits with zero padding, which ParseNumber reads back with base 16.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(value));
    return buf;
}

// Keys come from file names in the folder: only these characters, so a key never
// leaves the folder.
bool ValidKey(const std::string& key) {
    return !key.empty() && key.size() <= 64 && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

// One value a line: backslash, line feed and carriage return are escaped.
std::string Escape(const std::string& s) {
    // A value holding a line feed, such as "a", LF, "b", is written as the four bytes a,
    // backslash, n, b, so each value fits on one record line.
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// The inverse of Escape. A trailing lone backslash or any other escape makes the whole record
// malformed.
std::optional<std::string> Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size())
            return std::nullopt;
        switch (s[i]) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

std::optional<uint64_t> ParseNumber(const std::string& s, int base) {
    // Accepts digits only, with no sign, and lowercase letters only for hex. At most 20 characters
    // are read.
    if (s.empty() || s.size() > 20)
        return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return std::nullopt;
        const uint64_t next = v * uint64_t(base) + uint64_t(d);
        // Dividing back shows whether the multiplication wrapped around, so an overflowing value
        // is rejected rather than truncated.
        if (next / uint64_t(base) != v)
            return std::nullopt;
        v = next;
    }
    return v;
}

// A parsed record: the copy shown to the user, plus the text file name, length and hash used to
// check the text.
struct Record {
    RecoveryCopy copy;
    std::string textFile;
    uint64_t length = 0;
    uint64_t sum = 0;
};

std::optional<Record> ReadRecord(const std::string& folder, const std::string& key,
                                 std::string& error) {
    std::ifstream in(folder + key + kRecordSuffix, std::ios::binary);
    if (!in) {
        error = "the record cannot be read: " + std::string(std::strerror(errno));
        return std::nullopt;
    }
    // Reading one byte past the limit tells a file of exactly kMaxRecordSize bytes apart from a
    // larger one, without reading the whole of a big file.
    std::string bytes(static_cast<size_t>(kMaxRecordSize) + 1, '\0');
    in.read(bytes.data(), kMaxRecordSize + 1);
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.size() > static_cast<size_t>(kMaxRecordSize)) {
        error = "the record is too large";
        return std::nullopt;
    }
    std::istringstream lines(bytes);
    std::string line;
    if (!std::getline(lines, line) || line != kRecordHeader) {
        error = "the record is not a recovery record";
        return std::nullopt;
    }
    Record r;
    r.copy.key = key;
    bool haveText = false, haveLength = false, haveSum = false, haveTime = false;
    bool havePath = false, haveTitle = false;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            error = "the record has a malformed line";
            return std::nullopt;
        }
        const std::string name = line.substr(0, eq);
        const std::optional<std::string> value = Unescape(line.substr(eq + 1));
        if (!value) {
            error = "the record has a malformed line";
            return std::nullopt;
        }
        if (name == "text") {
            // The text file is ours and sits beside the record: a bare name of this key.
            const std::string prefix = key + ".";
            // For key "k-1", "k-1.7.text" passes. "k-1.text" is too short, and names with a slash
            // or another key's prefix are refused.
            if (value->size() <= prefix.size() + std::strlen(kTextSuffix) ||
                value->compare(0, prefix.size(), prefix) != 0 ||
                value->find('/') != std::string::npos || !value->ends_with(kTextSuffix)) {
                error = "the record names a foreign text file";
                return std::nullopt;
            }
            r.textFile = *value;
            haveText = true;
        } else if (name == "length") {
            auto n = ParseNumber(*value, 10);
            haveLength = n.has_value();
            r.length = n.value_or(0);
        } else if (name == "sum") {
            auto n = ParseNumber(*value, 16);
            haveSum = n.has_value();
            r.sum = n.value_or(0);
        } else if (name == "time") {
            auto n = ParseNumber(*value, 10);
            // The time must also fit in int64_t, because RecoveryCopy stores it signed.
            haveTime = n.has_value() && *n <= uint64_t(INT64_MAX);
            r.copy.time = static_cast<int64_t>(n.value_or(0));
        } else if (name == "path") {
            r.copy.originalPath = *value;
            havePath = true;
        } else if (name == "title") {
            r.copy.title = *value;
            haveTitle = true;
        }
    }
    if (!(haveText && haveLength && haveSum && haveTime && havePath && haveTitle)) {
        error = "the record is incomplete";
        return std::nullopt;
    }
    return r;
}

std::optional<std::string> ReadCheckedText(const std::string& folder, const Record& r,
                                           std::string& error) {
    const std::string path = folder + r.textFile;
    std::error_code ec;
    // The size is compared before reading, so the buffer is allocated at the recorded length only
    // for a file of that exact size.
    const auto size = fs::file_size(path, ec);
    if (ec) {
        error = "the text cannot be read: " + ec.message();
        return std::nullopt;
    }
    if (size != r.length) {
        error = "the text does not match its record";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<size_t>(r.length), '\0');
    if (!in || !in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
        error = "the text cannot be read: " + std::string(std::strerror(errno));
        return std::nullopt;
    }
    // Equal length is not enough: the bytes must also hash to the recorded sum.
    if (Fnv1a(text) != r.sum) {
        error = "the text does not match its record";
        return std::nullopt;
    }
    return text;
}

bool WriteAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    // write may be interrupted or may write only part of the bytes, so the loop retries on EINTR
    // and continues after short writes.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// A private file (0600) written in full and flushed under a temporary name, then renamed.
bool WriteFileAtomically(const std::string& folder, const std::string& name,
                         const std::string& bytes, std::string& error) {
    std::string temp = folder + kTempPrefix + "XXXXXX";
    // mkostemp replaces the X's with a unique name. The kTempPrefix start lets
    // RemoveUnfinishedWrites find files left behind by an interrupted write.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "Cannot create a file in " + folder + ": " + std::strerror(errno);
        return false;
    }
    // Permissions are set, the bytes written and then flushed, in this order. errno is saved at
    // once so the message reports the first failing step.
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    int saved = errno;
    // A failed close only counts when every earlier step succeeded, so the first error is the one
    // kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    // rename puts the finished file in place in a single step, replacing any file already there
    // with the same name.
    if (ok && ::rename(temp.c_str(), (folder + name).c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        error = "Cannot write " + folder + name + ": " + std::strerror(saved);
        return false;
    }
    return true;
}

void SyncFolder(const std::string& folder) {
    // Flushing the folder itself makes the renames and deletions last. Failures here are ignored.
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Makes folder and its missing parents; the last level is private to the user.
bool MakePrivateFolder(const std::string& folder, std::string& error) {
    std::error_code ec;
    // folder ends in "/": its parent_path() is the folder itself.
    const fs::path path(folder);
    const fs::path parent = path.parent_path().parent_path();
    // For "/d/Recovery/ab/", this creates "/d" with default permissions; the loop then makes
    // "/d/Recovery" and "/d/Recovery/ab" with mode 0700.
    fs::create_directories(parent.parent_path(), ec);
    for (const fs::path& level : {parent, path.parent_path()}) {
        if (level.empty())
            continue;
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "Cannot create the folder " + level.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st {};
    // lstat does not follow symbolic links, so a link standing where the last folder should be is
    // refused.
    if (::lstat(path.parent_path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "Cannot create the folder " + folder + ": not a folder";
        return false;
    }
    // Group and other permission bits on an existing folder are removed.
    if ((st.st_mode & 0077) != 0)
        ::chmod(path.parent_path().c_str(), 0700);
    return true;
}

// Files of key's copy: its record and every text file written for it.
std::vector<std::string> FilesOf(const std::string& folder, const std::string& key) {
    // A listing error gives an empty list. The dot after the key keeps key "5-1" from claiming
    // "5-1-2.9.text".
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name == key + kRecordSuffix ||
            (name.starts_with(key + ".") && name.ends_with(kTextSuffix)))
            names.push_back(name);
    }
    return names;
}

}  // namespace

std::string RecoveryFolder(const std::string& localDataPath, const std::string& settingsFolder) {
    std::string base = localDataPath;
    if (!base.empty() && base.back() != '/')
        base += '/';
    std::string settings = settingsFolder;
    // Trailing slashes are dropped, except for a lone "/", so "/a/s/" and "/a/s" hash to the same
    // folder.
    while (settings.size() > 1 && settings.back() == '/')
        settings.pop_back();
    return base + "Recovery/" + Hex(Fnv1a(settings)) + "/";
}

RecoveryStore::RecoveryStore(std::string folder) : m_folder(std::move(folder)) {
    // File names are appended directly to m_folder, so it must end in '/'.
    if (!m_folder.empty() && m_folder.back() != '/')
        m_folder += '/';
}

std::string RecoveryStore::NewKey() {
    // The key is built from the current second, the process id and a counter. It is retried until
    // neither this store nor the folder has files for it.
    for (;;) {
        std::string key = std::to_string(static_cast<long long>(::time(nullptr))) + "-" +
                          std::to_string(::getpid()) + "-" + std::to_string(++m_counter);
        if (!m_written.count(key) && FilesOf(m_folder, key).empty())
            return key;
    }
}

RecoveryWrite RecoveryStore::Store(const std::string& key, const std::string& originalPath,
                                   const std::string& title, const std::string& text, int64_t time,
                                   std::string& error) {
    if (!ValidKey(key)) {
        error = "Invalid recovery key " + key;
        return RecoveryWrite::Failed;
    }
    const uint64_t sum = Fnv1a(text);
    auto it = m_written.find(key);
    // The comparison is with what this instance last wrote, not with the disk. Identical hash and
    // length mean nothing is written.
    if (it != m_written.end() && it->second.sum == sum && it->second.length == text.size())
        return RecoveryWrite::Unchanged;
    if (!MakePrivateFolder(m_folder, error))
        return RecoveryWrite::Failed;

    std::string textFile;
    // The new text file gets a name different from the one the current record names, so that text
    // stays intact until the new record replaces it.
    do
        textFile = key + "." + std::to_string(++m_counter) + kTextSuffix;
    while (it != m_written.end() && textFile == it->second.textFile);
    if (!WriteFileAtomically(m_folder, textFile, text, error))
        return RecoveryWrite::Failed;
    std::string record = std::string(kRecordHeader) + "\n";
    record += "text=" + Escape(textFile) + "\n";
    record += "length=" + std::to_string(text.size()) + "\n";
    record += "sum=" + Hex(sum) + "\n";
    // A negative time is stored as 0, because ReadRecord accepts only unsigned digits.
    record += "time=" + std::to_string(std::max<int64_t>(time, 0)) + "\n";
    record += "path=" + Escape(originalPath) + "\n";
    record += "title=" + Escape(title) + "\n";
    // If the record cannot be written, the new text is deleted; the previous record and its text
    // stay as they were.
    if (!WriteFileAtomically(m_folder, key + kRecordSuffix, record, error)) {
        ::unlink((m_folder + textFile).c_str());
        return RecoveryWrite::Failed;
    }
    // The record names the new text now; older text files of the key are stale.
    for (const std::string& name : FilesOf(m_folder, key))
        if (name != textFile && name != key + kRecordSuffix)
            ::unlink((m_folder + name).c_str());
    // The folder is flushed so the new record and the deletions last, and only then is the write
    // remembered.
    SyncFolder(m_folder);
    m_written[key] = Written{textFile, sum, text.size()};
    return RecoveryWrite::Written;
}

void RecoveryStore::Remove(const std::string& key) {
    // The key is forgotten even when it is invalid, but files are only touched for a valid key.
    m_written.erase(key);
    if (!ValidKey(key))
        return;
    // The record goes first: a text file without a record is never offered.
    ::unlink((m_folder + key + kRecordSuffix).c_str());
    for (const std::string& name : FilesOf(m_folder, key))
        ::unlink((m_folder + name).c_str());
}

void RecoveryStore::RemoveOwn() {
    // The keys are copied first because Remove erases entries from m_written during the loop.
    std::vector<std::string> keys;
    for (const auto& [key, written] : m_written)
        keys.push_back(key);
    for (const std::string& key : keys)
        Remove(key);
}

RecoveryListing RecoveryStore::List() const {
    RecoveryListing listing;
    std::error_code ec;
    std::vector<std::string> keys;
    for (const auto& entry : fs::directory_iterator(m_folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(kRecordSuffix))
            continue;
        const std::string key = name.substr(0, name.size() - std::strlen(kRecordSuffix));
        if (ValidKey(key) && !m_written.count(key))
            keys.push_back(key);
    }
    // Keys are sorted before reading, so damaged entries come out in key order. The stable sort
    // then orders good copies by time, with ties in key order.
    std::sort(keys.begin(), keys.end());
    for (const std::string& key : keys) {
        std::string error;
        std::optional<Record> record = ReadRecord(m_folder, key, error);
        // An unreadable record, or a text that fails its checks, makes the copy damaged and is
        // reported with the error; the original path is included when the record could be read.
        if (record && ReadCheckedText(m_folder, *record, error))
            listing.copies.push_back(record->copy);
        else
            listing.damaged.push_back({key, error, record ? record->copy.originalPath : ""});
    }
    std::stable_sort(listing.copies.begin(), listing.copies.end(),
                     [](const RecoveryCopy& a, const RecoveryCopy& b) { return a.time < b.time; });
    return listing;
}

std::optional<std::string> RecoveryStore::ReadText(const std::string& key,
                                                   std::string& error) const {
    if (!ValidKey(key)) {
        error = "Invalid recovery key " + key;
        return std::nullopt;
    }
    std::optional<Record> record = ReadRecord(m_folder, key, error);
    if (!record)
        return std::nullopt;
    return ReadCheckedText(m_folder, *record, error);
}

void RecoveryStore::Adopt(const std::string& key, const std::string& text) {
    // Takes over an existing copy as this instance's own. A later Store of the same text reports
    // Unchanged, List hides the key, and RemoveOwn deletes it. The text file name comes from the
    // record, and is empty when the record cannot be read.
    std::string error;
    if (!ValidKey(key))
        return;
    std::optional<Record> record = ReadRecord(m_folder, key, error);
    m_written[key] = Written{record ? record->textFile : std::string(), Fnv1a(text), text.size()};
}

int RecoveryStore::RemoveUnfinishedWrites() {
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Only regular files with the temporary prefix are removed, and only successful deletions
        // are counted.
        if (name.starts_with(kTempPrefix) && entry.is_regular_file(ec) &&
            ::unlink(entry.path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

bool RecoveryStore::SetAside(const std::string& key) {
    // Moves every file of the key into DamagedFolder() and forgets the key in any case. Returns
    // true when at least one file was moved.
    if (!ValidKey(key))
        return false;
    const std::string aside = DamagedFolder();
    std::string error;
    if (!MakePrivateFolder(aside, error))
        return false;
    bool moved = false;
    for (const std::string& name : FilesOf(m_folder, key))
        moved = ::rename((m_folder + name).c_str(), (aside + name).c_str()) == 0 || moved;
    m_written.erase(key);
    return moved;
}

}  // namespace quire::editor
