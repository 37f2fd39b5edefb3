/*
 * Unpacks a tar container, compressed or not, into a temporary folder beside a target tree, then
 * moves its files, links and folders into that tree. Unpacking refuses any entry that would land
 * outside the tree, write through a link, be a special file, or push the total past 8 GB. Once
 * everything is unpacked, every link is resolved once more. Every destination is then checked
 * before anything moves. Moving is undoable: replaced tree files wait in a second temporary
 * folder, so a failure removes what was placed and renames them back, and both temporary folders
 * go away when the call returns.
 */
#include "packages/core/container.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace quire::packages {

namespace fs = std::filesystem;

namespace {

// The components of a relative entry name after "." and empty ones are dropped; false when
// the name is absolute or has a ".." component.
bool SplitRelative(const std::string& name, std::vector<std::string>& parts) {
    // On false, parts may still hold the components read so far. Example: "a/./b//c" gives {a, b,
    // c}, while "a/../b" and "" give false.
    parts.clear();
    if (name.empty() || name.front() == '/')
        return false;
    size_t pos = 0;
    // Using <= lets the last piece after the final slash be read; pos then becomes size+1 and the
    // loop ends. A trailing slash only yields an empty piece, which is skipped.
    while (pos <= name.size()) {
        size_t end = name.find('/', pos);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return false;
        parts.push_back(part);
    }
    return true;
}

// Example: {"tex", "x.sty"} gives "tex/x.sty"; an empty list gives "".
std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty())
            out += '/';
        out += part;
    }
    return out;
}

// The tree-relative name of an entry: "RELOC/" dropped; false when it cannot be placed.
bool TreeName(const std::string& name, std::string& relative) {
    std::vector<std::string> parts;
    if (!SplitRelative(name, parts))
        return false;
    // Example: "./RELOC/tex/x.sty" gives "tex/x.sty". "RELOC" alone gives "", which Unpack treats
    // as the root folder.
    if (!parts.empty() && parts.front() == "RELOC")
        parts.erase(parts.begin());
    relative = Join(parts);
    return true;
}

// True when a link at linkName (tree-relative) with that target stays inside the tree,
// resolving ".." without following links.
bool LinkStaysInside(const std::string& linkName, const std::string& target) {
    if (target.empty() || target.front() == '/')
        return false;
    std::vector<std::string> parts, dummy;
    // The result is ignored because linkName comes from TreeName and already split cleanly.
    // Dropping the last part leaves the folder the target is resolved from.
    SplitRelative(linkName, parts);
    if (!parts.empty())
        parts.pop_back();
    // Example for link "a/b/l": target "../../x" goes {a, b} → {a} → {} → {x} and is accepted,
    // while "../../../x" pops an empty list and is refused.
    size_t pos = 0;
    while (pos <= target.size()) {
        size_t end = target.find('/', pos);
        if (end == std::string::npos)
            end = target.size();
        const std::string part = target.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (parts.empty())
                return false;
            parts.pop_back();
        } else {
            parts.push_back(part);
        }
    }
    return true;
}

// True when path is root or lies below it (both already without links).
bool IsInside(const fs::path& path, const fs::path& root) {
    // Compares whole components, so root /t/s holds /t/s/a but not /t/sx. A path with fewer
    // components than root is refused.
    auto r = root.begin(), p = path.begin();
    for (; r != root.end(); ++r, ++p)
        if (p == path.end() || *p != *r)
            return false;
    return true;
}

