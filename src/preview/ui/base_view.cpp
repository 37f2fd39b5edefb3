/*
 * Shows DVI or PostScript pages in an MDI child window and drives their layout, zoom, scrolling,
 * tools and commands. PreviewCanvas receives the wxWidgets events and forwards them to CBaseView.
 * CBaseView keeps the layout, resolution, current page, scroll position and selection, and
 * recomputes the page places (m_places) and scroll extent (m_total) in Refresh. ScrollTo clamps
 * against that extent, so layout and zoom changes call Refresh(false) before scrolling. Painting
 * composes visible pages, selection and magnifier into m_buffer; the status panes are refreshed on
 * idle; CDVIView adds a find dialog and text search.
 */
#include "preview/ui/base_view.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "app/ui/main_frame.h"
#include "app/ui/quire_app.h"
#include "editor/ui/editor_ids.h"
#include "editor/ui/quire_win_view.h"
#include "output/ui/export_ui.h"
#include "output/ui/print_ui.h"
#include "platform/paths.h"
#include "platform/ui/wx_prompter.h"
#include "preview/core/page_directives.h"
#include "preview/core/view_texts.h"
#include "preview/ui/page_painter.h"
#include "preview/ui/preview_doc.h"
#include "preview/ui/preview_ids.h"
#include "projects/core/project_services.h"

namespace quire::preview::ui {

using platform::FromWx;
using platform::ToWx;

// These register both view classes with wxWidgets' run-time type information, which lets a
// document template create them dynamically.
wxIMPLEMENT_DYNAMIC_CLASS(CDVIView, wxView);
wxIMPLEMENT_DYNAMIC_CLASS(CPostscriptView, wxView);

namespace {

// This is the offset in pixels of the black shadow that DrawPlace paints under each page.
constexpr int kShadow = 5;
// The buffer is filled with this grey before any page is drawn on it.
const wxColour kBackground(128, 128, 128);

app::QuireApp& App() {
    return wxGetApp();
}

// These are the command ids the preview handles. OnCreate binds each of them on the view, and the
// canvas passes on only ids found here. The kUnitInches + 1..3 entries cover the unit ids between
// inches and big points, so id - kUnitInches is an index into kRulerUnits.
const int kCommands[] = {
    ids::kZoomDown,
    ids::kZoomUp,
    ids::kFitWholePage,
    ids::kFitPageWidth,
    ids::kFitVisibleWidth,
    ids::kFitSelection,
    ids::kPreviousPage,
    ids::kNextPage,
    ids::kFirstPage,
    ids::kLastPage,
    ids::kSelectPage,
    ids::kSinglePage,
    ids::kTwoPages,
    ids::kBook,
    ids::kContinuous,
    ids::kFontInfoTool,
    ids::kSelectionTool,
    ids::kMagnifyTool,
    ids::kToggleRuler,
    ids::kSetRulerOrigin,
    ids::kUnitInches,
    ids::kUnitInches + 1,
    ids::kUnitInches + 2,
    ids::kUnitInches + 3,
    ids::kUnitBigPoints,
    ids::kGreys,
    ids::kColours,
    ids::kAntialiasAlways,
    ids::kAntialiasNever,
    ids::kAntialiasAuto,
    ids::kGotoTeXSource,
    ids::kGotoTeXSourceAtMouse,
    ids::kCopy,
    ids::kAdvancedCopy,
    ids::kWordCount,
    ids::kPrint,
    ids::kBasicPostScript,
    ids::kEditorGotoTypesetDvi,
    ids::kFind,
    ids::kFindNext,
    ids::kExportPdf,
    ids::kExportPostScript,
    ids::kExportEps,
    ids::kExportIllustrator,
    int(wxID_PRINT),
    int(wxID_COPY),
};

// This is a linear search over the short command table.
bool IsOurCommand(int id) {
    return std::find(std::begin(kCommands), std::end(kCommands), id) != std::end(kCommands);
}

// Appends a line about the view's state to the file QUIRE_PREVIEW_TRACE names (the GUI tests read
// the status panes, the page after a load and the jumps from it).
void Trace(const std::string& line) {
    // The variable is read once per process. When it is unset or empty nothing is written, and the
    // file is opened in append mode for each line, so no handle is kept between calls.
    static const char* path = std::getenv("QUIRE_PREVIEW_TRACE");
    if (!path || !*path)
        return;
    std::ofstream(path, std::ios::app) << line << "\n";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The canvas

PreviewCanvas::PreviewCanvas(wxWindow* parent, CBaseView& view)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
               wxHSCROLL | wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      m_view(&view) {
    // Background erasing is turned off, because Paint covers every pixel of the updated area from
    // the buffer.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &PreviewCanvas::OnPaint, this);
    // Each handler below tests m_view before forwarding, so events do nothing once the canvas no
    // longer has a view.
    Bind(wxEVT_SIZE, [this](wxSizeEvent&) {
        if (m_view)
            m_view->OnCanvasSize();
    });
    for (auto type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
                      wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
                      wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, &PreviewCanvas::OnScrollEvent, this);
    Bind(wxEVT_MOUSEWHEEL, &PreviewCanvas::OnWheel, this);
    for (auto type :
         {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MOTION, wxEVT_RIGHT_DOWN, wxEVT_LEAVE_WINDOW})
        Bind(type, [this](wxMouseEvent& e) {
            if (m_view)
                m_view->OnMouse(e);
        });
    // A lost capture is turned into a left-button release at the current pointer position. That
    // way OnMouse ends a magnifier or selection drag exactly as a real release would.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        if (!m_view)
            return;
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetPosition(ScreenToClient(wxGetMousePosition()));
        m_view->OnMouse(up);
    });
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        if (m_view)
            m_view->OnKey(e);
        else
            e.Skip();
    });
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        // The event is skipped so that other idle handlers still run.
        e.Skip();
        if (m_view)
            m_view->OnIdle();
    });
    // The context menu's commands come back to this window.
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
        // Only ids from kCommands are handled here; anything else goes on to the parent handlers.
        if (m_view && IsOurCommand(e.GetId()))
            m_view->DoCommand(e.GetId());
        else
            e.Skip();
    });
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
        if (m_view && IsOurCommand(e.GetId()))
            m_view->UpdateCommand(e);
        else
            e.Skip();
    });
}

// Each bar's thumb is the client size and its range is the total extent of the laid-out pages.
void PreviewCanvas::SetScrollBars(const wxSize& total, const wxPoint& position) {
    const wxSize client = GetClientSize();
    SetScrollbar(wxHORIZONTAL, position.x, client.x, total.x);
    SetScrollbar(wxVERTICAL, position.y, client.y, total.y);
}

void PreviewCanvas::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // The update box is clipped to the client area, so Paint never builds a buffer larger than the
    // window.
    const wxRect area = GetUpdateRegion().GetBox().Intersect(wxRect(GetClientSize()));
    if (!area.IsEmpty() && m_view)
        m_view->Paint(dc, area);
}

void PreviewCanvas::OnScrollEvent(wxScrollWinEvent& event) {
    if (!m_view)
        return;
    const int orient = event.GetOrientation();
    const wxSize client = GetClientSize();
    const int size = orient == wxHORIZONTAL ? client.x : client.y;
    const wxPoint at = m_view->ScrollPosition();
    int pos = orient == wxHORIZONTAL ? at.x : at.y;
    const wxEventType type = event.GetEventType();
    // The steps are relative to the client size: with a 600-pixel height, a line is 30 and a page
    // is 200. Bottom asks for a very large position that ScrollTo clamps to the maximum, and thumb
    // events use the position the event carries.
    if (type == wxEVT_SCROLLWIN_TOP)
        pos = 0;
    else if (type == wxEVT_SCROLLWIN_BOTTOM)
        pos = 1 << 28;
    else if (type == wxEVT_SCROLLWIN_LINEUP)
        pos -= std::max(1, size / 20);
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
        pos += std::max(1, size / 20);
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
        pos -= std::max(1, size / 3);
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
        pos += std::max(1, size / 3);
    else
        pos = event.GetPosition();
    m_view->OnScroll(orient, pos);
}

