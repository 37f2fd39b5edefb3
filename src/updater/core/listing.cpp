/*
 * Parses listing text line by line into records and an optional serial. A line without a leading
 * tab starts a new record and closes the previous one through finish; the tab lines after it set
 * that record's fields.
 */
#include "updater/core/listing.h"

#include <charconv>
#include <optional>

namespace quire::updater {

bool ParseListing(std::string_view text, std::vector<ListingRecord>& records, uint64_t* serial) {
    records.clear();
    if (serial)
        *serial = 0;
    bool seenPath = false;
    std::optional<ListingRecord> current;
    bool carried = false;  // the current record has had an attribute line
    // Any tab line after a path sets carried, even an unknown one, so a path followed only by
    // unknown attributes still yields a record.
    auto finish = [&] {
        if (current && carried)
            records.push_back(*current);
        current.reset();
        carried = false;
    };
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        const bool hasEnd = end != std::string_view::npos;
        if (!hasEnd)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        // Without a final newline, at becomes size + 1 and the loop stops after this line.
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() > kMaxListingLine)
            return false;
        if (first) {
            // The header needs its newline: text holding only "LISTING" is corrupt, and empty text
            // leaves first true and fails below.
            if (line != "LISTING" || !hasEnd)
                return false;
            first = false;
            continue;
        }
        if (line.empty())
            continue;
        if (line[0] != '\t') {
            finish();
            seenPath = true;
            current = ListingRecord{std::string(line), "", "", false, false};
            continue;
        }
        if (!seenPath && line.rfind("\tSERIAL ", 0) == 0) {
            const std::string_view digits = line.substr(8);
            uint64_t value = 0;
            const auto [end, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), value);
            // from_chars rejects a leading sign, blanks and values beyond 64 bits; trailing text
            // such as "12x" is caught by the end check.
            if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
                return false;
            if (serial)
                *serial = value;
            continue;
        }
        // Tab lines before any path, other than SERIAL, belong to no record and are skipped.
        if (!current)
            continue;
        carried = true;
        if (line.rfind("\tSHA256:", 0) == 0)
            current->stamp = std::string(line.substr(8));
        else if (line == "\tZIP")
            current->zip = true;
        else if (line == "\tREMOVE")
            current->remove = true;
        else if (line.rfind("\tRENAME ", 0) == 0)
            current->renameTo = std::string(line.substr(8));
    }
    if (first)
        return false;
    finish();
    return true;
}

}  // namespace quire::updater
