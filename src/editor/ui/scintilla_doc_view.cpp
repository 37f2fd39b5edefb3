/*
 * Implements a wxWidgets document/view pair whose text lives in a wxStyledTextCtrl belonging to
 * the document's first view. OnCreate builds the child frame, the component and its
 * ScintillaTextBuffer. It also routes the component's save-point events to the document's modified
 * flag, and binds the edit, find and print menu commands and their update handlers on the view.
 * Subclasses extend this through CreateChildFrame, OnCreateControl, PasteSpecial, PrintJobName and
 * the document's two virtual notifications. Saving or destroying a document drops its recovery
 * copy, and destroying a view closes its find dialog before telling the document.
 */
#include "editor/ui/scintilla_doc_view.h"

#include <wx/sizer.h>
#include <wx/stc/stc.h>

#include "app/core/command_ids.h"
#include "app/ui/main_frame.h"
#include "app/ui/quire_app.h"
#include "editor/core/find_replace.h"
#include "editor/core/view_operations.h"
#include "editor/ui/editor_ids.h"
#include "editor/ui/editor_printout.h"
#include "editor/ui/find_replace_ui.h"
#include "editor/ui/recovery_ui.h"
#include "platform/ui/wx_prompter.h"

namespace quire::editor::ui {

using platform::FromWx;

// These macros let the docview framework create both classes from their class info when a document
// template opens a file.
wxIMPLEMENT_DYNAMIC_CLASS(CScintillaDoc, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CScintillaView, wxView);

// ---- CScintillaDoc ----

CScintillaDoc::~CScintillaDoc() {
    // Closed, whether saved or not: the user decided about the text.
    ForgetRecoveryCopy(this);
}

bool CScintillaDoc::OnSaveDocument(const wxString& file) {
    // The recovery copy is dropped only after the base save succeeds, so a failed save keeps the
    // copy for a later recovery.
    if (!wxDocument::OnSaveDocument(file))
        return false;
    ForgetRecoveryCopy(this);
    return true;
}

CScintillaView* CScintillaDoc::FirstScintillaView() const {
    return dynamic_cast<CScintillaView*>(GetFirstView());
}

// This is null both when there is no view and when the first view has not yet made its component
// in OnCreate.
ScintillaTextBuffer* CScintillaDoc::Buffer() const {
    CScintillaView* view = FirstScintillaView();
    return view && view->Ctrl() ? &view->Buffer() : nullptr;
}

// The save point makes the emptied component report itself unmodified. Without a component nothing
// is cleared, yet true is still returned.
bool CScintillaDoc::DeleteContents() {
    if (ScintillaTextBuffer* buffer = Buffer()) {
        buffer->ClearAll();
        buffer->EmptyUndoBuffer();
        buffer->SetSavePoint();
    }
    return true;
}

// ---- CScintillaView ----

CScintillaView::CScintillaView() = default;

CScintillaView::~CScintillaView() {
    // The dialog is closed first because it works on this view. The document is told afterwards,
    // while the component still exists.
    CloseFindReplaceDialogOf(*this);
    if (auto* doc = dynamic_cast<CScintillaDoc*>(GetDocument()))
        doc->OnViewDestroying(this);
}

wxWindow* CScintillaView::CreateChildFrame(wxDocument* doc) {
    // The child frame is parented to the main frame and titled with the document's readable name.
    return new app::CQuireMDIChildWnd(doc, this, wxGetApp().Frame(), doc->GetUserReadableName());
}

bool CScintillaView::OnCreate(wxDocument* doc, long) {
    wxWindow* frame = CreateChildFrame(doc);
    if (!frame)
        return false;
    m_ctrl = new wxStyledTextCtrl(frame, wxID_ANY);
    // The buffer holds a reference to the component, so it is created only after the component.
    m_buffer = std::make_unique<ScintillaTextBuffer>(*m_ctrl);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_ctrl, 1, wxEXPAND);
    frame->SetSizer(sizer);
    SetFrame(frame);

    // Both events go to one handler, which tells them apart by event type.
    m_ctrl->Bind(wxEVT_STC_SAVEPOINTLEFT, &CScintillaView::OnSavePoint, this);
    m_ctrl->Bind(wxEVT_STC_SAVEPOINTREACHED, &CScintillaView::OnSavePoint, this);
    for (int id : {int(wxID_UNDO), int(wxID_REDO), int(wxID_CUT), int(wxID_COPY), int(wxID_PASTE),
                   int(wxID_CLEAR), int(wxID_SELECTALL), ids::kEditClear, ids::kEditFind,
                   ids::kEditReplace, ids::kEditRepeat, int(wxID_PRINT)})
        Bind(wxEVT_MENU, &CScintillaView::OnEditCommand, this, id);
    // The update list also holds the app's own edit ids and kFilePrint, which have no command
    // binding here, so only their enabled state is set by this view.
    for (int id : {app::ids::kEditUndo, app::ids::kEditRedo, app::ids::kEditCut,
                   app::ids::kEditCopy, app::ids::kEditPaste, app::ids::kEditSelectAll,
                   int(wxID_UNDO), int(wxID_REDO), int(wxID_CUT), int(wxID_COPY), int(wxID_PASTE),
                   int(wxID_CLEAR), int(wxID_SELECTALL), ids::kEditClear, ids::kEditFind,
                   ids::kEditReplace, ids::kEditRepeat, app::ids::kFilePrint, int(wxID_PRINT)})
        Bind(wxEVT_UPDATE_UI, &CScintillaView::OnUpdateEditCommand, this, id);

