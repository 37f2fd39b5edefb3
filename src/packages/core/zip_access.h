#pragma once
// The two operations package installation needs on ZIP archives: listing the entry names
// and extracting one named entry to a file.

#include <string>
#include <vector>

namespace quire::packages {

/// The names of all entries of the archive in archive order; false when it cannot be read
/// as a ZIP archive.
bool ListEntries(const std::string& archive, std::vector<std::string>& names);

/// Writes the entry of that name (exact match first, else without regard to case) byte for
/// byte to target (created or replaced); false when the entry is missing, cannot be read or
/// the target cannot be written. A failed extraction leaves no partial target behind.
bool ExtractEntry(const std::string& archive, const std::string& entry, const std::string& target);

}  // namespace quire::packages
