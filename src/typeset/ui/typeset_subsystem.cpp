/*
 * Connects the typesetting controller to the running application. OnTemplatesRegistered builds a
 * TypesetController from the app's services and gives it adapters for the open editor documents,
 * the workspace projects and the main frame's windows. It also supplies a graphics converter and
 * fills the app seams for format lists, startup checks, startup typeset requests and format
 * rebuilds. OnFrameCreated adds the TeX menu entries, binds the commands, sets the project hooks
 * and missing-file installation, and starts a pump. Idle events and a 50 ms timer drive that pump,
 * which advances the controller and shows the result dialog when a run finishes. Detach, on frame
 * destruction or exit, stops the pump and clears the hooks; OnExit also clears the seams and
 * cancels a running typesetter.
 */
#include "typeset/ui/typeset_subsystem.h"

#include <wx/choice.h>
#include <wx/docview.h>
#include <wx/menu.h>
#include <wx/stc/stc.h>
#include <wx/timer.h>

#include "app/core/command_ids.h"
#include "app/ui/main_frame.h"
#include "app/ui/quire_app.h"
#include "editor/ui/editor_hooks.h"
#include "editor/ui/quire_win_doc.h"
#include "editor/ui/quire_win_view.h"
#include "output/core/graphics_converter.h"
#include "packages/core/jitdb.h"
#include "packages/ui/packages_ui.h"
#include "platform/paths.h"
#include "platform/ui/wx_prompter.h"
#include "projects/core/project.h"
#include "projects/core/project_manager.h"
#include "projects/ui/projects_ui.h"
#include "typeset/core/missing_files.h"
#include "typeset/core/typeset_controller.h"
#include "typeset/ui/typeset_dialogs.h"

namespace quire::typeset::ui {

using app::ids::Fold;
using platform::FromWx;
using platform::ToWx;

namespace {

// The controller's command ids pass through Fold to become frame ids; the format items use
// kFormatMenuCount consecutive ids from kFormatFirstId, which the range binding in BindCommands
// relies on.
constexpr int kTypesetId = Fold(kTypesetCommandId);
constexpr int kPdfId = Fold(kPdfCommandId);
constexpr int kCancelId = Fold(kCancelCommandId);
constexpr int kTerminateId = Fold(kTerminateCommandId);
constexpr int kInitexId = Fold(kInitexCommandId);
constexpr int kFormatFirstId = Fold(kFormatMenuFirstId);
constexpr int kFormatLastId = kFormatFirstId + app::ids::kFormatMenuCount - 1;
// Period of the timer that calls Pump in addition to idle events.
constexpr int kPumpMs = 50;

// A null document gives an empty path, which SamePath never matches.
std::string DocumentPath(const wxDocument* doc) {
    return doc ? FromWx(doc->GetFilename()) : std::string();
}

// Empty paths never match, so an unnamed document is never taken for a requested file.
bool SamePath(const std::string& a, const std::string& b) {
    return !a.empty() && a == b;
}

// The editor's open TeX documents.
class OpenEditorDocuments final : public EditorDocuments {
public:
    explicit OpenEditorDocuments(app::QuireApp& app) : m_app(app) {}

    // Returns the whole buffer of the matching open TeX document; nullopt when none is open or it
    // has no buffer.
    std::optional<std::string> OpenText(const std::string& path) const override {
        if (auto* doc = Find(path))
            if (auto* buffer = doc->Buffer())
                return buffer->GetTextRange(0, buffer->Length());
        return std::nullopt;
    }

    bool HasUnsavedChanges(const std::string& path) const override {
        auto* doc = Find(path);
        return doc && doc->IsModified();
    }

    bool SaveModifiedDocuments(bool) override {
        // Each document's own save question follows the automatic-save setting during this
        // phase.
        wxDocManager* docs = m_app.DocManager();
        // Without a document manager nothing can need saving, so typesetting may go on.
        if (!docs)
            return true;
        editor::ui::SaveAllBeforeTypesetting phase;
        // Stops at the first document whose save question is refused, and the false result lets
        // the caller abandon the run.
        for (wxDocument* doc : docs->GetDocumentsVector())
            if (doc->IsModified() && !doc->OnSaveModified())
                return false;
        return true;
    }

