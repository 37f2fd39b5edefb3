/*
 * Runs the program's start-up and shutdown and serves the commands the application object owns.
 * OnInit calls StartUp, which builds the settings store and prompter and hands the start over to a
 * running instance if there is one. Otherwise it prepares data paths, font maps and the child
 * environment, then creates the document manager and main frame, calling subsystems and seam hooks
 * at fixed points. The recent-file lists relabel their menu entries after every change and are
 * stored as numbered File entries in a profile section. OnExit runs the subsystems first, saves
 * settings and file lists in one batch, ends processes, flushes the store and deletes the document
 * manager.
 */
#include "app/ui/quire_app.h"

#include <unistd.h>
#include <wx/busyinfo.h>
#include <wx/dcscreen.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "app/core/command_ids.h"
#include "app/core/desktop.h"
#include "app/core/tex_environment.h"
#include "app/core/tips.h"
#include "app/core/updates.h"
#include "app/ui/console_pane.h"
#include "app/ui/directories_dialog.h"
#include "app/ui/documents.h"
#include "app/ui/main_frame.h"
#include "app/ui/settings_sheet.h"
#include "app/ui/splash.h"
#include "app/ui/tip_dialog.h"
#include "platform/paths.h"
#include "platform/temp_files.h"
#include "platform/ui/wx_prompter.h"
#include "platform/unattended_prompter.h"

// The process environment, copied untouched in step 3 before start-up changes it for child
// processes.
extern char** environ;

