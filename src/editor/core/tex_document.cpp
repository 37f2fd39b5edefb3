/*
 * Loads a TeX document's bytes into the shared TextBuffer, writes them back, and keeps the path,
 * window title, modified flag and recorded modification time that tie the buffer to its file. Open
 * and Load replace the text, forget the undo history and set the save point, then record the
 * file's time. Save goes through WriteTextFile, which writes a temporary file and renames it over
 * the target, and it updates the document's state only after that succeeds.
 * CheckExternalModification compares the recorded time with the file's current one and may call
 * Open again, while a flag shared by the whole program refuses a nested check. SaveModified only
 * chooses an action, and the caller does the saving.
 */
#include "editor/core/tex_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/paths.h"

namespace quire::editor {

namespace {

// Load strips every trailing byte of this value.
constexpr char kControlZ = 0x1A;

// One check at a time in the whole program: the question itself moves the
// focus, which would start another check.
bool g_externalCheckRunning = false;

// Must run right after the failing call, before anything else can change errno; the fail lambda
// below builds its message first for this reason.
std::string ErrnoText(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// Follows symbolic links to the file that is really written.
std::string ResolveLinks(std::string path) {
    // The cap of 40 hops ends a cycle of links; after it, the last path reached is returned as it
    // is.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        // The buffer is sized from the link's reported length, or 255 bytes when that is zero;
        // readlink adds no terminator, so the string is built from the count n.
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
        if (n < 0)
            return path;
        std::string next(target.data(), static_cast<size_t>(n));
        // A relative target is joined to the folder of the link that named it; an absolute one
        // replaces the path.
        path = (next.empty() || next[0] == '/') ? next : platform::FolderPart(path) + next;
    }
    return path;
}

// A write may take fewer bytes than asked, so the loop resumes after them; an interrupted call is
// retried, and any other error returns false with errno set.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The mask can be read only by setting it, so it is set to 0 and put back at once.
mode_t CurrentUmask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

std::optional<int64_t> FileModificationTime(const std::string& path) {
    struct stat st {};
    // An empty path gives nullopt without calling stat.
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<int64_t>(st.st_mtime);
}

std::string AbbreviatePath(const std::string& path, size_t maxLength) {
    if (path.size() <= maxLength)
        return path;
    const std::string name = platform::FileNamePart(path);
    const std::string root = (!path.empty() && path[0] == '/') ? "/..." : "...";
    std::string tail = "/" + name;
    // Here not even "/.../" and the name fit, so the bare name is returned.
    if (root.size() + tail.size() > maxLength)
        return name;
    // Add folders from the end while they fit.
    size_t end = path.size() - name.size() - 1;  // the separator before the name
    // Example with maxLength 31: "/home/user/tex/thesis/chapter1.tex" gains "/thesis", then
    // "/tex"; adding "/user" would make 33 bytes, so the loop stops and the result is
    // "/.../tex/thesis/chapter1.tex".
    while (end != std::string::npos && end > 0) {
        size_t sep = path.rfind('/', end - 1);
        // Stops at the leading separator, because the whole path is already known to be too long.
        if (sep == std::string::npos || sep == 0)
            break;
        std::string longer = path.substr(sep, end - sep) + tail;
        if (root.size() + longer.size() > maxLength)
            break;
        tail = std::move(longer);
        end = sep;
    }
    return root + tail;
}

std::string DocumentTitle(const std::string& path, bool modified) {
    return platform::FileNamePart(path) + (modified ? " *" : "");
}

bool WriteTextFile(const TextBuffer& buffer, const std::string& path, std::string& error) {
    // The path is resolved first so that the rename replaces the file the link points to and
    // leaves the link itself in place.
    const std::string target = ResolveLinks(path);
    std::string folder = platform::FolderPart(target);
    if (folder.empty())
        folder = "./";
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        error = "Cannot write " + path + ": not a regular file";
        return false;
    }
    // The temporary file sits in the target's folder, so the rename stays on one file system.
    std::string temp = folder + ".quireXXXXXX";
    // mkstemp overwrites the X's in temp, so temp then holds the real name used by unlink and
    // rename; it creates the file with mode 0600, which fchmod changes below.
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = ErrnoText("Cannot create a file in", folder);
        return false;
    }
    // The lambda closes the descriptor only while it is still open (it is set to -1 after close)
    // and removes the temporary file, so the target is never touched on failure.
    auto fail = [&](const char* what) {
        error = ErrnoText(what, path);
        int saved = errno;
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.c_str());
        errno = saved;
        return false;
    };

    const int length = buffer.Length();
    // Writes in blocks of kFileBlockSize bytes; GetTextRange clamps the end, so the last block may
    // be shorter.
    for (int pos = 0; pos < length; pos += kFileBlockSize) {
        const std::string block = buffer.GetTextRange(pos, pos + kFileBlockSize);
        if (!WriteAll(fd, block.data(), block.size()))
            return fail("Cannot write");
    }
    // An empty text gets no line feed; a text ending in "\r" gets "\n" after it.
    if (length > 0 && buffer.CharAt(length - 1) != '\n' && !WriteAll(fd, "\n", 1))
        return fail("Cannot write");

    // An existing file keeps all its mode bits, including set-id and sticky; a new one gets 0666
    // minus the umask, e.g. 0644 under umask 022.
    const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
    if (::fchmod(fd, mode) != 0)
        return fail("Cannot set the permissions of");
    // When fchown is refused, the new file stays owned by the user who saves.
    if (exists) {
        // Keeps the owner when allowed (an administrator editing another user's file).
        [[maybe_unused]] int ignored = ::fchown(fd, old.st_uid, old.st_gid);
    }
    // The data reaches the disk before the rename, so the target's name never points at a file
    // that is only partly written.
    if (::fsync(fd) != 0)
        return fail("Cannot write");
    // close can report a delayed write error, so its result is checked.
    int closing = ::close(fd);
    fd = -1;
    if (closing != 0)
        return fail("Cannot write");
    // rename replaces the target in one step; on failure the temporary file is removed and the old
    // file remains.
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return fail("Cannot replace");
    // Syncing the folder makes the rename itself durable; a failure here is ignored because the
    // file has already been replaced.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

