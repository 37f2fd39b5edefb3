#pragma once
// Installing and removing packages: the files of a description are copied or unpacked into
// the program's writable TeX tree (requirements first), font maps are registered, packages
// nothing needs any more are removed with the package that needed them, web packages are
// downloaded, and packages of a TeX Live repository are fetched, checked against the
// repository's signed database and unpacked. One installer holds the package lists and the
// two "something changed" flags of a batch of changes; FinishChanges acts on the flags.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "packages/core/repository.h"
#include "packages/core/tpm_package.h"
#include "platform/console_sink.h"
#include "platform/prompter.h"

namespace quire::packages {

class FontMaps;

/// The progress window of package work; every member may be left empty.
struct PackageProgress {
    /// Shows the window (or changes its text).
    std::function<void(const std::string& text)> show;
    /// Moves the bar; false when the user pressed Cancel.
    std::function<bool(int64_t done, int64_t total)> step;
    std::function<void()> hide;
};

/// The TeX Live repository packages come from, opened on first use.
class RepositorySource {
public:
    virtual ~RepositorySource() = default;
    /// The open repository, nullptr when it cannot be opened (the reason is on the console).
    virtual const TexLiveRepository* Repository() = 0;
    /// True when the system's TeX Live finds a file of that name outside the program's trees.
    virtual bool SystemHasFile(const std::string& fileName) = 0;
};

/// A repository opened when it is first needed and kept open afterwards.
class OpenOnDemandRepository : public RepositorySource {
public:
    struct Config {
        /// The address or folder (see RepositoryLocation).
        std::string location;
        /// Where the checked database is kept.
        std::string workFolder;
        std::vector<std::string> keyrings;
        /// The installed TeX Live release (0: not checked).
        int release = 0;
        platform::ConsoleSink* console = nullptr;
        /// Finds a TeX file by name ("" when not found).
        std::function<std::string(const std::string& name)> findFile;
        /// Files found below these folders are the program's own, not the system's.
        std::vector<std::string> ownTrees;
    };
    explicit OpenOnDemandRepository(Config config) : m_config(std::move(config)) {}
    const TexLiveRepository* Repository() override;
    bool SystemHasFile(const std::string& fileName) override;
    /// Why the last opening failed ("" when it did not).
    const std::string& Error() const { return m_error; }

private:
    Config m_config;
    TexLiveRepository m_repository;
    bool m_tried = false;
    std::string m_error;
};

/// What the installer works with.
struct InstallerSetup {
    PackageRoots roots;
    /// The per-user data folder ("templates/" files go below it).
    std::string localDataPath;
    platform::Prompter* prompter = nullptr;
    platform::ConsoleSink* console = nullptr;
    PackageProgress progress;
    /// Regenerates the file databases of the trees ("Regenerating package databases ...").
    std::function<void()> regenerateDatabases;
    /// Registers and unregisters map files and regenerates the font maps.
    FontMaps* fontMaps = nullptr;
    /// The NetAccess setting: false switches every download off.
    std::function<bool()> netAccess;
    /// Where TeX Live repository packages come from (nullptr: none).
    RepositorySource* repository = nullptr;
};

/// The copy failure line on the console.
inline constexpr std::string_view kCouldNotCopyText = "Warning: could not copy '%s' to '%s'\n";

class PackageInstaller {
public:
    explicit PackageInstaller(InstallerSetup setup);

    /// Gathers the lists: the trees' descriptions, and the repository's packages as web
    /// packages when a repository is set and opens (they replace the online list, which is
    /// read only when the repository cannot be opened).
    void Gather();
    const PackageLists& Lists() const { return m_lists; }
    PackageLists& Lists() { return m_lists; }

    /// Installs the package of that name (available list first, then installed list),
    /// requirements first. An installed package is left alone unless force is set.
    bool InstallByName(const std::string& name, bool force);
    /// Removes an installed package, then the packages it required that nothing else needs.
    void Uninstall(const std::string& name);
    /// Installs a package file that lies anywhere (opened by the user or fetched for a
    /// missing file): it is put into the local package store and installed from there.
    bool InstallPackageFile(const std::string& path, bool ask);
    /// Fetches url into localPath with the progress window; a cancelled or failed download
    /// leaves no file.
    bool Download(const std::string& localPath, const std::string& url);
    /// Fetches a web package into the local package store and reads its description again.
    bool DownloadWebPackage(TpmPackage& package);
    /// Regenerates the file databases and font maps when the batch changed them.
    void FinishChanges();
    /// Copies source to target (into it when target is a folder), overwriting unless
    /// failIfExists; a failure is written to the console.
    bool CopyFile(const std::string& source, const std::string& target, bool failIfExists);

    /// Where a package file path lands ("" when it is not installed at all).
    std::string Target(const std::string& path) const;
    /// The folder the file paths of a (non-ZIP) description are relative to.
    static std::string SourceFolder(const std::string& descriptionPath);
    /// The tree "texmf/" paths map to.
    std::string InstallTree() const;

    /// What the installer works with; a change takes effect at the next Gather.
    InstallerSetup& Setup() { return m_setup; }

    bool DatabasesChanged() const { return m_databasesChanged; }
    bool FontMapsChanged() const { return m_fontMapsChanged; }

private:
    TpmPackage* FindAvailableOrInstalled(const std::string& name);
    TpmPackage* FindInstalled(const std::string& name);
    bool InstallFiles(TpmPackage& package);
    bool InstallFromRepository(TpmPackage& package, bool force);
    void RegisterMaps(const TpmPackage& package);
    void Console(const std::string& text);
    void Show(const std::string& text);
    void Hide();

    InstallerSetup m_setup;
    PackageLists m_lists;
    bool m_databasesChanged = false;
    bool m_fontMapsChanged = false;
    std::vector<std::string> m_installing;  // guards against requirement cycles
};

/// The package file name of a download: the last path part without the markers "[0]" to
/// "[9]" and "(0)" to "(9)" that browsers add to repeated downloads.
std::string PackageFileName(const std::string& path);

}  // namespace quire::packages
