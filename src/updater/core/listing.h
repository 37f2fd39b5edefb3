#pragma once
// The listing of an update folder: "LISTING" and then one record per file.
//
//   LISTING
//   \tSERIAL <number>       the publication's serial (optional; before the first path)
//   bin/program            path relative to the program directory
//   \tSHA256:<64 hex>      expected stamp of the file
//   \tZIP                  served as a ZIP archive holding an entry named by the path
//   \tREMOVE               delete the file
//   \tRENAME <new path>    move the file

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quire::updater {

struct ListingRecord {
    std::string path;
    std::string stamp;
    std::string renameTo;
    bool zip = false;
    bool remove = false;
    bool operator==(const ListingRecord&) const = default;
};

/// The longest line a listing may hold (line end not counted).
inline constexpr size_t kMaxListingLine = 1023;

/// Parses the listing; false when it is corrupt (wrong first line, an over-long line, a bad
/// serial). A path line without any attribute line yields no record. serial gets the
/// publication's serial (0 when the listing names none).
bool ParseListing(std::string_view text, std::vector<ListingRecord>& records,
                  uint64_t* serial = nullptr);

}  // namespace quire::updater