TexDocument::TexDocument(TextBuffer& buffer, platform::Prompter& prompter)
    : m_buffer(buffer), m_prompter(prompter) {}

// The undo history is emptied after the clear so the clear cannot be undone, and the save point
// makes the empty text count as unmodified.
void TexDocument::DeleteContents() {
    m_buffer.ClearAll();
    m_buffer.EmptyUndoBuffer();
    m_buffer.SetSavePoint();
}

bool TexDocument::Open(const std::string& path) {
    struct stat st {};
    // A folder gets its own message instead of a read error.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        m_error = "Cannot open " + path + ": it is a folder";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        m_error = ErrnoText("Cannot open", path);
        return false;
    }
    Load(in, path);
    // Only bad() is a read error, since reaching the end sets eof and fail; on such an error the
    // buffer already holds the bytes read so far.
    if (in.bad()) {
        m_error = ErrnoText("Cannot read", path);
        return false;
    }
    return true;
}

void TexDocument::Load(std::istream& in, const std::string& path) {
    DeleteContents();
    char block[kFileBlockSize];
    // Blocks are appended through AddText, which leaves the caret after each one, so they keep
    // their order.
    while (in) {
        in.read(block, sizeof block);
        const std::streamsize got = in.gcount();
        if (got <= 0)
            break;
        m_buffer.AddText(std::string_view(block, static_cast<size_t>(got)));
    }
    m_buffer.EmptyUndoBuffer();
    m_buffer.SetSavePoint();
    m_buffer.SetSelection(0, 0);

    // Removed as an edit, so the document is modified and the next save drops them.
    bool stripped = false;
    // The save point is set before stripping, so removing e.g. two trailing Control-Z bytes leaves
    // the text different from it, and the next save writes the file without them.
    while (m_buffer.Length() > 0 && m_buffer.CharAt(m_buffer.Length() - 1) == kControlZ) {
        m_buffer.DeleteRange(m_buffer.Length() - 1, 1);
        stripped = true;
    }
    m_path = path;
    m_modified = stripped;
    m_title = DocumentTitle(path, m_modified);
    // The time is nullopt when the path cannot be examined, and CheckExternalModification then
    // skips the document.
    m_recordedTime = FileModificationTime(path);
    if (stripped)
        m_prompter.MessageBox("Trailing Control-Z characters have been stripped\nfrom file " + path,
                              "Quire", platform::Buttons::Ok, platform::Icon::Information);
}