namespace quire::app {

using platform::FromWx;
using platform::ToWx;

// Set only when StartUp hands the start over to a running instance; HandedOff lets the caller tell
// that ending from a failed start-up.
bool QuireApp::s_handedOff = false;

namespace {

// The files a start names, as absolute paths, when it is a plain start (no print or typeset
// request); nothing is said about the arguments here, the running program opens the files.
std::vector<std::string> FilesToHandOver(const std::vector<std::string>& args) {
    // A silent prompter, so this early parse never shows a message; the parse that may ask the
    // user comes later, in step 12.
    platform::UnattendedPrompter silent;
    const ParseResult parsed = ParseCommandLine(args, silent);
    // An empty list when parsing says stop or when the start prints or typesets.
    if (!parsed.proceed || parsed.line.printRequest || parsed.line.typesetRequest)
        return {};
    std::vector<std::string> files;
    std::error_code ec;
    for (const std::string& file : parsed.line.files) {
        // The error_code overload does not throw; on failure the path is passed on as given. The
        // running program has its own working folder, so relative names are made absolute here,
        // e.g. "a/../b.tex" started in /home/u becomes "/home/u/b.tex".
        const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
        files.push_back(ec ? file : absolute.lexically_normal().string());
    }
    return files;
}

}  // namespace

// ---- recent-file lists ----

void RecentFileList::Relabel() {
    // Walks every menu the history is attached to; entry i is the item with id base + i, and a
    // menu without that item is skipped.
    for (auto* node = GetMenus().GetFirst(); node; node = node->GetNext()) {
        auto* menu = static_cast<wxMenu*>(node->GetData());
        for (size_t i = 0; i < GetCount(); ++i) {
            wxMenuItem* item = menu->FindItem(GetBaseId() + int(i));
            if (!item)
                continue;
            std::string shown = AbbreviatePath(FromWx(GetHistoryFile(i)), 30);
            // Ampersands in a path would read as mnemonics.
            wxString label = ToWx(shown);
            label.Replace("&", "&&");
            // The entry number is the mnemonic and counts from 1, so entry 0 reads "&1 …".
            item->SetItemLabel(wxString::Format("&%zu %s", i + 1, label));
        }
    }
}

// Each override lets the base class change the list and menus first, then relabels, so every entry
// always shows the abbreviated path.
void RecentFileList::AddFileToHistory(const wxString& file) {
    wxFileHistory::AddFileToHistory(file);
    Relabel();
}

void RecentFileList::RemoveFileFromHistory(size_t i) {
    wxFileHistory::RemoveFileFromHistory(i);
    Relabel();
}

void RecentFileList::AddFilesToMenu() {
    wxFileHistory::AddFilesToMenu();
    Relabel();
}

void RecentFileList::AddFilesToMenu(wxMenu* menu) {
    wxFileHistory::AddFilesToMenu(menu);
    Relabel();
}

// Drops entries from the end, the oldest, through the relabelling override until the count fits; 6
// entries with a new limit of 4 lose entries 5 and 6. The protected limit is then set directly.
void RecentFileList::SetMaxFiles(size_t maxFiles) {
    while (GetCount() > maxFiles)
        RemoveFileFromHistory(GetCount() - 1);
    m_fileMaxFiles = maxFiles;
}

// Entries are named from File1 up to the current limit; the first empty entry stops the reading,
// so entries after a gap are not loaded.
void RecentFileList::LoadFrom(const Profile& profile, const char* section) {
    std::vector<std::string> files;
    for (size_t i = 1; i <= size_t(GetMaxFiles()); ++i) {
        std::string f = profile.GetString(section, "File" + std::to_string(i), "");
        if (f.empty())
            break;
        files.push_back(f);
    }
    // Added oldest first so that File1 ends up on top.
    for (auto it = files.rbegin(); it != files.rend(); ++it)
        AddFileToHistory(ToWx(*it));
}

// The batch groups every write of the loop. The loop runs to the larger of the limit and
// kFileMruMax, so entries left by a longer list are deleted: with 2 files and a limit of 4, File1
// and File2 are written and File3 onwards removed where present.
void RecentFileList::SaveTo(Profile& profile, const char* section) const {
    platform::ConfigBatch batch(profile.Store());
    for (size_t i = 0; i < size_t(GetMaxFiles()) || i < size_t(ids::kFileMruMax); ++i) {
        std::string entry = "File" + std::to_string(i + 1);
        if (i < GetCount())
            profile.PutString(section, entry, FromWx(GetHistoryFile(i)));
        else if (profile.HasEntry(section, entry))
            profile.Store().DeleteValue(platform::ConfigRoot::CurrentUser,
                                        profile.SectionKey(section), entry);
    }
}

// ---- the document manager ----

namespace {

// Overrides only the history factory, so the document manager's file list is a RecentFileList of
// the stored length.
class QuireDocManager : public wxDocManager {
public:
    explicit QuireDocManager(QuireApp& app) : m_app(app) {}
    wxFileHistory* OnCreateFileHistory() override {
        // The stored length is kept within 1..kFileMruMax, so 0 or a negative value gives one
        // entry; the settings must be loaded before this runs, which is why step 16 loads them
        // first.
        int n = std::clamp(m_app.GetSettings().mru, 1, ids::kFileMruMax);
        return new RecentFileList(size_t(n), ids::kFileMruFirst);
    }

private:
    QuireApp& m_app;
};

}  // namespace

// ---- the application ----

namespace {

// The folders of TrueType fonts on this system (the TrueType list's default).
std::vector<std::string> SystemFontFolders() {
    // Only folders that exist are listed; when none does, /usr/share/fonts is returned unchecked.
    std::vector<std::string> out;
    for (const char* f : {"/usr/share/fonts/truetype", "/usr/local/share/fonts"})
        if (platform::IsFolder(f))
            out.push_back(f);
    if (out.empty())
        out.push_back("/usr/share/fonts");
    return out;
}

}  // namespace

QuireApp::QuireApp() = default;
QuireApp::~QuireApp() = default;

std::string QuireApp::InternalOption(const std::string& name) const {
    auto it = m_internalOptions.find(name);
    return it == m_internalOptions.end() ? std::string() : it->second;
}

void QuireApp::SetInternalOption(const std::string& name, const std::string& value) {
    m_internalOptions[name] = value;
    // The "process" option switches the start log of child processes: an empty value or "0" turns
    // it off, any other value sends it to the console.
    if (name == "process")
        platform::PipeProcess::SetStartLog(value.empty() || value == "0" ? nullptr : &Console());
}

// The names are set before StartUp creates the settings store.
bool QuireApp::OnInit() {
    SetAppName("Quire");
    SetAppDisplayName("Quire");
    SetVendorName(std::string(kCompanyKey));
    if (!StartUp()) {
        // On a failed start whatever the store holds is still flushed.
        if (m_store)
            m_store->Flush();
        return false;
    }
    return true;
}

bool QuireApp::StartUp() {
    // 1. Every Linux desktop that runs the toolkit is supported.
    // 2. The settings root, and the previous version's sections moved once.
    std::vector<std::string> damage;
    // The prompter does not exist yet, so damage reports are collected and shown once it is made.
    m_store = std::make_unique<platform::ConfigStore>(
        platform::ConfigStore::DefaultFolder(),
        [&damage](const std::string& message) { damage.push_back(message); });
    m_profile = std::make_unique<Profile>(*m_store);
    m_paths = std::make_unique<ConfigPaths>(*m_store);
    // The parent window is asked for at each prompt; it stays null until the main frame is made in
    // step 16.
    m_prompter = std::make_unique<platform::WxPrompter>([this]() -> wxWindow* { return m_frame; });
    for (const auto& message : damage)
        m_prompter->MessageBox(message, "Quire", platform::Buttons::Ok, platform::Icon::Warning);
    MigrateOnce(*m_profile, kAppKeyName,
                [this](const std::string& warning) { m_prompter->MessageBox(warning); });

    // 11. One program per user: hand over to a running one. This comes before the data
    // folders and package databases are touched, so that a start that only brings the
    // running program forward neither does that work twice nor races it.
    // The files of a plain start go to the running program, which opens them; a start that
    // prints or typesets keeps its request.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(FromWx(argv[i]));
    m_instance = std::make_unique<platform::InstanceChannel>(m_store->Folder());
    // Returning false ends the program through OnInit; s_handedOff marks this as a hand-over
    // rather than a failure.
    if (m_instance->ActivateRunning(FilesToHandOver(args))) {
        s_handedOff = true;
        return false;
    }
    // Only the start that keeps running listens for later starts.
    m_instance->Listen();

    // 3. The inherited environment, untouched, for the update program.
    for (char** e = environ; e && *e; ++e)
        m_inheritedEnv.emplace_back(*e);

    // 4. Program directory and data paths.
    if (char* cwd = ::getcwd(nullptr, 0)) {
        // getcwd with a null buffer allocates the string, which is freed after the copy; this must
        // happen before the chdir below changes the working folder.
        m_launchFolder = cwd;
        std::free(cwd);
    }
    m_programDirectory = platform::ExecutableFolder();
    m_dataPaths = std::make_unique<DataPaths>(m_programDirectory, *m_profile, *m_paths);
    // A failed data-path set-up ends start-up.
    if (!m_dataPaths->SetUp(*m_prompter, m_console))
        return false;
    // Made before the font maps because their lookup callbacks call through m_lookup.
    m_lookup = std::make_unique<TexFileLookup>(m_programDirectory);
    {
        packages::FontMapSetup maps;
        maps.userMap = platform::JoinPath(m_dataPaths->UserTree(), "dvips/base/user.map");
        maps.varTree = m_dataPaths->VarTree();
        maps.programDirectory = m_programDirectory;
        // The callbacks capture this and reach the lookup and the internal options when they are
        // called, not when they are made.
        maps.lookup = [this](const std::string& name, bool install) {
            return m_lookup->Find(name, install);
        };
        maps.stopLookup = [this] { m_lookup->Stop(); };
        maps.debug = [this] { return InternalOption("mode") == "debug"; };
        m_fontMaps = std::make_unique<packages::FontMaps>(std::move(maps));
    }
    // From here relative paths resolve in the program's folder, which is why the launch folder was
    // stored first.
    if (::chdir(m_programDirectory.c_str()) != 0)
        return false;
    m_profile->PutString("Directories", "Install", m_programDirectory);

    // 5. Random numbers.
    std::srand(unsigned(std::time(nullptr)));

    // 6. No inherited TeX settings reach a child process.
    RemoveInheritedTexVariables();

    // 7. Screen resolution for 100% zoom.
    {
        wxScreenDC dc;
        wxSize ppi = dc.GetPPI();
        // The larger of the two axes, clamped to 30..300: 96 x 96 gives 96, 600 x 600 gives 300.
        m_screenDpi = std::clamp(std::max(ppi.x, ppi.y), 30, 300);
    }

    // 8-9. Child environment and package databases.
    SetChildEnvironment(*m_dataPaths, m_settings);
    RegeneratePackageDatabases();

    // 10. The in-memory settings with the defaults that depend on the installation.
    m_settings.SetInstallationDefaults(m_dataPaths->DefaultTreeList(), m_programDirectory,
                                       SystemFontFolders());
    RegisterShellSettingsPages();

    // 12. The command line.
    ParseResult parsed = ParseCommandLine(args, *m_prompter);
    // This parse may show messages through the window prompter; a parse that says stop ends
    // start-up.
    if (!parsed.proceed)
        return false;
    m_commandLine = parsed.line;
    // The start time is stored in seconds, truncated to int.
    if (m_commandLine.justUpdated)
        m_profile->PutInt("Settings", "LastUpdate", int(std::time(nullptr)));

    // 13. Nothing to initialise for components on this platform.
    // 14. Registration housekeeping.
    RegisterHousekeeping(*m_paths);

    // 15. Workspace recent-file list and the last workspace.
    m_workspaceHistory = std::make_unique<RecentFileList>(4, ids::kWorkspaceMruFirst);
    m_workspaceHistory->LoadFrom(*m_profile, "Recent Workspace Files");
    m_paths->ReadString("/HKCR/Quire.Document/WorkspaceMRUFile", m_lastWorkspace);

    // 16. Document types and the main frame. The settings are loaded first so
    // that the file list is made with its stored length.
    ExchangeSettings(kLoad);
    m_editorFont.Load(*m_profile);
    m_docManager = new QuireDocManager(*this);
    RegisterDocumentTemplates(m_docManager);
    // Subsystems hook in after the templates exist and before the main frame does.
    for (auto& sub : m_subsystems)
        sub->OnTemplatesRegistered(*this);
    m_docManager->SetLastDirectory(
        ToWx(m_profile->GetString("Directories", "FileOpen", platform::HomeFolder())));
    // From here prompts have the main frame as parent.
    m_frame = new MainFrame(*this, m_docManager);
    SetTopWindow(m_frame);

    // 17. Stale search configuration, settings, formats, tools, recent files.
    m_dataPaths->RemoveStaleSearchConfig();
    ApplyCommandLine(m_commandLine, m_settings);
    SetUserTexInput(*m_dataPaths, m_settings);
    if (m_seams.buildFormatList)
        m_seams.buildFormatList();
    if (m_seams.buildToolsMenu)
        m_seams.buildToolsMenu();
    // The File menu is attached before loading, so the added entries reach it and Relabel finds
    // their items.
    m_docManager->FileHistoryUseMenu(m_frame->FileMenu());
    // Only a RecentFileList is loaded; any other history type is skipped.
    if (auto* files = dynamic_cast<RecentFileList*>(m_docManager->GetFileHistory())) {
        files->LoadFrom(*m_profile, "Recent File List");
        files->AddFilesToMenu();
    }

    for (auto& sub : m_subsystems)
        sub->OnFrameCreated(*this, *m_frame);

    // 18. File-type registrations.
    RegisterFileTypes(*m_paths, platform::JoinPath(m_programDirectory, "quirev6"));

    // 19. The specials library writes to the console.
    if (m_seams.installSpecialsConsole)
        m_seams.installSpecialsConsole();

    // 20-21. Dropped files are accepted by the frame; placement.
    m_frame->RestorePlacement(StartedForRequest());

    // 22. Tip of the Day; a PRINT= or TEX= request runs unattended, so no modal tip stops it.
    if (m_profile->GetInt("Tip", "StartUp", 0) == 0 && !StartedForRequest())
        ShowTipOfTheDay();

    // 23. Splash.
    if (!m_commandLine.noSplash)
        ShowSplash(m_frame);

    // 24. Our own stale temporary files.
    platform::RemoveStaleTempFiles();

    // 25. Packages, dictionaries, fonts and formats.
    for (auto* step : {&m_seams.missingFileDatabaseSetUp, &m_seams.basicPackageChecks,
                       &m_seams.previousFontMigration, &m_seams.formatChecks})
        if (*step)
            (*step)();
    RebuildFontMaps();

    // 26-27. Requests of the command line, else the files it names.
    if (StartedForRequest()) {
        // A request start returns here, skipping the named files, last session's projects,
        // OnStartUpFinished, the update reminder and the first-run steps.
        RunCommandLineRequests();
        return true;
    }
    for (const auto& file : m_commandLine.files)
        m_frame->OpenDocument(file);

    // 28. Projects of the last session.
    if (m_seams.restoreOpenProjects)
        m_seams.restoreOpenProjects();
    for (auto& sub : m_subsystems)
        sub->OnStartUpFinished(*this);

    // 29. Update reminder.
    if (auto question = UpdateReminder(*m_profile, std::time(nullptr))) {
        if (m_prompter->MessageBox(*question, "Quire", platform::Buttons::YesNo,
                                   platform::Icon::Question) == platform::kYes)
            CheckForUpdatesNow();
    }

    // 30. First run.
    if (m_profile->GetInt("Settings", "FirstTime", 0) == 0)
        FirstRun();
    return true;
}

// A print request and a typeset request may both be present; printing runs first.
void QuireApp::RunCommandLineRequests() {
    if (m_commandLine.printRequest) {
        wxDocument* doc = m_frame->OpenDocument(m_commandLine.printPath);
        wxView* view = doc ? doc->GetFirstView() : nullptr;
        bool printed = false;
        if (view) {
            // Unattended; the view says in the event whether the job was sent.
            wxCommandEvent print(wxEVT_MENU, wxID_PRINT);
            // SetInt(1) marks the print as unattended; the view reports a sent job by setting the
            // extra long to 1, and ProcessEvent is false when no handler took the event.
            print.SetInt(1);
            printed = view->ProcessEvent(print) && print.GetExtraLong() == 1;
        }
        if (!printed)
            m_prompter->MessageBox("Unable to print:\n\n" + m_commandLine.printPath);
    }
    if (m_commandLine.typesetRequest) {
        // Without a typeset hook the error flag is -1; OnRun ORs it into the exit code.
        m_errorFlag = m_seams.typesetRequest ? m_seams.typesetRequest(m_commandLine.typesetPath,
                                                                      m_commandLine.formatName)
                                             : -1;
    }
    // Save what was changed (asking as usual); then end without waiting for the typesetter.
    if (m_docManager->CloseDocuments(false)) {
        m_frame->CallAfter([this] {
            m_frame->StorePlacement();
            m_frame->Destroy();
        });
    } else {
        m_frame->RestorePlacement(false);
    }
}

void QuireApp::FirstRun() {
    // Written before the rest, so the first-run steps run once per profile.
    m_profile->PutInt("Settings", "FirstTime", 1);
    ShowHelpTopic("/QuireQuickStart/Introduction.htm");
    std::string target = platform::JoinPath(m_dataPaths->UserTree(), "Samples/QuireIntro");
    CopyForMigration(platform::JoinPath(m_programDirectory, "Samples/QuireIntro"), target,
                     *m_prompter);
    std::string dvi = platform::JoinPath(target, "QuireIntro.dvi");
    // The sample DVI is opened only if the copy produced it.
    if (platform::PathExists(dvi))
        m_frame->OpenDocument(dvi);
}

int QuireApp::OnRun() {
    int rc = wxApp::OnRun();
    // The error flag is ORed into the loop's result: 0 with a flag of 2 gives 2, and a flag of -1
    // gives -1.
    return rc | m_errorFlag;
}

int QuireApp::OnExit() {
    for (auto& sub : m_subsystems)
        sub->OnExit(*this);
    if (m_profile) {
        // One batch covers the settings and both file lists.
        platform::ConfigBatch batch(*m_store);
        ExchangeSettings(kSave);
        // The document manager is null when StartUp ended before step 16.
        if (auto* files = m_docManager
                              ? dynamic_cast<RecentFileList*>(m_docManager->GetFileHistory())
                              : nullptr)
            files->SaveTo(*m_profile, "Recent File List");
        if (m_workspaceHistory)
            m_workspaceHistory->SaveTo(*m_profile, "Recent Workspace Files");
    }
    m_processes.TerminateAll();
    m_pdfViewer.ExitPdfViewer();
    if (m_lookup)
        m_lookup->Stop();
    ClearChildEnvironment();
    if (m_store)
        m_store->Flush();
    delete m_docManager;
    m_docManager = nullptr;
    return wxApp::OnExit();
}

void QuireApp::RebuildFontMaps() {
    // The tree list and console are set again on each rebuild, so current settings apply.
    m_fontMaps->Setup().treeList = m_settings.tdsArchivePath;
    m_fontMaps->Setup().console = &Console();
    m_fontMaps->RebuildAll();
}

void QuireApp::RegeneratePackageDatabases() {
    std::unique_ptr<wxBusyInfo> busy;
    // A busy window appears at the first report that has work and goes at the report where done
    // equals total; with total 0 the first report is done == total, so no window is shown. Leaving
    // the function also removes it.
    quire::app::RegeneratePackageDatabases(*m_dataPaths, *m_lookup, [&busy](int done, int total) {
        if (done == 0 && total > 0)
            busy = std::make_unique<wxBusyInfo>(ToWx(std::string(kRegeneratingDatabasesText)));
        else if (done == total)
            busy.reset();
    });
}

void QuireApp::ExchangeSettings(int direction) {
    m_settings.ExchangeAll(*m_profile, direction);
    // Saving writes the install folder again; loading applies the viewer command.
    if (direction == kSave)
        m_profile->PutString("Directories", "Install", m_programDirectory);
    else
        ApplyPdfViewerSetting();
}

void QuireApp::ApplyPdfViewerSetting() {
    m_pdfViewer.SetConsole(&m_console);
    m_pdfViewer.SetCommand(m_settings.pdfViewerCommand.empty() ? "xdg-open"
                                                               : m_settings.pdfViewerCommand);
}

void QuireApp::SettingsChanged() {
    ApplyPdfViewerSetting();
    if (auto* files = m_docManager ? dynamic_cast<RecentFileList*>(m_docManager->GetFileHistory())
                                   : nullptr) {
        // The list is rebuilt only when the clamped length differs from the current limit.
        size_t want = size_t(std::clamp(m_settings.mru, 1, ids::kFileMruMax));
        if (want != size_t(files->GetMaxFiles())) {
            // The paths are copied newest first, the numbered items destroyed in every attached
            // menu, the list emptied, the limit set, and the paths added back oldest first, so
            // order is kept. With 6 files and a new length of 4, the base class drops the oldest
            // as the list fills and the newest 4 remain.
            std::vector<wxString> kept;
            for (size_t i = 0; i < files->GetCount(); ++i)
                kept.push_back(files->GetHistoryFile(i));
            for (auto* node = files->GetMenus().GetFirst(); node; node = node->GetNext()) {
                auto* menu = static_cast<wxMenu*>(node->GetData());
                for (size_t i = 0; i < size_t(ids::kFileMruMax); ++i)
                    if (menu->FindItem(ids::kFileMruFirst + int(i)))
                        menu->Destroy(ids::kFileMruFirst + int(i));
            }
            while (files->GetCount())
                files->wxFileHistory::RemoveFileFromHistory(0);
            files->SetMaxFiles(want);
            for (auto it = kept.rbegin(); it != kept.rend(); ++it)
                files->AddFileToHistory(*it);
            files->AddFilesToMenu();
        }
    }
}

void QuireApp::AskInternalOption() {
    auto answer = m_prompter->InputBox("Internal Debugging", "Enter a debugging code:");
    if (!answer)
        return;
    // Input must be "name=value" with a non-empty name; "mode=debug" sets mode, and "process="
    // sets an empty value, turning the start log off.
    auto eq = answer->find('=');
    if (eq == std::string::npos || eq == 0)
        return;
    SetInternalOption(answer->substr(0, eq), answer->substr(eq + 1));
}

void QuireApp::ShowTipOfTheDay() {
    ShowTipDialog(*this);
}

void QuireApp::ShowHelpTopic(const std::string& topic, const std::string&) {
    // The help pages are HTML files below the program directory's "help" folder.
    std::string file = platform::JoinPath(m_programDirectory, "help") + topic;
    if (!platform::PathExists(file) || !wxLaunchDefaultBrowser(ToWx("file://" + file)))
        m_prompter->MessageBox("No Help available for this topic.");
}

void QuireApp::ShowDialogHelp(const std::string& dialog) {
    // Only the Settings dialog has a help page.
    static const char* const kDialogsWithHelp[] = {"Settings"};
    for (const char* d : kDialogsWithHelp)
        if (dialog == d)
            return ShowHelpTopic("/quirev6/Settings.htm", "Dialog Help");
    m_prompter->MessageBox("No Help available for this dialog.");
}

void QuireApp::CheckForUpdatesNow() {
    // The check time is stored even when no network access is allowed or the update program cannot
    // start.
    m_profile->PutInt("Settings", "LastUpdate", int(std::time(nullptr)));
    if (!m_settings.netAccess) {
        GoToUpdateWebsite();
        return;
    }
    std::string updater = platform::JoinPath(m_programDirectory, "updater");
    // The update program must exist and be executable before a command is built.
    if (::access(updater.c_str(), X_OK) != 0) {
        m_prompter->MessageBox("The update program could not be started:\n\n" + updater +
                                   "\n\nIt is not installed with this copy of Quire.",
                               "Quire", platform::Buttons::Ok, platform::Icon::Error);
        return;
    }
    std::string command = "\"" + updater + "\" " + UpdaterArguments(InternalOption("update"));
    wxExecuteEnv env;
    env.cwd = ToWx(m_programDirectory);
    // The update program gets the environment copied in step 3, not the one changed for child
    // processes; entries without "=" are skipped.
    for (const auto& entry : m_inheritedEnv) {
        auto eq = entry.find('=');
        if (eq != std::string::npos)
            env.env[ToWx(entry.substr(0, eq))] = ToWx(entry.substr(eq + 1));
    }
    // Started asynchronously; a result of 0 or less means the process did not start.
    if (wxExecute(ToWx(command), wxEXEC_ASYNC, nullptr, &env) <= 0)
        m_prompter->MessageBox("The update program could not be started:\n\n" + updater, "Quire",
                               platform::Buttons::Ok, platform::Icon::Error);
}

void QuireApp::GoToUpdateWebsite() {
    // With network access off, a message is shown instead of the web page.
    if (m_settings.netAccess)
        wxLaunchDefaultBrowser(ToWx(UpdatePage()));
    else
        m_prompter->MessageBox(OfflineUpdateText());
}

void QuireApp::ShowDefaultSettings() {
    ShowSettingsSheet(m_frame, *this);
}

void QuireApp::ShowDirectories() {
    // Changes made in the dialog rebuild the font maps through the callback.
    ShowDirectoriesDialog(m_frame, *this, SystemFontFolders(), [this] { RebuildFontMaps(); });
}

void QuireApp::ReassociateFiles() {
    m_paths->WriteString("/HKCR/.DVI/", "");
    m_paths->WriteString("/HKCR/.TEX/", "");
    // The stored associations are cleared before the file types are registered again.
    m_paths->DeleteKey(
        "/HKCU/Software/Microsoft/Windows/CurrentVersion/Explorer/FileExts/.dvi/Application/");
    m_paths->DeleteKey(
        "/HKCU/Software/Microsoft/Windows/CurrentVersion/Explorer/FileExts/.tex/Application/");
    std::string exe = platform::JoinPath(m_programDirectory, "quirev6");
    RegisterFileTypes(*m_paths, exe);
    // The desktop's own association: a launcher in the user's applications folder made the
    // default for TeX sources and DVI files.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME when set and non-empty, else ~/.local/share.
    std::string apps =
        (dataHome && *dataHome ? std::string(dataHome) : platform::HomeFolder() + "/.local/share") +
        "/applications";
    platform::CreateFolders(apps);
    {
        // The stream closes at the end of the block, so the launcher is complete before xdg-mime
        // runs.
        std::ofstream desktop(apps + "/quire.desktop");
        desktop << "[Desktop Entry]\nType=Application\nName=Quire\n"
                   "Comment=TeX and LaTeX authoring environment\n"
                << "Exec=\"" << exe << "\" %F\n"
                << "MimeType=text/x-tex;application/x-tex;application/x-dvi;\n"
                   "Categories=Office;Publishing;\nTerminal=false\n";
    }
    // Run synchronously; wxEXEC_NODISABLE keeps the program's windows enabled meanwhile.
    wxExecute("xdg-mime default quire.desktop text/x-tex application/x-dvi",
              wxEXEC_SYNC | wxEXEC_NODISABLE);
    wxExecute(ToWx("update-desktop-database \"" + apps + "\""), wxEXEC_SYNC | wxEXEC_NODISABLE);
    m_prompter->MessageBox("TeX and DVI files reassociated");
}

}  // namespace quire::app

// Defines the application object's creation and wxGetApp without defining main.
wxIMPLEMENT_APP_NO_MAIN(quire::app::QuireApp);
