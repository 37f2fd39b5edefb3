#pragma once
// The application object: owns the process-wide state and runs start-up and
// shutdown in their fixed order.

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/filehistory.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/command_line.h"
#include "app/core/data_paths.h"
#include "app/core/file_lookup.h"
#include "app/core/profile.h"
#include "app/core/settings.h"
#include "packages/core/font_maps.h"
#include "platform/config_store.h"
#include "platform/console_sink.h"
#include "platform/instance_channel.h"
#include "platform/process.h"
#include "platform/prompter.h"
#include "typeset/core/pdf_viewer.h"
#include "typeset/core/typeset_console.h"

namespace quire::app {

class MainFrame;
class QuireApp;

/// Hooks through which the subsystems built on the shell take part in start-up
/// and shutdown. Each may be left empty; the shell then skips that step.
struct AppSeams {
    std::function<void()> buildFormatList;
    std::function<void()> buildToolsMenu;
    std::function<void()> installSpecialsConsole;
    std::function<void()> missingFileDatabaseSetUp;
    std::function<void()> basicPackageChecks;
    std::function<void()> previousFontMigration;
    std::function<void()> formatChecks;
    std::function<int(const std::string& path, const std::string& format)> typesetRequest;
    std::function<void()> restoreOpenProjects;
    std::function<std::string()> currentMainFile;
    /// Makes a format again with an INITeX run of macroFile, calling tick while it runs;
    /// true when the run succeeded.
    std::function<bool(const std::string& macroFile, const std::function<void()>& tick)>
        rebuildFormat;
    std::function<std::vector<wxDocument*>()> currentProjectDocuments;
};

/// A part of the program built on the shell. The application calls each
/// subsystem at fixed points of start-up and shutdown, in the order they were added.
class Subsystem {
public:
    virtual ~Subsystem() = default;
    /// After the document types are registered, before the main frame exists: document
    /// classes (SetDocumentClasses) and settings pages (RegisterSettingsPage).
    virtual void OnTemplatesRegistered(QuireApp&) {}
    /// After the main frame exists and the settings are loaded: menus, panes, commands.
    virtual void OnFrameCreated(QuireApp&, MainFrame&) {}
    /// Once the files of the command line and the projects of the last session are open
    /// (not in a start that prints or typesets a file).
    virtual void OnStartUpFinished(QuireApp&) {}
    /// When the main window is closing, before the documents are closed; false vetoes.
    virtual bool OnFrameClosing(QuireApp&) { return true; }
    /// At exit, before the settings are saved.
    virtual void OnExit(QuireApp&) {}
};

/// A recent-file list whose menu entries show paths abbreviated to 30 characters.
class RecentFileList : public wxFileHistory {
public:
    RecentFileList(size_t maxFiles, wxWindowID baseId) : wxFileHistory(maxFiles, baseId) {}
    void AddFileToHistory(const wxString& file) override;
    void RemoveFileFromHistory(size_t i) override;
    void AddFilesToMenu() override;
    void AddFilesToMenu(wxMenu* menu) override;
    /// Changes how many entries are kept (surplus entries are dropped).
    void SetMaxFiles(size_t maxFiles);
    void LoadFrom(const Profile& profile, const char* section);
    void SaveTo(Profile& profile, const char* section) const;

private:
    void Relabel();
};

class QuireApp : public wxApp {
public:
    QuireApp();
    ~QuireApp() override;

    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser&) override {}
    bool OnCmdLineParsed(wxCmdLineParser&) override { return true; }

    /// Adds a subsystem (before the application runs).
    void AddSubsystem(std::unique_ptr<Subsystem> subsystem) {
        m_subsystems.push_back(std::move(subsystem));
    }
    const std::vector<std::unique_ptr<Subsystem>>& Subsystems() const { return m_subsystems; }

    /// True when the process ended because another instance took over.
    static bool HandedOff() { return s_handedOff; }

