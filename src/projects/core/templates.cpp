/*
 * Builds the New File dialog's template tree from three folders using POSIX directory calls,
 * checks and records the dialog's choices in the profile, and writes new files and user templates.
 * BuildTemplateTree calls ListTemplates once per folder. ListInto recurses through sub-folders and
 * shares one set of device/inode pairs across the whole walk, so each folder is listed at most
 * once. CheckNewFile must accept a path before CreateFromTemplate makes the file there. Copies,
 * both from a template and by SaveAsTemplate, go through CopyTemplateFile, which writes a
 * temporary file and renames it over the target.
 */
#include "projects/core/templates.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "platform/paths.h"

namespace quire::projects {

namespace {

using FileId = std::pair<dev_t, ino_t>;

// The extension is compared without case, so "A.TEX" is offered but ".dtx" and ".ins" sources are
// not.
bool IsTemplateFile(const std::string& name) {
    std::string ext = platform::Extension(name);
    return platform::EqualNoCase(ext, "tex") || platform::EqualNoCase(ext, "ltx");
}

// Case-insensitive name order, so that "article" and "Beamer" sort as a reader expects.
bool LabelLess(const std::string& a, const std::string& b) {
    std::string la = platform::ToLowerAscii(a), lb = platform::ToLowerAscii(b);
    // Names equal apart from case fall back to byte order, which keeps the order strict: "Beamer"
    // sorts before "beamer", and both after "article".
    return la != lb ? la < lb : a < b;
}

void ListInto(const std::string& folder, std::vector<TemplateNode>& items,
              std::set<FileId>& shown) {
    // A missing path or one that is not a folder adds no items.
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    // A folder reached twice (a link back up the tree) is listed only the first time.
    if (!shown.insert({st.st_dev, st.st_ino}).second)
        return;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    // Names are collected and sorted before any recursion, so the directory handle is closed
    // before the walk goes deeper and sub-folders are appended in name order.
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), LabelLess);

    for (const std::string& name : names) {
        std::string path = platform::JoinPath(folder, name);
        struct stat entry {};
        // stat follows links, so a link to a folder is handled as a folder; entries that cannot be
        // stat'ed are skipped.
        if (stat(path.c_str(), &entry) != 0)
            continue;
        if (S_ISDIR(entry.st_mode)) {
            if (access(path.c_str(), R_OK | X_OK) != 0)
                continue;  // an unreadable folder shows nothing
            // Checked before a node is made so an already shown folder gets no empty item.
            if (shown.count({entry.st_dev, entry.st_ino}))
                continue;
            TemplateNode node;
            node.label = name;
            node.folder = true;
            ListInto(path, node.children, shown);
            items.push_back(std::move(node));
        } else if (S_ISREG(entry.st_mode) && IsTemplateFile(name)) {
            TemplateNode node;
            node.label = platform::StripExtension(name);
            node.path = path;
            // A file goes before the first item whose label sorts after it: items "a", "c" and
            // file "b" give "a", "b", "c". A folder met later is still appended at the end.
            auto at = std::find_if(items.begin(), items.end(), [&](const TemplateNode& n) {
                return LabelLess(node.label, n.label);
            });
            items.insert(at, std::move(node));
        }
    }
}

// Device and inode are compared, so a hard link or another spelling of the same file counts as
// equal; false when either path cannot be stat'ed, as for a target not yet created.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Trailing slashes would leave no last part for the label, so "/data/My Templates/" is cut to
// "/data/My Templates"; a lone "/" is kept.
std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

}  // namespace

std::string FormatMessage(std::string_view text, const std::vector<std::string>& values) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Markers beyond the values stay literal and extra values are ignored: "%s and %s" with
        // the one value "x" gives "x and %s". A "%" not followed by "s" is copied.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && next < values.size()) {
            out += values[next++];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

TemplateFolders TemplateFolders::For(const std::string& localDataPath,
                                     const std::string& programDirectory) {
    // Both the user and misc folders sit below localDataPath; only the program folder depends on
    // programDirectory.
    return {platform::JoinPath(localDataPath, kUserTemplatesName),
            platform::JoinPath(localDataPath, "templates"),
            platform::JoinPath(programDirectory, kProgramTemplatesName)};
}

