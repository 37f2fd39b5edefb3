/*
 * Plugs the editor into the application through a Subsystem whose callbacks run at fixed points of
 * start-up and exit. Registering the templates binds the TeX document type to the editor's
 * document and view classes and adds the Editor settings page. Creating the frame adds the
 * editor's menu entries and starts recovery. The end of start-up offers recovered documents, and
 * exit stops recovery. AddMenus also gives the editor's commands frame-level handlers that keep
 * them disabled.
 */
#include "editor/ui/editor_subsystem.h"

#include <wx/menu.h>

#include "app/ui/documents.h"
#include "app/ui/main_frame.h"
#include "editor/ui/editor_ids.h"
#include "editor/ui/editor_settings_page.h"
#include "editor/ui/quire_win_doc.h"
#include "editor/ui/quire_win_view.h"
#include "editor/ui/recovery_ui.h"

namespace quire::editor::ui {

namespace {

// Resource id of the TeX document type.
constexpr int kTeXDocumentType = 129;

// Every id here gets a frame-level update handler in AddMenus that disables it.
constexpr int kEditorCommands[] = {
    ids::kEditFind,          ids::kEditRepeat,     ids::kEditReplace,   ids::kGoToTeXLine,
    ids::kMatchBrace,        ids::kFindMismatched, ids::kBlockComment,  ids::kSetBookmark,
    ids::kJumpToBookmark,    ids::kDeleteLine,     ids::kInsertItemize, ids::kInsertEnumerate,
    ids::kInsertDescription, ids::kGotoTypesetDvi, ids::kCommandHelp,   ids::kEditClear,
};

// Without a menu bar nothing is added or bound. Edit and TeX entries are added only when those
// menus exist, but a missing Insert menu is created.
void AddMenus(app::MainFrame& frame) {
    wxMenuBar* bar = frame.GetMenuBar();
    if (!bar)
        return;
    const int editIndex = bar->FindMenu("Edit");
    if (editIndex != wxNOT_FOUND) {
        wxMenu* edit = bar->GetMenu(size_t(editIndex));
        edit->AppendSeparator();
        edit->Append(ids::kEditFind, "&Find...\tF2", "Find the specified text");
        edit->Append(ids::kEditRepeat, "Find &Next\tF3", "Repeat the last search");
        edit->Append(ids::kEditReplace, "R&eplace...\tF4",
                     "Replace specific text with different text");
        edit->AppendSeparator();
        edit->Append(ids::kGoToTeXLine, "&Go To TeX Line...\tCtrl+G",
                     "Go to a line of the TeX source");
        edit->Append(ids::kMatchBrace, "&Match Brace or $\tCtrl+]",
                     "Find the partner of the brace or dollar sign at the caret");
        edit->Append(ids::kFindMismatched, "Find Mismatched &Brace or $   \tCtrl+}",
                     "Find the first unbalanced brace or dollar sign after the caret");
        edit->Append(ids::kBlockComment, "Block Comment/Uncomment\tCtrl+%",
                     "Comment or uncomment the selected lines");
        edit->Append(ids::kSetBookmark, "Set &Bookmark\tCtrl+B", "Set or remove the bookmark");
        edit->Append(ids::kJumpToBookmark, "Jump to &Bookmark\tCtrl+J", "Go to the bookmark");
        edit->Append(ids::kDeleteLine, "Delete &Line\tCtrl+K", "Delete the line at the caret");
    }

    auto* lists = new wxMenu;
    lists->Append(ids::kInsertItemize, "&Itemized", "Insert an itemize list");
    lists->Append(ids::kInsertEnumerate, "&Enumerated", "Insert an enumerate list");
    lists->Append(ids::kInsertDescription, "&Description", "Insert a description list");
    // A new Insert menu goes right after View, or at the end of the bar when there is no View
    // menu.
    int insertIndex = bar->FindMenu("Insert");
    if (insertIndex == wxNOT_FOUND) {
        const int viewIndex = bar->FindMenu("View");
        insertIndex = viewIndex == wxNOT_FOUND ? int(bar->GetMenuCount()) : viewIndex + 1;
        bar->Insert(size_t(insertIndex), new wxMenu, "&Insert");
    }
    // By this point insertIndex names either the existing Insert menu or the one just inserted, so
    // GetMenu finds it.
    bar->GetMenu(size_t(insertIndex))->AppendSubMenu(lists, "&Lists");

    const int texIndex = bar->FindMenu("TeX");
    if (texIndex != wxNOT_FOUND) {
        wxMenu* tex = bar->GetMenu(size_t(texIndex));
        tex->AppendSeparator();
        tex->Append(ids::kGotoTypesetDvi, "Goto Typeset &DVI\tF8",
                    "Show the typeset page of the line at the caret");
    }

    // With no editor window active nothing serves these commands.
    for (int id : kEditorCommands)
        frame.Bind(
            wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(false); }, id);
}

// Recovery starts together with the frame, and recovered documents are offered only once start-up
// has finished. StopRecovery ends recovery on exit.
class EditorSubsystem final : public app::Subsystem {
public:
    void OnTemplatesRegistered(app::QuireApp& app) override {
        app::SetDocumentClasses(app.DocManager(), kTeXDocumentType, wxCLASSINFO(CQuireWinDoc),
                                wxCLASSINFO(CQuireWinView));
        RegisterEditorSettingsPage();
    }
    void OnFrameCreated(app::QuireApp& app, app::MainFrame& frame) override {
        AddMenus(frame);
        StartRecovery(app);
    }
    void OnStartUpFinished(app::QuireApp& app) override { OfferRecoveredDocuments(app); }
    void OnExit(app::QuireApp&) override { StopRecovery(); }
};

}  // namespace

// Each call makes a new subsystem object for the application's list.
std::unique_ptr<app::Subsystem> MakeEditorSubsystem() {
    return std::make_unique<EditorSubsystem>();
}

}  // namespace quire::editor::ui
