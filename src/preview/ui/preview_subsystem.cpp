/*
 * Plugs the previewer into the application shell as a Subsystem. Once the templates are
 * registered, it binds the DVI, PostScript and EPS resource ids to CPreviewDoc with a DVI or
 * PostScript view, registers the View Settings page and installs the editor's Goto Typeset DVI
 * hook. When the main frame is created, it adds the Export submenu and the preview menus, and
 * installs frame-level update handlers that disable the preview commands wherever no preview view
 * serves them. At exit it stops the bitmap font maker.
 */
#include "preview/ui/preview_subsystem.h"

#include <wx/menu.h>

#include "app/ui/documents.h"
#include "app/ui/main_frame.h"
#include "app/ui/quire_app.h"
#include "editor/ui/editor_hooks.h"
#include "platform/paths.h"
#include "preview/ui/base_view.h"
#include "preview/ui/preview_doc.h"
#include "preview/ui/preview_ids.h"
#include "preview/ui/preview_settings_page.h"

namespace quire::preview::ui {

namespace {

// The commands a preview serves that the shell does not disable by itself.
constexpr int kViewCommands[] = {
    ids::kFitVisibleWidth,   ids::kFitSelection,     ids::kSelectPage,
    ids::kSinglePage,        ids::kTwoPages,         ids::kBook,
    ids::kContinuous,        ids::kToggleRuler,      ids::kSetRulerOrigin,
    ids::kUnitInches,        ids::kUnitInches + 1,   ids::kUnitInches + 2,
    ids::kUnitInches + 3,    ids::kUnitBigPoints,    ids::kGreys,
    ids::kColours,           ids::kAntialiasAlways,  ids::kAntialiasNever,
    ids::kAntialiasAuto,     ids::kGotoTeXSource,    ids::kGotoTeXSourceAtMouse,
    ids::kAdvancedCopy,      ids::kBasicPostScript,  ids::kExportPdf,
    ids::kWordCount,         ids::kExportPostScript, ids::kExportEps,
    ids::kExportIllustrator,
};

// File > Export, before Print.
void AddExportMenu(app::MainFrame& frame) {
    // Without a File menu no Export submenu is added, but the rest of AddMenus still runs.
    wxMenu* file = frame.FileMenu();
    if (!file)
        return;
    auto* exports = new wxMenu;
    exports->Append(ids::kExportPdf, "&PDF (from DVI and PostScript)");
    exports->Append(ids::kExportPostScript, "Post&Script");
    exports->Append(ids::kExportEps, "&Encapsulated PostScript (EPS)");
    exports->Append(ids::kExportIllustrator, "Adobe &Illustrator");
    // Export goes just before the first item with kPrint's id, followed by a separator. Without a
    // Print item it goes at the end, and the separator comes last. For example, with Print at
    // position 5, Export goes to 5, the separator to 6, and Print moves to 7.
    size_t at = file->GetMenuItemCount();
    for (size_t i = 0; i < file->GetMenuItemCount(); ++i)
        if (file->FindItemByPosition(i)->GetId() == ids::kPrint) {
            at = i;
            break;
        }
    file->Insert(at, wxID_ANY, "&Export", exports);
    file->InsertSeparator(at + 1);
}

void AddMenus(app::QuireApp& app, app::MainFrame& frame) {
    AddExportMenu(frame);
    wxMenuBar* bar = frame.GetMenuBar();
    // The menu is found by its title "View". Without a menu bar or a View menu, only the Export
    // submenu is added, and no update or View Settings handlers are bound.
    const int viewIndex = bar ? bar->FindMenu("View") : wxNOT_FOUND;
    if (viewIndex == wxNOT_FOUND)
        return;
    wxMenu* view = bar->GetMenu(size_t(viewIndex));
    view->AppendSeparator();
    auto* zoom = new wxMenu;
    zoom->Append(ids::kZoomUp, "Zoom &Up");
    zoom->Append(ids::kZoomDown, "Zoom &Down");
    zoom->AppendSeparator();
    // The text after the tab is shown as the accelerator part of the label.
    zoom->Append(ids::kFitWholePage, "to Whole &Page\t( P )");
    zoom->Append(ids::kFitPageWidth, "to Page &Width\tshift-W");
    zoom->Append(ids::kFitVisibleWidth, "to Visible &Width\t( W )");
    zoom->Append(ids::kFitSelection, "to &Selection");
    view->AppendSubMenu(zoom, "&Zoom");
    auto* pages = new wxMenu;
    pages->Append(ids::kFirstPage, "&First Page");
    pages->Append(ids::kPreviousPage, "&Previous Page");
    pages->Append(ids::kNextPage, "&Next Page");
    pages->Append(ids::kLastPage, "&Last Page");
    pages->Append(ids::kSelectPage, "&Select Page...");
    view->AppendSubMenu(pages, "&Go To");
    auto* layout = new wxMenu;
    layout->AppendRadioItem(ids::kContinuous, "&Continuous");
    layout->AppendRadioItem(ids::kSinglePage, "&Single Page");
    layout->AppendRadioItem(ids::kTwoPages, "&Two Pages");
    layout->AppendRadioItem(ids::kBook, "&Book");
    view->AppendSubMenu(layout, "&Layout");
    auto* tools = new wxMenu;
    tools->AppendRadioItem(ids::kMagnifyTool, "&Magnification Tool");
    tools->AppendRadioItem(ids::kSelectionTool, "&Selection Tool");
    tools->AppendRadioItem(ids::kFontInfoTool, "&Font Info Tool");
    view->AppendSubMenu(tools, "&Tools");
    auto* ruler = new wxMenu;
    ruler->AppendCheckItem(ids::kToggleRuler, "Toggle &Ruler");
    ruler->Append(ids::kSetRulerOrigin, "Set Ruler &Origin");
    ruler->AppendSeparator();
    const char* units[] = {"&Inches", "&Centimeters", "&Picas", "P&oints", "&BigPoints"};
    // The unit items take ids kUnitInches + 0..4 in label order, so their order must match the
    // ids.
    for (int i = 0; i < 5; ++i)
        ruler->AppendRadioItem(ids::kUnitInches + i, units[i]);
    view->AppendSubMenu(ruler, "&Ruler");
    auto* display = new wxMenu;
    display->AppendRadioItem(ids::kGreys, "B&&W/Greys");
    display->AppendRadioItem(ids::kColours, "&Colors");
    display->AppendSeparator();
    display->AppendRadioItem(ids::kAntialiasAlways, "&Always");
    display->AppendRadioItem(ids::kAntialiasNever, "&Never");
    display->AppendRadioItem(ids::kAntialiasAuto, "A&uto");
    display->AppendSeparator();
    display->Append(ids::kBasicPostScript, "Basic/PostScript");
    view->AppendSubMenu(display, "&Display");
    view->Append(ids::kViewSettings, "View Settings...");
    // Word Count belongs to the Tools menu when there is one.
    const int toolsIndex = bar->FindMenu("Tools");
    // Word Count goes to the Tools menu when one exists; otherwise it goes to the end of View,
    // after a separator.
    wxMenu* toolsMenu = toolsIndex != wxNOT_FOUND ? bar->GetMenu(size_t(toolsIndex)) : view;
    if (toolsMenu == view)
        view->AppendSeparator();
    toolsMenu->Append(ids::kWordCount, "&Word Count",
                      "Give an approximate document word count (DVI mode only)");

    // The TeX and Edit menus each get their item only when a menu with that title exists.
    const int texIndex = bar->FindMenu("TeX");
    if (texIndex != wxNOT_FOUND) {
        wxMenu* tex = bar->GetMenu(size_t(texIndex));
        tex->Append(ids::kGotoTeXSource, "Goto TeX Source (F8)");
    }
    const int editIndex = bar->FindMenu("Edit");
    if (editIndex != wxNOT_FOUND)
        bar->GetMenu(size_t(editIndex))->Append(ids::kAdvancedCopy, "Advanced Copy...");

    // Without a preview window nothing serves these.
    for (int id : kViewCommands)
        frame.Bind(
            wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(false); }, id);
    // Bound on the frame, View Settings works even when no preview is open.
    frame.Bind(
        wxEVT_MENU, [&app](wxCommandEvent&) { app.ShowDefaultSettings(); }, ids::kViewSettings);
    // The toolbar's preview buttons are served by the views alone.
    (void)app;
}

// The editor's Goto Typeset DVI: open or bring forward the DVI file and show the place the
// source line produced.
void GotoTypesetDvi(const editor::DviRequest& request) {
    // Returns silently when there is no frame or the request's DVI file does not exist.
    app::MainFrame* frame = wxGetApp().Frame();
    if (!frame || !platform::PathExists(request.dviPath))
        return;
    // OpenDocument returns null when no document could be had, and then nothing is shown.
    wxDocument* doc = frame->OpenDocument(request.dviPath);
    if (!doc)
        return;
    // The first view that is a CBaseView with a loaded DVI decides the outcome. If its DVI has no
    // place for the source line, the search ends without trying other views.
    for (wxView* view : doc->GetViewsVector()) {
        auto* preview = dynamic_cast<CBaseView*>(view);
        if (!preview || !preview->Dvi())
            continue;
        // The lookup uses the view's current resolution and yields the page and the x, y position
        // to show.
        const std::optional<SourceLocation> place = preview->Dvi()->FindPageForSource(
            request.sourceName, request.line, preview->Resolution());
        if (!place)
            return;
        // The view and its MDI child frame are brought forward before scrolling, so the place
        // appears in the front window.
        preview->Activate(true);
        if (wxWindow* window = preview->GetFrame())
            if (auto* child = dynamic_cast<wxAuiMDIChildFrame*>(window))
                child->Activate();
        preview->ShowSourcePosition(place->page, place->x, place->y);
        return;
    }
}

class PreviewSubsystem final : public app::Subsystem {
public:
    // All three kinds use CPreviewDoc, which picks what to open from the template's resource id.
    // DVI gets CDVIView, while PostScript and EPS share CPostscriptView.
    void OnTemplatesRegistered(app::QuireApp& app) override {
        app::SetDocumentClasses(app.DocManager(), ids::kDviResource, wxCLASSINFO(CPreviewDoc),
                                wxCLASSINFO(CDVIView));
        app::SetDocumentClasses(app.DocManager(), ids::kPostScriptResource,
                                wxCLASSINFO(CPreviewDoc), wxCLASSINFO(CPostscriptView));
        app::SetDocumentClasses(app.DocManager(), ids::kEpsResource, wxCLASSINFO(CPreviewDoc),
                                wxCLASSINFO(CPostscriptView));
        RegisterViewSettingsPage();
        // This replaces whatever gotoTypesetDvi held before.
        editor::ui::Hooks().gotoTypesetDvi = GotoTypesetDvi;
    }
    void OnFrameCreated(app::QuireApp& app, app::MainFrame& frame) override {
        AddMenus(app, frame);
    }
    void OnExit(app::QuireApp&) override { StopBitmapFontMaker(); }
};

}  // namespace

std::unique_ptr<app::Subsystem> MakePreviewSubsystem() {
    return std::make_unique<PreviewSubsystem>();
}

}  // namespace quire::preview::ui
