#pragma once
// Temporary files of this program: "quire" followed by six random characters
// and ".tmp" (or the given suffix) in the system temporary folder.

#include <string>
#include <string_view>

namespace quire::platform {

/// The system temporary folder (TMPDIR, else /tmp), with a trailing separator.
std::string TempFolder();
/// Creates a new empty temporary file and returns its path ("" on failure).
std::string MakeTempFile(std::string_view suffix = ".tmp");
/// Removes this user's stale temporary files of this program from folder (the
/// temporary folder when empty); returns how many were removed. Nothing is removed while
/// another running program of this user uses the folder; the caller counts as running from
/// then on.
int RemoveStaleTempFiles(std::string_view folder = {});

}  // namespace quire::platform