void PreviewCanvas::OnWheel(wxMouseEvent& event) {
    if (!m_view)
        return;
    // Rotation is counted in wheel notches: a rotation of 240 with a delta of 120 is 2 notches.
    // Each notch scrolls 3 line steps of a twentieth of the client size. The vertical direction is
    // subtracted so that turning the wheel away from the user moves up.
    const int lines = event.GetWheelRotation() / std::max(1, event.GetWheelDelta());
    const bool horizontal = event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL;
    const wxSize client = GetClientSize();
    const int step = std::max(1, (horizontal ? client.x : client.y) / 20);
    const wxPoint at = m_view->ScrollPosition();
    if (horizontal)
        m_view->OnScroll(wxHORIZONTAL, at.x + lines * 3 * step);
    else
        m_view->OnScroll(wxVERTICAL, at.y - lines * 3 * step);
}

// ---------------------------------------------------------------------------------------------
// The view

CBaseView::CBaseView() = default;

CBaseView::~CBaseView() {
    // The timer is stopped first, so a pending tick cannot reach a destroyed view.
    m_graphicsTimer.Stop();
    if (m_canvas)
        m_canvas->Detach();
}

CPreviewDoc* CBaseView::Doc() const {
    // This is null when the document is not a CPreviewDoc, and the accessors below pass that null
    // on.
    return dynamic_cast<CPreviewDoc*>(GetDocument());
}

CDVIDoc* CBaseView::Dvi() const {
    CPreviewDoc* doc = Doc();
    return doc ? doc->Dvi() : nullptr;
}

CBaseDoc* CBaseView::Base() const {
    CPreviewDoc* doc = Doc();
    return doc ? doc->Base() : nullptr;
}

int CBaseView::PageCount() const {
    CBaseDoc* doc = Base();
    // With no document the count is 0, which disables most commands in UpdateCommand.
    return doc ? doc->PageCount() : 0;
}

bool CBaseView::OnCreate(wxDocument* doc, long) {
    app::MainFrame* parent = App().Frame();
    auto* frame = new app::CQuireMDIChildWnd(doc, this, parent, doc->GetUserReadableName());
    m_canvas = new PreviewCanvas(frame, *this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_canvas, 1, wxEXPAND);
    frame->SetSizer(sizer);
    SetFrame(frame);

    // The stored page view mode is clamped to the four layouts before it is cast to Layout.
    const app::Settings& s = App().GetSettings();
    m_layout = Layout(std::clamp(s.pageViewMode, 0, 3));
    m_unit = UnitFromRulerSetting(s.dviRulerUnits);
    // The stored magnification: the steps 30..300 dpi, or one of the two fits.
    if (s.dviMagnification >= 0 && s.dviMagnification <= 9) {
        // Stored steps 0..9 become 30..300 dpi; for example, 4 gives 150 dpi.
        m_resolution = ClampResolution(30L * (s.dviMagnification + 1));
        // kZoomUp marks a fixed resolution rather than a fit, so resizing the window will not
        // refit.
        m_lastZoomCommand = ids::kZoomUp;
    } else {
        // A stored 11 means whole page and any other out-of-range value means page width. The fit
        // waits in m_pendingZoom because there is no page size or usable client size yet.
        m_lastZoomCommand = s.dviMagnification == 11 ? ids::kFitWholePage : ids::kFitPageWidth;
        m_pendingZoom = m_lastZoomCommand;
    }
    m_graphicsTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &CBaseView::OnGraphicsTimer, this, m_graphicsTimer.GetId());
    for (int id : kCommands) {
        // The print ids go to Print with their event, because Print reads the event's int and
        // writes its result back into it.
        if (id == ids::kPrint || id == int(wxID_PRINT))
            Bind(
                wxEVT_MENU, [this](wxCommandEvent& e) { Print(e); }, id);
        else
            Bind(
                wxEVT_MENU, [this](wxCommandEvent& e) { DoCommand(e.GetId()); }, id);
        Bind(
            wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { UpdateCommand(e); }, id);
    }
    // The frame is laid out before it is shown, and focus goes to the canvas so key events reach
    // OnKey.
    frame->Layout();
    frame->Show();
    m_canvas->SetFocus();
    return true;
}

void CBaseView::OnUpdate(wxView*, wxObject*) {
    // After a load or a reload: layout, resolution and page stay, the page clamped.
    m_current = ClampPage(m_current, PageCount());
    if (m_selectionPage && *m_selectionPage >= PageCount())
        m_selectionPage.reset();
    // A fit deferred from OnCreate or ShowProjectPage is applied once pages exist. Refresh(true)
    // then recomputes the places and clamps the scroll to the new extent.
    ApplyPendingZoom();
    Refresh(true);
    RestartGraphicsTimer();
    Trace("loaded: page " + std::to_string(m_current + 1) + " of " + std::to_string(PageCount()));
}

void CBaseView::RedrawPages() {
    // Only a repaint is needed here; the layout does not change.
    if (m_canvas)
        m_canvas->Refresh(false);
    Trace("redrawn: a font arrived");
}

bool CBaseView::OnClose(bool deleteWindow) {
    // The base class may veto the close, and in that case no state is touched.
    if (!wxView::OnClose(deleteWindow))
        return false;
    m_graphicsTimer.Stop();
    if (FindDialogOpen())
        CloseFind();
    Activate(false);
    return true;
}

void CBaseView::ApplyPendingZoom() {
    // The fit needs pages and a client area of at least 60×60. Until then the command stays
    // pending, and OnCanvasSize or OnUpdate retries it.
    if (!m_pendingZoom || !Base() || PageCount() == 0)
        return;
    const wxSize client = m_canvas->GetClientSize();
    if (client.x < 60 || client.y < 60)
        return;
    const int command = *m_pendingZoom;
    // The pending command is cleared before ZoomTo, so a resize raised during the zoom finds
    // nothing pending and does not fit again.
    m_pendingZoom.reset();
    ZoomTo(command);
}

FitInput CBaseView::MakeFitInput() const {
    FitInput in;
    const wxSize client = m_canvas->GetClientSize();
    in.clientWidth = client.x;
    in.clientHeight = client.y;
    if (CBaseDoc* doc = Base()) {
        // Page sizes are measured at 100 dpi; without a document they stay at their defaults.
        auto [w, h] = doc->PageSizeInPixels(100);
        in.pageWidth100 = w;
        in.pageHeight100 = h;
    }
    in.layout = m_layout;
    return in;
}

void CBaseView::Refresh(bool apply) {
    CBaseDoc* doc = Base();
    const int resolution = m_resolution;
    // The lambda ignores the page index, so every page is laid out at the size the document
    // reports for the current resolution.
    m_places = LayoutPages(m_layout, m_current, PageCount(), [doc, resolution](int) {
        return doc ? doc->PageSizeInPixels(resolution) : std::pair{0, 0};
    });
    auto [w, h] = ScrollSize(m_places);
    m_total = wxSize(w, h);
    // With apply false, only m_places and m_total change. Callers then scroll themselves against
    // the new extent before anything repaints.
    if (apply && m_canvas) {
        ScrollTo(m_scroll.x, m_scroll.y);
        m_canvas->Refresh(false);
    }
}

void CBaseView::ScrollTo(int x, int y) {
    const wxSize client = m_canvas->GetClientSize();
    // The position is clamped to [0, total − client]: with a total of 2000 and a client of 600, y
    // ends at most at 1400.
    x = std::clamp(x, 0, std::max(0, m_total.x - client.x));
    y = std::clamp(y, 0, std::max(0, m_total.y - client.y));
    // The direction is recorded only when the vertical position changes; Paint uses it to choose
    // the drawing order.
    if (y != m_scroll.y)
        m_scrolledDown = y > m_scroll.y;
    const bool moved = x != m_scroll.x || y != m_scroll.y;
    m_scroll = wxPoint(x, y);
    // The bars are updated even when the position stays, because m_total may have changed; a
    // repaint follows only after a real move.
    m_canvas->SetScrollBars(m_total, m_scroll);
    if (moved)
        m_canvas->Refresh(false);
}