    platform::ConfigStore& Store() { return *m_store; }
    Profile& GetProfile() { return *m_profile; }
    ConfigPaths& Paths() { return *m_paths; }
    Settings& GetSettings() { return m_settings; }
    EditorFont& GetEditorFont() { return m_editorFont; }
    platform::Prompter& GetPrompter() { return *m_prompter; }
    /// Where every subsystem writes its console lines (the Output bar shows it once the
    /// main frame exists).
    platform::ConsoleSink& Console() { return m_console; }
    typeset::TypesetConsole& OutputConsole() { return m_console; }
    AppSeams& Seams() { return m_seams; }
    MainFrame* Frame() const { return m_frame; }
    DataPaths& Data() { return *m_dataPaths; }
    TexFileLookup& Lookup() { return *m_lookup; }
    packages::FontMaps& FontMaps() { return *m_fontMaps; }
    /// Rebuilds the map list, the combined maps and the font map table.
    void RebuildFontMaps();
    platform::ProcessList& Processes() { return m_processes; }
    /// The one link to the desktop's PDF viewer (typesetting, export, opened PDF files).
    typeset::PdfViewer& PdfLink() { return m_pdfViewer; }
    /// True while a typesetter runs.
    bool TypesetterRunning() const { return m_processes.TypesetterRunning(); }
    /// Ends every running typesetter (with the console line that says so).
    void CancelTypesetting() { m_processes.CancelTypesetting(Console()); }
    /// Regenerates the package databases, with the window that says so.
    void RegeneratePackageDatabases();
    void ShowDirectories();
    wxDocManager* DocManager() const { return m_docManager; }
    RecentFileList* WorkspaceHistory() const { return m_workspaceHistory.get(); }

    const std::string& ProgramDirectory() const { return m_programDirectory; }
    /// The working folder the program was started in (start-up moves to the program's folder).
    const std::string& LaunchFolder() const { return m_launchFolder; }
    const std::vector<std::string>& InheritedEnvironment() const { return m_inheritedEnv; }
    int ScreenResolution() const { return m_screenDpi; }
    const CommandLine& GetCommandLine() const { return m_commandLine; }
    bool StartedForRequest() const {
        return m_commandLine.printRequest || m_commandLine.typesetRequest;
    }
    bool JustUpdated() const { return m_commandLine.justUpdated; }
    const std::string& LastWorkspace() const { return m_lastWorkspace; }
    void SetErrorFlag(int flag) { m_errorFlag = flag; }

    /// The value of an internal option ("" when unset).
    std::string InternalOption(const std::string& name) const;
    void SetInternalOption(const std::string& name, const std::string& value);

    // Commands served by the application.
    void AskInternalOption();
    void ShowTipOfTheDay();
    void ShowHelpTopic(const std::string& topic, const std::string& window = "Popup");
    void ShowDialogHelp(const std::string& dialog);
    void CheckForUpdatesNow();
    void GoToUpdateWebsite();
    void ShowDefaultSettings();
    void ReassociateFiles();
    /// Applies the file-list length and other settings that take effect at once.
    void SettingsChanged();

    /// Answers another start that asks this one to come forward; returns how many asked.
    /// The files other starts handed over are appended to files.
    int PollInstanceChannel(std::vector<std::string>* files = nullptr) {
        return m_instance ? m_instance->Poll(files) : 0;
    }
    /// True once after another program (the update program) asked this one to close.
    bool TakeCloseRequest() { return m_instance && m_instance->TakeCloseRequest(); }

    /// Bulk load or save of the settings.
    void ExchangeSettings(int direction);

private:
    bool StartUp();
    /// The viewer command of the settings ("xdg-open" when none is set).
    void ApplyPdfViewerSetting();
    void RegisterDocumentTypes();
    void RunCommandLineRequests();
    void FirstRun();

    static bool s_handedOff;
    std::unique_ptr<platform::ConfigStore> m_store;
    std::unique_ptr<Profile> m_profile;
    std::unique_ptr<ConfigPaths> m_paths;
    std::unique_ptr<platform::Prompter> m_prompter;
    std::unique_ptr<platform::InstanceChannel> m_instance;
    std::unique_ptr<RecentFileList> m_workspaceHistory;
    std::unique_ptr<DataPaths> m_dataPaths;
    std::unique_ptr<TexFileLookup> m_lookup;
    std::unique_ptr<packages::FontMaps> m_fontMaps;
    platform::ProcessList m_processes;
    typeset::TypesetConsole m_console{m_processes};
    typeset::PdfViewer m_pdfViewer;
    Settings m_settings;
    EditorFont m_editorFont;
    CommandLine m_commandLine;
    AppSeams m_seams;
    std::vector<std::unique_ptr<Subsystem>> m_subsystems;
    std::map<std::string, std::string> m_internalOptions;
    std::vector<std::string> m_inheritedEnv;
    std::string m_programDirectory;
    std::string m_launchFolder;
    std::string m_lastWorkspace;
    int m_screenDpi = 96;
    int m_errorFlag = 0;
    wxDocManager* m_docManager = nullptr;
    MainFrame* m_frame = nullptr;
};

}  // namespace quire::app

wxDECLARE_APP(quire::app::QuireApp);