std::vector<TemplateNode> ListTemplates(const std::string& folder) {
    std::vector<TemplateNode> items;
    std::set<FileId> shown;
    ListInto(folder, items, shown);
    return items;
}

std::vector<TemplateNode> BuildTemplateTree(const TemplateFolders& folders) {
    std::vector<TemplateNode> tree;
    TemplateNode empty;
    empty.label = std::string(kEmptyFileTemplate);
    // The path holds the sentinel name instead of a file; CreateFromTemplate tests for it.
    empty.path = std::string(kEmptyFileTemplate);
    tree.push_back(std::move(empty));
    auto folderItem = [](const std::string& path, std::string label, bool expanded) {
        TemplateNode node;
        node.label = std::move(label);
        node.folder = true;
        node.expanded = expanded;
        node.children = ListTemplates(path);
        return node;
    };
    // The user and program items take their folders' last path part as label, the misc item a
    // fixed label; only the program folder starts expanded.
    tree.push_back(folderItem(
        folders.user, platform::FileNamePart(WithoutTrailingSeparators(folders.user)), false));
    tree.push_back(folderItem(folders.misc, std::string(kMiscTemplatesLabel), false));
    tree.push_back(folderItem(
        folders.program, platform::FileNamePart(WithoutTrailingSeparators(folders.program)), true));
    return tree;
}

std::string InitialLocation(const app::Profile& profile, const std::string& documentsFolder,
                            const std::string& programDirectory) {
    std::string stored = profile.GetString("Settings", "NewLocation", "");
    // A stored location is returned even when the folder no longer exists; CheckNewFile handles
    // that on OK.
    if (!stored.empty())
        return stored;
    std::string base = documentsFolder;
    // An empty documents folder, or one that is not a folder, falls back to the program directory.
    if (base.empty() || !platform::IsFolder(base))
        base = programDirectory;
    return platform::JoinPath(base, kDefaultNewFolder);
}

NewFileCheck CheckNewFile(const std::string& fileName, const std::string& location,
                          const std::string& chosenTemplate, platform::Prompter& prompter,
                          app::Profile& profile) {
    NewFileCheck check;
    if (fileName.empty()) {
        prompter.MessageBox(std::string(kEmptyNameText), "Quire", platform::Buttons::Ok,
                            platform::Icon::Warning);
        check.result = NewFileCheck::Result::FocusName;
        return check;
    }
    if (!platform::IsFolder(location)) {
        // A relative location would land wherever the program happens to run: it is refused
        // like a location that names a file.
        if (location.empty() || !platform::IsAbsolutePath(location) ||
            platform::PathExists(location)) {
            prompter.MessageBox(FormatMessage(kInvalidLocationText, {location}), "Quire",
                                platform::Buttons::Ok, platform::Icon::Warning);
            check.result = NewFileCheck::Result::FocusLocation;
            return check;
        }
        int answer = prompter.MessageBox(FormatMessage(kCreateLocationText, {location}), "Quire",
                                         platform::Buttons::YesNo, platform::Icon::Question);
        // Any answer but Yes leaves the result at Stay with no path, so the dialog stays open.
        if (answer != platform::kYes)
            return check;
        platform::CreateFolders(location);
    }
    std::string path = platform::JoinPath(location, fileName);
    // A name without extension gets ".tex": "notes" in "/home/u/docs" becomes
    // "/home/u/docs/notes.tex", while "notes.txt" keeps its own extension.
    if (platform::Extension(platform::FileNamePart(path)).empty())
        path += ".tex";
    if (platform::PathExists(path)) {
        int answer = prompter.MessageBox(FormatMessage(kReplaceFileText, {path}), "Quire",
                                         platform::Buttons::YesNo, platform::Icon::Question);
        if (answer != platform::kYes)
            return check;
    }
    // Both settings are written only after every check has passed, under one batch on the
    // profile's store.
    platform::ConfigBatch batch(profile.Store());
    profile.PutString("Settings", "NewLocation", location);
    profile.PutString("Settings", "NewTemplate", chosenTemplate);
    check.result = NewFileCheck::Result::Accept;
    check.path = std::move(path);
    return check;
}

