/*
 * Keeps the list of open projects in step with the open document windows and passes format, mode
 * and word list between the current project and the rest of the program. The manager owns each
 * project through a unique_ptr, and the raw pointers it hands out stay valid until CloseProject or
 * CloseAll destroys that project. CurrentProject scans the windows from the top down, so the
 * format, mode and word-list handlers and tile planning all act on the project of the topmost
 * eligible document. Synchronize opens projects for new documents and closes those left without
 * windows. It then sends the top project's format and mode to the typesetting side and takes back
 * whatever that side refuses.
 */
#include "projects/core/project_manager.h"

#include <algorithm>

#include "platform/paths.h"
#include "projects/core/project_paths.h"

namespace quire::projects {

namespace {

// Strips trailing slashes and backslashes but keeps at least one character, so "/" stays "/" and
// "tpl/" becomes "tpl", and folder comparisons ignore a trailing separator.
std::string WithoutTrailingSeparators(std::string_view folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.remove_suffix(1);
    return std::string(folder);
}

}  // namespace

CProjectManager::CProjectManager(ProjectServices services, app::Profile& profile,
                                 std::vector<std::string> templateFolders)
    : m_services(services), m_profile(profile) {
    // Empty entries are skipped, and the rest are stored trimmed so that IsEligible compares
    // trimmed folders with trimmed folders.
    for (const std::string& folder : templateFolders)
        if (!folder.empty())
            m_templateFolders.push_back(WithoutTrailingSeparators(folder));
}

// The first match in opening order wins, so a path listed by two projects always resolves to the
// earlier one.
CProject* CProjectManager::FindProject(const std::string& path) const {
    for (const auto& project : m_projects)
        if (project->Contains(path))
            return project.get();
    return nullptr;
}

bool CProjectManager::IsEligible(const std::string& path) const {
    // An untitled document has no path and so no project.
    if (path.empty())
        return false;
    // Only the document's own folder is compared, so a file in a subfolder of a template folder is
    // still eligible.
    std::string folder = WithoutTrailingSeparators(platform::FolderPart(path));
    return std::none_of(m_templateFolders.begin(), m_templateFolders.end(),
                        [&](const std::string& t) { return SamePath(folder, t); });
}

CProject* CProjectManager::CurrentProject() const {
    // Ineligible windows and documents that no project contains are skipped, so an untitled window
    // on top does not hide the project below it.
    for (const DocumentWindow& w : m_services.windows.Windows()) {
        if (!IsEligible(w.path))
            continue;
        if (CProject* project = FindProject(w.path))
            return project;
    }
    return nullptr;
}

std::string CProjectManager::CurrentMainFile() const {
    CProject* project = CurrentProject();
    return project ? project->MainFile() : std::string();
}

CProject* CProjectManager::OpenProject(const std::string& path) {
    CProject* project = FindProject(path);
    if (!project) {
        m_projects.push_back(std::make_unique<CProject>(path, m_services));
        project = m_projects.back().get();
    }
    std::string document = project->DocumentToShow();
    if (!document.empty())
        m_services.windows.OpenDocument(document);
    m_services.windows.ProjectsChanged();
    return project;
}

bool CProjectManager::CloseProject(CProject* project) {
    auto it = std::find_if(m_projects.begin(), m_projects.end(),
                           [&](const auto& p) { return p.get() == project; });
    if (it == m_projects.end())
        return true;
    // The project leaves the list before Close runs, so FindProject cannot return it while its
    // documents close, and it is destroyed even when Close reports a cancelled prompt.
    std::unique_ptr<CProject> owned = std::move(*it);
    m_projects.erase(it);
    bool closed = owned->Close();
    owned.reset();
    m_services.windows.ProjectsChanged();
    return closed;
}

bool CProjectManager::CloseAll() {
    std::string recorded;
    bool closed = true;
    while (!m_projects.empty()) {
        std::unique_ptr<CProject> project = std::move(m_projects.front());
        m_projects.erase(m_projects.begin());
        // The path is recorded even when Close fails, so every project that was open gets
        // reopened, joined by '|' as in "a.wyp|b.wyp".
        if (!project->Close())
            closed = false;
        if (!recorded.empty())
            recorded += '|';
        recorded += project->ProjectFilePath();
    }
    m_profile.PutString("Workspace", "Projects", recorded);
    return closed;
}

void CProjectManager::RestoreOpenProjects() {
    if (m_services.settings.projectReopen == 0)
        return;
    std::string recorded = m_profile.GetString("Workspace", "Projects", "");
    size_t start = 0;
    // The test uses "<=" so that the piece after the last '|' is read. With "a|b", the loop reads
    // "a", then sets start to 2, reads "b" and stops at 4.
    while (start <= recorded.size()) {
        size_t end = recorded.find('|', start);
        if (end == std::string::npos)
            end = recorded.size();
        std::string path = recorded.substr(start, end - start);
        if (!path.empty() && platform::PathExists(path))
            OpenProject(path);
        start = end + 1;
    }
}

void CProjectManager::OnFormatChanged(const std::string& format) {
    if (CProject* project = CurrentProject())
        project->SetTexFormat(format);
}

void CProjectManager::OnModeChanged(const std::string& mode) {
    if (CProject* project = CurrentProject())
        project->SetTypesetMode(mode);
}

std::string CProjectManager::GetSpellWordList() {
    // A project without a list is given the default and keeps it, so later changes to the default
    // no longer reach that project.
    const std::string& fallback = m_services.settings.ispellHash;
    CProject* project = CurrentProject();
    if (!project)
        return fallback;
    if (project->SpellWordList().empty())
        project->SetSpellWordList(fallback);
    return project->SpellWordList();
}

void CProjectManager::SetSpellWordList(const std::string& list) {
    if (list.empty())
        return;
    if (CProject* project = CurrentProject())
        project->SetSpellWordList(list);
}

bool CProjectManager::Synchronize(std::uint64_t nowMs, bool force) {
    // With m_lastSync at 10000, a call at 15000 does not run and a call at 15001 does. Because
    // m_lastSync starts at 0, unforced calls up to 5000 do not run.
    if (!force && nowMs <= m_lastSync + kSyncIntervalMs)
        return false;
    m_lastSync = nowMs;

    std::vector<const CProject*> live;
    for (const DocumentWindow& document : m_services.windows.Windows()) {
        if (!IsEligible(document.path))
            continue;
        CProject* project = FindProject(document.path);
        // A document that is not yet listed joins the project named after it, so "ch1.tex" joins
        // the project "ch1.wyp".
        if (!project) {
            project = FindProject(ReplaceExtension(document.path, "wyp"));
            if (project)
                project->AddFile(document.path);
        }
        if (!project) {
            project = OpenProject(document.path);
            // OpenProject may bring its DocumentToShow to the front, so the document found here is
            // activated again.
            m_services.windows.Activate(document.handle);
        }
        live.push_back(project);
    }

    // Dead projects are gathered first because CloseProject erases from m_projects, which would
    // break the loop over it.
    std::vector<CProject*> dead;
    for (const auto& project : m_projects)
        if (std::find(live.begin(), live.end(), project.get()) == live.end())
            dead.push_back(project.get());
    for (CProject* project : dead)
        CloseProject(project);

    // The windows are read again because the opening and closing above changed them.
    std::vector<DocumentWindow> windows = m_services.windows.Windows();
    if (windows.empty())
        return true;
    CProject* project = FindProject(windows.front().path);
    if (!project)
        return true;
    m_services.windows.SelectInTree(*project, windows.front().path);
    TypesetSelection& typeset = m_services.typeset;
    // When the typesetting side refuses the project's format, the project takes that side's
    // current format so the two agree.
    if (!platform::EqualNoCase(project->TexFormat(), typeset.CurrentFormat()) &&
        !typeset.SelectFormat(project->TexFormat()))
        project->SetTexFormat(typeset.CurrentFormat());
    if (!platform::EqualNoCase(project->TypesetMode(), typeset.CurrentMode()) &&
        !typeset.SelectMode(project->TypesetMode()))
        project->SetTypesetMode(typeset.CurrentMode());
    return true;
}

TilePlan CProjectManager::PlanTileProject() const {
    TilePlan plan;
    std::vector<DocumentWindow> windows = m_services.windows.Windows();
    const CProject* current = CurrentProject();
    if (!current) {
        plan.tileAll = true;
        for (const DocumentWindow& w : windows)
            plan.tiled.push_back(w.handle);
        return plan;
    }
    std::vector<const DocumentWindow*> others;
    for (const DocumentWindow& w : windows) {
        bool own = current->Contains(w.path);
        // Every DVI window of the project is tiled. The first other project window, which is the
        // topmost one, becomes the lead.
        if (own && platform::EqualNoCase(platform::Extension(w.path), "dvi")) {
            plan.tiled.push_back(w.handle);
        } else if (own && !plan.lead) {
            plan.lead = w.handle;
            plan.tiled.push_back(w.handle);
        } else {
            others.push_back(&w);
        }
    }
    // The project's remaining windows stack under the lead. When there is no lead, every window in
    // others is foreign and only moves to the bottom.
    for (const DocumentWindow* w : others) {
        if (plan.lead && current->Contains(w->path))
            plan.underLead.push_back(w->handle);
        else
            plan.toBottom.push_back(w->handle);
    }
    return plan;
}

}  // namespace quire::projects
