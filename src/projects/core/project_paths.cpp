/*
 * Implements the path rules of projects on top of the platform path helpers. Comparison folds case
 * and separators byte by byte, and the name helpers split a path into folder, name and extension.
 * ResolveProjectPath turns a project file's line into a full path. StoredProjectPath works the
 * other way, stripping the project directory back off.
 */
#include "projects/core/project_paths.h"

#include <filesystem>

#include "platform/paths.h"

namespace quire::projects {

namespace {

// Maps one byte to its comparison form, so "A\b" and "a/B" fold to the same bytes; bytes outside
// ASCII pass unchanged.
char Fold(char c) {
    if (c == '\\')
        return '/';
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

}  // namespace

bool SamePath(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

std::string ReplaceExtension(std::string_view path, std::string_view ext) {
    std::string out = platform::StripExtension(path);
    out += '.';
    out += ext;
    return out;
}

std::string BaseName(std::string_view path) {
    return platform::StripExtension(platform::FileNamePart(path));
}

bool IsTexSource(std::string_view path) {
    std::string ext = platform::ToLowerAscii(platform::Extension(path));
    return ext == "tex" || ext == "ltx" || ext == "dtx" || ext == "ins";
}

std::string ProjectDirectoryOf(std::string_view projectFilePath) {
    // Only "/" is searched for here: "a/b/c.qpj" gives "a/b", and "/doc.qpj" has its slash at 0
    // and keeps the root "/" rather than an empty string.
    auto slash = projectFilePath.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return std::string(projectFilePath.substr(0, slash));
}

std::string ResolveProjectPath(std::string_view directory, std::string_view line) {
    // A drive path needs a colon and a separator after the first character, so "C:/x" and "C:\x"
    // are kept but "C:x" is joined as relative.
    bool drive = line.size() >= 3 && line[1] == ':' && (line[2] == '\\' || line[2] == '/');
    bool network = line.size() >= 2 && line[0] == '\\' && line[1] == '\\';
    if (drive || network || line.starts_with('/'))
        return std::string(line);
    std::string relative = platform::ForwardSlashes(line);
    if (relative.starts_with("./"))
        relative.erase(0, 2);
    // lexically_normal folds "." and ".." parts after the join, so directory "/p/q" with line
    // "..\a.tex" ends as "/p/a.tex".
    std::filesystem::path joined(platform::JoinPath(directory, relative));
    return joined.lexically_normal().string();
}

std::string StoredProjectPath(std::string_view directory, std::string_view path) {
    std::string prefix = platform::WithTrailingSeparator(directory);
    // The strict greater-than keeps a path equal to the prefix from becoming an empty name;
    // directory "/p" and path "/P/sub/a.tex" give "sub/a.tex".
    if (path.size() > prefix.size() && platform::StartsWithNoCase(path, prefix))
        return std::string(path.substr(prefix.size()));
    return std::string(path);
}

}  // namespace quire::projects