    // Opens or raises the file through the frame, then moves the first TeX view of it to the line
    // and focuses its control; false when the frame refuses, or when no TeX view exists.
    bool GoToTeXLine(const std::string& path, int line) override {
        app::MainFrame* frame = m_app.Frame();
        if (!frame || !frame->OpenDocument(path))
            return false;
        auto* doc = Find(path);
        if (!doc)
            return false;
        for (wxView* view : doc->GetViewsVector()) {
            if (auto* texView = dynamic_cast<editor::ui::CQuireWinView*>(view)) {
                texView->Activate(true);
                texView->GoToTeXLine(line);
                if (texView->Ctrl())
                    texView->Ctrl()->SetFocus();
                return true;
            }
        }
        return false;
    }

private:
    // Only CQuireWinDoc documents count, matched by exact file name string, so other document
    // types showing the same path are skipped.
    editor::ui::CQuireWinDoc* Find(const std::string& path) const {
        wxDocManager* docs = m_app.DocManager();
        if (!docs)
            return nullptr;
        for (wxDocument* doc : docs->GetDocumentsVector())
            if (auto* tex = dynamic_cast<editor::ui::CQuireWinDoc*>(doc))
                if (SamePath(DocumentPath(tex), path))
                    return tex;
        return nullptr;
    }

    app::QuireApp& m_app;
};

// The open projects of the workspace bar.
class OpenProjectLookup final : public ProjectLookup {
public:
    // Each call fetches the open projects afresh; with none, lookups give nothing and updates are
    // dropped.
    std::optional<std::string> FindProjectMainFile(const std::string& path) const override {
        auto* projects = projects::ui::OpenProjects();
        auto* project = projects ? projects->FindProject(path) : nullptr;
        if (!project)
            return std::nullopt;
        return project->MainFile();
    }
    std::string CurrentMainFile() const override {
        auto* projects = projects::ui::OpenProjects();
        return projects ? projects->CurrentMainFile() : std::string();
    }
    // Only the project that owns the typeset file is rebuilt from the run's files.
    void RebuildFromRun(const std::string& typesetFile,
                        const std::vector<std::string>& runFiles) override {
        auto* projects = projects::ui::OpenProjects();
        if (auto* project = projects ? projects->FindProject(typesetFile) : nullptr)
            project->RebuildFromRun(typesetFile, runFiles);
    }
    // Unlike the lookups above, a new file goes to the current project, not to the project owning
    // the path.
    void AddFile(const std::string& path) override {
        auto* projects = projects::ui::OpenProjects();
        if (auto* project = projects ? projects->CurrentProject() : nullptr)
            project->AddFile(path);
    }
    void OnFormatChanged(const std::string& format) override {
        if (auto* projects = projects::ui::OpenProjects())
            projects->OnFormatChanged(format);
    }
    void OnModeChanged(const std::string& mode) override {
        if (auto* projects = projects::ui::OpenProjects())
            projects->OnModeChanged(mode);
    }
};

// The main frame and its document windows.
class FrameRunWindows final : public RunWindows {
public:
    explicit FrameRunWindows(app::QuireApp& app) : m_app(app) {}

