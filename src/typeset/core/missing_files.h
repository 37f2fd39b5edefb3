#pragma once
// Missing files during typesetting: when the engine stops because an input file or a font
// cannot be found, the name is read from its last lines, the user is offered to look it up,
// the package that provides it is found in the missing-file database and installed from a
// local copy or the package repository, and the run is started again. Before installing, the
// document is searched for the other classes and packages it loads that are missing too, so
// that all of them are installed at once and one re-run suffices.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/profile.h"
#include "packages/core/package_installer.h"
#include "platform/prompter.h"
#include "typeset/core/typeset_console.h"
#include "typeset/core/typeset_controller.h"
#include "typeset/core/typeset_services.h"

namespace quire::typeset {

inline constexpr std::string_view kMissingFileTitle = "Missing file during typeset";
inline constexpr std::string_view kMissingFileQuestion =
    "The typesetter couldn't find the file `%s' required to typeset your document\n\nWould you "
    "like to have Quire try to automatically determine what package to install to correct "
    "this?\n";
inline constexpr std::string_view kInstallPackageTitle = "Install Package?";
inline constexpr std::string_view kFoundPackageQuestion =
    "Found it!\nYou need package: %s\nWould you like to install that now?";
inline constexpr std::string_view kNoPackageText =
    "The file %s couldn't be found in any standard TeX packages.\nSee Insert Package or "
    "Settings..Packages for package names.\n";
inline constexpr std::string_view kCouldNotInstallText = "Couldn't install the package: ";
/// Asked when a run lacks several packages: the count and the names separated by ", ".
inline constexpr std::string_view kSeveralPackagesQuestion =
    "The document needs %d packages: %s.\nInstall them now?";

/// The missing input file of the lines before "Enter file name: " (the last line first, at
/// most 10 looked at): the first line holding "File `" and "' not found", or "I can't find
/// file `" and "'.", gives the text between its first backquote and its last apostrophe.
/// "" when there is none.
std::string MissingInputName(const std::vector<std::string>& recentLines);

/// The missing font of the lines before "? " (the last line first, at most 10 looked at): the
/// first line matching "! Font [^ ]+=([^ ]+) .* not loadable" gives the captured name plus
/// ".tfm". "" when there is none.
std::string MissingFontName(const std::vector<std::string>& recentLines);

/// The class and package files a document loads (\documentclass gives NAME.cls,
/// \usepackage and \RequirePackage give NAME.sty for each name of their lists), read from the
/// main file and the files it reads with \input or \include (relative to the main file's
/// folder, ".tex" added when the name has no such ending), in order of appearance, each once.
/// Comments are skipped; files that cannot be read are left out.
std::vector<std::string> DocumentPackageFiles(const std::string& mainFile);

/// What the missing-file installer needs from the program.
class MissingFileServices {
public:
    virtual ~MissingFileServices() = default;
    /// The missing-file database (TDSPath + "tpm/jitdb.txt").
    virtual std::string JitDbPath() = 0;
    /// The program directory and the TeX tree root, where local package copies are looked for
    /// ("tpm/NAME.zip", "tpm/NAME.zip.tpm"); "" when there is none.
    virtual std::string ProgramDirectory() = 0;
    virtual std::string TdsPath() = 0;
    /// The NetAccess setting.
    virtual bool NetAccess() = 0;
    /// Installs a package file (PackageInstaller::InstallPackageFile); true when it did.
    virtual bool InstallPackageFile(const std::string& path, bool ask) = 0;
    /// Installs packages of the repository by name, requirements included, and regenerates
    /// the file databases once at the end; returns the names that could not be installed.
    virtual std::vector<std::string> InstallPackages(const std::vector<std::string>& names) = 0;
    /// The path of a TeX file as the TeX system finds it, "" when it does not (no install).
    virtual std::string FindFile(const std::string& name) = 0;
};

/// The services over the program's package installer: package files and repository packages
/// are installed by a PackageInstaller made from a fresh set-up for each call.
class InstallerMissingFileServices final : public MissingFileServices {
public:
    struct Config {
        std::string jitdbPath;
        std::string programDirectory;
        std::string tdsPath;
        std::function<bool()> netAccess;
        /// The installer's set-up, with the repository that packages come from.
        std::function<packages::InstallerSetup()> installerSetup;
        /// The TeX file lookup without installing (TexFileLookup::Find(name, false)).
        std::function<std::string(const std::string&)> findFile;
    };
    explicit InstallerMissingFileServices(Config config) : m_config(std::move(config)) {}

    std::string JitDbPath() override { return m_config.jitdbPath; }
    std::string ProgramDirectory() override { return m_config.programDirectory; }
    std::string TdsPath() override { return m_config.tdsPath; }
    bool NetAccess() override { return !m_config.netAccess || m_config.netAccess(); }
    bool InstallPackageFile(const std::string& path, bool ask) override;
    std::vector<std::string> InstallPackages(const std::vector<std::string>& names) override;
    std::string FindFile(const std::string& name) override {
        return m_config.findFile ? m_config.findFile(name) : std::string();
    }

private:
    Config m_config;
};

/// The missing-file handler of the prompt watch and the install-and-retry of the file lookup.
class MissingFileInstaller final : public MissingFileHandler {
public:
    /// All references outlive the installer. console is the typeset console (messages, the
    /// prompt watch); controller gets the re-run, install-failed and cancel requests.
    MissingFileInstaller(TypesetController& controller, TypesetConsole& console,
                         app::Profile& profile, platform::Prompter& prompter,
                         MissingFileServices& services);

    void OnMissingInput(const std::vector<std::string>& recentLines) override;
    bool OnMissingFont(const std::vector<std::string>& recentLines) override;

    /// Looks the file up and installs the package that provides it: interactive calls ask
    /// first (unless Prompts/JITinstall is 0) and report a file no package provides and a
    /// failed install. Local copies are tried first when searchLocal is set, then the
    /// repository. The installed package's name, "" when nothing was installed.
    std::string LookupAndInstall(const std::string& name, bool searchLocal, bool interactive);

    /// The offer during typesetting for a missing name: asks (Prompts/JIT, JIT-default),
    /// disarms the prompt watch, and on Yes installs what the run lacks, asks for a re-run
    /// or marks the install as failed, and cancels the run. True when the answer was Yes.
    bool Offer(const std::string& name);

private:
    bool InstallForRun(const std::string& name);
    bool InstallFromLocalCopy(const std::string& package, bool interactive);
    std::vector<std::string> Install(const std::vector<std::string>& packages,
                                     const std::vector<std::string>& addresses, bool searchLocal,
                                     bool interactive);
    void ReportFailure(const std::vector<std::string>& packages);

    TypesetController& m_controller;
    TypesetConsole& m_console;
    app::Profile& m_profile;
    platform::Prompter& m_prompter;
    MissingFileServices& m_services;
};

}  // namespace quire::typeset
