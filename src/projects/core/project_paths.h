#pragma once
// Path rules of projects. Project paths compare without regard to case and
// with "\" and "/" counted as equal, so that project files written on another
// system still match the documents they list.

#include <string>
#include <string_view>

namespace quire::projects {

/// True when two paths are equal ignoring ASCII case, "\" and "/" counted as equal.
bool SamePath(std::string_view a, std::string_view b);
/// The path with the extension of its file name replaced by ext (".ext" appended when it has none).
std::string ReplaceExtension(std::string_view path, std::string_view ext);
/// The file name without folder and extension.
std::string BaseName(std::string_view path);
/// True for the TeX source extensions tex, ltx, dtx and ins (any case).
bool IsTexSource(std::string_view path);
/// The folder of a project file without trailing separator: "/" for a file in the root, "."
/// for a bare name.
std::string ProjectDirectoryOf(std::string_view projectFilePath);
/// Resolves a file line of a project file against the project directory: drive ("C:\...")
/// and network ("\\server...") paths and absolute paths stay as they are; anything else,
/// with "\" read as "/" and a leading "./" dropped, is joined to the directory and normalised.
std::string ResolveProjectPath(std::string_view directory, std::string_view line);
/// The form a file takes in a project file: relative when it lies below the directory
/// (prefix compared without case), else unchanged.
std::string StoredProjectPath(std::string_view directory, std::string_view path);

}  // namespace quire::projects