    // Any document type counts here, unlike OpenEditorDocuments::Find, so an open preview of the
    // output file is found.
    bool IsPreviewOpen(const std::string& path) const override {
        wxDocManager* docs = m_app.DocManager();
        if (!docs)
            return false;
        for (wxDocument* doc : docs->GetDocumentsVector())
            if (SamePath(DocumentPath(doc), path))
                return true;
        return false;
    }
    void OpenDocument(const std::string& path) override {
        if (app::MainFrame* frame = m_app.Frame())
            frame->OpenDocument(path);
    }
    void ReloadPreview(const std::string& path) override {
        // The open document reads its file again; its views keep their page.
        if (wxDocManager* docs = m_app.DocManager())
            for (wxDocument* doc : docs->GetDocumentsVector())
                if (SamePath(DocumentPath(doc), path)) {
                    doc->OnOpenDocument(doc->GetFilename());
                    return;
                }
        // With no document holding the file, it is opened instead.
        OpenDocument(path);
    }
    void BringToFront() override {
        if (app::MainFrame* frame = m_app.Frame()) {
            // A minimized frame is restored before being raised.
            if (frame->IsIconized())
                frame->Iconize(false);
            frame->Raise();
        }
    }
    void HideOutputBar() override {
        if (app::MainFrame* frame = m_app.Frame()) {
            frame->ShowOutputBar(false);
            // Focus goes to the active child window, or to the frame when no child is active.
            if (wxAuiMDIChildFrame* child = frame->GetActiveChild())
                child->SetFocus();
            else
                frame->SetFocus();
        }
    }

private:
    app::QuireApp& m_app;
};

// The program's installer services; a run that misses a file before the missing-file
// database was ever written gets it written first, from the package repository.
class ProgramMissingFileServices final : public MissingFileServices {
public:
    explicit ProgramMissingFileServices(InstallerMissingFileServices::Config config)
        : m_services(std::move(config)) {}
    // The database is made sure to exist before its path is handed out; every other method
    // forwards unchanged.
    std::string JitDbPath() override {
        packages::ui::EnsureMissingFileDatabase();
        return m_services.JitDbPath();
    }
    std::string ProgramDirectory() override { return m_services.ProgramDirectory(); }
    std::string TdsPath() override { return m_services.TdsPath(); }
    bool NetAccess() override { return m_services.NetAccess(); }
    bool InstallPackageFile(const std::string& path, bool ask) override {
        return m_services.InstallPackageFile(path, ask);
    }
    std::vector<std::string> InstallPackages(const std::vector<std::string>& names) override {
        return m_services.InstallPackages(names);
    }
    std::string FindFile(const std::string& name) override { return m_services.FindFile(name); }

private:
    InstallerMissingFileServices m_services;
};

// Derives from wxEvtHandler so it can own the pump timer and receive its events.
class TypesetSubsystem final : public app::Subsystem, public wxEvtHandler {
public:
    void OnTemplatesRegistered(app::QuireApp& app) override {
        m_app = &app;
        m_editor = std::make_unique<OpenEditorDocuments>(app);
        m_windows = std::make_unique<FrameRunWindows>(app);
        m_controller = std::make_unique<TypesetController>(
            TypesetEnvironment{app.GetSettings(), app.GetProfile(), app.Data(), app.Processes(),
                               app.OutputConsole(), app.GetPrompter(), app.PdfLink()});
        // The controller keeps raw pointers to the adapters, which the subsystem owns for its
        // whole life.
        m_controller->SetEditor(m_editor.get());
        m_controller->SetProjects(&m_projects);
        m_controller->SetWindows(m_windows.get());
        // Converted graphics are refreshed through the export side's Ghostscript runs.
        m_converter = std::make_unique<output::ExportGraphicsConverter>([&app] {
            preview::PostScriptEnvironment env;
            env.psRender = app.GetSettings().psRender;
            env.psRenderCmd = app.GetSettings().psRenderCmd;
            env.programDirectory = app.ProgramDirectory();
            env.console = &app.Console();
            env.prompter = &app.GetPrompter();
            return env;
        });
        m_controller->SetGraphicsConverter(m_converter.get());
        // Any change to the controller's formats rebuilds the format menu and box.
        m_controller->SetFormatsChangedHandler([this] { ShowFormats(); });
        // A cancel request from the output console stops the current run.
        app.OutputConsole().SetCancelHandler([this] { m_controller->CancelTypesetting(); });
        UpdateTexScheme();

        app::AppSeams& seams = app.Seams();
        seams.buildFormatList = [this] { m_controller->InitializeFormats(); };
        // Startup checks read the texscheme option first and tell the controller whether the
        // program was just updated.
        seams.formatChecks = [this] {
            UpdateTexScheme();
            m_controller->CheckFormatsAtStartup(m_app->JustUpdated());
        };
        // A typeset request at startup is routed to TypesetRequest, which waits for the run to
        // end.
        seams.typesetRequest = [this](const std::string& path, const std::string& format) {
            return TypesetRequest(path, format);
        };
        seams.rebuildFormat = [this](const std::string& macroFile,
                                     const std::function<void()>& tick) {
            return RebuildFormat(macroFile, tick);
        };
    }

