#include "packages/ui/packages_ui.h"

#include <unistd.h>
#include <wx/docview.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "app/core/command_ids.h"
#include "app/ui/documents.h"
#include "app/ui/main_frame.h"
#include "app/ui/quire_app.h"
#include "packages/core/font_maps.h"
#include "packages/core/jitdb.h"
#include "packages/core/package_browser.h"
#include "packages/core/repository.h"
#include "packages/ui/package_browser.h"
#include "platform/paths.h"
#include "platform/ui/wx_prompter.h"

namespace quire::packages::ui {

namespace {

using platform::FromWx;
using platform::ToWx;

// The document type of package description files.
constexpr int kPackageDocumentType = 156;

app::QuireApp& App() {
    return wxGetApp();
}

// The one progress window of package work, made on first use and kept while it is needed.
class ProgressWindow {
public:
    void Show(const std::string& text) {
        m_text = text;
        if (!m_dialog) {
            m_dialog =
                std::make_unique<wxProgressDialog>("Quire", ToWx(text), kRange, App().Frame(),
                                                   wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_SMOOTH);
            m_dialog->SetMinSize(wxSize(420, -1));
            m_dialog->Fit();
        } else {
            m_dialog->Update(0, ToWx(text));
        }
        m_dialog->Pulse();
    }
    bool Step(int64_t done, int64_t total) {
        if (!m_dialog)
            return true;
        if (total <= 0)
            return m_dialog->Pulse();
        const int value = int(std::clamp<int64_t>(done * kRange / total, 0, kRange - 1));
        return m_dialog->Update(value);
    }
    void Hide() { m_dialog.reset(); }

private:
    static constexpr int kRange = 1000;
    std::unique_ptr<wxProgressDialog> m_dialog;
    std::string m_text;
};

ProgressWindow& Progress() {
    static ProgressWindow window;
    return window;
}

// The TeX Live release below the program's texmf-dist ("release-texlive.txt" sits in the
// root of the TeX Live installation, beside texmf-dist).
int InstalledRelease(const std::string& tdsPath) {
    std::error_code ec;
    const std::string dist = platform::JoinPath(tdsPath, "texmf-dist");
    for (const std::string& folder :
         {platform::JoinPath(dist, ".."), dist, std::string("/usr/share/texlive")}) {
        if (int release = InstalledTexLiveRelease(folder))
            return release;
    }
    return 0;
}

// Files of packages go into the program's own tree when the program directory is
// writable, else into the user's tree.
std::string ProgramInstallTree() {
    const std::string tds = App().Data().TdsPath();
    const std::string tree = platform::JoinPath(tds, "texmf");
    platform::CreateFolders(tree);
    if (::access(tree.c_str(), W_OK) == 0)
        return tree;
    return App().Data().UserTree();
}

std::unique_ptr<OpenOnDemandRepository>& TheRepository() {
    static std::unique_ptr<OpenOnDemandRepository> repository;
    return repository;
}

// The repository the settings name, and the keys and release it is checked with.
OpenOnDemandRepository::Config RepositoryConfig() {
    app::QuireApp& app = App();
    const std::string tds = app.Data().TdsPath();
    const int release = InstalledRelease(tds);
    OpenOnDemandRepository::Config config;
    config.location = RepositoryLocation(
        app.GetProfile().GetString("Settings", "PackageRepository", ""), release);
    config.keyrings =
        TrustedKeyrings(platform::JoinPath(tds, "texmf-dist/.."),
                        app.GetProfile().GetString("Settings", "PackageRepositoryKeys", ""));
    config.release = release;
    return config;
}

// The repository of the settings, opened on first use.
OpenOnDemandRepository* ProgramRepository() {
    auto& repository = TheRepository();
    if (!repository) {
        app::QuireApp& app = App();
        OpenOnDemandRepository::Config config = RepositoryConfig();
        config.workFolder = platform::JoinPath(app.Data().VarTree(), "tlpkg/repository");
        config.console = &app.Console();
        config.findFile = [](const std::string& name) { return App().Lookup().Find(name, false); };
        config.ownTrees = {ProgramInstallTree(), app.Data().UserTree(), app.Data().MakerTree(),
                           app.Data().VarTree()};
        repository = std::make_unique<OpenOnDemandRepository>(std::move(config));
    }
    return repository.get();
}

// Set when the program ends: a start-up refresh still running then delivers nothing.
std::mutex g_refreshMutex;
bool g_exiting = false;

// The missing-file database follows the repository: at start-up a small checksum file tells
// whether the repository's database changed since the files were written; only then is the
// database fetched, verified and the files written again. The network part runs beside the
// user interface; the files are written on the user-interface thread.
void SetUpMissingFileDatabaseAtStart() {
    app::QuireApp& app = App();
    const std::string tpm = platform::JoinPath(app.Data().TdsPath(), "tpm");
    const std::string jitdb = platform::JoinPath(tpm, "jitdb.txt");
    const OpenOnDemandRepository::Config config = RepositoryConfig();
    const std::string known = app.GetProfile().GetString("Settings", "PackageDatabaseDigest", "");
    const bool current = MissingFileDatabaseIsCurrent(jitdb, config.location) && !known.empty();
    if (platform::PathExists(jitdb))
        SetUpMissingFileDatabase(nullptr, config.location, {}, tpm, app.GetProfile(),
                                 app.Console());
    if (app.GetSettings().netAccess == 0 && !IsLocalRepository(config.location))
        return;
    const std::string work = platform::JoinPath(app.Data().VarTree(), "tlpkg/start-up");
    std::thread([config, work, tpm, known, current] {
        auto deliver = [](std::function<void()> step) {
            std::lock_guard<std::mutex> lock(g_refreshMutex);
            if (!g_exiting && wxTheApp)
                wxTheApp->CallAfter(std::move(step));
        };
        // A repository out of reach is not worth a line at every start of a machine without
        // network: the database is written when a missing file first needs it.
        std::string digest, error;
        if (!TexLiveRepository::PeekDatabaseDigest(config.location, work, digest, error))
            return;
        if (current && digest == known)
            return;
        auto repository = std::make_shared<TexLiveRepository>();
        platform::NullConsole quiet;
        if (!repository->Open(config.location, work, config.keyrings, config.release, quiet,
                              error)) {
            // Reached but refused (not signed, another release, damaged): that is said.
            deliver([error] { App().Console().Write("Cannot load file " + error + "\n"); });
            return;
        }
        deliver([repository, tpm] {
            app::QuireApp& app = App();
            SetUpMissingFileDatabase(
                &repository->Database(), repository->Location(),
                [&](const TlpdbPackage& p) { return repository->ContainerAddress(p); }, tpm,
                app.GetProfile(), app.Console());
            app.GetProfile().PutString("Settings", "PackageDatabaseDigest",
                                       repository->DatabaseDigest());
        });
    }).detach();
}

}  // namespace

// A package file opened as a document is installed; no window stays open for it.
class CTPMDoc : public wxDocument {
public:
    bool OnCreate(const wxString& path, long flags) override {
        if (flags & wxDOC_NEW)
            return false;
        const std::string file = FromWx(path);
        PackageInstaller installer(ProgramInstallerSetup());
        if (installer.InstallPackageFile(file, true))
            App().Console().Write("Installed the package file " + file + "\n");
        else
            App().Console().Write("The package file " + file + " was not installed\n");
        OpenPackageBrowserFor(PackageNameOfFile(file));
        return false;
    }

private:
    wxDECLARE_DYNAMIC_CLASS(CTPMDoc);
};

wxIMPLEMENT_DYNAMIC_CLASS(CTPMDoc, wxDocument);

namespace {

class PackagesSubsystem final : public app::Subsystem {
public:
    void OnTemplatesRegistered(app::QuireApp& app) override {
        app::SetDocumentClasses(app.DocManager(), kPackageDocumentType, wxCLASSINFO(CTPMDoc),
                                wxCLASSINFO(app::PlainTextView));
        // ZIP packages open the same way; the type is not offered in the Open dialog.
        new wxDocTemplate(app.DocManager(), "ZIP package", "*.zip", "", "zip", "QuireZIP.Document",
                          "ZIP package", wxCLASSINFO(CTPMDoc), wxCLASSINFO(app::PlainTextView),
                          wxTEMPLATE_INVISIBLE);
    }

