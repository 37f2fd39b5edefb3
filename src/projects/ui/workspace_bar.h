#pragma once
// The workspace bar: the tree of open projects in the main frame's left pane,
// the open project list behind it, the Project menu and the tree's context
// menus, and the hand-over of the current project to the rest of the frame.

#include <wx/event.h>
#include <wx/timer.h>
#include <wx/treebase.h>
#include <wx/weakref.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/command_ids.h"
#include "projects/core/project_manager.h"
#include "projects/core/workspace_tree.h"

class wxDocument;
class wxTreeCtrl;
class wxTreeEvent;

namespace quire::app {
class MainFrame;
class QuireApp;
}  // namespace quire::app

namespace quire::projects::ui {

namespace ids {

// Project menu.
inline constexpr int kNewProject = app::ids::kNewProject;
inline constexpr int kOpenProject = app::ids::kOpenProject;
inline constexpr int kSaveProject = app::ids::kSaveProject;
inline constexpr int kRenameProject = app::ids::kRenameProject;
inline constexpr int kAddFiles = app::ids::kAddFiles;
inline constexpr int kCloseProject = app::ids::kCloseProject;
// Context menu of a project item (with the Typeset command and Rename).
inline constexpr int kTreeAddFiles = app::ids::kTreeAddFiles;
inline constexpr int kTreeCloseProject = app::ids::kTreeCloseProject;
// Context menu of a file item.
inline constexpr int kTypesetThisFile = app::ids::kTypesetThisFile;
inline constexpr int kRemoveFromProject = app::ids::kRemoveFromProject;
inline constexpr int kMakePrimary = app::ids::kMakePrimary;
}  // namespace ids

class AuiDocumentWindows;
class FrameTypesetSelection;

class CWorkspaceBar : public wxEvtHandler {
public:
    /// Takes over the frame's workspace tree and adds the Project menu.
    CWorkspaceBar(app::QuireApp& app, app::MainFrame& frame);
    ~CWorkspaceBar() override;

    /// The open project list; nullptr once the frame is gone.
    CProjectManager* Projects() { return m_frame ? m_manager.get() : nullptr; }
    /// Opens the project of a document or project file.
    void OpenProject(const std::string& path);
    /// At start-up: reopens the projects of the last session (when ProjectReopen is set).
    void RestoreOpenProjects();
    /// The frame is closing: closes every project and records the list; false when the user
    /// cancelled a save prompt.
    bool FrameClosing();
    /// The main file of the current project, or "".
    std::string CurrentMainFile();
    /// The documents of the current project's windows.
    std::vector<wxDocument*> CurrentProjectDocuments();

private:
    class Busy;

    void AddProjectMenu();
    void BindCommands();
    void BindTree();
    void TileProject(bool horizontally);
    void ChooseProjectFile();
    /// Runs fn on the current project, if there is one.
    template <typename Fn>
    void WithCurrent(Fn fn);

    void RebuildTree();
    void SelectActive(const CProject& project, const std::string& documentPath);
    wxTreeItemId ItemId(const TreeItemPath& path) const;
    std::optional<TreeItemPath> PathOf(const wxTreeItemId& id) const;
    bool IsRoot(const wxTreeItemId& id) const;
    /// Runs fn later on the model item at the path, unless the tree was rebuilt in between.
    template <typename Fn>
    void Later(const wxTreeItemId& id, Fn fn);
    void React(const TreeItem& item, TreeGesture gesture);
    void ShowProjectMenu(const TreeItem& item);
    void ShowFileMenu(const TreeItem& item);
    bool IsOpen(const CProject* project) const;

    void OnTreeKey(wxTreeEvent& event);
    void OnTreeMenu(wxTreeEvent& event);
    void OnTreeTip(wxTreeEvent& event);

    void TrySynchronize();
    void FrameDestroyed();

    app::QuireApp& m_app;
    app::MainFrame* m_frame;
    wxWeakRef<wxTreeCtrl> m_tree;
    std::unique_ptr<AuiDocumentWindows> m_windows;
    std::unique_ptr<FrameTypesetSelection> m_typeset;
    std::unique_ptr<CProjectManager> m_manager;
    wxTimer m_timer;
    TreeItem m_model;
    /// Counts rebuilds, so that a deferred reaction knows whether its item is still the same.
    unsigned m_generation = 0;
    /// The tree is being changed by the program: its events are not the user's.
    bool m_updating = false;
    /// A mouse button went down on the tree: the selection change is a click, not a key.
    bool m_mouseSelect = false;
    /// A project operation is running: synchronisation waits.
    bool m_busy = false;
    /// The projects were closed for the frame's closing.
    bool m_closed = false;
};

}  // namespace quire::projects::ui