    void OnFrameCreated(app::QuireApp& app, app::MainFrame& frame) override {
        m_frame = &frame;
        BuildMenu(frame);
        BindCommands(frame);
        if (wxChoice* box = frame.ModeBox())
            box->SetToolTip(ToWx(std::string(kModeBoxTooltip)));
        ShowFormats();

        auto& hooks = projects::ui::Hooks();
        // Projects typeset a file with no extra options.
        hooks.typesetFile = [this](const std::string& path) { return RunTypeset(path, ""); };
        hooks.currentFormat = [this] { return m_controller->Formats().CurrentName(); };
        // Leading spaces are stripped before selecting, so "  plain" selects "plain"; an empty or
        // all-space name selects nothing and returns false.
        hooks.selectFormat = [this](const std::string& name) {
            size_t start = name.find_first_not_of(' ');
            return start != std::string::npos && m_controller->SelectFormat(name.substr(start));
        };

        // Needs the controller made in OnTemplatesRegistered.
        ConnectMissingFiles(app);

        // Skip lets other idle handlers run too; the timer below keeps pumping when no idle events
        // arrive.
        frame.Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
            e.Skip();
            Pump();
        });
        m_timer.SetOwner(this);
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Pump(); });
        m_timer.Start(kPumpMs);
        // Destroy events from child windows also reach the frame, so only the frame's own
        // destruction detaches; Skip passes the event on.
        frame.Bind(wxEVT_DESTROY, [this, &frame](wxWindowDestroyEvent& e) {
            e.Skip();
            if (e.GetEventObject() == &frame)
                Detach();
        });
        (void)app;
    }

    void OnExit(app::QuireApp& app) override {
        // Stops the timer first, so Pump cannot run while the parts below are torn down.
        Detach();
        // The lookup callback and the controller drop the installer before it is destroyed, and
        // the installer goes before the services it refers to.
        app.Lookup().SetInstaller(nullptr);
        m_controller->SetMissingFileHandler(nullptr);
        m_missingInstaller.reset();
        m_missingServices.reset();
        if (m_controller && m_controller->Running())
            m_controller->CancelTypesetting();
        // The cancel handler and seams capture this, so they are cleared before the subsystem goes
        // away.
        app.OutputConsole().SetCancelHandler(nullptr);
        app::AppSeams& seams = app.Seams();
        seams.buildFormatList = nullptr;
        seams.formatChecks = nullptr;
        seams.typesetRequest = nullptr;
        seams.rebuildFormat = nullptr;
    }

