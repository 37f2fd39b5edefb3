#pragma once
// The main window: tabbed document windows in the middle, two toolbars that
// swap with the kind of the active window, the Output bar at the bottom and
// the workspace bar at the left as dockable panes.

#include <wx/aui/aui.h>
#include <wx/aui/tabmdi.h>
#include <wx/docview.h>
#include <wx/timer.h>

#include <set>
#include <string>

#include "platform/console_sink.h"

class wxChoice;
class wxToolBar;
class wxTreeCtrl;

namespace quire::app {

class ConsolePane;
class QuireApp;

using MainFrameBase = wxDocParentFrameAny<wxAuiMDIParentFrame>;
using DocChildFrameBase = wxDocChildFrameAny<wxAuiMDIChildFrame, wxAuiMDIParentFrame>;

/// The kinds of window the toolbars and status bar follow.
enum class WindowKind { None, Preview, Editor };

class MainFrame : public MainFrameBase {
public:
    MainFrame(QuireApp& app, wxDocManager* manager);
    ~MainFrame() override;

    /// Restores the placement from the settings (or minimises for a request start) and shows.
    void RestorePlacement(bool minimised);
    /// Stores the placement, the Open folder and the workspace-bar flag.
    void StorePlacement();

    platform::ConsoleSink& Console();
    ConsolePane* OutputPane() const { return m_console; }
    wxTreeCtrl* WorkspaceTree() const { return m_workspaceTree; }
    wxChoice* FormatBox() const { return m_formatBox; }
    wxChoice* ModeBox() const { return m_modeBox; }
    wxMenu* FileMenu() const { return m_fileMenu; }
    wxMenu* ToolsMenu() const { return m_toolsMenu; }
    wxAuiManager& Aui() { return m_aui; }

    void ShowOutputBar(bool show);
    bool OutputBarShown() const;
    void ShowWorkspaceBar(bool show);
    bool WorkspaceBarShown() const;
    /// The kind of the active document window.
    WindowKind ActiveKind() const;
    /// Swaps toolbar and status-bar panes to follow the active window.
    void FollowActiveWindow();
    /// Opens a file through the document table (the extension picks the type).
    wxDocument* OpenDocument(const std::string& path);
    /// True when the main (not the preview) toolbar is the one in use.
    bool MainToolbarInUse() const { return m_mainInUse; }
    bool ToolbarShown() const { return m_toolbarShown; }
    /// Called by a document frame after it was activated.
    void ChildActivated();
    /// Marks a command as served (its menu item and button are enabled).
    void SetCommandAvailable(int id, bool available = true);

private:
    void BuildMenus();
    void BuildToolbars();
    void BuildPanes();
    void BuildAccelerators();
    void BindCommands();
    void SetStatusPanes(WindowKind kind);
    void OpenOrActivate(const std::string& path);
    void JumpToggle(wxWindow* target, bool output);
    void Tile(bool horizontally);
    void RestorePaneSizes();
    void StorePaneSizes();
    void OnClose(wxCloseEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnDropFiles(wxDropFilesEvent& event);
    void OnInstanceTimer(wxTimerEvent& event);
    void OnMoveOrSize();

    QuireApp& m_app;
    wxAuiManager m_aui;
    wxToolBar* m_mainBar = nullptr;
    wxToolBar* m_previewBar = nullptr;
    wxChoice* m_formatBox = nullptr;
    wxChoice* m_modeBox = nullptr;
    ConsolePane* m_console = nullptr;
    wxPanel* m_workspace = nullptr;
    wxTreeCtrl* m_workspaceTree = nullptr;
    wxMenu* m_fileMenu = nullptr;
    wxMenu* m_toolsMenu = nullptr;
    wxTimer m_instanceTimer;
    wxRect m_normalRect;
    bool m_mainInUse = true;
    bool m_toolbarShown = true;
    WindowKind m_statusKind = WindowKind::Editor;
    bool m_placementStored = false;
    std::set<int> m_available;
};

/// Frame of a document window; after activation it lets the main frame rebuild
/// the menus that follow the format list and the tools.
class CQuireMDIChildWnd : public DocChildFrameBase {
public:
    CQuireMDIChildWnd(wxDocument* doc, wxView* view, MainFrame* parent, const wxString& title);

protected:
    void OnActivate(wxActivateEvent& event);
};

/// Frame of a TeX editor window.
class CQuireMDITeXChildWnd : public CQuireMDIChildWnd {
public:
    using CQuireMDIChildWnd::CQuireMDIChildWnd;
};

}  // namespace quire::app