// A folder beside the target that is removed with everything in it unless released.
class Staging {
public:
    // mkdtemp replaces the X's in place inside tmpl. On failure m_path stays empty, and callers
    // test Path().empty().
    explicit Staging(const fs::path& parent, const char* pattern = ".quire-unpack-XXXXXX") {
        std::string tmpl = (parent / pattern).string();
        if (mkdtemp(tmpl.data()))
            m_path = tmpl;
    }
    // Removes whatever is still inside, including anything not moved out, and ignores errors.
    ~Staging() {
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// True when a folder on the way from root to relative (exclusive) is a link.
bool PassesThroughLink(const fs::path& root, const std::string& relative) {
    std::vector<std::string> parts;
    SplitRelative(relative, parts);
    fs::path at = root;
    std::error_code ec;
    // Stops before the last component, since the entry itself may be an earlier file or link that
    // is about to be replaced. Example: an earlier link "a" followed by a file "a/x" is refused
    // here.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        at /= parts[i];
        if (fs::is_symlink(fs::symlink_status(at, ec)))
            return true;
    }
    return false;
}

// The most a container may unpack to: far above the largest package of a TeX Live
// repository, far below what a crafted container could fill a disk with.
constexpr la_int64_t kMaxUnpackedBytes = la_int64_t(8) << 30;

// Writes the data of the current entry; budget is what the container may still unpack to.
bool WriteData(archive* reader, const fs::path& path, mode_t mode, la_int64_t entrySize,
               la_int64_t& budget, std::string& error) {
    // A first check against the size the header claims, before any file is made.
    if (entrySize > budget) {
        error = "the container unpacks to more than 8 GB";
        return false;
    }
    // O_NOFOLLOW makes open fail instead of following a link at the final component.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        error = "cannot write " + path.string();
        return false;
    }
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    la_int64_t written = 0;
    bool ok = true;
    while (true) {
        // Each block carries its offset in the file. The bound check is written as offset > budget
        // - size, so no sum can overflow.
        const int r = archive_read_data_block(reader, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            break;
        // ARCHIVE_OK and ARCHIVE_WARN go on; failed and fatal results stop.
        if (r < ARCHIVE_WARN) {
            error = std::string("the container is damaged: ") + archive_error_string(reader);
            ok = false;
            break;
        }
        // Holes count too: a sparse entry must not claim a huge file.
        if (offset < 0 || la_int64_t(size) > budget || offset > budget - la_int64_t(size)) {
            error = "the container unpacks to more than 8 GB";
            ok = false;
            break;
        }
        // A block that does not start where the previous one ended leaves a hole, so the file
        // position is moved and the gap reads back as zeros.
        if (offset != written && ::lseek(fd, offset, SEEK_SET) < 0) {
            ok = false;
            error = "cannot write " + path.string();
            break;
        }
        const char* bytes = static_cast<const char*>(block);
        size_t left = size;
        // write may take fewer bytes than asked, so this loops until the block is out. A result of
        // 0 or less is a failure.
        while (left > 0) {
            const ssize_t n = ::write(fd, bytes, left);
            if (n <= 0) {
                error = "cannot write " + path.string();
                ok = false;
                break;
            }
            bytes += n;
            left -= size_t(n);
        }
        if (!ok)
            break;
        written = offset + la_int64_t(size);
    }
    // A file that ends in a hole is as long as its entry says.
    written = std::max(written, entrySize);
    // The full length is charged, holes included. Example: an entry of size 100 with a single
    // 10-byte block at offset 0 charges 100, and ftruncate then extends the file to 100.
    if (ok)
        budget -= written;
    if (ok && ::ftruncate(fd, written) != 0)
        ok = false;
    // An error reported by close also counts as a failed write.
    if (::close(fd) != 0 && ok) {
        error = "cannot write " + path.string();
        ok = false;
    }
    return ok;
}

// Unpacks every entry into staging; false with error at the first entry refused.
bool Unpack(const std::string& container, const fs::path& staging, std::string& error) {
    // The reader is freed by unique_ptr on every return path.
    std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
    // Any compression filter is accepted, but only tar formats, so other archives fail at open or
    // at the first header.
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    const std::string name = fs::path(container).filename().string();
    if (archive_read_open_filename(reader.get(), container.c_str(), 65536) != ARCHIVE_OK) {
        error = "cannot open the container " + name + ": " + archive_error_string(reader.get());
        return false;
    }
    std::error_code ec;
    archive_entry* entry = nullptr;
    // One budget is shared by all entries of the container.
    la_int64_t budget = kMaxUnpackedBytes;
    while (true) {
        const int r = archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF)
            return true;
        if (r < ARCHIVE_WARN) {
            error = "the container " + name + " is damaged: " + archive_error_string(reader.get());
            return false;
        }
        const char* rawName = archive_entry_pathname(entry);
        // A missing pathname becomes "", which TreeName refuses.
        const std::string entryName = rawName ? rawName : "";
        std::string relative;
        if (!TreeName(entryName, relative)) {
            error = "the container " + name + " has an entry outside the tree: " + entryName;
            return false;
        }
        if (relative.empty())
            continue;  // the root folder itself
        // Checked before create_directories, so no folder is made through a link.
        if (PassesThroughLink(staging, relative)) {
            error = "the container " + name + " writes through a link: " + entryName;
            return false;
        }
        const fs::path out = staging / relative;
        fs::create_directories(out.parent_path(), ec);
        if (ec) {
            error = "cannot unpack " + entryName + ": " + ec.message();
            return false;
        }
        // An existing folder may be met again only by another folder entry.
        if (fs::is_directory(fs::symlink_status(out, ec)) &&
            archive_entry_filetype(entry) != AE_IFDIR) {
            error = "the container " + name + " has a file and a folder " + entryName;
            return false;
        }
        if (fs::exists(fs::symlink_status(out, ec)) &&
            !fs::is_directory(fs::symlink_status(out, ec)))
            fs::remove(out, ec);  // a later entry of the same name replaces the earlier

        // A hard link must name a regular file already unpacked and not the root. Its data is
        // copied, so the two files are separate afterwards.
        if (const char* hardlink = archive_entry_hardlink(entry)) {
            std::string source;
            if (!TreeName(hardlink, source) || source.empty() ||
                !fs::is_regular_file(fs::symlink_status(staging / source, ec))) {
                error = "the container " + name + " has a link that points outside: " + entryName;
                return false;
            }
            fs::copy_file(staging / source, out, ec);
            if (ec) {
                error = "cannot unpack " + entryName + ": " + ec.message();
                return false;
            }
            continue;
        }
        switch (archive_entry_filetype(entry)) {
            case AE_IFDIR:
                fs::create_directories(out, ec);
                if (ec || !fs::is_directory(fs::symlink_status(out, ec))) {
                    error = "the container " + name + " has a file and a folder " + entryName;
                    return false;
                }
                break;
            case AE_IFREG: {
                // Only the owner's permissions and the execute bits carry over.
                const mode_t mode = (archive_entry_perm(entry) & 0111) ? 0755 : 0644;
                // A size that is not set counts as 0, so only the data blocks decide the length.
                // For the mode, 0750 becomes 0755 and 0600 becomes 0644.
                const la_int64_t entrySize =
                    archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
                if (!WriteData(reader.get(), out, mode, entrySize, budget, error))
                    return false;
                break;
            }
            case AE_IFLNK: {
                const char* target = archive_entry_symlink(entry);
                // This check only looks at the text of the target; chains of links are checked
                // after unpacking.
                if (!target || !LinkStaysInside(relative, target)) {
                    error =
                        "the container " + name + " has a link that points outside: " + entryName;
                    return false;
                }
                fs::create_symlink(target, out, ec);
                if (ec) {
                    error = "cannot unpack " + entryName + ": " + ec.message();
                    return false;
                }
                break;
            }
            default:
                // Devices, fifos and sockets are refused.
                error = "the container " + name + " has a special file: " + entryName;
                return false;
        }
    }
}

}  // namespace

