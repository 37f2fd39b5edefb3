/*
 * Presents the main frame's notebook pages as the project layer's document windows, and applies
 * the project layer's saved layouts and tiling back onto them. A window handle is the page pointer
 * itself; Find turns a handle back into a page only while that page is still in the notebook.
 * m_recent keeps the order in which pages were last active: OnPageChanged, OpenDocument and
 * Activate move a page to its front, and StackingOrder removes closed pages from it. Methods that
 * rearrange the notebook set m_rearranging while they work, so the page changes they cause do not
 * reorder m_recent.
 */
#include "projects/ui/aui_windows.h"

#include <wx/aui/aui.h>
#include <wx/aui/tabmdi.h>
#include <wx/filedlg.h>
#include <wx/stc/stc.h>
#include <wx/weakref.h>

#include <algorithm>
#include <utility>

#include "app/ui/documents.h"
#include "app/ui/main_frame.h"
#include "platform/paths.h"
#include "platform/ui/wx_prompter.h"
#include "projects/core/project_paths.h"
#include "projects/ui/preview_state.h"

namespace quire::projects::ui {

using platform::FromWx;
using platform::ToWx;

namespace {

// The TeX document type: its windows are the editor windows.
constexpr int kTexDocumentType = 129;

// Show state and the unused minimised and maximised positions of a recorded placement.
constexpr int kShowNormal = 1;
// A placement is nine ints: show state, four unused position values, then the left, top, right and
// bottom of the rectangle.
constexpr int kNoPosition = -1;

// A recorded rectangle at least this share of the notebook in both directions fills it.
constexpr int kWholePercent = 80;

// Null for a page that is not one of the app's document child frames.
wxDocument* DocumentOf(wxAuiMDIChildFrame* frame) {
    auto* docFrame = dynamic_cast<app::DocChildFrameBase*>(frame);
    return docFrame ? docFrame->GetDocument() : nullptr;
}

wxView* ViewOf(wxAuiMDIChildFrame* frame) {
    auto* docFrame = dynamic_cast<app::DocChildFrameBase*>(frame);
    return docFrame ? docFrame->GetView() : nullptr;
}

// Untitled documents give "", which the path matches in OpenDocument and CloseDocument skip.
std::string PathOf(const wxDocument* doc) {
    return doc ? FromWx(doc->GetFilename()) : std::string();
}

// The editor control of a window: the first styled text control inside it.
wxStyledTextCtrl* EditorOf(wxWindow* window) {
    if (!window)
        return nullptr;
    for (wxWindow* child : window->GetChildren()) {
        if (auto* stc = dynamic_cast<wxStyledTextCtrl*>(child))
            return stc;
        if (auto* inner = EditorOf(child))
            return inner;
    }
    return nullptr;
}

// Names match in either case on this system, so every "*.ext" pattern also gets "*.EXT";
// "*.*" would miss names without a dot and becomes "*".
wxString FilterForThisSystem(const std::string& filter) {
    std::string out;
    size_t start = 0;
    for (int part = 0; start <= filter.size(); ++part) {
        size_t end = filter.find('|', start);
        if (end == std::string::npos)
            end = filter.size();
        std::string piece = filter.substr(start, end - start);
        if (part % 2 == 1) {
            if (piece == "*.*") {
                piece = "*";
            } else if (piece.starts_with("*.") && piece.find(';') == std::string::npos) {
                std::string upper = platform::ToUpperAscii(piece);
                if (upper != piece)
                    piece += ";" + upper;
            }
        }
        if (part > 0)
            out += '|';
        out += piece;
        start = end + 1;
    }
    return ToWx(out);
}

}  // namespace

AuiDocumentWindows::AuiDocumentWindows(
    app::MainFrame& frame, std::function<void()> changed,
    std::function<void(const CProject&, const std::string&)> select)
    : m_frame(&frame), m_changed(std::move(changed)), m_select(std::move(select)) {
    // Without a client window no page changes are tracked, and the stacking order falls back to
    // tab order.
    if (wxAuiMDIClientWindow* client = Client())
        client->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED,
                     [this](wxAuiNotebookEvent& e) { OnPageChanged(e); });
}