void CBaseView::OnCanvasSize() {
    ApplyPendingZoom();
    // A fitting zoom follows the window when it is resized (a scroll bar coming or going is
    // not a resize here, so the fit cannot swing back and forth).
    const wxSize client = m_canvas->GetClientSize();
    const bool fitting = m_lastZoomCommand == ids::kFitWholePage ||
                         m_lastZoomCommand == ids::kFitPageWidth ||
                         m_lastZoomCommand == ids::kFitVisibleWidth;
    // m_fitSize stays wxDefaultSize until the first ZoomTo. After that, a fit is redone only when
    // a side has changed by more than 30 pixels since the last fit.
    if (fitting && !m_pendingZoom && m_fitSize != wxDefaultSize &&
        (std::abs(client.x - m_fitSize.x) > 30 || std::abs(client.y - m_fitSize.y) > 30))
        ZoomTo(m_lastZoomCommand);
    ScrollTo(m_scroll.x, m_scroll.y);
    m_canvas->Refresh(false);
}

void CBaseView::OnScroll(int orientation, int position) {
    if (orientation == wxHORIZONTAL)
        ScrollTo(position, m_scroll.y);
    else
        ScrollTo(m_scroll.x, position);
    // In the continuous layout, scrolling can change which page is current.
    FollowScroll();
}

void CBaseView::FollowScroll() {
    if (m_layout != Layout::Continuous || m_places.empty())
        return;
    // The page just below the window's top edge is the current one.
    const int y = m_scroll.y + kPageGap + 1;
    int page = m_places.front().page;
    for (const PagePlace& p : m_places)
        if (p.rect.top <= y)
            page = p.page;
    if (page != m_current) {
        m_current = page;
        // A new current page restarts the graphics delay for it.
        RestartGraphicsTimer();
    }
}

const PagePlace* CBaseView::PlaceOf(int page) const {
    // This returns null when the page is not among the laid-out places.
    for (const PagePlace& p : m_places)
        if (p.page == page)
            return &p;
    return nullptr;
}

void CBaseView::GotoPage(int page, bool update) {
    // The places are recomputed for the new page first, because the continuous scroll target is
    // read from them.
    m_current = ClampPage(page, PageCount());
    if (m_layout == Layout::Continuous) {
        Refresh(false);
        if (const PagePlace* p = PlaceOf(m_current))
            ScrollTo(m_scroll.x, p->rect.top - kPageGap);
    } else {
        Refresh(false);
        ScrollTo(m_scroll.x, 0);
    }
    RestartGraphicsTimer();
    if (update)
        Refresh(true);
}

void CBaseView::ShowSourcePosition(int page, int x, int y) {
    Trace("show: page " + std::to_string(page + 1) + " at " + std::to_string(x) + "," +
          std::to_string(y));
    ApplyPendingZoom();
    GotoPage(page);
    const PagePlace* place = PlaceOf(m_current);
    if (!place)
        return;
    // x and y are pixel offsets on the page at the current resolution. The pointer is put 20
    // pixels to the left of that point. The view scrolls so the point sits 100 pixels below the
    // top edge, or is left where it is when it lies within the first 100 pixels. For example, with
    // a page top of 500 and y of 300, vy is 800, the scroll is 700, and the pointer lands at
    // client y 100.
    const int vx = place->rect.left + x - 20;
    const int vy = place->rect.top + y;
    ScrollTo(0, vy <= 100 ? vy : vy - 100);
    m_canvas->WarpPointer(vx - m_scroll.x, vy - m_scroll.y);
    m_canvas->Refresh(false);
}

int CBaseView::ProjectZoom() const {
    // A fit is reported as its project constant. A fixed zoom is reported as a percent of 75 dpi:
    // 150 dpi gives 200.
    if (m_lastZoomCommand == ids::kFitWholePage)
        return projects::kZoomWholePage;
    if (m_lastZoomCommand == ids::kFitPageWidth)
        return projects::kZoomPageWidth;
    if (m_lastZoomCommand == ids::kFitVisibleWidth)
        return projects::kZoomVisibleWidth;
    return m_resolution * 100 / 75;
}

void CBaseView::ShowProjectPage(int page, int zoom) {
    // Fits are deferred through m_pendingZoom. A positive percent is turned back into dpi (200
    // gives 150), and other values leave the zoom as it is.
    if (zoom == projects::kZoomWholePage)
        m_pendingZoom = ids::kFitWholePage;
    else if (zoom == projects::kZoomPageWidth)
        m_pendingZoom = ids::kFitPageWidth;
    else if (zoom == projects::kZoomVisibleWidth)
        m_pendingZoom = ids::kFitVisibleWidth;
    else if (zoom > 0) {
        m_pendingZoom.reset();
        m_resolution = ClampResolution(std::lround(zoom * 0.75));
        m_lastZoomCommand = ids::kZoomUp;
    }
    // The current page is set before the fit because the visible-width fit measures the ink of
    // m_current.
    m_current = ClampPage(page, PageCount());
    ApplyPendingZoom();
    GotoPage(page);
}

void CBaseView::RestartGraphicsTimer() {
    // Graphics for pages whose kind is 1 are drawn only after the view has stayed near a page for
    // one second; m_timerPage remembers which page started the wait.
    m_graphicsReady = false;
    m_timerPage = m_current;
    m_graphicsTimer.StartOnce(1000);
}

void CBaseView::OnGraphicsTimer(wxTimerEvent&) {
    m_graphicsReady = true;
    // Graphics become ready in any case. The immediate repaint happens only when the view is still
    // within one page of where the wait began.
    if (std::abs(m_current - m_timerPage) <= 1 && m_canvas)
        m_canvas->Refresh(false);
}

// ---------------------------------------------------------------------------------------------
// Zoom

void CBaseView::ApplyZoom(int resolution, int command, bool keepTopLeft) {
    // The page point under the top-left corner is taken before the resolution changes. After the
    // new layout it is rescaled, so the same spot stays at the corner.
    const PagePoint topLeft = PointAt(m_scroll);
    const int old = m_resolution;
    m_resolution = ClampResolution(resolution);
    m_lastZoomCommand = command;
    Refresh(false);
    if (keepTopLeft && topLeft.page >= 0) {
        auto [x, y] = ScaledViewPoint(m_places, topLeft, old, m_resolution);
        ScrollTo(x, y);
    }
    // This second Refresh clamps the scroll to the new extent and repaints.
    Refresh(true);
}

void CBaseView::ZoomTo(int command) {
    if (!Base())
        return;
    CDVIDoc* dvi = Dvi();
    const FitInput in = MakeFitInput();
    // The client size of this fit is kept, so OnCanvasSize can tell when the window has grown or
    // shrunk enough to refit.
    m_fitSize = wxSize(in.clientWidth, in.clientHeight);
    if (command == ids::kFitWholePage) {
        ApplyZoom(FitWholePage(in), command);
    } else if (command == ids::kFitPageWidth) {
        ApplyZoom(FitPageWidth(in), command);
    } else if (command == ids::kFitVisibleWidth) {
        // PostScript pages have no ink measure of their own: their whole width counts.
        const int ink =
            IsTwoPageLayout(m_layout) || !dvi ? 0 : SymmetricInkWidth1000(*dvi, m_current);
        ApplyZoom(FitVisibleWidth(in, ink), command);
    } else if (command == ids::kFitSelection && m_selectionPage && !m_selection.Empty()) {
        // The selection is kept in mils and converted to pixels at the current resolution, with at
        // least 1 pixel per side. FitSelection then picks the resolution that shows that area.
        const int w = int(std::lround((m_selection.right - m_selection.left) / MilsPerPixel()));
        const int h = int(std::lround((m_selection.bottom - m_selection.top) / MilsPerPixel()));
        const int r = FitSelection(in, m_resolution, std::max(w, 1), std::max(h, 1));
        // The view moves to the selection's page without repainting, because ApplyZoom repaints
        // afterwards.
        if (m_layout != Layout::Continuous || *m_selectionPage != m_current)
            GotoPage(*m_selectionPage, false);
        ApplyZoom(r, command, false);
        if (const PagePlace* p = PlaceOf(*m_selectionPage))
            ScrollTo(p->rect.left + int(m_selection.left * r / 1000),
                     p->rect.top + int(m_selection.top * r / 1000));
    }
}