    OnCreateControl();
    frame->Layout();
    frame->Show();
    // The view is activated only after its frame exists and is shown.
    Activate(true);
    m_ctrl->SetFocus();
    return true;
}

bool CScintillaView::OnClose(bool deleteWindow) {
    // When the base refuses the close, the view stays active.
    if (!wxView::OnClose(deleteWindow))
        return false;
    Activate(false);
    return true;
}

std::string CScintillaView::DocumentPath() const {
    wxDocument* doc = GetDocument();
    return doc ? FromWx(doc->GetFilename()) : std::string();
}

void CScintillaView::OnSavePoint(wxStyledTextEvent& event) {
    // Leaving the save point means modified (true), and reaching it means unmodified (false).
    if (auto* doc = dynamic_cast<CScintillaDoc*>(GetDocument()))
        doc->OnSavePointChanged(event.GetEventType() == wxEVT_STC_SAVEPOINTLEFT);
}

void CScintillaView::OnEditCommand(wxCommandEvent& event) {
    switch (event.GetId()) {
        case wxID_UNDO:
            m_ctrl->Undo();
            break;
        case wxID_REDO:
            m_ctrl->Redo();
            break;
        case wxID_CUT:
            m_ctrl->Cut();
            break;
        case wxID_COPY:
            m_ctrl->Copy();
            break;
        case wxID_PASTE:
            // A subclass can take the clipboard content first, and the plain text paste runs only
            // when it declines.
            if (!PasteSpecial())
                m_ctrl->Paste();
            break;
        case wxID_SELECTALL:
            m_ctrl->SelectAll();
            break;
        case wxID_PRINT:
            Print();
            event.SetExtraLong(1);
            break;
        default:
            if (event.GetId() == ids::kEditClear || event.GetId() == wxID_CLEAR)
                m_ctrl->Clear();
            else if (event.GetId() == ids::kEditFind)
                OpenFindDialog(false);
            else if (event.GetId() == ids::kEditReplace)
                OpenFindDialog(true);
            else if (event.GetId() == ids::kEditRepeat)
                FindNextAgain();
            else
                event.Skip();
    }
}

void CScintillaView::OnUpdateEditCommand(wxUpdateUIEvent& event) {
    const int id = event.GetId();
    // The selection state is computed once for all the ids that depend on it.
    const bool selection = m_ctrl->GetSelectionStart() != m_ctrl->GetSelectionEnd();
    if (id == app::ids::kEditUndo || id == wxID_UNDO)
        event.Enable(m_ctrl->CanUndo());
    else if (id == app::ids::kEditRedo || id == wxID_REDO)
        event.Enable(m_ctrl->CanRedo());
    else if (id == app::ids::kEditCut || id == wxID_CUT || id == app::ids::kEditCopy ||
             id == wxID_COPY || id == ids::kEditClear || id == wxID_CLEAR)
        event.Enable(selection);
    // Asking the clipboard what it holds waits for its owner on this desktop, which is too
    // slow for every idle update: Paste is enabled while the text can change.
    else if (id == app::ids::kEditPaste || id == wxID_PASTE)
        event.Enable(m_ctrl->CanPaste());
    else if (id == app::ids::kEditSelectAll || id == wxID_SELECTALL)
        event.Enable(m_ctrl->GetLength() > 0);
    else if (id == ids::kEditRepeat)
        event.Enable(!SharedSearchState().findText.empty());
    else
        event.Enable(true);
}

void CScintillaView::OpenFindDialog(bool replace) {
    OpenFindReplaceDialog(*this, replace ? FindDialogKind::Replace : FindDialogKind::Find);
}

void CScintillaView::FindNextAgain() {
    // The search reuses the state returned by SharedSearchState, and not a state kept by this
    // view.
    editor::FindNextAgain(*m_buffer, SharedSearchState());
}

void CScintillaView::Print() {
    // The view's frame becomes the parent of the print dialogs, and the app's prompter shows the
    // messages.
    PrintText(GetFrame(), *m_ctrl, PrintJobName(), wxGetApp().GetPrompter());
}

}  // namespace quire::editor::ui