AuiDocumentWindows::~AuiDocumentWindows() = default;

wxAuiMDIClientWindow* AuiDocumentWindows::Client() const {
    return m_frame ? m_frame->GetClientWindow() : nullptr;
}

std::vector<wxAuiMDIChildFrame*> AuiDocumentWindows::Pages() const {
    std::vector<wxAuiMDIChildFrame*> pages;
    wxAuiMDIClientWindow* client = Client();
    if (!client)
        return pages;
    for (size_t i = 0; i < client->GetPageCount(); ++i)
        if (auto* page = dynamic_cast<wxAuiMDIChildFrame*>(client->GetPage(i)))
            pages.push_back(page);
    return pages;
}

// Also removes closed pages from m_recent, which is why that member is mutable. The active page
// goes first only when it is still a page, and pages never activated are appended in tab order.
// For example, with tabs A, B, C, C active and m_recent {B, C}, the order is C, B, A.
std::vector<wxAuiMDIChildFrame*> AuiDocumentWindows::StackingOrder() const {
    std::vector<wxAuiMDIChildFrame*> pages = Pages();
    std::erase_if(m_recent, [&](wxAuiMDIChildFrame* f) {
        return std::find(pages.begin(), pages.end(), f) == pages.end();
    });
    std::vector<wxAuiMDIChildFrame*> order;
    wxAuiMDIChildFrame* active = m_frame ? m_frame->GetActiveChild() : nullptr;
    if (active && std::find(pages.begin(), pages.end(), active) != pages.end())
        order.push_back(active);
    for (wxAuiMDIChildFrame* f : m_recent)
        if (f != active)
            order.push_back(f);
    for (wxAuiMDIChildFrame* f : pages)
        if (std::find(order.begin(), order.end(), f) == order.end())
            order.push_back(f);
    return order;
}

// Compares addresses only, so a handle of a closed page gives null instead of a dangling frame.
wxAuiMDIChildFrame* AuiDocumentWindows::Find(WindowHandle window) const {
    for (wxAuiMDIChildFrame* f : Pages())
        if (reinterpret_cast<WindowHandle>(f) == window)
            return f;
    return nullptr;
}

// For example, a page at x 10, y 20, 300 wide and 200 high is recorded with the rectangle 10, 20,
// 310, 220. A window that is neither a preview nor a TeX editor keeps the kind, caret, page and
// zoom defaults of DocumentWindow.
DocumentWindow AuiDocumentWindows::Describe(wxAuiMDIChildFrame* frame) const {
    DocumentWindow w;
    w.handle = reinterpret_cast<WindowHandle>(frame);
    wxDocument* doc = DocumentOf(frame);
    w.path = PathOf(doc);
    wxRect r = frame->GetRect();
    w.placement = {kShowNormal, kNoPosition, kNoPosition,   kNoPosition,   kNoPosition,
                   r.x,         r.y,         r.x + r.width, r.y + r.height};
    if (auto* preview = dynamic_cast<PreviewWindowState*>(ViewOf(frame))) {
        w.kind = WindowKind::Preview;
        w.page = preview->ProjectPage();
        w.zoom = preview->ProjectZoom();
    } else if (app::QuireDocTemplate* t = app::TemplateOf(doc);
               t && t->ResourceId() == kTexDocumentType) {
        if (wxStyledTextCtrl* editor = EditorOf(frame)) {
            w.kind = WindowKind::Editor;
            // The start of the selection is the caret that ApplyCaret restores.
            w.caret = editor->GetSelectionStart();
        }
    }
    return w;
}