// ---------------------------------------------------------------------------------------------
// Commands

void CBaseView::UpdateCommand(wxUpdateUIEvent& e) {
    const int id = e.GetId();
    const app::Settings& s = App().GetSettings();
    const int count = PageCount();
    // Stepping back needs a page before the current one, and stepping forward needs one after it.
    if (id == ids::kPreviousPage || id == ids::kFirstPage)
        e.Enable(m_current > 0);
    else if (id == ids::kNextPage || id == ids::kLastPage)
        e.Enable(m_current < count - 1);
    else if (id == ids::kFitSelection)
        e.Enable(m_selectionPage.has_value() && !m_selection.Empty());
    else if (id == ids::kCopy || id == int(wxID_COPY) || id == ids::kAdvancedCopy)
        e.Enable(Base() && m_selectionPage.has_value() && !m_selection.Empty());
    else if (id == ids::kPrint || id == int(wxID_PRINT))
        e.Enable(Base() && count > 0);
    else if (id == ids::kWordCount)
        e.Enable(Dvi() != nullptr && count > 0);
    else if (id == ids::kBasicPostScript)
        e.Enable(false);
    else if (id == ids::kSinglePage || id == ids::kTwoPages || id == ids::kBook ||
             id == ids::kContinuous) {
        const Layout want = id == ids::kSinglePage ? Layout::SinglePage
                            : id == ids::kTwoPages ? Layout::TwoPages
                            : id == ids::kBook     ? Layout::Book
                                                   : Layout::Continuous;
        e.Check(m_layout == want);
        e.Enable(true);
    } else if (id == ids::kFontInfoTool || id == ids::kSelectionTool || id == ids::kMagnifyTool) {
        // Tool numbers are 1 for magnify, 2 for selection and 3 for font info, the same values
        // DoCommand stores in m_tool.
        const int tool = id == ids::kMagnifyTool ? 1 : id == ids::kSelectionTool ? 2 : 3;
        e.Check(m_tool == tool);
        e.Enable(true);
    } else if (id == ids::kToggleRuler) {
        e.Check(m_ruler);
        e.Enable(true);
    } else if (id >= ids::kUnitInches && id <= ids::kUnitBigPoints) {
        // The unit ids run in kRulerUnits order, so the offset from kUnitInches is the unit index.
        e.Check(m_unit == id - ids::kUnitInches);
        e.Enable(true);
    } else if (id == ids::kGreys || id == ids::kColours) {
        e.Check((s.viewColors != 0) == (id == ids::kColours));
        e.Enable(true);
    } else if (id == ids::kAntialiasAlways || id == ids::kAntialiasNever ||
               id == ids::kAntialiasAuto) {
        const int stored = s.viewAAThresh;
        // The stored threshold falls into three bands: 10000 or more is always, 0 or less is
        // never, and anything between is auto. The values DoCommand writes (10000, 0, 100) fall
        // one into each band.
        e.Check(id == ids::kAntialiasAlways  ? stored >= 10000
                : id == ids::kAntialiasNever ? stored <= 0
                                             : stored > 0 && stored < 10000);
        e.Enable(true);
    } else if (id == ids::kFindNext) {
        e.Enable(count > 0 && !m_findText.empty());
    } else if (id == ids::kExportPdf || id == ids::kExportPostScript || id == ids::kExportEps ||
               id == ids::kExportIllustrator) {
        e.Enable(Base() && output::ui::CanExport(id, *Base()));
    } else if (id == ids::kGotoTeXSource || id == ids::kGotoTeXSourceAtMouse) {
        // Only a DVI file knows its source.
        e.Enable(Dvi() != nullptr && (count > 0 || id == ids::kGotoTeXSource));
    } else {
        // Every other id is enabled only while the document has pages.
        e.Enable(count > 0);
    }
}

void CBaseView::DoCommand(int id) {
    app::Settings& s = App().GetSettings();
    const int count = PageCount();
    if (id == ids::kZoomDown) {
        ApplyZoom(ZoomDown(m_resolution), id);
    } else if (id == ids::kZoomUp) {
        ApplyZoom(ZoomUp(m_resolution), id);
    } else if (id == ids::kFitWholePage || id == ids::kFitPageWidth ||
               id == ids::kFitVisibleWidth || id == ids::kFitSelection) {
        ZoomTo(id);
    } else if (id == ids::kPreviousPage) {
        GotoPage(PreviousPage(m_layout, m_current, count));
    } else if (id == ids::kNextPage) {
        GotoPage(NextPage(m_layout, m_current, count));
    } else if (id == ids::kFirstPage) {
        GotoPage(0);
    } else if (id == ids::kLastPage) {
        GotoPage(count - 1);
    } else if (id == ids::kSelectPage) {
        // The prompt offers the current page as a 1-based number. If strtol reads no digits the
        // input is ignored, and PageFromTypedNumber maps the number into the document's range.
        std::optional<std::string> typed = App().GetPrompter().InputBox(
            "Goto Page", "Which page do you want to go to?", std::to_string(m_current + 1));
        if (typed) {
            char* end = nullptr;
            const long number = std::strtol(typed->c_str(), &end, 10);
            if (end != typed->c_str())
                GotoPage(PageFromTypedNumber(number, count));
        }
    } else if (id == ids::kSinglePage || id == ids::kTwoPages || id == ids::kBook ||
               id == ids::kContinuous) {
        m_layout = id == ids::kSinglePage ? Layout::SinglePage
                   : id == ids::kTwoPages ? Layout::TwoPages
                   : id == ids::kBook     ? Layout::Book
                                          : Layout::Continuous;
        // The places are laid out in the new layout before the page-width fit, and GotoPage then
        // scrolls the current page into view in that layout.
        Refresh(false);
        ZoomTo(ids::kFitPageWidth);
        GotoPage(m_current);
    } else if (id == ids::kMagnifyTool) {
        m_tool = 1;
    } else if (id == ids::kSelectionTool) {
        m_tool = 2;
    } else if (id == ids::kFontInfoTool) {
        m_tool = 3;
    } else if (id == ids::kToggleRuler) {
        m_ruler = !m_ruler;
        m_canvas->Refresh(false);
    } else if (id == ids::kSetRulerOrigin) {
        // The origin is stored in mils at the last right-click point, so it stays on the same spot
        // of the page through zoom changes; with no page under that click it goes back to 0.
        m_originX = m_lastClick.page >= 0 ? m_lastClick.x * MilsPerPixel() : 0;
        m_originY = m_lastClick.page >= 0 ? m_lastClick.y * MilsPerPixel() : 0;
        m_canvas->Refresh(false);
    } else if (id >= ids::kUnitInches && id <= ids::kUnitBigPoints) {
        m_unit = id - ids::kUnitInches;
        // The unit is also written back to the settings in their own stored order.
        s.dviRulerUnits = RulerSettingFromUnit(m_unit);
        m_canvas->Refresh(false);
    } else if (id == ids::kGreys || id == ids::kColours) {
        s.viewColors = id == ids::kColours ? 1 : 0;
        m_canvas->Refresh(false);
    } else if (id == ids::kAntialiasAlways || id == ids::kAntialiasNever ||
               id == ids::kAntialiasAuto) {
        s.viewAAThresh = id == ids::kAntialiasAlways ? 10000 : id == ids::kAntialiasNever ? 0 : 100;
        m_canvas->Refresh(false);
    } else if (id == ids::kGotoTeXSource || id == ids::kEditorGotoTypesetDvi) {
        GotoTeXSource(m_lastClick);
    } else if (id == ids::kGotoTeXSourceAtMouse) {
        // The pointer's screen position is converted to client, then view, then page coordinates.
        GotoTeXSource(PointAt(ToView(m_canvas->ScreenToClient(wxGetMousePosition()))));
    } else if (id == ids::kExportPdf || id == ids::kExportPostScript || id == ids::kExportEps ||
               id == ids::kExportIllustrator) {
        if (CBaseDoc* doc = Base()) {
            output::ui::RunExport(id,
                                  {*doc, m_current, MakeDviEnvironment().postScript, GetFrame()});
            Trace("exported: " + std::to_string(id));
        }
    } else if (id == ids::kPrint || id == int(wxID_PRINT)) {
        wxCommandEvent print(wxEVT_MENU, id);
        Print(print);
    } else if (id == ids::kCopy || id == int(wxID_COPY) || id == ids::kAdvancedCopy) {
        CBaseDoc* doc = Base();
        if (doc && m_selectionPage && !m_selection.Empty()) {
            output::ui::RunCopy(*doc,
                                {*m_selectionPage, m_selection.left, m_selection.top,
                                 m_selection.right, m_selection.bottom},
                                m_resolution, id == ids::kAdvancedCopy, GetFrame());
            Trace("copied: page " + std::to_string(*m_selectionPage + 1));
        }
    } else if (id == ids::kWordCount) {
        if (CDVIDoc* dvi = Dvi()) {
            std::optional<output::WordArea> area;
            const int64_t inch = dvi->OneInch();
            // The selection in mils is converted to DVI units with mils × OneInch / 1000. Without
            // a selection, or when OneInch is not positive, no area is passed.
            if (m_selectionPage && !m_selection.Empty() && inch > 0)
                area = output::WordArea{*m_selectionPage, int64_t(m_selection.left * inch / 1000),
                                        int64_t(m_selection.top * inch / 1000),
                                        int64_t(m_selection.right * inch / 1000),
                                        int64_t(m_selection.bottom * inch / 1000)};
            output::ui::RunWordCount(*dvi, area, GetFrame());
            Trace("word count done");
        }
    } else if (id == ids::kFind) {
        ShowFind();
    } else if (id == ids::kFindNext) {
        FindAgain();
    }
}

