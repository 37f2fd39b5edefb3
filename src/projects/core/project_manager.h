#pragma once
// The list of open projects of the main window: keeps it in step with the
// open document windows, decides which project is current, carries format,
// mode and spelling word list between the current project and the rest of
// the program, records the list at exit and reopens it at start.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/profile.h"
#include "projects/core/project.h"

namespace quire::projects {

/// Synchronisation runs at most once in this many milliseconds.
inline constexpr std::uint64_t kSyncIntervalMs = 5000;

/// How tiling the current project treats each document window. The caller tiles `tiled` in the
/// chosen direction, then handles `underLead` and `toBottom` in their order: each is put at the
/// bottom of the stacking order without activation, the `underLead` ones first given the lead
/// window's rectangle; finally it calls Synchronize with force.
struct TilePlan {
    /// No current project: tile every document window as the plain tile command does.
    bool tileAll = false;
    /// Windows that take part, in stacking order: the project's DVI windows and the lead window.
    std::vector<WindowHandle> tiled;
    /// The topmost window of the project that is not a DVI window.
    std::optional<WindowHandle> lead;
    /// The project's other windows: they take the lead window's rectangle and go to the bottom.
    std::vector<WindowHandle> underLead;
    /// Every other window: only put at the bottom, keeping its size and position.
    std::vector<WindowHandle> toBottom;
};

class CProjectManager {
public:
    /// templateFolders are the user's and the program's template folders: their documents never
    /// get a project.
    CProjectManager(ProjectServices services, app::Profile& profile,
                    std::vector<std::string> templateFolders);
    CProjectManager(const CProjectManager&) = delete;
    CProjectManager& operator=(const CProjectManager&) = delete;

    /// The open projects in the order they were opened.
    const std::vector<std::unique_ptr<CProject>>& Projects() const { return m_projects; }
    /// The first project that contains the path, or nullptr.
    CProject* FindProject(const std::string& path) const;
    /// The project of the topmost eligible document window that a project contains, or nullptr.
    CProject* CurrentProject() const;
    /// The main file of the current project, or "".
    std::string CurrentMainFile() const;
    /// True when a document does not lie directly in a template folder.
    bool IsEligible(const std::string& path) const;

    /// Finds or builds the project of a document or project file, opens its DocumentToShow and
    /// rebuilds the tree. Never nullptr.
    CProject* OpenProject(const std::string& path);
    /// Removes a project from the list, closes it and destroys it; false when a save prompt was
    /// cancelled (its remaining documents stay open).
    bool CloseProject(CProject* project);
    /// At exit: closes every project and records their project files in Workspace/Projects.
    /// False when a save prompt was cancelled.
    bool CloseAll();
    /// At start, when ProjectReopen is set: opens the recorded projects whose files exist.
    void RestoreOpenProjects();

    /// The user selected a format: the current project takes it.
    void OnFormatChanged(const std::string& format);
    /// The user selected a typeset mode: the current project takes it.
    void OnModeChanged(const std::string& mode);
    /// The current project's word list (given the default when it has none), else the default.
    std::string GetSpellWordList();
    /// The user chose a word list: a non-empty choice goes to the current project.
    void SetSpellWordList(const std::string& list);

    /// Brings the list in step with the document windows: every eligible document gets a
    /// project, projects without documents are closed, the active document's project hands its
    /// format and mode over. Runs only when force is set or more than kSyncIntervalMs have passed
    /// since the last run; returns whether it ran.
    bool Synchronize(std::uint64_t nowMs, bool force = false);
    /// How the windows are arranged by the "Tile Project" commands.
    TilePlan PlanTileProject() const;

private:
    ProjectServices m_services;
    app::Profile& m_profile;
    std::vector<std::string> m_templateFolders;
    std::vector<std::unique_ptr<CProject>> m_projects;
    std::uint64_t m_lastSync = 0;
};

}  // namespace quire::projects
