#include "platform/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/paths.h"

namespace quire::platform {

std::string TempFolder() {
    const char* t = std::getenv("TMPDIR");
    std::string folder = (t && *t && IsFolder(t)) ? t : "/tmp";
    return WithTrailingSeparator(folder);
}

std::string MakeTempFile(std::string_view suffix) {
    std::string path = TempFolder() + "quireXXXXXX" + std::string(suffix);
    int fd = mkstemps(path.data(), int(suffix.size()));
    if (fd < 0)
        return {};
    ::close(fd);
    return path;
}

namespace {

// Every running program holds a shared lock on one file of the temporary folder for as long as
// it runs. Stale files are removed only by a program that can take that lock alone: while
// another instance runs (with other settings, or printing for the command line) its files are
// in use and stay. The descriptor is kept open (and the lock with it) once made.
int InstanceLock(const std::string& folder) {
    static std::mutex guard;
    static std::map<std::string, int> held;
    std::lock_guard<std::mutex> lock(guard);
    auto found = held.find(folder);
    if (found != held.end())
        return found->second;
    const std::string name = folder + "quire-" + std::to_string(::getuid()) + ".lock";
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        held[folder] = fd;
    return fd;
}

}  // namespace

int RemoveStaleTempFiles(std::string_view folderIn) {
    std::string folder = folderIn.empty() ? TempFolder() : WithTrailingSeparator(folderIn);
    const int lock = InstanceLock(folder);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (lock >= 0)
            ::flock(lock, LOCK_SH);
        return 0;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        ::flock(lock, LOCK_SH);
        return 0;
    }
    int removed = 0;
    const uid_t me = ::getuid();
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        // Exactly the names MakeTempFile gives: "quire" + 6 characters + ".tmp".
        if (name.size() != 15 || name.compare(0, 5, "quire") != 0 ||
            name.compare(11, 4, ".tmp") != 0)
            continue;
        std::string path = folder + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me)
            continue;
        if (::unlink(path.c_str()) == 0)
            ++removed;
    }
    ::closedir(dir);
    ::flock(lock, LOCK_SH);
    return removed;
}

}  // namespace quire::platform