    void OnFrameCreated(app::QuireApp& app, app::MainFrame& frame) override {
        app.Seams().missingFileDatabaseSetUp = [] { SetUpMissingFileDatabaseAtStart(); };
        frame.Bind(
            wxEVT_MENU, [](wxCommandEvent&) { OpenPackageBrowser(); }, app::ids::kPackages);
        frame.SetCommandAvailable(app::ids::kPackages);
        // The basic package is installed at start-up when a package folder offers it and it
        // is not installed yet; the repository is not asked (no network at start-up).
        app.Seams().basicPackageChecks = [] {
            const std::string tds = App().Data().TdsPath();
            if (platform::PathExists(platform::JoinPath(tds, "texmf/tpm/quire-basic.tpm")) ||
                platform::PathExists(
                    platform::JoinPath(tds, "texmf/tpm/collection/quire-basic.tpm")))
                return;
            PackageInstaller installer(ProgramInstallerSetup());
            installer.Gather();
            installer.InstallByName("quire-basic", true);
            installer.FinishChanges();
        };
    }

    void OnExit(app::QuireApp& app) override {
        {
            std::lock_guard<std::mutex> lock(g_refreshMutex);
            g_exiting = true;
        }
        app.Seams().missingFileDatabaseSetUp = nullptr;
        app.Seams().basicPackageChecks = nullptr;
        Progress().Hide();
        TheRepository().reset();
    }
};

}  // namespace

bool EnsureMissingFileDatabase() {
    app::QuireApp& app = App();
    const std::string tpm = platform::JoinPath(app.Data().TdsPath(), "tpm");
    const std::string jitdb = platform::JoinPath(tpm, "jitdb.txt");
    if (!platform::PathExists(jitdb) &&
        (app.GetSettings().netAccess != 0 || IsLocalRepository(RepositoryConfig().location))) {
        wxBusyCursor wait;
        if (const TexLiveRepository* repository = ProgramRepository()->Repository()) {
            SetUpMissingFileDatabase(
                &repository->Database(), repository->Location(),
                [repository](const TlpdbPackage& p) { return repository->ContainerAddress(p); },
                tpm, app.GetProfile(), app.Console());
            app.GetProfile().PutString("Settings", "PackageDatabaseDigest",
                                       repository->DatabaseDigest());
        }
    }
    // Without a repository the class and package lists still name what is installed.
    if (!platform::PathExists(platform::JoinPath(tpm, "cls.tpi")) ||
        !platform::PathExists(platform::JoinPath(tpm, "pkg.tpi"))) {
        wxBusyCursor wait;
        std::string error;
        if (!WriteInstalledIndexes(
                {platform::JoinPath(app.Data().TdsPath(), "texmf-dist"),
                 platform::JoinPath(app.Data().TdsPath(), "texmf"), app.Data().UserTree()},
                tpm, error))
            app.Console().Write("Cannot write the package lists: " + error + "\n");
    }
    return platform::PathExists(jitdb);
}

void ResetProgramRepository() {
    TheRepository().reset();
}

InstallerSetup ProgramInstallerSetup(bool withRepository) {
    app::QuireApp& app = App();
    InstallerSetup setup;
    setup.roots.tdsPath = app.Data().TdsPath();
    setup.roots.programDirectory = app.ProgramDirectory();
    setup.roots.repositoryFolder = app.GetProfile().GetString("Settings", "TPMrepository", "");
    setup.roots.installTree = ProgramInstallTree();
    setup.localDataPath = app.Data().LocalDataPath();
    setup.prompter = &app.GetPrompter();
    setup.console = &app.Console();
    setup.progress.show = [](const std::string& text) { Progress().Show(text); };
    setup.progress.step = [](int64_t done, int64_t total) { return Progress().Step(done, total); };
    setup.progress.hide = [] { Progress().Hide(); };
    setup.regenerateDatabases = [] { App().RegeneratePackageDatabases(); };
    setup.fontMaps = &app.FontMaps();
    setup.netAccess = [] { return App().GetSettings().netAccess != 0; };
    setup.repository = withRepository ? ProgramRepository() : nullptr;
    return setup;
}

std::unique_ptr<app::Subsystem> MakePackagesSubsystem() {
    return std::make_unique<PackagesSubsystem>();
}

}  // namespace quire::packages::ui
