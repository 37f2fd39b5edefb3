/*
 * Checks the package database reader on any bytes. A failed read must leave an error, no packages
 * and release 0. A successful read must let each package be found by its name and by the base name
 * of each of its run files. The database is then moved, and the name lookups are repeated on the
 * new object. The function returns false at the first broken rule.
 */
#include "fuzz/tlpdb_fuzz.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "packages/core/tlpdb.h"

namespace quire::packages::fuzz {

bool RunTlpdb(const uint8_t* data, size_t size) {
    Tlpdb db;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!db.Read(text, error))
        return !error.empty() && db.Packages().empty() && db.Release() == 0;
    // A successful read may still carry an error text, but only together with at least one
    // package.
    if (!error.empty() && db.Packages().empty())
        return false;
    for (const TlpdbPackage& package : db.Packages()) {
        if (db.Find(package.name) != &package)
            return false;
        for (const std::string& file : package.runFiles) {
            // Owners are looked up by bare name, so the folder part up to the last slash is cut
            // off. A name without a slash is used whole.
            const size_t slash = file.rfind('/');
            const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
            const auto owners = db.OwnersOf(base);
            if (std::find(owners.begin(), owners.end(), &package) == owners.end())
                return false;
        }
    }
    // The moved database answers the same.
    const size_t count = db.Packages().size();
    // Find must return addresses inside the moved-to package list, so the lookup must not point
    // into the emptied source.
    Tlpdb moved = std::move(db);
    if (moved.Packages().size() != count)
        return false;
    for (const TlpdbPackage& package : moved.Packages())
        if (moved.Find(package.name) != &package)
            return false;
    return true;
}

}  // namespace quire::packages::fuzz
