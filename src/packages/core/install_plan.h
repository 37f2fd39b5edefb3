#pragma once
// Which repository packages installing one package takes: the package and what it requires,
// requirements first, without what the system already provides and without what cannot be
// placed in a user's tree (binaries, packages that are not relocatable).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "packages/core/tlpdb.h"

namespace quire::packages {

struct InstallPlan {
    /// The packages to fetch and unpack, each after the packages it requires.
    std::vector<const TlpdbPackage*> packages;
    /// Requirements left out, each with the reason, for the console.
    std::vector<std::string> leftOut;
};

/// Plans the installation of name from db. provided tells whether the system's TeX Live
/// already has a package (its requirements are then not followed either). False with
/// error when name is unknown, is provided already, holds only binaries or is not
/// relocatable, or when a requirement is missing from the database.
bool PlanInstall(const Tlpdb& db, std::string_view name,
                 const std::function<bool(const TlpdbPackage&)>& provided, InstallPlan& plan,
                 std::string& error);

/// True when found(fileName) holds for every run file of the package (by its last path
/// component; the package's own description under "tlpkg/" does not count) and the package
/// has at least one run file.
bool RunFilesProvided(const TlpdbPackage& package,
                      const std::function<bool(std::string_view fileName)>& found);

}  // namespace quire::packages
