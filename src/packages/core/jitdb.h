#pragma once
// The missing-file database "tpm/jitdb.txt" below the TeX tree root and the four class and
// package lists beside it ("cls.tpi", "pkg.tpi", "popcls.tpi", "poppkg.tpi"). The program
// writes them from the package repository's database; typesetting looks missing files up in
// the database to find the package that provides them, and the package browser reads it as
// the list of packages that can be fetched.
//
// jitdb.txt:
//   ID: <identifier>            first line: the edition of the database
//   -                           a line beginning with "-" separates records
//   url: <address>              the package's container
//   Name: <package>
//   Date: <date>                (empty: the repository's database records none)
//   Version: <revision>
//   Description: <short description>
//   Files:  a.sty b.cls c.tex   every name preceded and followed by a blank
//
// A ".tpi" line is "name||title||category".

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/profile.h"
#include "packages/core/tlpdb.h"
#include "platform/console_sink.h"

namespace quire::packages {

/// The database's file name inside the "tpm" folder.
inline constexpr std::string_view kJitDbFileName = "jitdb.txt";
/// The lists the wizards read, inside the "tpm" folder.
inline constexpr std::string_view kClassListFileName = "cls.tpi";
inline constexpr std::string_view kPackageListFileName = "pkg.tpi";
inline constexpr std::string_view kPopularClassListFileName = "popcls.tpi";
inline constexpr std::string_view kPopularPackageListFileName = "poppkg.tpi";

/// The edition of what WriteMissingFileDatabase writes; raising it makes every installation
/// write its database again at the next start.
inline constexpr int kMissingFileDatabaseEdition = 1;

/// True when a package of the repository gets a record: it is relocatable, has run files,
/// is not one of the repository's own records ("00texlive.*") and holds no platform binaries
/// (the names of those contain a dot).
bool HasMissingFileRecord(const TlpdbPackage& package);

/// The identifier of a repository's edition of the database:
/// "r" + revision + " w" + kMissingFileDatabaseEdition + " " + location, where revision is
/// the highest revision the database names (of a package or the repository's "revision/N");
/// a new revision of any package, another repository or another edition of the writer
/// changes it. It is cut to the 251 characters that the first line can hold.
std::string MissingFileDatabaseId(const Tlpdb& db, const std::string& location);

/// True when the database at jitdbPath was written by this edition of the writer from the
/// repository at location (only its revision may be older): start-up need not open the
/// repository for it.
bool MissingFileDatabaseIsCurrent(const std::string& jitdbPath, const std::string& location);

/// Writes jitdb.txt with first line "ID: " + id and the four lists into tpmFolder (created
/// when missing), each file replaced atomically; the database is written last, so that an
/// interrupted write leaves the old identifier and is done again. addressOf gives a package's
/// container address. False with error when a folder or file cannot be written.
bool WriteMissingFileDatabase(const Tlpdb& db,
                              const std::function<std::string(const TlpdbPackage&)>& addressOf,
                              const std::string& id, const std::string& tpmFolder,
                              std::string& error);

/// Writes the four class and package lists from the classes and packages installed below
/// the trees (their "tex/latex" folders), each titled as its \ProvidesClass or
/// \ProvidesPackage line says and filed under its folder's name; for a program that never
/// reached a package repository. False with error when a list cannot be written.
bool WriteInstalledIndexes(const std::vector<std::string>& trees, const std::string& tpmFolder,
                           std::string& error);

/// The package that provides a file, as the database records it.
struct MissingFileMatch {
    std::string package;  ///< "" when no record lists the file
    std::string address;  ///< the record's container address
    bool Found() const { return !package.empty(); }
};

/// Looks fileName up in the database at jitdbPath: the first "Files: " line that holds the
/// name with a blank before and after it gives the "Name: " and "url: " last seen before it
/// (each up to its first blank). A database that cannot be opened writes
/// "Can't open jit db: " + path to the console.
MissingFileMatch LookupMissingFile(const std::string& jitdbPath, const std::string& fileName,
                                   platform::ConsoleSink& console);

/// LookupMissingFile for several names in one reading of the database; names without a
/// record are left out of the result.
std::map<std::string, MissingFileMatch> LookupMissingFiles(const std::string& jitdbPath,
                                                           const std::vector<std::string>& names,
                                                           platform::ConsoleSink& console);

/// The identifier on the first line of the database ("" when there is none): at most 255
/// characters are read, the line end is removed and the line must begin "ID: ".
/// A missing database writes "Can't open jitdb: " + path, a first line without "ID: " writes
/// "No jitdb ID". A new identifier is stored as Settings/JitDbId; when one was stored before,
/// "Switching archives from: " + old + " to: " + new is written first.
std::string ReadMissingFileDatabaseId(const std::string& jitdbPath, app::Profile& profile,
                                      platform::ConsoleSink& console);

/// The identifier on the first line of the database without any message ("" when the file
/// is missing or names none).
std::string PeekMissingFileDatabaseId(const std::string& jitdbPath);

/// The start-up step: when db is given and the database in tpmFolder is missing or of
/// another edition than MissingFileDatabaseId(*db, location), the database and the lists are
/// written anew (a failure writes "Cannot write the missing-file database: " + reason and
/// leaves the old files); then ReadMissingFileDatabaseId. Returns the identifier in use.
std::string SetUpMissingFileDatabase(
    const Tlpdb* db, const std::string& location,
    const std::function<std::string(const TlpdbPackage&)>& addressOf, const std::string& tpmFolder,
    app::Profile& profile, platform::ConsoleSink& console);

/// The commonly used classes and packages that popcls.tpi and poppkg.tpi offer (those the
/// repository provides).
const std::vector<std::string_view>& PopularClasses();
const std::vector<std::string_view>& PopularPackages();

}  // namespace quire::packages