void CBaseView::Print(wxCommandEvent& event) {
    CBaseDoc* doc = Base();
    // A print the command line asks for goes unattended and says whether it was sent.
    const bool printed =
        doc && output::ui::RunPrint({*doc, m_current, MakeDviEnvironment().postScript, GetFrame()},
                                    event.GetInt() == 1);
    // The result goes back in the event, so whoever sent it can read whether the print was sent.
    event.SetExtraLong(printed ? 1 : 0);
    Trace(std::string("printed: ") + (printed ? "yes" : "no"));
}

void CBaseView::OnContextMenu(const wxPoint& client) {
    // These items come back through the canvas's menu handler, and their check and radio marks
    // come from UpdateCommand.
    wxMenu menu;
    menu.Append(ids::kGotoTeXSource, "Goto TeX Source (F8)");
    menu.AppendSeparator();
    menu.Append(ids::kCopy, "&Copy");
    menu.Append(ids::kAdvancedCopy, "Advanced Copy...");
    menu.AppendSeparator();
    menu.Append(ids::kZoomUp, "Zoom &Up");
    menu.Append(ids::kZoomDown, "Zoom &Down");
    menu.Append(ids::kFitWholePage, "to Whole &Page\t( P )");
    menu.Append(ids::kFitPageWidth, "to Page &Width\tshift-W");
    menu.Append(ids::kFitVisibleWidth, "to Visible &Width\t( W )");
    menu.Append(ids::kFitSelection, "to &Selection");
    menu.AppendSeparator();
    menu.AppendCheckItem(ids::kToggleRuler, "Toggle &Ruler");
    menu.Append(ids::kSetRulerOrigin, "Set Ruler &Origin");
    menu.AppendSeparator();
    menu.AppendRadioItem(ids::kMagnifyTool, "&Magnification Tool");
    menu.AppendRadioItem(ids::kSelectionTool, "S&election Tool");
    menu.AppendRadioItem(ids::kFontInfoTool, "&Font Info Tool");
    m_canvas->PopupMenu(&menu, client);
}

// ---------------------------------------------------------------------------------------------
// Jumps

