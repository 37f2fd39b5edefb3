/*
 * Plans a package installation from the repository database. PlanInstall checks the requested
 * package, then Planner::Visit walks the depends lists depth first. Visit appends a package only
 * after the requirements it visits, so requirements come first in the plan. Requirements that are
 * platform binaries, provided by the installed system or not relocatable are recorded in leftOut
 * instead of being followed. RunFilesProvided checks a package's run files against a caller's file
 * test.
 */
#include "packages/core/install_plan.h"

#include <unordered_set>

namespace quire::packages {

namespace {

bool IsPlatformRequirement(std::string_view name) {
    // "foo.ARCH" matches; ".ARCH" alone, of length 5, does not.
    return name.size() > 5 && name.substr(name.size() - 5) == ".ARCH";
}

struct Planner {
    const Tlpdb& db;
    const std::function<bool(const TlpdbPackage&)>& provided;
    InstallPlan& plan;
    std::unordered_set<std::string> seen;

    // Marking the package before its requirements makes a cycle end with true, and it puts each
    // package in the plan at most once.
    bool Visit(const TlpdbPackage& package, std::string& error) {
        if (!seen.insert(package.name).second)
            return true;  // planned already, or a requirement cycle
        for (const std::string& requirement : package.depends) {
            if (IsPlatformRequirement(requirement)) {
                plan.leftOut.push_back(requirement + ": binaries are not installed");
                continue;
            }
            const TlpdbPackage* required = db.Find(requirement);
            if (!required) {
                error = package.name + " requires " + requirement +
                        ", which the package repository does not have";
                return false;
            }
            // Requirements already seen are skipped, including those left out earlier.
            if (seen.count(required->name))
                continue;
            if (provided && provided(*required)) {
                seen.insert(required->name);
                plan.leftOut.push_back(required->name + ": provided by the installed TeX Live");
                continue;
            }
            if (!required->relocated) {
                seen.insert(required->name);
                plan.leftOut.push_back(required->name + ": not relocatable");
                continue;
            }
            if (!Visit(*required, error))
                return false;
        }
        // Appending after the loop gives post-order: each package follows its requirements.
        plan.packages.push_back(&package);
        return true;
    }
};

}  // namespace

bool PlanInstall(const Tlpdb& db, std::string_view name,
                 const std::function<bool(const TlpdbPackage&)>& provided, InstallPlan& plan,
                 std::string& error) {
    // Clearing first ensures a plan from an earlier call never mixes with this one.
    plan = InstallPlan();
    const TlpdbPackage* package = db.Find(name);
    if (!package) {
        error = "the package repository has no package " + std::string(name);
        return false;
    }
    // A package with binary platforms but no run files is refused.
    if (package->runFiles.empty() && !package->binaryPlatforms.empty()) {
        error = "the package " + package->name + " holds only binaries, which are not installed";
        return false;
    }
    if (!package->relocated) {
        error = "the package " + package->name + " cannot be installed in a user's tree";
        return false;
    }
    if (provided && provided(*package)) {
        error = "the package " + package->name + " is already provided by the installed TeX Live";
        return false;
    }
    Planner planner{db, provided, plan, {}};
    if (!planner.Visit(*package, error)) {
        // A failed walk discards the partial plan, so plan is empty on every false return.
        plan = InstallPlan();
        return false;
    }
    return true;
}

bool RunFilesProvided(const TlpdbPackage& package,
                      const std::function<bool(std::string_view fileName)>& found) {
    bool any = false;
    for (const std::string& file : package.runFiles) {
        std::string_view path = file;
        // "RELOC/" is stripped before the "tlpkg/" test, so "RELOC/tlpkg/..." is skipped too.
        if (path.substr(0, 6) == "RELOC/")
            path.remove_prefix(6);
        if (path.substr(0, 6) == "tlpkg/")
            continue;
        const size_t slash = path.rfind('/');
        // Only the last path component is tested, and the first miss returns false.
        if (!found(slash == std::string_view::npos ? path : path.substr(slash + 1)))
            return false;
        any = true;
    }
    // A package whose run files are all under tlpkg, or that has none, gives false.
    return any;
}

}  // namespace quire::packages
