/*
 * Asks the user whether to convert older graphics inclusions and, on consent, writes the given
 * source text to a backup file beside the document. MigrationBackupName probes candidate names
 * until nothing exists at one. MigrateGraphics then creates that file exclusively, so an existing
 * file is never replaced, and moves on to a fresh name when the chosen one was taken in the
 * meantime. The outcome is reported through the console sink.
 */
#include "wizards/core/graphics_migration.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/paths.h"

namespace quire::wizards {

const char* const kMigrationQuestion =
    "This Wizard will replace older style graphics inclusions ( such as \\setbmp, "
    "\\centereps, \\special)\nwith modern \\includegraphics commands.\n\nThis migration gives "
    "you greater control over your graphic inclusions\nand additionally will allow you to use "
    "PDFTeX in the direct-to-PDF mode\nWould you like to convert the current TeX source file?  "
    "(Note: a backup will be made first)";

namespace {

// Example: "/d/paper.tex" with n 0 gives "/d/paper.migrategraphics.tex", and with n 2 gives
// "/d/paper.migrategraphics.2.tex".
std::string Candidate(const std::string& documentPath, int n) {
    const std::string name = platform::FileNamePart(documentPath);
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    // The folder part is what is left after removing the file name's length from the end. The dot
    // is searched only in the file name, so dots in folder names never split the path.
    const std::string base = documentPath.substr(0, documentPath.size() - name.size()) +
                             (dot == std::string::npos ? name : name.substr(0, dot));
    return base + ".migrategraphics" + (n > 0 ? "." + std::to_string(n) : std::string()) + "." +
           ext;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    // symlink_status examines a link itself, so a dangling symbolic link still counts as a taken
    // name.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Writes a file that must not exist yet; false when it does or a write fails.
bool WriteNew(const std::string& path, const std::string& text) {
    // O_EXCL makes the open fail when anything already exists at the path, including a link, so no
    // existing file is written through or truncated.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted write wrote nothing and is retried.
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write is treated as a failure so the loop cannot spin. The partial file is
        // removed so it does not occupy the name.
        if (n <= 0) {
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        done += size_t(n);
    }
    // fsync runs before close so success is reported only once the data reached the disk. A
    // failing close also counts as a failure.
    const bool ok = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string MigrationBackupName(const std::string& documentPath) {
    // The loop has no upper bound: n grows until a free name turns up.
    for (int n = 0;; ++n) {
        std::string name = Candidate(documentPath, n);
        if (!Exists(name))
            return name;
    }
}

bool MigrateGraphics(const std::string& documentPath, const std::string& text,
                     platform::Prompter& prompter, platform::ConsoleSink& console) {
    // Any answer other than Yes ends the command without writing anything.
    if (prompter.MessageBox(kMigrationQuestion, "Quire", platform::Buttons::YesNo,
                            platform::Icon::Question) != platform::kYes)
        return false;
    // An untitled document has no folder to put the backup in.
    if (documentPath.empty()) {
        prompter.MessageBox("Save the document first: its backup is made next to it.", "Quire",
                            platform::Buttons::Ok, platform::Icon::Warning);
        return false;
    }
    // Another program may take a name between the test and the creation: try the next one.
    for (int tries = 0; tries < 100; ++tries) {
        const std::string backup = MigrationBackupName(documentPath);
        if (WriteNew(backup, text)) {
            console.Write("wrote backup file " + backup + "\n");
            return true;
        }
        // WriteNew removes its own partial file, so a file at this name now means the exclusive
        // open lost a race to another program. Any other failure is a real write error and stops
        // the attempts.
        if (Exists(backup))
            continue;
        console.Write("writing backup " + backup + " failed\n");
        return false;
    }
    // After 100 lost races, the report names whatever candidate is free at that moment.
    console.Write("writing backup " + MigrationBackupName(documentPath) + " failed\n");
    return false;
}

}  // namespace quire::wizards
