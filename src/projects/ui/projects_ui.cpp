/*
 * Registers the project document type and owns the workspace bar while the main frame exists.
 * OnFrameCreated builds the bar, publishes it through TheBar and fills the app seams with lambdas
 * that call into it. OnExit clears the seams, the opener and the pointer before it destroys the
 * bar, so no callback is left pointing at a freed bar. OpenProjects and the project opener reach
 * the bar only through TheBar, which is null outside that span.
 */
#include "projects/ui/projects_ui.h"

#include "app/ui/documents.h"
#include "app/ui/quire_app.h"
#include "projects/ui/workspace_bar.h"
#include "projects/ui/wyp_doc.h"

namespace quire::projects::ui {

namespace {

// The document type of project files.
constexpr int kProjectDocumentType = 155;

// A non-owning pointer held in a function-local static; m_bar owns the bar, and the opener lambda
// and OpenProjects read it through here.
CWorkspaceBar*& TheBar() {
    static CWorkspaceBar* bar = nullptr;
    return bar;
}

class ProjectsSubsystem final : public app::Subsystem {
public:
    void OnTemplatesRegistered(app::QuireApp& app) override {
        app::SetDocumentClasses(app.DocManager(), kProjectDocumentType, wxCLASSINFO(CWYPDoc),
                                wxCLASSINFO(app::PlainTextView));
        // The opener does nothing while no bar exists, so a project file opened before the frame
        // is created or after exit is ignored.
        CWYPDoc::SetOpener([](const std::string& path) {
            if (CWorkspaceBar* bar = TheBar())
                bar->OpenProject(path);
        });
    }

    void OnFrameCreated(app::QuireApp& app, app::MainFrame& frame) override {
        m_bar = std::make_unique<CWorkspaceBar>(app, frame);
        TheBar() = m_bar.get();
        app::AppSeams& seams = app.Seams();
        // The shell reopens the last session's projects once the files of the command line
        // are open (and not at all for a print or typeset request).
        seams.restoreOpenProjects = [this] { m_bar->RestoreOpenProjects(); };
        seams.currentMainFile = [this] { return m_bar->CurrentMainFile(); };
        seams.currentProjectDocuments = [this] { return m_bar->CurrentProjectDocuments(); };
    }

    // With no bar there is nothing to close, so closing is never blocked.
    bool OnFrameClosing(app::QuireApp&) override { return !m_bar || m_bar->FrameClosing(); }

    void OnExit(app::QuireApp& app) override {
        app::AppSeams& seams = app.Seams();
        seams.restoreOpenProjects = nullptr;
        seams.currentMainFile = nullptr;
        seams.currentProjectDocuments = nullptr;
        CWYPDoc::SetOpener(nullptr);
        TheBar() = nullptr;
        m_bar.reset();
    }

private:
    std::unique_ptr<CWorkspaceBar> m_bar;
};

}  // namespace

std::unique_ptr<app::Subsystem> MakeProjectsSubsystem() {
    return std::make_unique<ProjectsSubsystem>();
}

CProjectManager* OpenProjects() {
    return TheBar() ? TheBar()->Projects() : nullptr;
}

ProjectHooks& Hooks() {
    static ProjectHooks hooks;
    return hooks;
}

}  // namespace quire::projects::ui
