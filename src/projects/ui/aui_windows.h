#pragma once
// The document windows of the main frame as projects see them. The frame
// shows its documents as pages of a tabbed notebook that the user may split
// into groups side by side; this class maps the stacking order, placements,
// carets and tiling of the project side onto those pages.
//
// Stacking order: the active page first, then the other pages in the order
// they were last active (pages never active follow in tab order).
//
// Placement: show state 1, minimised and maximised positions -1, and the
// page's rectangle in the notebook's client coordinates (right and bottom
// exclusive). Applying one puts the page into the tab group that now covers
// the middle of the recorded rectangle, or splits it off to that side when no
// other group does; a rectangle that fills the notebook leaves the page where
// it is.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "projects/core/project_manager.h"

class wxAuiMDIChildFrame;
class wxAuiMDIClientWindow;
class wxAuiNotebookEvent;
class wxDocument;
class wxWindow;

namespace quire::app {
class MainFrame;
}

namespace quire::projects::ui {

class AuiDocumentWindows final : public ProjectWindows {
public:
    /// changed rebuilds the workspace tree; select follows the active document in it.
    AuiDocumentWindows(app::MainFrame& frame, std::function<void()> changed,
                       std::function<void(const CProject&, const std::string&)> select);
    ~AuiDocumentWindows() override;

    std::vector<DocumentWindow> Windows() const override;
    std::optional<DocumentWindow> OpenDocument(const std::string& path) override;
    void ApplyPlacement(WindowHandle window, const WindowPlacement& placement) override;
    void ApplyCaret(WindowHandle window, long offset) override;
    void ApplyPageAndZoom(WindowHandle window, int page, int zoom) override;
    void Activate(WindowHandle window) override;
    bool CloseDocument(const std::string& path) override;
    std::vector<std::string> ChooseFiles(const platform::FileDialogRequest& request) override;
    void ProjectsChanged() override;
    void SelectInTree(const CProject& project, const std::string& documentPath) override;

    /// Arranges the windows as planned: the tiled ones side by side (vertically) or one above
    /// the other (horizontally), the rest stacked behind the lead window.
    void Tile(const TilePlan& plan, bool horizontally);
    /// The documents shown in these windows, in order, without repeats.
    std::vector<wxDocument*> DocumentsOf(const std::vector<DocumentWindow>& windows) const;
    /// Forgets the frame: called when it is destroyed.
    void Detach() { m_frame = nullptr; }

private:
    wxAuiMDIClientWindow* Client() const;
    std::vector<wxAuiMDIChildFrame*> Pages() const;
    std::vector<wxAuiMDIChildFrame*> StackingOrder() const;
    wxAuiMDIChildFrame* Find(WindowHandle window) const;
    DocumentWindow Describe(wxAuiMDIChildFrame* frame) const;
    void OnPageChanged(wxAuiNotebookEvent& event);
    void ToFront(wxAuiMDIChildFrame* frame);
    void ToBottom(wxAuiMDIChildFrame* frame);
    bool SameGroup(wxAuiMDIChildFrame* a, wxAuiMDIChildFrame* b) const;
    /// Moves a page into the tab group of another page.
    void MoveBeside(wxAuiMDIChildFrame* page, wxAuiMDIChildFrame* anchor);
    /// Puts every page into one tab group.
    void Unsplit();

    app::MainFrame* m_frame;
    std::function<void()> m_changed;
    std::function<void(const CProject&, const std::string&)> m_select;
    /// Pages in the order they were last active, most recent first (may hold closed ones).
    mutable std::vector<wxAuiMDIChildFrame*> m_recent;
    /// Page changes made while rearranging do not count as the user's activations.
    bool m_rearranging = false;
};

}  // namespace quire::projects::ui
