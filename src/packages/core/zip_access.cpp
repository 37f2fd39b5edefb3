#include "packages/core/zip_access.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/paths.h"

namespace quire::packages {

namespace {

using Reader = std::unique_ptr<archive, int (*)(archive*)>;

// A reader positioned before the first entry; null when the file is not a readable ZIP.
Reader OpenZip(const std::string& path) {
    Reader reader(archive_read_new(), archive_read_free);
    if (!reader)
        return reader;
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), path.c_str(), 65536) != ARCHIVE_OK)
        reader.reset();
    return reader;
}

std::string EntryName(archive_entry* entry) {
    if (const char* name = archive_entry_pathname(entry))
        return name;
    if (const char* name = archive_entry_pathname_utf8(entry))
        return name;
    return {};
}

// Writes the data of the current entry to fd; false on a read or write error.
bool CopyData(archive* reader, int fd) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    la_int64_t written = 0;
    static const char zeros[4096] = {};
    while (true) {
        const int r = archive_read_data_block(reader, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            return true;
        if (r < ARCHIVE_WARN || offset < written)
            return false;
        // A sparse entry leaves holes between blocks: they read as zeros.
        while (written < offset) {
            const size_t gap = size_t(std::min<la_int64_t>(offset - written, sizeof zeros));
            if (::write(fd, zeros, gap) != ssize_t(gap))
                return false;
            written += la_int64_t(gap);
        }
        const char* at = static_cast<const char*>(block);
        size_t left = size;
        while (left > 0) {
            const ssize_t n = ::write(fd, at, left);
            if (n <= 0)
                return false;
            at += n;
            left -= size_t(n);
        }
        written += la_int64_t(size);
    }
}

// The mode a replacing file gets: that of the file it replaces, else 0666 less the umask.
mode_t TargetMode(const std::string& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool ListEntries(const std::string& archivePath, std::vector<std::string>& names) {
    names.clear();
    Reader reader = OpenZip(archivePath);
    if (!reader)
        return false;
    archive_entry* entry = nullptr;
    while (true) {
        const int r = archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF)
            return true;
        if (r < ARCHIVE_WARN) {
            names.clear();
            return false;
        }
        names.push_back(EntryName(entry));
    }
}

bool ExtractEntry(const std::string& archivePath, const std::string& entryName,
                  const std::string& target) {
    // The exact name wins over one that differs only in case, wherever they stand.
    std::vector<std::string> names;
    if (!ListEntries(archivePath, names))
        return false;
    int wanted = -1;
    for (size_t i = 0; i < names.size() && wanted < 0; ++i)
        if (names[i] == entryName)
            wanted = int(i);
    for (size_t i = 0; i < names.size() && wanted < 0; ++i)
        if (platform::EqualNoCase(names[i], entryName))
            wanted = int(i);
    if (wanted < 0 || target.empty())
        return false;

    Reader reader = OpenZip(archivePath);
    if (!reader)
        return false;
    archive_entry* entry = nullptr;
    for (int i = 0; i <= wanted; ++i)
        if (archive_read_next_header(reader.get(), &entry) < ARCHIVE_WARN)
            return false;
    if (archive_entry_filetype(entry) != AE_IFREG)
        return false;

    // The data goes to a new file beside the target that replaces it only when complete.
    std::string folder = platform::FolderPart(target);
    if (folder.empty())
        folder = "./";
    std::string temp = folder + ".quire-zip-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = CopyData(reader.get(), fd);
    ok = ::fchmod(fd, TargetMode(target)) == 0 && ok;
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

}  // namespace quire::packages
