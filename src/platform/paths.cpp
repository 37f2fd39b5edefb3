/*
 * Path helpers that split, join and case-fold "/"-separated strings without touching the disk,
 * plus thin std::filesystem wrappers that report errors as false instead of throwing. The
 * executable and home folders come from /proc/self/exe and HOME. ReplaceFileContents uses
 * FolderPart and FileNamePart to place a temporary file beside the target, writes it through
 * WriteAll, and then renames it over the target.
 */
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quire::platform {

namespace fs = std::filesystem;

// An empty folder yields the bare name, so JoinPath("", "a.tex") is "a.tex" rather than "/a.tex".
std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (!out.empty() && out.back() != '/')
        out += '/';
    out += name;
    return out;
}

// Example: "/home/u/doc.tex" gives "/home/u/", a path ending in '/' comes back whole, and
// "doc.tex" gives "".
std::string FolderPart(std::string_view path) {
    auto pos = path.rfind('/');
    if (pos == std::string_view::npos)
        return {};
    return std::string(path.substr(0, pos + 1));
}

std::string FileNamePart(std::string_view path) {
    auto pos = path.rfind('/');
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

// Only the file-name part is searched, so "/a.b/c" yields "". "archive.tar.gz" gives "gz", and
// ".bashrc" gives "bashrc".
std::string Extension(std::string_view path) {
    std::string name = FileNamePart(path);
    auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    return name.substr(dot + 1);
}

// A dot before the last '/' belongs to a folder, so "/a.b/c" comes back unchanged while
// "/a.b/c.tex" becomes "/a.b/c".
std::string StripExtension(std::string_view path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string(path);
    return std::string(path.substr(0, dot));
}

bool IsAbsolutePath(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

bool PathExists(std::string_view path) {
    // The error_code overloads keep fs::exists and fs::is_directory from throwing; any error reads
    // as false.
    std::error_code ec;
    return !path.empty() && fs::exists(fs::path(path), ec);
}

bool IsFolder(std::string_view path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(fs::path(path), ec);
}

bool CreateFolders(std::string_view path) {
    if (path.empty())
        return false;
    std::error_code ec;
    // The result of create_directories is ignored because it is false when the folder already
    // existed; checking is_directory afterwards covers both that case and a real creation.
    fs::create_directories(fs::path(path), ec);
    return fs::is_directory(fs::path(path), ec);
}

std::string WithTrailingSeparator(std::string_view folder) {
    std::string out(folder);
    if (out.empty() || out.back() != '/')
        out += '/';
    return out;
}

// Only A-Z and a-z change, independent of the C locale, so bytes of UTF-8 sequences pass through
// untouched.
static char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
static char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // The size check comes first, so a text shorter than the prefix is rejected before any
    // comparison.
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

std::string ToUpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = UpperAscii(c);
    return out;
}

std::string ToLowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = LowerAscii(c);
    return out;
}

std::string ForwardSlashes(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string ExecutableFolder() {
    std::error_code ec;
    // When /proc/self/exe cannot be read, the current working folder is used. If that fails too,
    // current_path gives an empty path and the result is just "/".
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return WithTrailingSeparator(fs::current_path(ec).string());
    return WithTrailingSeparator(exe.parent_path().string());
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to "/". Trailing slashes are trimmed but a lone "/" is
    // kept, so "/home/u//" becomes "/home/u".
    std::string out = home && *home ? home : "/";
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

namespace {

// Loops because write may accept fewer bytes than asked. EINTR retries, and any other error gives
// up with part of the text already written.
bool WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

}  // namespace

// Replaces a file so that a crash at any moment leaves either the old or the new content:
// the text goes to a fresh file in the same folder, reaches the disk, and is renamed over
// the target. The target's permissions are kept (new files get 0666 less the umask).
bool ReplaceFileContents(const std::string& requested, const std::string& text) {
    std::error_code ec;
    std::string target = requested;
    // Resolving a symlink makes the rename replace the file the link points to, leaving the link
    // itself in place.
    if (fs::is_symlink(target, ec))
        target = fs::weakly_canonical(target, ec).string();
    std::string folder = FolderPart(target);
    std::string temp;
    int fd = -1;
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + "." + platform::FileNamePart(target) + ".tmp" + std::to_string(::getpid()) +
               "-" + std::to_string(++counter);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    struct stat old {};
    // Masking with 07777 copies only the permission, setuid, setgid and sticky bits, not the
    // file-type bits of st_mode.
    if (::stat(target.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    // The close result counts as well, since close can report a deferred write error that would
    // otherwise let a truncated file be renamed into place.
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself durable. Its failure does not change the result,
    // because the new content is already in place by then.
    int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace quire::platform