bool TexDocument::Save(const std::string& path) {
    if (!WriteTextFile(m_buffer, path, m_error))
        return false;
    m_path = path;
    // The time is read after the write, so the program's own save does not look like an outside
    // change.
    m_recordedTime = FileModificationTime(path);
    m_buffer.SetSavePoint();
    m_modified = false;
    m_title = DocumentTitle(path, false);
    return true;
}

bool TexDocument::SetTitle(const std::string& text) {
    std::string title;
    if (!text.empty()) {
        title = text;
    } else {
        if (m_path.empty())
            return false;
        // With empty text, an untitled document returns false, and a titled one is renamed only
        // when the star disagrees with the flag, e.g. "a.tex" while modified becomes "a.tex *".
        const bool starred =
            m_title.size() >= 2 && m_title.compare(m_title.size() - 2, 2, " *") == 0;
        if (starred == m_modified)
            return false;
        title = DocumentTitle(m_path, m_modified);
    }
    if (title == m_title)
        return false;
    m_title = std::move(title);
    return true;
}

bool TexDocument::CanSaveInPlace() const {
    // Fails for a missing file as well as for a file that cannot be read or written.
    return !m_path.empty() && ::access(m_path.c_str(), R_OK | W_OK) == 0;
}

ExternalCheck TexDocument::CheckExternalModification(bool autoCheckEnabled, bool diagnostics,
                                                     platform::ConsoleSink& console) {
    if (!autoCheckEnabled || g_externalCheckRunning)
        return ExternalCheck::Skipped;
    // The guard restores the previous flag on every return below, including the early ones.
    struct Guard {
        bool saved = g_externalCheckRunning;
        Guard() { g_externalCheckRunning = true; }
        ~Guard() { g_externalCheckRunning = saved; }
    } guard;

    if (m_path.empty() || !m_recordedTime)
        return ExternalCheck::Skipped;
    const std::optional<int64_t> now = FileModificationTime(m_path);
    if (!now)
        return ExternalCheck::Skipped;
    // Any difference, earlier or later, counts as a change.
    if (*now == *m_recordedTime)
        return ExternalCheck::Unchanged;
    if (diagnostics) {
        char line[128];
        std::snprintf(line, sizeof line, "External modification detected: cached=%d stat=%d\n",
                      static_cast<int>(*m_recordedTime), static_cast<int>(*now));
        console.Write(line);
    }
    const int answer = m_prompter.MessageBox(
        m_path +
            " has been modified externally.\nWould you like to load the modified version "
            "into Quire?",
        "Quire", platform::Buttons::YesNo, platform::Icon::Question);
    // Any answer but Yes leaves the recorded time alone, so the next check asks again.
    if (answer != platform::kYes)
        return ExternalCheck::Declined;
    const std::string path = m_path;
    return Open(path) ? ExternalCheck::Reloaded : ExternalCheck::ReloadFailed;
}

SaveModifiedAction TexDocument::SaveModified(bool autoEditorSave, bool saveAllPhase) {
    // An unmodified document goes on; auto-save acts only in the save-all phase and otherwise the
    // user is asked; an untitled document still returns SaveNow after the warning.
    if (!m_modified)
        return SaveModifiedAction::GoOn;
    if (!autoEditorSave || !saveAllPhase)
        return SaveModifiedAction::AskUser;
    if (m_path.empty())
        m_prompter.MessageBox(
            "Unable to auto-save:\n\n" + m_title + "\n\nPlease enter a file name.", "Quire",
            platform::Buttons::Ok, platform::Icon::Warning);
    return SaveModifiedAction::SaveNow;
}

}  // namespace quire::editor