bool ExtractContainer(const std::string& container, const std::string& targetTree,
                      std::vector<std::string>& installed, std::string& error) {
    // Cleared so that a failure leaves no stale names; rollBack clears it again.
    installed.clear();
    std::error_code ec;
    // A trailing slash leaves no filename. For "/x/tree/", the first parent_path gives "/x/tree"
    // and the second gives "/x".
    const fs::path target = fs::absolute(fs::path(targetTree), ec).lexically_normal();
    fs::path parent =
        target.has_filename() ? target.parent_path() : target.parent_path().parent_path();
    if (ec || target.empty() || !fs::is_directory(parent, ec)) {
        error = "the folder that should hold " + targetTree + " does not exist";
        return false;
    }
    if (fs::exists(target, ec) && !fs::is_directory(target, ec)) {
        error = targetTree + " is not a folder";
        return false;
    }
    // The staging folder sits in the target's parent, so entries later reach the tree by rename.
    Staging staging(parent);
    if (staging.Path().empty()) {
        error = "cannot make a temporary folder beside " + targetTree;
        return false;
    }
    if (!Unpack(container, staging.Path(), error))
        return false;

    // Links are checked once more with every link of the container in place, so that a
    // chain of links cannot lead out either.
    const fs::path stagingReal = fs::canonical(staging.Path(), ec);
    std::vector<fs::path> entries;
    // The iterator does not descend into linked folders, so the listing stays inside staging.
    for (auto it = fs::recursive_directory_iterator(staging.Path(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        entries.push_back(it->path());
    if (ec) {
        error = "cannot list the unpacked container: " + ec.message();
        return false;
    }
    // Path order puts each folder before its contents ("a" < "a/b"). The move loop therefore makes
    // folders before filling them, and the reverse walks undo contents first.
    std::sort(entries.begin(), entries.end());
    const std::string name = fs::path(container).filename().string();
    for (const fs::path& entry : entries) {
        if (!fs::is_symlink(fs::symlink_status(entry, ec)))
            continue;
        // weakly_canonical follows the whole chain of links; a dangling link resolves as far as
        // its path exists.
        const fs::path resolved = fs::weakly_canonical(entry, ec);
        if (ec || !IsInside(resolved, stagingReal)) {
            error = "the container " + name + " has a link that points outside: " +
                    entry.lexically_relative(staging.Path()).generic_string();
            return false;
        }
    }

    // Every place in the tree must take what goes there before anything moves.
    std::vector<fs::path> madeFolders;
    // A target that is missing is made here and recorded, so a failure removes it again.
    if (!fs::exists(fs::symlink_status(target, ec))) {
        if (!fs::create_directory(target, ec) || ec) {
            error = "cannot make the folder " + targetTree;
            return false;
        }
        madeFolders.push_back(target);
    }
    const fs::path targetReal = fs::canonical(target, ec);
    auto removeMadeFolders = [&] {
        std::error_code ignored;
        for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it)
            fs::remove(*it, ignored);  // only when empty
    };
    if (ec) {
        removeMadeFolders();
        error = "cannot make the folder " + targetTree;
        return false;
    }
    // Nothing has moved yet, so a failure here only needs made folders removed. Example: a folder
    // entry "doc" where the tree has a file "doc" is refused.
    for (const fs::path& entry : entries) {
        const fs::path relative = entry.lexically_relative(staging.Path());
        const fs::path dest = target / relative;
        const auto status = fs::symlink_status(dest, ec);
        const bool isFolder = fs::is_directory(fs::symlink_status(entry, ec));
        if (fs::exists(status) && (isFolder != fs::is_directory(status))) {
            error = "cannot place " + relative.generic_string() + ": " +
                    (isFolder ? "a file of that name is in the tree"
                              : "a folder of that name is in the tree");
            removeMadeFolders();
            return false;
        }
        // A folder in the tree that is a link would carry entries somewhere else.
        if (!IsInside(fs::weakly_canonical(dest.parent_path(), ec), targetReal)) {
            error =
                "cannot place " + relative.generic_string() + ": the tree leads out through a link";
            removeMadeFolders();
            return false;
        }
    }
    // Files of the tree that are replaced wait beside it until everything is in place, so
    // that a failure while moving can put the tree back as it was.
    Staging replaced(parent, ".quire-replaced-XXXXXX");
    if (replaced.Path().empty()) {
        removeMadeFolders();
        error = "cannot make a temporary folder beside " + targetTree;
        return false;
    }
    // backups pairs each tree path with where it was moved aside; placed lists what was moved in.
    std::vector<std::pair<fs::path, fs::path>> backups;
    std::vector<fs::path> placed;
    // Undoes in this order: remove placed entries, rename backups back newest first, then remove
    // the folders made if they are empty. Callers return its false.
    auto rollBack = [&](const std::string& why) {
        std::error_code ignored;
        for (auto it = placed.rbegin(); it != placed.rend(); ++it)
            fs::remove(*it, ignored);
        for (auto it = backups.rbegin(); it != backups.rend(); ++it)
            fs::rename(it->second, it->first, ignored);
        removeMadeFolders();
        installed.clear();
        error = why;
        return false;
    };
    for (const fs::path& entry : entries) {
        const fs::path relative = entry.lexically_relative(staging.Path());
        const fs::path dest = target / relative;
        if (fs::is_directory(fs::symlink_status(entry, ec))) {
            // create_directory returns false without an error when the folder exists, so only new
            // folders are recorded.
            if (fs::create_directory(dest, ec))
                madeFolders.push_back(dest);
            if (ec)
                return rollBack("cannot make the folder " + dest.string() + ": " + ec.message());
            continue;
        }
        // An existing file or link goes under the same relative path in replaced. On success, the
        // destructor of replaced deletes it.
        if (fs::exists(fs::symlink_status(dest, ec))) {
            const fs::path backup = replaced.Path() / relative;
            fs::create_directories(backup.parent_path(), ec);
            if (!ec)
                fs::rename(dest, backup, ec);
            if (ec)
                return rollBack("cannot replace " + dest.string() + ": " + ec.message());
            backups.emplace_back(dest, backup);
        }
        fs::rename(entry, dest, ec);
        if (ec)
            return rollBack("cannot place " + dest.string() + ": " + ec.message());
        placed.push_back(dest);
        // Folders never reach installed; only files and links do.
        installed.push_back(relative.generic_string());
    }
    // Sorting again is needed because string order differs from path order: "a-c" < "a/b" as
    // strings ('-' before '/'), but as paths "a/b" comes first.
    std::sort(installed.begin(), installed.end());
    return true;
}

}  // namespace quire::packages