std::vector<DocumentWindow> AuiDocumentWindows::Windows() const {
    std::vector<DocumentWindow> out;
    for (wxAuiMDIChildFrame* f : StackingOrder())
        out.push_back(Describe(f));
    return out;
}

void AuiDocumentWindows::OnPageChanged(wxAuiNotebookEvent& event) {
    // Skip lets the notebook and the frame still handle the change.
    event.Skip();
    wxAuiMDIClientWindow* client = Client();
    // Ignores page changes made while rearranging, and indices outside the page list.
    if (m_rearranging || !client || event.GetSelection() < 0 ||
        size_t(event.GetSelection()) >= client->GetPageCount())
        return;
    if (auto* page = dynamic_cast<wxAuiMDIChildFrame*>(client->GetPage(event.GetSelection())))
        ToFront(page);
}

// Removes the page before inserting it, so each page appears at most once in m_recent.
void AuiDocumentWindows::ToFront(wxAuiMDIChildFrame* frame) {
    if (!frame)
        return;
    std::erase(m_recent, frame);
    m_recent.insert(m_recent.begin(), frame);
}

void AuiDocumentWindows::ToBottom(wxAuiMDIChildFrame* frame) {
    if (!frame)
        return;
    std::erase(m_recent, frame);
    m_recent.push_back(frame);
}

// An already open document with the same path is reused rather than opened again. The result is
// nullopt when there is no frame, when opening fails, or when the first view's frame is not a
// notebook page.
std::optional<DocumentWindow> AuiDocumentWindows::OpenDocument(const std::string& path) {
    if (!m_frame)
        return std::nullopt;
    wxDocument* doc = nullptr;
    for (wxDocument* d : m_frame->GetDocumentManager()->GetDocumentsVector()) {
        std::string open = PathOf(d);
        if (!open.empty() && SamePath(open, path)) {
            doc = d;
            break;
        }
    }
    if (!doc)
        doc = m_frame->OpenDocument(path);
    wxView* view = doc ? doc->GetFirstView() : nullptr;
    auto* frame = view ? dynamic_cast<wxAuiMDIChildFrame*>(view->GetFrame()) : nullptr;
    if (!frame)
        return std::nullopt;
    frame->Activate();
    ToFront(frame);
    return Describe(frame);
}

// False when there is no client or either page has no tab; the index out-parameter is unused.
bool AuiDocumentWindows::SameGroup(wxAuiMDIChildFrame* a, wxAuiMDIChildFrame* b) const {
    wxAuiMDIClientWindow* client = Client();
    wxAuiTabCtrl* groupA = nullptr;
    wxAuiTabCtrl* groupB = nullptr;
    int index = 0;
    return client && client->FindTab(a, &groupA, &index) && client->FindTab(b, &groupB, &index) &&
           groupA == groupB;
}

void AuiDocumentWindows::MoveBeside(wxAuiMDIChildFrame* page, wxAuiMDIChildFrame* anchor) {
    wxAuiMDIClientWindow* client = Client();
    // No-op for a page moved beside itself or a page already in the anchor's group.
    if (!client || page == anchor || SameGroup(page, anchor))
        return;
    int from = client->GetPageIndex(page);
    int at = client->GetPageIndex(anchor);
    if (from < 0 || at < 0)
        return;
    // A page goes into the group of the selected page: select the anchor, then take the page
    // out and put it back at its place in the tab order.
    wxString text = client->GetPageText(from);
    // Text and bitmap are read before RemovePage, so the page comes back with the same tab.
    wxBitmap bitmap = client->GetPageBitmap(from);
    // Restores the previous value rather than false, so a call made inside Tile keeps Tile's guard
    // in place.
    bool wasRearranging = std::exchange(m_rearranging, true);
    client->SetSelection(at);
    client->RemovePage(from);
    client->InsertPage(from, page, text, false, bitmap);
    m_rearranging = wasRearranging;
}

