#pragma once
// Path helpers shared by every subsystem. Paths are plain strings in the
// platform's form ("/" separated on Linux).

#include <string>
#include <string_view>

namespace quire::platform {

/// Joins a folder and a name, inserting "/" unless the folder already ends in one.
std::string JoinPath(std::string_view folder, std::string_view name);
/// The folder part of a path including its trailing separator ("" when there is none).
std::string FolderPart(std::string_view path);
/// The file-name part of a path (everything after the last separator).
std::string FileNamePart(std::string_view path);
/// The extension of the file-name part without the dot ("" when there is none).
std::string Extension(std::string_view path);
/// The path with the extension of its file-name part (and its dot) removed.
std::string StripExtension(std::string_view path);
/// True for an absolute path.
bool IsAbsolutePath(std::string_view path);
/// True when something exists at the path.
bool PathExists(std::string_view path);
/// True when the path is an existing folder.
bool IsFolder(std::string_view path);
/// Creates a folder and every missing parent; true when the folder exists afterwards.
bool CreateFolders(std::string_view path);
/// Adds a trailing "/" unless present.
std::string WithTrailingSeparator(std::string_view folder);
/// Compares two strings without regard to ASCII case.
bool EqualNoCase(std::string_view a, std::string_view b);
/// True when text begins with prefix, ignoring ASCII case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
/// ASCII upper-case copy.
std::string ToUpperAscii(std::string_view s);
/// ASCII lower-case copy.
std::string ToLowerAscii(std::string_view s);
/// Turns every backslash into "/".
std::string ForwardSlashes(std::string_view path);
/// The folder of the running executable, with a trailing separator.
std::string ExecutableFolder();
/// The user's home folder (from HOME), without a trailing separator.
std::string HomeFolder();

/// Replaces a file's contents so that a crash at any moment leaves either the old or the new
/// text: a fresh file in the same folder, flushed to disk, renamed over the target (a link is
/// followed to its file). The target's permissions are kept; a new file gets 0666 less the
/// umask. False, with the target untouched, when any step fails.
bool ReplaceFileContents(const std::string& path, const std::string& text);

}  // namespace quire::platform
