/*
 * Installs and removes packages from .tpm descriptions, ZIP packages, web packages and a TeX Live
 * repository, placing files into the program's own writable tree. Gather must run first: it fills
 * m_lists with the available and installed packages that every Find, Install and Uninstall reads.
 * InstallByName sends repository packages to InstallFromRepository, which plans, downloads every
 * container and then unpacks and writes descriptions. Other packages go through InstallFiles and
 * RegisterMaps. Installs and removals only set m_databasesChanged and m_fontMapsChanged;
 * FinishChanges runs the regeneration hooks and clears both flags.
 */
#include "packages/core/package_installer.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "packages/core/container.h"
#include "packages/core/font_maps.h"
#include "packages/core/install_plan.h"
#include "packages/core/zip_access.h"
#include "platform/http_download.h"
#include "platform/paths.h"
#include "platform/temp_files.h"

namespace quire::packages {

namespace fs = std::filesystem;

namespace {

// Replaces each "%s" of format by the next argument.
std::string Format(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string out;
    auto arg = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        // A "%s" left over after the arguments run out is kept literally, and extra arguments are
        // ignored. For example, Format("a %s b %s", {"x"}) gives "a x b %s".
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' &&
            arg != args.end()) {
            out += *arg++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// Lets the owner write a file that an earlier installation left read-only.
void MakeWritable(const std::string& path) {
    struct stat st {};
    // lstat is used rather than stat, so a symbolic link is left alone. Only a regular file
    // lacking the owner write bit is changed, and its other permission bits are kept (masked to
    // 07777).
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
        ::chmod(path.c_str(), (st.st_mode | S_IWUSR) & 07777);
}

// A file path of a description that may be placed: relative, and no part climbs out.
bool SafeRelative(std::string_view path) {
    // Absolute paths are rejected, and so is any backslash, so a Windows-style separator cannot
    // hide a ".." part.
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos)
        return false;
    size_t start = 0;
    // The test uses start <= size so that the part after the last slash is checked too. "a/.."
    // splits into "a" and ".." and fails, while "a..b" passes.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// Folder names that older repositories used for descriptions, shortened to where installed
// descriptions are looked for.
std::string ShortenDescriptionFolders(std::string rest) {
    // A match is replaced only at the start or after a slash, so "mytpm/packages/" is kept. For
    // example, "tpm/packages/foo.tpm" becomes "tpm/package/foo.tpm".
    for (auto [from, to] :
         {std::pair<std::string_view, std::string_view>{"tpm/packages/", "tpm/package/"},
          {"tpm/collections/", "tpm/collection/"}}) {
        for (size_t pos = rest.find(from); pos != std::string::npos; pos = rest.find(from, pos)) {
            if (pos == 0 || rest[pos - 1] == '/')
                rest.replace(pos, from.size(), to);
            pos += to.size();
        }
    }
    return rest;
}

// fs::equivalent fails when either path is missing. weakly_canonical also resolves a path whose
// tail does not exist yet, so a target not yet written can still be compared.
bool SamePath(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec))
        return true;
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

// A private folder for downloaded containers; removed with everything in it.
class DownloadFolder {
public:
    // mkdtemp replaces the XXXXXX in place and creates the folder with owner-only access. On
    // failure m_path stays empty, which callers test through Path().
    DownloadFolder() {
        std::string pattern = platform::JoinPath(platform::TempFolder(), "quirepkgXXXXXX");
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~DownloadFolder() {
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Removes a file, then its folder and each parent in turn while they are empty, never
// going above stop.
void RemoveWithEmptyFolders(const std::string& file, const std::string& stop) {
    std::error_code ec;
    fs::remove(file, ec);
    const fs::path root = fs::path(stop).lexically_normal();
    // The climb stops at stop itself, at a path with no relative part, at a filesystem root, or
    // once the folder is not below stop (its path relative to stop is empty or begins with "..").
    for (fs::path folder = fs::path(file).parent_path().lexically_normal();
         folder != root && folder.has_relative_path() && folder != folder.parent_path() &&
         !fs::relative(folder, root, ec).empty() && *fs::relative(folder, root, ec).begin() != "..";
         folder = folder.parent_path()) {
        // Removing a folder that still holds files fails, so the climb ends at the first folder
        // still in use.
        if (!fs::remove(folder, ec) || ec)
            break;
    }
}

// Returns the first match by name, so a later duplicate in the list is never returned.
TpmPackage* FindIn(std::vector<TpmPackage>& list, const std::string& name) {
    for (auto& package : list)
        if (package.Name() == name)
            return &package;
    return nullptr;
}

}  // namespace

std::string PackageFileName(const std::string& path) {
    std::string name = platform::FileNamePart(path);
    // Removes each three-character marker "[d]" or "(d)" with a single digit, so foo(2).zip
    // becomes foo.zip. After an erase, i stays put, so adjacent markers such as "(1)(2)" both go.
    // A two-digit marker like "(12)" is kept.
    for (size_t i = 0; i + 2 < name.size();) {
        if (((name[i] == '[' && name[i + 2] == ']') || (name[i] == '(' && name[i + 2] == ')')) &&
            name[i + 1] >= '0' && name[i + 1] <= '9') {
            name.erase(i, 3);
        } else {
            ++i;
        }
    }
    return name;
}

const TexLiveRepository* OpenOnDemandRepository::Repository() {
    // m_tried is set before the attempt, so a failed open is never retried and every later call
    // returns nullptr. Without a console, the open reports to a NullConsole and no failure message
    // is written.
    if (!m_tried) {
        m_tried = true;
        platform::NullConsole quiet;
        platform::CreateFolders(m_config.workFolder);
        if (!m_repository.Open(m_config.location, m_config.workFolder, m_config.keyrings,
                               m_config.release, m_config.console ? *m_config.console : quiet,
                               m_error) &&
            m_config.console)
            m_config.console->Write("The package repository " + m_config.location +
                                    " cannot be used: " + m_error + "\n");
    }
    return m_repository.IsOpen() ? &m_repository : nullptr;
}

bool OpenOnDemandRepository::SystemHasFile(const std::string& fileName) {
    if (!m_config.findFile)
        return false;
    const std::string path = m_config.findFile(fileName);
    if (path.empty())
        return false;
    // The lookup's result counts as the system's only when it lies outside every one of the
    // program's own trees. A file found below an own tree gives false, so the repository's copy
    // still gets installed.
    const fs::path found = fs::weakly_canonical(path);
    for (const std::string& tree : m_config.ownTrees) {
        std::error_code ec;
        const fs::path root = fs::weakly_canonical(tree, ec);
        auto rel = found.lexically_relative(root);
        if (!rel.empty() && *rel.begin() != "..")
            return false;
    }
    return true;
}

PackageInstaller::PackageInstaller(InstallerSetup setup) : m_setup(std::move(setup)) {}

void PackageInstaller::Gather() {
    std::vector<TpmPackage> web;
    if (m_setup.repository) {
        if (const TexLiveRepository* repo = m_setup.repository->Repository()) {
            for (const TlpdbPackage& package : repo->Database().Packages()) {
                // The repository's own records ("00texlive.*") and binary-only packages
                // are not packages a user installs.
                if (package.name.empty() || package.name[0] == '0' ||
                    package.name.find('.') != std::string::npos)
                    continue;
                // The name filter skips names starting with '0' and names containing a dot.
                web.push_back(TpmPackage::FromRepository(package, repo->ContainerAddress(package)));
            }
        }
    }
    // A copy of the roots carries the resolved install tree, so m_setup itself stays unchanged.
    PackageRoots roots = m_setup.roots;
    roots.installTree = InstallTree();
    // The online list is a short form of the repository's database: with the repository
    // open, its full records take the list's place.
    if (!web.empty())
        roots.onlineList.clear();
    // GatherPackages reports its busy state through this callback, which shows or hides the
    // gathering text.
    auto busy = [this](bool on) {
        if (on)
            Show(std::string(kGatheringPackagesText));
        else
            Hide();
    };
    m_lists = GatherPackages(roots, web, busy);
}

std::string PackageInstaller::InstallTree() const {
    // With no install tree configured, the default is <tdsPath>/texmf.
    if (!m_setup.roots.installTree.empty())
        return m_setup.roots.installTree;
    return platform::JoinPath(m_setup.roots.tdsPath, "texmf");
}

std::string PackageInstaller::Target(const std::string& path) const {
    if (!SafeRelative(path))
        return {};
    // The program's "texmf-dist" is the system's TeX Live, which belongs to the system's
    // package manager: every tree prefix lands in the program's own writable tree.
    for (std::string_view prefix : {"texmf/", "texmf-dist/", "texmf-doc/"}) {
        // For example, texmf-dist/tex/latex/foo/foo.sty maps to <install
        // tree>/tex/latex/foo/foo.sty, and texmf/tpm/packages/foo.tpm maps to <install
        // tree>/tpm/package/foo.tpm. A bare prefix gives "", which callers skip.
        if (path.compare(0, prefix.size(), prefix) == 0) {
            const std::string rest = path.substr(prefix.size());
            if (rest.empty())
                return {};
            return platform::JoinPath(InstallTree(), ShortenDescriptionFolders(rest));
        }
    }
    // A templates/ path goes below localDataPath with its templates/ part kept. Exactly
    // "templates/", or any other top folder, gives "".
    if (path.compare(0, 10, "templates/") == 0 && path.size() > 10)
        return platform::JoinPath(m_setup.localDataPath, path);
    return {};
}

std::string PackageInstaller::SourceFolder(const std::string& descriptionPath) {
    // Cut before the first folder named "texmf..." and then before a folder named "tpm";
    // whole folder names only, so that a user folder such as "/home/tpmuser" stays whole.
    std::string folder = platform::FolderPart(descriptionPath);
    auto cutBefore = [&folder](auto matches) {
        size_t start = 0;
        while (start < folder.size()) {
            size_t end = folder.find('/', start);
            if (end == std::string::npos)
                end = folder.size();
            if (matches(std::string_view(folder).substr(start, end - start))) {
                folder.resize(start);
                return;
            }
            start = end + 1;
        }
    };
    // For example, /home/u/pkgs/texmf/tpm/packages/foo.tpm has folder
    // /home/u/pkgs/texmf/tpm/packages. That is cut before "texmf" to /home/u/pkgs/, the second cut
    // finds no "tpm" part, and the trailing slash is removed, giving /home/u/pkgs. The size check
    // keeps a lone "/".
    cutBefore([](std::string_view part) { return part.substr(0, 5) == "texmf"; });
    cutBefore([](std::string_view part) { return part == "tpm"; });
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

TpmPackage* PackageInstaller::FindAvailableOrInstalled(const std::string& name) {
    // Available packages are searched first, so a name in both lists gives the available record.
    if (TpmPackage* p = FindIn(m_lists.available, name))
        return p;
    return FindIn(m_lists.installed, name);
}

TpmPackage* PackageInstaller::FindInstalled(const std::string& name) {
    return FindIn(m_lists.installed, name);
}

void PackageInstaller::Console(const std::string& text) {
    if (m_setup.console)
        m_setup.console->Write(text);
}

void PackageInstaller::Show(const std::string& text) {
    if (m_setup.progress.show)
        m_setup.progress.show(text);
}

void PackageInstaller::Hide() {
    if (m_setup.progress.hide)
        m_setup.progress.hide();
}

bool PackageInstaller::InstallByName(const std::string& name, bool force) {
    TpmPackage* found = FindAvailableOrInstalled(name);
    if (!found)
        return false;
    PackageRoots roots = m_setup.roots;
    roots.installTree = InstallTree();
    // Asked on a copy: the installed description must not become the source to install from.
    TpmPackage probe = *found;
    // A package that is already installed and not forced succeeds without any work.
    if (probe.IsInstalled(roots) && !force)
        return true;
    if (std::find(m_installing.begin(), m_installing.end(), name) != m_installing.end())
        return true;  // a requirement cycle: the package is being installed further up
    m_installing.push_back(name);
    // Pop removes the name on every return below, so m_installing holds exactly the chain of
    // packages now being installed.
    struct Pop {
        std::vector<std::string>& v;
        ~Pop() { v.pop_back(); }
    } pop{m_installing};

    // A copy is taken because the recursive installs and InstallFromRepository may push onto
    // m_lists.installed, which can move the element that found points to.
    TpmPackage package = *found;
    if (!package.RepositoryName().empty())
        return InstallFromRepository(package, force);

    // Requirements are installed first. The result of each requirement's install does not affect
    // this one, and a requirement missing from the lists returns false without a message.
    for (const std::string& requirement : package.Requires())
        InstallByName(requirement, force);
    // A web package's description must be downloaded and parsed before its file list can be read.
    if (package.IsWebPackage() && !DownloadWebPackage(package))
        return false;
    Show("Unpacking " + name);
    const bool ok = InstallFiles(package);
    Hide();
    if (!ok)
        return false;
    RegisterMaps(package);
    m_databasesChanged = true;
    return true;
}

bool PackageInstaller::InstallFiles(TpmPackage& package) {
    const bool zip = package.IsZip();
    // A ZIP package reads each entry by its path inside the archive. Other packages copy from the
    // folder that SourceFolder derives from the description's location.
    const std::string folder = zip ? std::string() : SourceFolder(package.Source());
    for (const TpmFile& file : package.Files()) {
        const std::string source =
            zip ? file.path : platform::ForwardSlashes(platform::JoinPath(folder, file.path));
        const std::string target = Target(file.path);
        if (target.empty())
            continue;
        // The target is made writable before it is overwritten, and again after the copy, since a
        // copied file can arrive read-only.
        MakeWritable(target);
        platform::CreateFolders(platform::FolderPart(target));
        bool placed = false;
        if (zip) {
            placed = ExtractEntry(package.Source(), file.path, target);
            // An entry missing from the archive is looked for as a loose file of the same name
            // beside the archive.
            if (!placed) {
                const std::string loose = platform::JoinPath(platform::FolderPart(package.Source()),
                                                             platform::FileNamePart(file.path));
                placed = CopyFile(loose, target, false);
            }
        } else {
            placed = CopyFile(source, target, false);
        }
        // Only a failed essential file asks the user. Cancel stops the install and leaves the
        // files placed so far; OK continues with the next file.
        if (!placed && file.essential && m_setup.prompter) {
            const int answer = m_setup.prompter->MessageBox(
                Format("Warning: could not copy file:\n %s\nto\n%s\n", {source, target}), "Quire",
                platform::Buttons::OkCancel, platform::Icon::Warning);
            if (answer == platform::kCancel)
                return false;
        }
        MakeWritable(target);
    }
    return true;
}

void PackageInstaller::RegisterMaps(const TpmPackage& package) {
    const std::vector<TpmFile> files = package.Files();
    // A map is registered only when one of the package's files has that file name. The change flag
    // is set even without a fontMaps hook.
    for (const std::string& map : package.MapFiles()) {
        const bool listed = std::any_of(files.begin(), files.end(), [&](const TpmFile& f) {
            return platform::FileNamePart(f.path) == map;
        });
        if (!listed)
            continue;
        if (m_setup.fontMaps)
            m_setup.fontMaps->RegisterMap(map);
        m_fontMapsChanged = true;
    }
}

bool PackageInstaller::InstallFromRepository(TpmPackage& package, bool force) {
    // Reports to the console and, when a prompter exists, in a dialog, then hides the progress and
    // returns false, so each step can simply return fail(...).
    auto fail = [this](const std::string& why) {
        const std::string text = "Could not install " + why;
        Console(text + "\n");
        if (m_setup.prompter)
            m_setup.prompter->MessageBox(text, "Quire", platform::Buttons::Ok,
                                         platform::Icon::Error);
        Hide();
        return false;
    };
    const TexLiveRepository* repo = m_setup.repository ? m_setup.repository->Repository() : nullptr;
    if (!repo)
        return fail(package.Name() + ": the package repository cannot be used");
    // A local repository needs no network, so the Internet setting is consulted only for other
    // sources.
    if (!IsLocalRepository(package.Source()) && m_setup.netAccess && !m_setup.netAccess())
        return fail(package.Name() + ": Internet access is switched off in the settings");

    PackageRoots roots = m_setup.roots;
    roots.installTree = InstallTree();
    auto installedByUs = [&](const std::string& name) {
        TpmPackage* p = FindInstalled(name);
        if (!p)
            return false;
        TpmPackage probe = *p;
        return probe.IsInstalled(roots);
    };
    InstallPlan plan;
    std::string error;
    // The predicate tells PlanInstall which packages count as already present. It is never true
    // for the requested package itself. It is true for a package this installer already installed,
    // unless forced, and for one whose run files the system already has.
    auto provided = [&](const TlpdbPackage& candidate) {
        if (candidate.name == package.RepositoryName())
            return false;
        if (!force && installedByUs(candidate.name))
            return true;
        return RunFilesProvided(candidate, [this](std::string_view file) {
            return m_setup.repository->SystemHasFile(std::string(file));
        });
    };
    if (!PlanInstall(repo->Database(), package.RepositoryName(), provided, plan, error))
        return fail(package.Name() + ": " + error);
    // A name becomes a file name of the tree: nothing that could climb out of it.
    for (const TlpdbPackage* planned : plan.packages) {
        const std::string& n = planned->name;
        if (n.empty() || n == "." || n == ".." || n.find_first_of("/\\") != std::string::npos)
            return fail(package.Name() + ": the repository names a package \"" + n + "\"");
    }
    for (const std::string& note : plan.leftOut)
        Console("Not installed with " + package.Name() + ": " + note + "\n");

    // Every container is fetched and checked before anything is unpacked, so a bad one
    // leaves the tree as it was.
    DownloadFolder downloads;
    if (downloads.Path().empty())
        return fail(package.Name() + ": no temporary folder for the download");
    std::vector<std::string> containers;
    for (const TlpdbPackage* planned : plan.packages) {
        Show("Retrieving " + planned->name + ".tar.xz");
        platform::DownloadOptions options;
        options.progress = m_setup.progress.step;
        std::string path;
        if (!repo->FetchContainer(*planned, downloads.Path(), options, path, error))
            return fail(planned->name + ": " + error);
        containers.push_back(path);
    }

    const std::string tree = InstallTree();
    std::vector<std::vector<std::string>> placed;
    // placed gets a package's file list only after its extraction succeeds. rollBack therefore
    // removes the files of the packages unpacked earlier in this call and, on a description
    // failure, those of the current one.
    auto rollBack = [&] {
        for (const auto& files : placed)
            for (const std::string& file : files)
                RemoveWithEmptyFolders(platform::JoinPath(tree, file), tree);
    };
    for (size_t i = 0; i < plan.packages.size(); ++i) {
        const TlpdbPackage& planned = *plan.packages[i];
        Show("Unpacking " + planned.name);
        std::vector<std::string> files;
        if (!ExtractContainer(containers[i], tree, files, error)) {
            rollBack();
            return fail(planned.name + ": " + error);
        }
        // The description records what was placed, so that the package can be removed.
        TpmPackage installed = TpmPackage::FromRepository(planned, repo->ContainerAddress(planned));
        // Each extracted path is relative to the tree and is recorded with the "texmf/" prefix,
        // which Target maps back into the install tree, so Uninstall finds the same files. For
        // example, tex/latex/foo/foo.sty is recorded as texmf/tex/latex/foo/foo.sty.
        std::string runFiles;
        for (const std::string& file : files)
            runFiles += "texmf/" + file + "\n";
        std::string relative = installed.IsCollection() ? "tpm/collection/" : "tpm/package/";
        relative += planned.name + ".tpm";
        // The description lists itself, so uninstalling the package removes its description too.
        runFiles += "texmf/" + relative;
        installed.SetElement("RunFiles", runFiles);
        installed.SetElement("DocFiles", "");
        installed.SetElement("SourceFiles", "");
        const std::string path = platform::JoinPath(tree, relative);
        files.push_back(relative);
        placed.push_back(files);
        platform::CreateFolders(platform::FolderPart(path));
        if (!platform::ReplaceFileContents(path, installed.ToTpmText())) {
            rollBack();
            return fail(planned.name + ": its description cannot be written to " + path);
        }
        installed.SetSource(path);
        RegisterMaps(installed);
        // The in-memory installed list is updated as well, so later lookups in this session see
        // the new record without another Gather.
        if (TpmPackage* listed = FindInstalled(installed.Name()))
            *listed = installed;
        else
            m_lists.installed.push_back(installed);
        Console("Installed package " + planned.name + " (revision " +
                std::to_string(planned.revision) + ")\n");
    }
    Hide();
    m_databasesChanged = true;
    return true;
}

void PackageInstaller::Uninstall(const std::string& name) {
    TpmPackage* found = FindInstalled(name);
    if (!found)
        return;
    const TpmPackage package = *found;
    const std::string tree = InstallTree();
    for (const TpmFile& file : package.Files()) {
        const std::string target = Target(file.path);
        if (target.empty())
            continue;
        // A read-only file is made writable before removal, matching how InstallFiles treats
        // targets.
        MakeWritable(target);
        // Empty folders go too, up to the root of the tree the file was in.
        RemoveWithEmptyFolders(target, file.path.compare(0, 10, "templates/") == 0
                                           ? platform::JoinPath(m_setup.localDataPath, "templates")
                                           : tree);
    }
    for (const std::string& map : package.MapFiles()) {
        if (m_setup.fontMaps)
            m_setup.fontMaps->UnregisterMap(map);
        m_fontMapsChanged = true;
    }
    PackageRoots roots = m_setup.roots;
    roots.installTree = tree;
    // Each installed requirement is counted against the installed packages that list it and report
    // IsInstalled. With none, the requirement is uninstalled in turn, and the same check then runs
    // for its own requirements.
    for (const std::string& requirement : package.Requires()) {
        TpmPackage* required = FindInstalled(requirement);
        if (!required || !required->IsInstalled(roots))
            continue;
        int users = 0;
        for (TpmPackage& other : m_lists.installed) {
            const auto& req = other.Requires();
            if (std::find(req.begin(), req.end(), requirement) != req.end() &&
                other.IsInstalled(roots))
                ++users;
        }
        if (users == 0)
            Uninstall(requirement);
    }
    m_databasesChanged = true;
}

bool PackageInstaller::InstallPackageFile(const std::string& path, bool ask) {
    const std::string fileName = PackageFileName(path);
    const std::string store =
        platform::JoinPath(platform::JoinPath(m_setup.roots.tdsPath, "tpm"), fileName);
    const bool isStore = SamePath(path, store);
    if (!isStore && ask && platform::PathExists(store) && m_setup.prompter &&
        m_setup.prompter->MessageBox(
            Format("A package '%s' is already present in Quire.\nWould you like to install this "
                   "on top of the existing package?",
                   {fileName}),
            "Quire", platform::Buttons::YesNo, platform::Icon::Question) == platform::kNo)
        return false;
    // The name is stripped twice, so foo(2).zip.tpm gives foo, as PackageNameOfFile does.
    const std::string name = platform::StripExtension(platform::StripExtension(fileName));
    {
        // The first installer has no repository. It gathers the current lists and removes the old
        // version of the package; its FinishChanges is not called.
        InstallerSetup setup = m_setup;
        setup.repository = nullptr;
        PackageInstaller first(setup);
        first.Gather();
        first.Uninstall(name);
    }
    if (!isStore) {
        platform::CreateFolders(platform::FolderPart(store));
        if (!CopyFile(path, store, false))
            return false;
    }
    // A second installer gathers again so the stored file's package is in its lists. It installs
    // with force and then runs its own FinishChanges.
    PackageInstaller second(m_setup);
    second.Gather();
    const bool ok = second.InstallByName(name, true);
    second.FinishChanges();
    return ok;
}

bool PackageInstaller::Download(const std::string& localPath, const std::string& url) {
    Show("Retrieving " + platform::FileNamePart(url));
    // With Internet access switched off, this returns false without trying.
    if (m_setup.netAccess && !m_setup.netAccess()) {
        Hide();
        return false;
    }
    platform::DownloadOptions options;
    options.progress = m_setup.progress.step;
    std::string error;
    const platform::DownloadStatus status = platform::DownloadFile(url, localPath, options, error);
    Hide();
    // Only kDone counts as success. The error text reaches the console only for kFailed; any other
    // status returns false without a message.
    if (status == platform::DownloadStatus::kFailed)
        Console(error + "\n");
    return status == platform::DownloadStatus::kDone;
}

bool PackageInstaller::DownloadWebPackage(TpmPackage& package) {
    const std::string url = package.Source();
    const size_t slash = url.rfind('/');
    // An address with no slash, or one ending in '/', has no file name to store under.
    if (slash == std::string::npos || slash + 1 == url.size())
        return false;
    const std::string local = platform::JoinPath(platform::JoinPath(m_setup.roots.tdsPath, "tpm"),
                                                 PackageFileName(url.substr(slash + 1)));
    platform::CreateFolders(platform::FolderPart(local));
    if (!Download(local, url)) {
        if (m_setup.prompter)
            m_setup.prompter->MessageBox("Download of web package failed");
        return false;
    }
    package.Reset();
    return package.Parse(local);
}

void PackageInstaller::FinishChanges() {
    // Each regeneration runs only when its flag is set and its hook exists. Both flags are cleared
    // either way.
    if (m_databasesChanged && m_setup.regenerateDatabases)
        m_setup.regenerateDatabases();
    if (m_fontMapsChanged && m_setup.fontMaps)
        m_setup.fontMaps->RegenerateFontMaps();
    m_databasesChanged = false;
    m_fontMapsChanged = false;
}

bool PackageInstaller::CopyFile(const std::string& source, const std::string& target,
                                bool failIfExists) {
    std::string to = target;
    // A folder target receives the source's file name.
    if (platform::IsFolder(to))
        to = platform::JoinPath(to, platform::FileNamePart(source));
    std::error_code ec;
    bool ok = false;
    // A missing or non-regular source fails with the console message, and so does an existing
    // target when failIfExists is set. Copying a file onto itself succeeds without copying.
    if (fs::is_regular_file(source, ec) && !(failIfExists && platform::PathExists(to))) {
        if (SamePath(source, to)) {
            ok = true;
        } else {
            // Through a file beside the target, so that a failed copy leaves no half file.
            const std::string part = to + ".quire-part";
            // The order is: copy onto the part file with overwrite, make the target writable, then
            // rename over it. The comma expressions fit the void calls into the && chain, and on
            // any failure the part file is removed.
            ok = fs::copy_file(source, part, fs::copy_options::overwrite_existing, ec) &&
                 (MakeWritable(to), true) && (fs::rename(part, to, ec), !ec);
            if (!ok)
                fs::remove(part, ec);
        }
    }
    if (!ok)
        Console(Format(kCouldNotCopyText, {source, target}));
    return ok;
}

}  // namespace quire::packages