bool CopyTemplateFile(const std::string& source, const std::string& target) {
    // A copy onto itself is refused before anything is opened.
    if (SameFile(source, target))
        return false;
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    // Only a regular file is copied; a folder or device source is rejected.
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return false;
    }
    std::string folder = platform::FolderPart(target);
    if (!folder.empty())
        platform::CreateFolders(folder);
    // The temporary file sits in the target's folder so the final rename stays on one file system;
    // mkstemp replaces the six X's with a unique suffix and creates the file.
    std::string temp = platform::JoinPath(folder.empty() ? "." : folder,
                                          ".quire" + platform::FileNamePart(target) + "XXXXXX");
    int out = mkstemp(temp.data());
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    while (ok) {
        // A read interrupted by a signal is retried; a read of 0 ends the copy as a success, a
        // negative one as a failure.
        ssize_t r = read(in, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            ok = r == 0;
            break;
        }
        // Short writes resume where they stopped; a write of 0, or an error other than EINTR, ends
        // the copy as failed.
        for (ssize_t done = 0; done < r && ok;) {
            ssize_t w = write(out, buffer + done, size_t(r - done));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    close(in);
    // The copy is the user's new document: a read-only template gives a writable file.
    ok = ok && fchmod(out, (st.st_mode & 0777) | S_IWUSR | S_IRUSR) == 0;
    // fsync runs before the rename so the file that takes the target's name has its content on
    // disk.
    ok = ok && fsync(out) == 0;
    // Close runs even after a failure so the descriptor is released, and an error it reports also
    // fails the copy.
    ok = close(out) == 0 && ok;
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    // On any failure only the temporary file is removed; the target is not touched.
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

bool CreateFromTemplate(const std::string& path, const std::string& chosenTemplate,
                        platform::ConsoleSink& console) {
    if (chosenTemplate == kEmptyFileTemplate) {
        std::string folder = platform::FolderPart(path);
        if (!folder.empty())
            platform::CreateFolders(folder);
        // The empty-file choice creates the file, or truncates an existing one to zero bytes.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            return false;
        close(fd);
        return true;
    }
    // The console warning names both the template and the target path.
    if (!CopyTemplateFile(chosenTemplate, path)) {
        console.Write(FormatMessage(kCopyWarningText, {chosenTemplate, path}));
        return false;
    }
    return true;
}

std::optional<std::string> UserTemplatePath(const std::string& userFolder, std::string_view name) {
    std::string relative(name);
    // A leading "/" marks an absolute name, which could land anywhere.
    if (relative.empty() || relative.front() == '/')
        return std::nullopt;
    // Every part must be an ordinary name: "." and ".." could leave the folder.
    size_t start = 0;
    // Looping while start <= size makes a trailing "/" yield a final empty part, so "a/", "a//b"
    // and "a/./b" are refused while "sub/x" passes.
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        std::string part = relative.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return std::nullopt;
        start = end + 1;
    }
    std::string path = platform::JoinPath(userFolder, relative);
    std::string file = platform::FileNamePart(path);
    // Any given extension is replaced: "letter.txt" and "letter" both end as "letter.tex".
    if (!platform::Extension(file).empty())
        path = platform::StripExtension(path);
    if (platform::FileNamePart(path).empty())
        return std::nullopt;
    return path + ".tex";
}

bool SaveAsTemplate(const std::string& documentPath, const std::string& userFolder,
                    platform::Prompter& prompter, platform::ConsoleSink& console) {
    std::optional<std::string> name =
        prompter.InputBox(std::string(kSaveTemplateTitle), std::string(kSaveTemplatePrompt), "");
    // A cancelled input box writes nothing.
    if (!name)
        return false;
    std::optional<std::string> target = UserTemplatePath(userFolder, *name);
    if (!target) {
        // An unusable name is refused with a beep only, no message.
        prompter.Beep();
        return false;
    }
    if (platform::PathExists(*target)) {
        int answer = prompter.MessageBox(std::string(kTemplateExistsText), "Quire",
                                         platform::Buttons::YesNo, platform::Icon::Question);
        if (answer != platform::kYes)
            return false;
    }
    if (!CopyTemplateFile(documentPath, *target)) {
        console.Write(FormatMessage(kCopyWarningText, {documentPath, *target}));
        return false;
    }
    return true;
}

}  // namespace quire::projects
