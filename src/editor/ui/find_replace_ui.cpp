/*
 * Runs the single modeless Find or Replace dialog shared by all editor views. The dialog window
 * and its data are file statics, while the shared search state records whether the dialog is open,
 * its kind and the view that owns it. OpenFindReplaceDialog uses that state to decide whether to
 * raise, recreate or create the dialog. Every button press lands in OnDialogEvent, which copies
 * the dialog's text and flags into the search state and runs the search on the owner's buffer.
 * Closing the dialog, or closing the owning view, destroys it and clears the ownership.
 */
#include "editor/ui/find_replace_ui.h"

#include <wx/display.h>
#include <wx/fdrepdlg.h>
#include <wx/stc/stc.h>

#include <algorithm>

#include "app/ui/quire_app.h"
#include "editor/ui/scintilla_doc_view.h"
#include "platform/ui/wx_prompter.h"

namespace quire::editor::ui {

using platform::FromWx;
using platform::ToWx;

namespace {

wxFindReplaceDialog* g_dialog = nullptr;
// The dialog keeps a pointer to this data, so it lives for the whole program rather than for one
// dialog.
wxFindReplaceData g_data;

// The owner is stored untyped in the search state; OpenFindReplaceDialog sets it to the
// CScintillaView that opened the dialog.
CScintillaView* Owner() {
    return static_cast<CScintillaView*>(const_cast<void*>(SharedSearchState().dialogOwner));
}

void Forget() {
    SearchState& state = SharedSearchState();
    state.dialogOpen = false;
    state.dialogOwner = nullptr;
    g_dialog = nullptr;
}

// The state is cleared before Destroy, so later calls do not see a dialog that is being torn down.
void DestroyDialog() {
    if (wxFindReplaceDialog* dialog = g_dialog) {
        Forget();
        dialog->Destroy();
    }
}

// Right and bottom are exclusive: a rect at x 10 with width 5 gives left 10 and right 15.
ScreenRect ToScreenRect(const wxRect& r) {
    return {r.GetLeft(), r.GetTop(), r.GetLeft() + r.GetWidth(), r.GetTop() + r.GetHeight()};
}

// Moves the dialog when it hides the selected match.
void KeepMatchVisible(CScintillaView& view) {
    if (!g_dialog)
        return;
    wxStyledTextCtrl& ctrl = *view.Ctrl();
    const int start = ctrl.GetSelectionStart();
    const int end = ctrl.GetSelectionEnd();
    const wxPoint a = ctrl.ClientToScreen(ctrl.PointFromPosition(start));
    const wxPoint b = ctrl.ClientToScreen(ctrl.PointFromPosition(end));
    const int height = ctrl.TextHeight(ctrl.LineFromPosition(start));
    // The match spans the start line's height from the start point; the +1 keeps an empty
    // selection one pixel wide.
    const ScreenRect match{std::min(a.x, b.x), a.y, std::max(a.x, b.x) + 1, a.y + height};
    int display = wxDisplay::GetFromWindow(g_dialog);
    // A dialog that lies on no display is measured against display 0.
    const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetGeometry();
    const ScreenRect dialog = ToScreenRect(g_dialog->GetScreenRect());
    const ScreenRect moved = MoveDialogOffMatch(dialog, match, ToScreenRect(screen));
    if (moved.left != dialog.left || moved.top != dialog.top)
        g_dialog->Move(moved.left, moved.top);
}

void OnDialogEvent(wxFindDialogEvent& event) {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_FIND_CLOSE) {
        DestroyDialog();
        return;
    }
    // Without a live owner control the event is dropped.
    CScintillaView* view = Owner();
    if (!view || !view->Ctrl())
        return;
    SearchState& state = SharedSearchState();
    const int flags = event.GetFlags();
    state.findText = FromWx(event.GetFindString());
    state.searchDown = (flags & wxFR_DOWN) != 0;
    state.matchCase = (flags & wxFR_MATCHCASE) != 0;
    state.wholeWord = (flags & wxFR_WHOLEWORD) != 0;
    // The replace string is taken only from replace events, so a Find keeps the last replacement.
    if (type == wxEVT_FIND_REPLACE || type == wxEVT_FIND_REPLACE_ALL)
        state.replaceText = FromWx(event.GetReplaceString());

    TextBuffer& buffer = view->Buffer();
    platform::Prompter& prompter = wxGetApp().GetPrompter();
    bool found = false;
    if (type == wxEVT_FIND || type == wxEVT_FIND_NEXT)
        found = DialogFindNext(buffer, state, prompter);
    else if (type == wxEVT_FIND_REPLACE)
        found = DialogReplace(buffer, state, prompter);
    else if (type == wxEVT_FIND_REPLACE_ALL)
        DialogReplaceAll(buffer, state, prompter);
    // Only a found match can move the dialog, and Replace All never does. The caret is scrolled
    // into view in every case.
    if (found)
        KeepMatchVisible(*view);
    buffer.ScrollCaret();
}

}  // namespace

void OpenFindReplaceDialog(CScintillaView& view, FindDialogKind kind) {
    SearchState& state = SharedSearchState();
    const std::string proposed = ProposedFindText(view.Buffer(), state);
    // BringToFront returns before the proposed text is used, so an open dialog keeps what was
    // typed into it.
    switch (PlanDialogOpening(state, kind, &view)) {
        case DialogOpening::BringToFront:
            g_dialog->Raise();
            g_dialog->SetFocus();
            return;
        case DialogOpening::CloseAndCreate:
            DestroyDialog();
            break;
        case DialogOpening::Create:
            break;
    }
    g_data.SetFindString(ToWx(proposed));
    g_data.SetReplaceString(ToWx(state.replaceText));
    // Whole word always starts unticked.
    g_data.SetFlags((state.searchDown ? wxFR_DOWN : 0) | (state.matchCase ? wxFR_MATCHCASE : 0));
    // The dialog's parent is the view's control, and the Replace kind adds the replace field.
    g_dialog =
        new wxFindReplaceDialog(view.Ctrl(), &g_data, ToWx(FindDialogTitle(view.DocumentPath())),
                                kind == FindDialogKind::Replace ? wxFR_REPLACEDIALOG : 0);
    g_dialog->Bind(wxEVT_FIND, &OnDialogEvent);
    g_dialog->Bind(wxEVT_FIND_NEXT, &OnDialogEvent);
    g_dialog->Bind(wxEVT_FIND_REPLACE, &OnDialogEvent);
    g_dialog->Bind(wxEVT_FIND_REPLACE_ALL, &OnDialogEvent);
    g_dialog->Bind(wxEVT_FIND_CLOSE, &OnDialogEvent);
    // The state is filled in before Show, so events from the new dialog find their owner.
    state.dialogOpen = true;
    state.dialogKind = kind;
    state.dialogOwner = &view;
    g_dialog->Show();
}

// Only the owning view's dialog is destroyed; closing any other view leaves the dialog open.
void CloseFindReplaceDialogOf(const CScintillaView& view) {
    if (g_dialog && SharedSearchState().dialogOwner == &view)
        DestroyDialog();
}

}  // namespace quire::editor::ui