private:
    // A run that stops for a missing file offers to install the package that has it, and a
    // lookup that may install asks the same way.
    void ConnectMissingFiles(app::QuireApp& app) {
        InstallerMissingFileServices::Config config;
        // The missing-file database lies under the TDS path as tpm/jitdb.txt.
        config.jitdbPath = platform::JoinPath(app.Data().TdsPath(), "tpm/jitdb.txt");
        config.programDirectory = app.ProgramDirectory();
        config.tdsPath = app.Data().TdsPath();
        // Network access is read from the settings on each use; zero means off.
        config.netAccess = [&app] { return app.GetSettings().netAccess != 0; };
        config.installerSetup = [] { return packages::ui::ProgramInstallerSetup(true); };
        config.findFile = [&app](const std::string& name) {
            return app.Lookup().Find(name, false);
        };
        // The path is kept for the lookup callback below, since config is moved into the services.
        m_jitdbPath = config.jitdbPath;
        m_missingServices = std::make_unique<ProgramMissingFileServices>(std::move(config));
        m_missingInstaller = std::make_unique<MissingFileInstaller>(
            *m_controller, app.OutputConsole(), app.GetProfile(), app.GetPrompter(),
            *m_missingServices);
        // The installer needs the controller and services, so it is made after both.
        m_controller->SetMissingFileHandler(m_missingInstaller.get());
        // Only a file the database knows is worth a question: the lookups of the previewer's
        // fonts would otherwise report every font no package has.
        app.Lookup().SetInstaller([this](const std::string& name) {
            platform::NullConsole quiet;
            if (!packages::LookupMissingFile(m_jitdbPath, name, quiet).Found())
                return false;
            // The lookup reports success only when the installer returns a non-empty result.
            return !m_missingInstaller->LookupAndInstall(name, true, true).empty();
        });
    }

    // Runs on frame destruction and again on exit; the second call only repeats these resets.
    void Detach() {
        m_timer.Stop();
        m_frame = nullptr;
        m_formatMenu = nullptr;
        auto& hooks = projects::ui::Hooks();
        hooks.typesetFile = nullptr;
        hooks.currentFormat = nullptr;
        hooks.selectFormat = nullptr;
    }

    // Read again before every run, so a changed texscheme option applies to the next one.
    void UpdateTexScheme() { m_controller->SetTexScheme(m_app->InternalOption("texscheme")); }

    int RunTypeset(const std::string& path, const std::string& extra,
                   const TypesetOrigin& origin = {}) {
        UpdateTexScheme();
        return m_controller->Typeset(path, extra, origin);
    }

    // A relative path is joined to the launch folder, so "paper.tex" launched from folder work
    // becomes work/paper.tex; the startup flag and format go to the controller with the run.
    int TypesetRequest(const std::string& path, const std::string& format) {
        std::string file = path;
        if (!file.empty() && !platform::IsAbsolutePath(file))
            file = platform::JoinPath(m_app->LaunchFolder(), file);
        TypesetOrigin origin;
        origin.startupRequest = true;
        origin.startupFormat = format;
        int result = RunTypeset(file, "", origin);
        // The engine is killed when its output pipe closes, so the run ends before we do.
        if (std::optional<ResultDialogRequest> request = m_controller->WaitWhileRunning())
            m_controller->FinishRun(ResultChoice::Done);
        // The returned value is the one Typeset gave when starting the run.
        return result;
    }

    // Does nothing when there is no TeX menu; the format submenu goes at position 1.
    void BuildMenu(app::MainFrame& frame) {
        wxMenuBar* bar = frame.GetMenuBar();
        int index = bar ? bar->FindMenu("TeX") : wxNOT_FOUND;
        if (index == wxNOT_FOUND)
            return;
        wxMenu* menu = bar->GetMenu(size_t(index));
        m_formatMenu = new wxMenu;
        menu->Insert(1, wxID_ANY, ToWx(std::string(kFormatMenuTitle)), m_formatMenu);
        menu->Append(kPdfId, "P&DF (directly from TeX)", "Typeset the main file directly to PDF");
        menu->Append(kCancelId, "&Cancel Typesetting", "Stop the typesetter (Esc)");
        menu->AppendSeparator();
        menu->Append(kInitexId, "&INITeX...", "Make a format file");
    }

    void ShowFormats() {
        const FormatList& formats = m_controller->Formats();
        if (m_formatMenu) {
            // The format menu is rebuilt from scratch each time.
            while (m_formatMenu->GetMenuItemCount() > 0)
                m_formatMenu->Destroy(m_formatMenu->FindItemByPosition(0));
            for (const FormatMenuItem& item : formats.MenuItems()) {
                wxMenuItem* added = m_formatMenu->AppendCheckItem(Fold(item.id), ToWx(item.text));
                added->Check(item.checked);
                added->Enable(item.enabled);
            }
        }
        wxChoice* box = m_frame ? m_frame->FormatBox() : nullptr;
        if (!box)
            return;
        std::vector<std::string> items = formats.BoxItems();
        // The box is refilled only when its strings differ from the list's in count or text;
        // otherwise just the selection is set.
        bool same = box->GetCount() == items.size();
        for (unsigned i = 0; same && i < items.size(); ++i)
            same = FromWx(box->GetString(i)) == items[i];
        if (!same) {
            box->Clear();
            for (const auto& item : items)
                box->Append(ToWx(item));
        }
        // An empty list selects index 0.
        box->SetSelection(formats.Empty() ? 0 : formats.Current());
    }

    // Path of the current document, empty when there is none.
    std::string ActiveDocument() const {
        wxDocManager* docs = m_app->DocManager();
        return docs ? DocumentPath(docs->GetCurrentDocument()) : std::string();
    }

    void BindCommands(app::MainFrame& frame) {
        frame.SetCommandAvailable(app::ids::kTypeset);
        // Bound after the frame's own handlers, so these answer first.
        frame.Bind(
            wxEVT_MENU,
            [this](wxCommandEvent&) {
                UpdateTexScheme();
                // The Typeset command works on the active document's path, with the texscheme
                // option read first.
                m_controller->TypesetCommand(ActiveDocument());
            },
            kTypesetId);
        frame.Bind(
            wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(m_controller->CanTypeset()); },
            kTypesetId);
        frame.Bind(
            wxEVT_MENU,
            [this](wxCommandEvent&) {
                UpdateTexScheme();
                m_controller->PdfCommand();
            },
            kPdfId);
        frame.Bind(
            wxEVT_UPDATE_UI,
            [this](wxUpdateUIEvent& e) {
                e.Enable(!m_controller->Running() && m_controller->CanTypesetPdf());
            },
            kPdfId);
        frame.Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { m_controller->CancelTypesetting(); }, kCancelId);
        frame.Bind(
            wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(m_controller->Running()); },
            kCancelId);
        frame.Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { m_controller->TerminateCommand(); },
            kTerminateId);
        frame.Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { Initex(); }, kInitexId);
        frame.Bind(
            wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(!m_controller->Running()); },
            kInitexId);
        // The index is the offset from the first format id: id kFormatFirstId + 2 chooses format
        // 2.
        frame.Bind(
            wxEVT_MENU,
            [this](wxCommandEvent& e) { m_controller->ChooseFormat(e.GetId() - kFormatFirstId); },
            kFormatFirstId, kFormatLastId);
        // The format box: the workspace bar hands the choice to the current project.
        frame.Bind(
            wxEVT_CHOICE,
            [this](wxCommandEvent& e) {
                const auto& entries = m_controller->Formats().Entries();
                int index = e.GetSelection();
                // The selection indexes Entries by position; -1 or any index past the end is
                // ignored, and only the file name part of the entry's path is passed.
                if (index >= 0 && size_t(index) < entries.size())
                    m_controller->SelectFormat(platform::FileNamePart(entries[size_t(index)].path));
            },
            app::ids::kFormatBox);
        // Esc ends a running typesetter wherever the focus is in the main window.
        frame.Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
            // Only an unmodified Esc while a run is going is taken; every other key is skipped on
            // to normal handling.
            if (e.GetKeyCode() == WXK_ESCAPE && !e.HasAnyModifiers() && m_controller->Running()) {
                m_controller->CancelTypesetting();
                return;
            }
            e.Skip();
        });
    }

    void Initex() {
        // Nothing happens during a run; a cancelled dialog starts no run either.
        if (m_controller->Running())
            return;
        InitexDialogModel model(m_app->GetProfile());
        auto choice = ShowInitexDialog(m_frame, model, m_app->GetPrompter());
        if (choice) {
            UpdateTexScheme();
            m_controller->Initex(choice->macroFile, choice->extraOptions);
        }
    }

    // An INITeX run that the caller waits for, the output pump going meanwhile.
    bool RebuildFormat(const std::string& macroFile, const std::function<void()>& tick) {
        // Fails when a run is already going or INITeX does not start.
        if (m_controller->Running())
            return false;
        UpdateTexScheme();
        if (m_controller->Initex(macroFile) != 0)
            return false;
        // Waits in place, pumping output every 50 ms and calling tick so the caller can show
        // progress.
        while (m_controller->Running()) {
            Pump();
            if (tick)
                tick();
            wxMilliSleep(50);
        }
        // The format list is rebuilt even after a failed run; success is judged only by the
        // success text appearing in the console output.
        m_controller->RebuildFormatList();
        return m_app->OutputConsole().Text().find(kInitexSuccessText) != std::string::npos;
    }

    void Pump() {
        // m_pumping blocks re-entry, since the modal result dialog runs its own event loop, which
        // sends idle and timer events that call Pump again; there is no controller before
        // OnTemplatesRegistered.
        if (m_pumping || !m_controller)
            return;
        m_pumping = true;
        // The controller is given the current steady-clock milliseconds and returns a request only
        // when a run has ended.
        std::optional<ResultDialogRequest> request = m_controller->Idle(SteadyMilliseconds());
        if (request) {
            ResultChoice choice = ShowResultDialog(m_frame, *request);
            m_controller->FinishRun(choice);
        }
        m_pumping = false;
    }

    // Members are destroyed in reverse order, so the installer goes before the services and
    // controller it refers to, and the controller before the adapters it points to.
    app::QuireApp* m_app = nullptr;
    app::MainFrame* m_frame = nullptr;
    wxMenu* m_formatMenu = nullptr;
    std::unique_ptr<OpenEditorDocuments> m_editor;
    OpenProjectLookup m_projects;
    std::unique_ptr<FrameRunWindows> m_windows;
    std::unique_ptr<output::ExportGraphicsConverter> m_converter;
    std::unique_ptr<TypesetController> m_controller;
    std::unique_ptr<MissingFileServices> m_missingServices;
    std::string m_jitdbPath;
    std::unique_ptr<MissingFileInstaller> m_missingInstaller;
    wxTimer m_timer;
    bool m_pumping = false;
};

}  // namespace

// Returns a subsystem that does nothing until the app calls OnTemplatesRegistered.
std::unique_ptr<app::Subsystem> MakeTypesetSubsystem() {
    return std::make_unique<TypesetSubsystem>();
}

}  // namespace quire::typeset::ui