// Gathers every page into the group of the first page.
void AuiDocumentWindows::Unsplit() {
    std::vector<wxAuiMDIChildFrame*> pages = Pages();
    for (size_t i = 1; i < pages.size(); ++i)
        MoveBeside(pages[i], pages[0]);
}

void AuiDocumentWindows::ApplyPlacement(WindowHandle window, const WindowPlacement& placement) {
    wxAuiMDIChildFrame* frame = Find(window);
    wxAuiMDIClientWindow* client = Client();
    if (!frame || !client)
        return;
    // Rebuilds the rectangle from the last four values, which Describe wrote as right and bottom.
    wxRect want(placement[5], placement[6], placement[7] - placement[5],
                placement[8] - placement[6]);
    wxSize area = client->GetClientSize();
    // Zero-sized rectangles and a notebook not yet laid out leave the page where it is.
    if (want.width <= 0 || want.height <= 0 || area.x <= 0 || area.y <= 0)
        return;
    auto whole = [&](const wxRect& r) {
        return r.width * 100 >= area.x * kWholePercent && r.height * 100 >= area.y * kWholePercent;
    };
    if (whole(want))
        return;
    // Clamped so that a rectangle recorded in a larger notebook still points inside this one. For
    // example, in a 1000 by 800 area, a rectangle of 0, 0, 500, 800 has its middle at 250, 400.
    wxPoint middle(std::clamp(want.x + want.width / 2, 0, area.x - 1),
                   std::clamp(want.y + want.height / 2, 0, area.y - 1));
    wxRect now = frame->GetRect();
    // A page already in a group that covers the middle stays in it.
    if (!whole(now) && now.Contains(middle))
        return;
    // Groups that fill the notebook are not used as targets, because their rectangles contain
    // every point.
    for (wxAuiMDIChildFrame* other : Pages()) {
        wxRect there = other->GetRect();
        if (other != frame && !SameGroup(other, frame) && !whole(there) && there.Contains(middle)) {
            MoveBeside(frame, other);
            frame->Activate();
            return;
        }
    }
    // Split needs another page to leave behind in the group.
    if (client->GetPageCount() < 2)
        return;
    int direction;
    // A narrow rectangle splits left or right, and otherwise top or bottom. In the example above,
    // width 500 is below 80% of 1000 and 250 is below 500, so the page goes to the left.
    if (want.width * 100 < area.x * kWholePercent)
        direction = middle.x >= area.x / 2 ? wxRIGHT : wxLEFT;
    else
        direction = middle.y >= area.y / 2 ? wxBOTTOM : wxTOP;
    bool wasRearranging = std::exchange(m_rearranging, true);
    client->Split(size_t(client->GetPageIndex(frame)), direction);
    m_rearranging = wasRearranging;
}

void AuiDocumentWindows::ApplyCaret(WindowHandle window, long offset) {
    wxStyledTextCtrl* editor = EditorOf(Find(window));
    if (!editor)
        return;
    // Clamps to the text. For example, offset 5000 in a 1200-character document puts the caret at
    // the end, 1200.
    int position = int(std::clamp<long>(offset, 0, editor->GetLength()));
    editor->SetEmptySelection(position);
    editor->EnsureCaretVisible();
    // A window opened a moment ago may not have its size yet: scroll again once it has.
    wxWeakRef<wxStyledTextCtrl> later(editor);
    editor->CallAfter([later] {
        if (later)
            later->EnsureCaretVisible();
    });
}

void AuiDocumentWindows::ApplyPageAndZoom(WindowHandle window, int page, int zoom) {
    if (wxAuiMDIChildFrame* frame = Find(window))
        if (auto* preview = dynamic_cast<PreviewWindowState*>(ViewOf(frame)))
            preview->ShowProjectPage(page, zoom);
}

void AuiDocumentWindows::Activate(WindowHandle window) {
    if (wxAuiMDIChildFrame* frame = Find(window)) {
        frame->Activate();
        ToFront(frame);
    }
}