void CBaseView::GotoTeXSource(const PagePoint& point) {
    CDVIDoc* dvi = Dvi();
    if (!dvi)
        return;
    // The DVI document is asked for the source text at that page point. ParseSourceSpecial turns
    // that text into a file and line, and without them a message is shown.
    const std::string text =
        point.page >= 0 ? dvi->FindSourcePosition(point.page, point.x, point.y, m_resolution) : "";
    const std::optional<SourcePosition> source = ParseSourceSpecial(text);
    if (!source) {
        App().GetPrompter().MessageBox("No embedded source info in DVI file", "Quire");
        return;
    }
    // The name is relative to the DVI file's folder.
    std::string path = source->file;
    // A leading "./" is removed before the name is joined to the DVI file's folder.
    if (path.rfind("./", 0) == 0)
        path = path.substr(2);
    if (!platform::IsAbsolutePath(path))
        path = platform::JoinPath(platform::FolderPart(dvi->PathName()), path);
    // A name with no extension that does not exist gets ".tex" appended when that file exists.
    if (!platform::PathExists(path) && platform::Extension(path).empty() &&
        platform::PathExists(path + ".tex"))
        path += ".tex";
    app::MainFrame* frame = App().Frame();
    wxDocument* doc = frame ? frame->OpenDocument(path) : nullptr;
    if (!doc)
        return;
    // The first editor view of the opened document is activated, moved to the line and given
    // focus. A document with no such view is only opened.
    for (wxView* view : doc->GetViewsVector()) {
        if (auto* tex = dynamic_cast<editor::ui::CQuireWinView*>(view)) {
            tex->Activate(true);
            tex->GoToTeXLine(source->line);
            if (tex->Ctrl())
                tex->Ctrl()->SetFocus();
            Trace("source: " + path + ":" + std::to_string(source->line));
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Painting

void CBaseView::Paint(wxDC& target, const wxRect& area) {
    // Buffer pixel (0, 0) is view point (area.x + scroll.x, area.y + scroll.y).
    const wxRect viewArea(area.x + m_scroll.x, area.y + m_scroll.y, area.width, area.height);
    // Adding this offset turns view coordinates into buffer coordinates.
    const wxPoint offset(-viewArea.x, -viewArea.y);
    m_buffer.Reset(area.width, area.height, kBackground);
    // The scroll direction is compared with the last paint as well, so moves that skip ScrollTo
    // still set it.
    if (m_scroll.y != m_lastPaintScrollY)
        m_scrolledDown = m_scroll.y > m_lastPaintScrollY;
    m_lastPaintScrollY = m_scroll.y;
    std::vector<const PagePlace*> shown;
    // A page is included when its area grown by the page gap meets the painted area, so shadows
    // and frames drawn outside it are repainted too.
    for (const PagePlace& p : m_places)
        if (p.rect.Grown(kPageGap).Intersects(
                {viewArea.x, viewArea.y, viewArea.width, viewArea.height}))
            shown.push_back(&p);
    // After an upward scroll the pages are drawn in reverse order, so the drawing order follows
    // the scroll direction.
    if (!m_scrolledDown)
        std::reverse(shown.begin(), shown.end());
    for (const PagePlace* p : shown)
        DrawPlace(*p, viewArea, offset);
    if (m_magnifying)
        DrawMagnifier(area);
    wxBitmap bitmap(m_buffer.Image());
    // The ruler is drawn on the finished bitmap through a memory DC whose origin maps view
    // coordinates onto the bitmap.
    if (m_ruler && !shown.empty()) {
        wxMemoryDC mem(bitmap);
        mem.SetDeviceOrigin(offset.x, offset.y);
        for (const PagePlace* p : shown)
            DrawRuler(mem, *p);
    }
    target.DrawBitmap(bitmap, area.x, area.y);
}

void CBaseView::DrawPlace(const PagePlace& place, const wxRect& area, const wxPoint& offset) {
    const wxRect page(place.rect.left, place.rect.top, place.rect.width, place.rect.height);
    const wxRect onBuffer(page.GetPosition() + offset, page.GetSize());
    // The layers go shadow, white page, page content, selection frame, then a one-pixel black
    // border around the page.
    m_buffer.FillRect(wxRect(onBuffer.GetPosition() + wxPoint(kShadow, kShadow), page.GetSize()),
                      *wxBLACK);
    m_buffer.FillRect(onBuffer, *wxWHITE);
    const wxRect clip = page.Intersect(area);
    CBaseDoc* doc = Base();
    if (doc && !clip.IsEmpty()) {
        const app::Settings& s = App().GetSettings();
        DrawRequest request;
        request.page = place.page;
        request.resolution = m_resolution;
        request.antiAliased = AntiAliased(m_resolution, s.viewAAThresh);
        request.depth = DrawDepth(s.viewColors != 0, request.antiAliased);
        // The clip is passed relative to the page's own top-left corner.
        request.clipLeft = clip.x - page.x;
        request.clipTop = clip.y - page.y;
        request.clipWidth = clip.width;
        request.clipHeight = clip.height;
        // Graphics are held back for pages of kind 1 until the graphics timer has run.
        request.graphics = m_graphicsReady || doc->PageKind(place.page) != 1;
        m_buffer.DrawPageArea(*doc, request, clip.x + offset.x, clip.y + offset.y);
        if (m_selectionPage == place.page && !m_selection.Empty()) {
            // The selection is converted from mils to pixels: a left of 2000 mils at 150 dpi is
            // 300 pixels from the page edge.
            const double f = m_resolution / 1000.0;
            const int left = int(std::lround(m_selection.left * f));
            const int top = int(std::lround(m_selection.top * f));
            const wxRect selection(onBuffer.x + left, onBuffer.y + top,
                                   int(std::lround(m_selection.right * f)) - left,
                                   int(std::lround(m_selection.bottom * f)) - top);
            m_buffer.XorFrame(selection, 2, wxColour(0, 255, 255));
        }
    }
    m_buffer.FrameRect(wxRect(onBuffer).Inflate(1), *wxBLACK);
}

void CBaseView::DrawRuler(wxDC& dc, const PagePlace& place) {
    const RulerUnit& unit = kRulerUnits[size_t(m_unit)];
    const double pxPerUnit = m_resolution / unit.perInch;
    // The labelled step: the smallest of 1, 2, 5, 10, 20, ... units that is 40 pixels or more.
    double step = 1;
    for (int i = 0; step * pxPerUnit < 40 && i < 20; ++i)
        step *= (i % 3 == 1) ? 2.5 : 2;
    // There are five minor ticks per labelled step. Every fifth tick index is major, gets a longer
    // line and, except where noted below, a label.
    const double minor = step / 5;
    const PixelRect& r = place.rect;
    // The ruler origin is converted from mils to pixels, so tick k sits at origin + k × minor.
    const double ox = m_originX / 1000.0 * m_resolution, oy = m_originY / 1000.0 * m_resolution;
    dc.SetPen(*wxBLACK_PEN);
    dc.SetFont(wxFont(wxFontInfo(7)));
    dc.SetTextForeground(*wxBLACK);
    auto label = [&](double value) {
        // Labels are rounded to two decimals, and a rounded −0 is shown as 0.
        double rounded = std::round(value * 100) / 100;
        wxString text = wxString::Format("%g", rounded == 0 ? 0.0 : rounded);
        return text;
    };
    // The tick range covers the page width on both sides of the origin. The loop stops at 5000
    // ticks, and any tick falling outside the page is skipped.
    const long firstX = long(std::floor(-ox / (minor * pxPerUnit)));
    const long lastX = long(std::ceil((r.width - ox) / (minor * pxPerUnit)));
    for (long k = firstX; k <= lastX && lastX - firstX < 5000; ++k) {
        const int x = r.left + int(std::lround(ox + k * minor * pxPerUnit));
        if (x < r.left || x >= r.Right())
            continue;
        const bool major = k % 5 == 0;
        dc.DrawLine(x, r.top, x, r.top + (major ? 8 : 4));
        if (major)
            dc.DrawText(label(k * minor), x + 2, r.top + 6);
    }
    const long firstY = long(std::floor(-oy / (minor * pxPerUnit)));
    const long lastY = long(std::ceil((r.height - oy) / (minor * pxPerUnit)));
    for (long k = firstY; k <= lastY && lastY - firstY < 5000; ++k) {
        const int y = r.top + int(std::lround(oy + k * minor * pxPerUnit));
        if (y < r.top || y >= r.Bottom())
            continue;
        const bool major = k % 5 == 0;
        dc.DrawLine(r.left, y, r.left + (major ? 8 : 4), y);
        // On the vertical ruler the origin tick gets no label.
        if (major && k != 0)
            dc.DrawText(label(k * minor), r.left + 10, y - 4);
    }
}

wxRect CBaseView::MagnifierRect() const {
    const app::Settings& s = App().GetSettings();
    // The settings are clamped to 10..2000 pixels, and the box is centred on the pointer in client
    // coordinates.
    const int w = std::clamp(s.viewMagH, 10, 2000), h = std::clamp(s.viewMagV, 10, 2000);
    return wxRect(m_mouse.x - w / 2, m_mouse.y - h / 2, w, h);
}

void CBaseView::DrawMagnifier(const wxRect& area) {
    CBaseDoc* doc = Base();
    const PagePoint p = PointAt(ToView(m_mouse));
    if (!doc || p.page < 0)
        return;
    const wxRect box = MagnifierRect();
    const app::Settings& s = App().GetSettings();
    // The magnifier always renders at 300 dpi, whatever the current zoom.
    constexpr int kMagnified = 300;
    DrawRequest request;
    request.page = p.page;
    request.resolution = kMagnified;
    request.antiAliased = AntiAliased(kMagnified, s.viewAAThresh);
    request.depth = DrawDepth(s.viewColors != 0, request.antiAliased);
    // The point under the pointer stays under it.
    request.clipLeft = int(std::lround(double(p.x) * kMagnified / m_resolution)) - box.width / 2;
    request.clipTop = int(std::lround(double(p.y) * kMagnified / m_resolution)) - box.height / 2;
    request.clipWidth = box.width;
    request.clipHeight = box.height;
    request.graphics = m_graphicsReady || doc->PageKind(p.page) != 1;
    // The box is in client coordinates and the buffer starts at the painted area, so the area's
    // position is subtracted.
    const wxRect onBuffer(box.GetPosition() - area.GetPosition(), box.GetSize());
    m_buffer.DrawPageArea(*doc, request, onBuffer.x, onBuffer.y);
    m_buffer.FrameRect(onBuffer, *wxBLACK);
}

// ---------------------------------------------------------------------------------------------
// Mouse and keys

PagePoint CBaseView::PointAt(const wxPoint& viewPoint) const {
    return PointOnPage(m_places, viewPoint.x, viewPoint.y);
}

void CBaseView::SetStatusMessage(const std::string& text) {
    app::MainFrame* frame = App().Frame();
    // Messages go to pane 0 only while this view's frame is the active child.
    if (!frame || frame->GetActiveChild() != GetFrame() || !frame->GetStatusBar())
        return;
    frame->GetStatusBar()->SetStatusText(ToWx(text), 0);
    Trace("message: " + text);
}

void CBaseView::ShowToolText(const wxPoint& client) {
    const PagePoint p = PointAt(ToView(client));
    CDVIDoc* dvi = Dvi();
    if (!Base() || p.page < 0)
        return;
    // Page pixels are converted to mils and shown relative to the ruler origin.
    const double xm = p.x * MilsPerPixel(), ym = p.y * MilsPerPixel();
    if (m_tool == 2) {
        SetStatusMessage(PointerText(xm - m_originX, ym - m_originY, m_unit));
    } else if (m_tool == 3 && dvi) {
        // Page pixels are divided by PixelFactor to get DVI units before the character is looked
        // up.
        const double f = dvi->PixelFactor(m_resolution);
        const int32_t inch = dvi->OneInch();
        if (f <= 0 || inch <= 0)
            return;
        const PageContent& content = dvi->GetPageContent(p.page, true);
        const int index = CharacterAt(content, int32_t(p.x / f), int32_t(p.y / f));
        if (index < 0) {
            SetStatusMessage("");
            return;
        }
        const CharItem& c = content.characters[size_t(index)];
        // The reported position is the character's reference point rather than the pointer. It is
        // converted from DVI units to mils with OneInch.
        const double cx = double(c.h) * 1000.0 / inch, cy = double(c.v) * 1000.0 / inch;
        // The design size is given in TeX points, using 72.27 per inch. The scale is scaled size
        // over design size as a percent (12 over 10 gives 120), and 100 when the design size is
        // not positive.
        const double design = double(c.font->designSize) * 72.27 / inch;
        const int scaled = c.font->designSize > 0
                               ? int(std::lround(100.0 * c.font->scaledSize / c.font->designSize))
                               : 100;
        SetStatusMessage(FontInfoText(cx - m_originX, cy - m_originY, m_unit, c.font->name,
                                      c.code & 0xFF, design, scaled));
    }
}

void CBaseView::OnMouse(wxMouseEvent& event) {
    const wxEventType type = event.GetEventType();
    const wxPoint client = event.GetPosition();
    const wxPoint oldMouse = m_mouse;
    m_mouse = client;
    if (type == wxEVT_RIGHT_DOWN) {
        m_lastClick = PointAt(ToView(client));
        m_canvas->SetFocus();
        OnContextMenu(client);
        return;
    }
    if (type == wxEVT_LEFT_DOWN) {
        m_canvas->SetFocus();
        // A control-click is remembered here and acts on release. It jumps to the source only if
        // control is still held then.
        if (event.ControlDown()) {
            m_pendingCtrlClick = true;
            return;
        }
        if (m_tool == 1) {
            // The magnifier hides the cursor and captures the mouse so that motion outside the
            // window still moves it.
            m_magnifying = true;
            m_canvas->CaptureMouse();
            m_canvas->SetCursor(wxCursor(wxCURSOR_BLANK));
            m_canvas->RefreshRect(MagnifierRect(), false);
        } else if (m_tool == 2) {
            if (m_selectionPage) {
                // Starting a drag clears the previous selection. A drag begins only on a page.
                m_selectionPage.reset();
                m_canvas->Refresh(false);
            }
            m_dragStart = PointAt(ToView(client));
            if (m_dragStart.page >= 0) {
                m_dragging = true;
                m_canvas->CaptureMouse();
            }
        }
        return;
    }
    if (type == wxEVT_LEFT_UP) {
        if (m_canvas->HasCapture())
            m_canvas->ReleaseMouse();
        if (m_pendingCtrlClick) {
            m_pendingCtrlClick = false;
            if (event.ControlDown()) {
                m_lastClick = PointAt(ToView(client));
                GotoTeXSource(m_lastClick);
            }
            return;
        }
        if (m_magnifying) {
            m_magnifying = false;
            m_canvas->SetCursor(wxNullCursor);
            // The magnifier box is at most 2000 pixels per side and centred on the pointer, so a
            // 4000-pixel square around the last position covers wherever it was drawn.
            m_canvas->RefreshRect(wxRect(oldMouse.x - 2000, oldMouse.y - 2000, 4000, 4000), false);
        }
        if (m_dragging) {
            m_dragging = false;
            // A selection of zero area is dropped when the button is released.
            if (m_selection.Empty())
                m_selectionPage.reset();
        }
        return;
    }
    if (type == wxEVT_MOTION) {
        if (m_magnifying) {
            // The union of the new box and the box at the previous position is refreshed. Update()
            // then paints it at once rather than waiting for the next event loop pass.
            const wxPoint shift = client - oldMouse;
            wxRect box = MagnifierRect();
            wxRect old = box;
            old.Offset(-shift.x, -shift.y);
            m_canvas->RefreshRect(box.Union(old), false);
            m_canvas->Update();
        } else if (m_dragging) {
            const PagePlace* place = PlaceOf(m_dragStart.page);
            if (!place)
                return;
            const wxPoint v = ToView(client);
            // The point is clamped to the page where the drag began. The selection is normalised
            // so left and top are the minimums, whatever the drag direction.
            const double x =
                std::clamp(v.x - place->rect.left, 0, place->rect.width) * MilsPerPixel();
            const double y =
                std::clamp(v.y - place->rect.top, 0, place->rect.height) * MilsPerPixel();
            const double sx = m_dragStart.x * MilsPerPixel(), sy = m_dragStart.y * MilsPerPixel();
            SetSelection(m_dragStart.page,
                         {std::min(sx, x), std::min(sy, y), std::max(sx, x), std::max(sy, y)});
            SetStatusMessage(
                DragText(sx - m_originX, sy - m_originY, x - m_originX, y - m_originY, m_unit));
        } else {
            ShowToolText(client);
        }
    }
}

void CBaseView::SetSelection(int page, const MilRect& selection) {
    m_selectionPage = page;
    m_selection = selection;
    // The selection is kept in mils, independent of the zoom.
    m_canvas->Refresh(false);
}

void CBaseView::MakeVisible(const wxRect& r) {
    const wxSize client = m_canvas->GetClientSize();
    int x = m_scroll.x, y = m_scroll.y;
    // Each axis scrolls only as far as needed. A rectangle larger than the window is aligned to
    // its left or top edge.
    if (r.x < x || r.width > client.x)
        x = r.x;
    else if (r.GetRight() > x + client.x)
        x = r.GetRight() - client.x + 1;
    if (r.y < y || r.height > client.y)
        y = r.y;
    else if (r.GetBottom() > y + client.y)
        y = r.GetBottom() - client.y + 1;
    ScrollTo(x, y);
}

void CBaseView::OnKey(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const wxSize client = m_canvas->GetClientSize();
    // The steps match the scroll-bar ones: a twentieth of the height for a line and a third for a
    // page.
    const int line = std::max(1, client.y / 20), page = std::max(1, client.y / 3);
    const int maxY = std::max(0, m_total.y - client.y);
    const int count = PageCount();
    auto down = [&](int by) {
        if (m_scroll.y < maxY) {
            OnScroll(wxVERTICAL, m_scroll.y + by);
        } else if (m_current < count - 1 && m_layout != Layout::Continuous) {
            GotoPage(NextPage(m_layout, m_current, count));
            ScrollTo(m_scroll.x, 0);
        }
    };
    auto up = [&](int by) {
        if (m_scroll.y > 0) {
            OnScroll(wxVERTICAL, m_scroll.y - by);
        } else if (m_current > 0 && m_layout != Layout::Continuous) {
            GotoPage(PreviousPage(m_layout, m_current, count));
            // Going back lands at the bottom of the previous page; ScrollTo clamps m_total.y to
            // the last position.
            ScrollTo(m_scroll.x, m_total.y);
        }
    };
    switch (key) {
        case WXK_PAGEDOWN:
            down(page);
            break;
        case WXK_DOWN:
            down(line);
            break;
        case WXK_PAGEUP:
            up(page);
            break;
        case WXK_UP:
            up(line);
            break;
        case WXK_HOME:
            OnScroll(wxVERTICAL, 0);
            break;
        case WXK_END:
            OnScroll(wxVERTICAL, m_total.y);
            break;
        case WXK_LEFT:
            OnScroll(wxHORIZONTAL, m_scroll.x - std::max(1, client.x / 20));
            break;
        case WXK_RIGHT:
            OnScroll(wxHORIZONTAL, m_scroll.x + std::max(1, client.x / 20));
            break;
        case WXK_F8:
            DoCommand(event.ShiftDown() ? ids::kGotoTeXSourceAtMouse : ids::kGotoTeXSource);
            break;
        case 'P':
            // A bare P fits the whole page. Shift+W fits the page width, and a bare W fits the
            // visible width.
            if (!event.HasAnyModifiers())
                ZoomTo(ids::kFitWholePage);
            else
                event.Skip();
            break;
        case 'W':
            if (event.GetModifiers() == wxMOD_SHIFT)
                ZoomTo(ids::kFitPageWidth);
            else if (!event.HasAnyModifiers())
                ZoomTo(ids::kFitVisibleWidth);
            else
                event.Skip();
            break;
        default:
            event.Skip();
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Status panes

std::vector<std::string> CBaseView::StatusTexts() const {
    CBaseDoc* dvi = Base();
    const int count = PageCount();
    // These are the texts for status panes 1 to 4; pane 0 is left to SetStatusMessage.
    std::vector<std::string> out(4);
    if (!dvi || count == 0) {
        out[0] = "TeXPage 0";
        out[1] = "Page 0 of 0";
    } else {
        // In two-page layouts one slot may be empty (−1). The filled one is then shown alone, and
        // both TeX page numbers appear only when both slots hold pages.
        auto [left, right] = IsTwoPageLayout(m_layout) ? ShownSlots(m_layout, m_current, count)
                                                       : std::pair{m_current, -1};
        const bool both = left >= 0 && right >= 0;
        const int first = left >= 0 ? left : right;
        out[0] = TeXPageText(dvi->GetTeXPageNumber(first), both ? dvi->GetTeXPageNumber(right) : 0,
                             both);
        out[1] = PagesText(first, right, both, count);
    }
    const app::Settings& s = App().GetSettings();
    out[2] = ResolutionText(m_resolution, s.dviUsePercent);
    out[3] = ScreenZoomText(m_resolution, App().ScreenResolution());
    return out;
}

void CBaseView::OnIdle() {
    UpdateStatusPanes();
}

void CBaseView::UpdateStatusPanes() {
    app::MainFrame* frame = App().Frame();
    // Only the active child's view writes to the shared status bar, and only when the bar has at
    // least five fields.
    if (!frame || frame->GetActiveChild() != GetFrame())
        return;
    wxStatusBar* bar = frame->GetStatusBar();
    if (!bar || bar->GetFieldsCount() < 5)
        return;
    const std::vector<std::string> texts = StatusTexts();
    // Only panes whose text differs are written again, since this runs on every idle event.
    for (size_t i = 0; i < texts.size(); ++i)
        if (bar->GetStatusText(int(i) + 1) != ToWx(texts[i]))
            bar->SetStatusText(ToWx(texts[i]), int(i) + 1);
    // The status and the canvas geometry are traced only when they change.
    if (texts != m_shownStatus) {
        m_shownStatus = texts;
        Trace("status: " + texts[0] + "|" + texts[1] + "|" + texts[2] + "|" + texts[3]);
    }
    const wxRect canvas(m_canvas->ClientToScreen(wxPoint(0, 0)), m_canvas->GetClientSize());
    if (canvas != m_tracedCanvas) {
        m_tracedCanvas = canvas;
        Trace("canvas: " + std::to_string(canvas.x) + " " + std::to_string(canvas.y) + " " +
              std::to_string(canvas.width) + " " + std::to_string(canvas.height));
    }
}

CPostscriptView::CPostscriptView() = default;
CPostscriptView::~CPostscriptView() = default;

// ---------------------------------------------------------------------------------------------
// Search

CDVIView::CDVIView() {
    // Searching starts out going forward.
    m_findData.SetFlags(wxFR_DOWN);
}

CDVIView::~CDVIView() {
    if (m_findDialog)
        m_findDialog->Destroy();
}

// The base view has no search: these do nothing, and FindDialogOpen is always false. CDVIView
// overrides all four.
void CBaseView::ShowFind() {}
void CBaseView::FindAgain() {}
bool CBaseView::FindDialogOpen() const {
    return false;
}
void CBaseView::CloseFind() {}

void CDVIView::ShowFind() {
    // Only one dialog exists at a time; asking again raises it.
    if (m_findDialog) {
        m_findDialog->Raise();
        return;
    }
    m_findDialog = new wxFindReplaceDialog(GetFrame(), &m_findData, "Find", wxFR_NOWHOLEWORD);
    m_findDialog->Bind(wxEVT_FIND, &CDVIView::OnFind, this);
    m_findDialog->Bind(wxEVT_FIND_NEXT, &CDVIView::OnFind, this);
    // Closing destroys the dialog and clears the pointer, so the next ShowFind creates a new one.
    m_findDialog->Bind(wxEVT_FIND_CLOSE, [this](wxFindDialogEvent&) {
        if (m_findDialog)
            m_findDialog->Destroy();
        m_findDialog = nullptr;
    });
    m_findDialog->Show();
}

bool CDVIView::FindDialogOpen() const {
    return m_findDialog != nullptr;
}

void CDVIView::CloseFind() {
    if (m_findDialog)
        m_findDialog->Destroy();
    m_findDialog = nullptr;
}

void CDVIView::FindAgain() {
    if (!m_findText.empty())
        Search();
}

void CDVIView::OnFind(wxFindDialogEvent&) {
    m_findText = FromWx(m_findData.GetFindString());
    Search();
}

void CDVIView::Search() {
    CDVIDoc* dvi = Dvi();
    if (!dvi || m_findText.empty())
        return;
    const int flags = m_findData.GetFlags();
    // The search starts from the current page and the previous match, in the dialog's direction
    // and case setting. Wrapping past either end is reported in the status bar.
    const SearchOutcome outcome = SearchText(
        [dvi](int page) -> const PageContent& { return dvi->GetPageContent(page, true); },
        dvi->PageCount(), m_current, m_findText, (flags & wxFR_DOWN) != 0,
        (flags & wxFR_MATCHCASE) != 0, m_lastMatch);
    if (outcome.wrap == SearchWrap::PastEnd)
        SetStatusMessage("Search wrapped around end of document");
    else if (outcome.wrap == SearchWrap::PastBeginning)
        SetStatusMessage("Search wrapped around beginning of document");
    if (!outcome.match) {
        App().GetPrompter().MessageBox("Text not found in DVI document", "Quire");
        return;
    }
    const TextMatch match = *outcome.match;
    m_lastMatch = match;
    const int32_t inch = dvi->OneInch();
    if (inch <= 0)
        return;
    const DviRect box =
        MatchBox(dvi->GetPageContent(match.page, true), match, int64_t(inch) * 40 / 1000);
    const double toMils = 1000.0 / inch;
    // The view moves without repainting. In the continuous layout it stays put when the match is
    // already on the current page.
    if (match.page != m_current || m_layout != Layout::Continuous)
        GotoPage(match.page, false);
    // The current page is set here as well, because the continuous case does not call GotoPage.
    m_current = match.page;
    Refresh(false);
    SetSelection(match.page,
                 {box.left * toMils, box.top * toMils, box.right * toMils, box.bottom * toMils});
    if (const PagePlace* p = PlaceOf(match.page)) {
        const double f = m_resolution / 1000.0;
        wxRect r(p->rect.left + int(m_selection.left * f), p->rect.top + int(m_selection.top * f),
                 int((m_selection.right - m_selection.left) * f) + 1,
                 int((m_selection.bottom - m_selection.top) * f) + 1);
        // The selection is scrolled into view with a 20-pixel margin on every side.
        MakeVisible(r.Inflate(20));
    }
    Trace("found: page " + std::to_string(match.page + 1));
    Refresh(true);
}

}  // namespace quire::preview::ui
