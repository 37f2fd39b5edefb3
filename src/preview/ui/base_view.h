#pragma once
// The preview window: a scrolled, double-buffered view of the pages of a
// document in one of four layouts, with zoom, page navigation, the three mouse
// tools, a ruler, the status panes and the jumps to and from the source.
// CDVIView adds text search.

#include <wx/docview.h>
#include <wx/fdrepdlg.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <optional>
#include <string>
#include <vector>

#include "preview/core/text_search.h"
#include "preview/core/view_geometry.h"
#include "preview/ui/page_painter.h"
#include "projects/ui/preview_state.h"

class wxMenu;

namespace quire::preview::ui {

class CPreviewDoc;
class PreviewCanvas;

/// A rectangle in 1/1000 inch relative to its page.
struct MilRect {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
};

class CBaseView : public wxView, public projects::ui::PreviewWindowState {
public:
    CBaseView();
    ~CBaseView() override;

    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView* sender, wxObject* hint) override;
    bool OnClose(bool deleteWindow) override;

    CPreviewDoc* Doc() const;
    /// The DVI file shown, or nullptr (also for PostScript and EPS files).
    CDVIDoc* Dvi() const;
    /// The document shown, whatever its kind.
    CBaseDoc* Base() const;
    int PageCount() const;

    /// Makes a page current (clamped), scrolls it into view in the continuous layout, restarts
    /// the graphics timer and redraws.
    void GotoPage(int page, bool update = true);
    /// Shows a page with the given pixel point of it near the window's top left and the pointer
    /// on it (the editor's Goto Typeset DVI).
    void ShowSourcePosition(int page, int x, int y);
    /// Draws the visible pages again (a font they use has arrived).
    void RedrawPages();
    /// Recomputes the page rectangles and the total size; with apply also the scroll bars and
    /// a redraw.
    void Refresh(bool apply);

    int ProjectPage() const override { return m_current; }
    int ProjectZoom() const override;
    void ShowProjectPage(int page, int zoom) override;

    int Resolution() const { return m_resolution; }
    int CurrentPage() const { return m_current; }
    Layout GetLayout() const { return m_layout; }
    /// The four status texts (TeX page, pages, resolution, screen zoom).
    std::vector<std::string> StatusTexts() const;

    // Served to the canvas.
    void Paint(wxDC& target, const wxRect& area);
    void OnCanvasSize();
    void OnScroll(int orientation, int position);
    void OnMouse(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnIdle();
    void OnContextMenu(const wxPoint& client);
    void DoCommand(int id);
    void UpdateCommand(wxUpdateUIEvent& event);
    /// File > Print; an event whose int is 1 prints unattended, and its extra long tells
    /// whether the job was sent.
    void Print(wxCommandEvent& event);
    wxPoint ScrollPosition() const { return m_scroll; }
    /// Scrolls to a position in view pixels (clamped).
    void ScrollTo(int x, int y);
    /// The view point of a window point.
    wxPoint ToView(const wxPoint& client) const { return client + m_scroll; }

protected:
    /// Text search, served by CDVIView.
    virtual void ShowFind();
    virtual void FindAgain();
    virtual bool FindDialogOpen() const;
    virtual void CloseFind();
    void SetSelection(int page, const MilRect& selection);
    /// Scrolls so that a view rectangle is visible.
    void MakeVisible(const wxRect& viewRect);
    void SetStatusMessage(const std::string& text);

    PreviewCanvas* m_canvas = nullptr;
    int m_current = 0;

    friend class PreviewCanvas;
    void ApplyPendingZoom();
    void ApplyZoom(int resolution, int command, bool keepTopLeft = true);
    void ZoomTo(int command);
    void ChangePage(int page);
    void RestartGraphicsTimer();
    void OnGraphicsTimer(wxTimerEvent&);
    void UpdateStatusPanes();
    void FollowScroll();
    void GotoTeXSource(const PagePoint& point);
    PagePoint PointAt(const wxPoint& viewPoint) const;
    FitInput MakeFitInput() const;
    const PagePlace* PlaceOf(int page) const;
    void DrawPlace(const PagePlace& place, const wxRect& area, const wxPoint& offset);
    void DrawRuler(wxDC& dc, const PagePlace& place);
    void DrawMagnifier(const wxRect& area);
    wxRect MagnifierRect() const;
    double MilsPerPixel() const { return 1000.0 / m_resolution; }
    void ShowToolText(const wxPoint& client);

    Layout m_layout = Layout::Continuous;
    int m_resolution = 100;
    int m_tool = 1;
    std::optional<int> m_selectionPage;
    MilRect m_selection;
    bool m_ruler = false;
    double m_originX = 0, m_originY = 0;
    int m_unit = 0;
    std::vector<PagePlace> m_places;
    PaintBuffer m_buffer;
    wxSize m_total;
    wxPoint m_scroll;
    int m_lastPaintScrollY = 0;
    bool m_scrolledDown = true;
    bool m_graphicsReady = false;
    wxTimer m_graphicsTimer;
    int m_timerPage = 0;
    int m_lastZoomCommand = 0;
    // A fit that waits until the window has its size.
    std::optional<int> m_pendingZoom;
    // The window size the last fitting zoom was made for.
    wxSize m_fitSize = wxDefaultSize;
    PagePoint m_lastClick;
    // Mouse tools.
    bool m_dragging = false;
    bool m_magnifying = false;
    wxPoint m_mouse;
    PagePoint m_dragStart;
    bool m_pendingCtrlClick = false;
    std::vector<std::string> m_shownStatus;
    wxRect m_tracedCanvas;
    std::string m_findText;
};

class CDVIView : public CBaseView {
public:
    CDVIView();
    ~CDVIView() override;

protected:
    void ShowFind() override;
    void FindAgain() override;
    bool FindDialogOpen() const override;
    void CloseFind() override;

private:
    void OnFind(wxFindDialogEvent& event);
    void Search();

    wxFindReplaceData m_findData;
    wxFindReplaceDialog* m_findDialog = nullptr;
    std::optional<TextMatch> m_lastMatch;
    wxDECLARE_DYNAMIC_CLASS(CDVIView);
};

/// The view of PostScript and EPS files: every page is drawn by the interpreter; there is no
/// source to go to and no text to search.
class CPostscriptView : public CBaseView {
public:
    CPostscriptView();
    ~CPostscriptView() override;

private:
    wxDECLARE_DYNAMIC_CLASS(CPostscriptView);
};

/// The window that shows the pages.
class PreviewCanvas : public wxWindow {
public:
    PreviewCanvas(wxWindow* parent, CBaseView& view);
    /// Sets the scroll bars for the view's total size and scroll position.
    void SetScrollBars(const wxSize& total, const wxPoint& position);
    /// The view is going away: events are no longer passed on.
    void Detach() { m_view = nullptr; }

private:
    void OnPaint(wxPaintEvent&);
    void OnScrollEvent(wxScrollWinEvent& event);
    void OnWheel(wxMouseEvent& event);
    CBaseView* m_view;
};

}  // namespace quire::preview::ui