// Closes every open document with this path, and stops at the first one whose close is refused.
// Returns true when nothing matched or there is no frame.
bool AuiDocumentWindows::CloseDocument(const std::string& path) {
    if (!m_frame)
        return true;
    wxDocManager* manager = m_frame->GetDocumentManager();
    for (wxDocument* doc : manager->GetDocumentsVector()) {
        std::string open = PathOf(doc);
        if (!open.empty() && SamePath(open, path) && !manager->CloseDocument(doc))
            return false;
    }
    return true;
}

std::vector<std::string> AuiDocumentWindows::ChooseFiles(
    const platform::FileDialogRequest& request) {
    wxFileDialog dialog(m_frame, ToWx(request.title), ToWx(request.folder), ToWx(request.fileName),
                        FilterForThisSystem(request.filter),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    std::vector<std::string> chosen;
    // A cancelled dialog gives an empty list.
    if (dialog.ShowModal() != wxID_OK)
        return chosen;
    wxArrayString paths;
    dialog.GetPaths(paths);
    for (const wxString& p : paths)
        chosen.push_back(FromWx(p));
    return chosen;
}

void AuiDocumentWindows::ProjectsChanged() {
    if (m_changed)
        m_changed();
}

void AuiDocumentWindows::SelectInTree(const CProject& project, const std::string& documentPath) {
    if (m_select)
        m_select(project, documentPath);
}

// Notes the active page and the stacking order first, then gathers all pages into one group, so
// each split starts from a single group.
void AuiDocumentWindows::Tile(const TilePlan& plan, bool horizontally) {
    wxAuiMDIClientWindow* client = Client();
    if (!client || client->GetPageCount() == 0)
        return;
    wxAuiMDIChildFrame* active = m_frame->GetActiveChild();
    std::vector<wxAuiMDIChildFrame*> before = StackingOrder();
    bool wasRearranging = std::exchange(m_rearranging, true);

    Unsplit();
    std::vector<wxAuiMDIChildFrame*> tiled;
    for (WindowHandle h : plan.tiled)
        if (wxAuiMDIChildFrame* f = Find(h))
            tiled.push_back(f);
    // The lead window keeps the first group, where the project's other windows and those of
    // other projects lie behind it; every other tiled window gets a group of its own.
    wxAuiMDIChildFrame* anchor = plan.lead ? Find(*plan.lead) : nullptr;
    if (!anchor && !tiled.empty())
        anchor = tiled.front();
    for (wxAuiMDIChildFrame* f : tiled) {
        int index = client->GetPageIndex(f);
        if (f != anchor && index >= 0 && client->GetPageCount() >= 2)
            client->Split(size_t(index), horizontally ? wxBOTTOM : wxRIGHT);
    }
    // Brings the lead to the front of the first group.
    if (anchor)
        client->SetSelection(size_t(client->GetPageIndex(anchor)));

    // Splitting does not change the stacking order itself. The order from before is restored, then
    // the windows under the lead and the ones sent to the bottom are moved to the end, in that
    // sequence, so the toBottom windows come last.
    m_recent = before;
    for (WindowHandle h : plan.underLead)
        ToBottom(Find(h));
    for (WindowHandle h : plan.toBottom)
        ToBottom(Find(h));
    m_rearranging = wasRearranging;
    // The page active before tiling becomes active again if it still exists.
    if (active && client->GetPageIndex(active) >= 0)
        active->Activate();
}

// Windows that no longer have a page are skipped. A document shown in several windows is listed at
// its first window.
std::vector<wxDocument*> AuiDocumentWindows::DocumentsOf(
    const std::vector<DocumentWindow>& windows) const {
    std::vector<wxDocument*> docs;
    for (const DocumentWindow& w : windows)
        if (wxDocument* doc = DocumentOf(Find(w.handle)))
            if (std::find(docs.begin(), docs.end(), doc) == docs.end())
                docs.push_back(doc);
    return docs;
}

}  // namespace quire::projects::ui
