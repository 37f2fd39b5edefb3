#include "platform/temp_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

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

int RemoveStaleTempFiles(std::string_view folderIn) {
    std::string folder = folderIn.empty() ? TempFolder() : WithTrailingSeparator(folderIn);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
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
    return removed;
}

}  // namespace quire::platform
