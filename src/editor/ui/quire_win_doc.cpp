/*
 * Joins the wx document to a TexDocument that is built lazily over the Scintilla text buffer and
 * does the file work. Opening and saving go through it, and its LastError text reaches the user
 * through wxLogError. The title comes from the TexDocument once it has a path, and from the wx
 * name before that; ShowTitle copies it into the frame of each view. Modify keeps the
 * TexDocument's flag and wx's own in step, then refreshes the title. Every path that opens or
 * reloads text reads the flag back from the control.
 */
#include "editor/ui/quire_win_doc.h"

#include <wx/aui/tabmdi.h>
#include <wx/log.h>
#include <wx/stc/stc.h>

#include "app/ui/quire_app.h"
#include "editor/ui/editor_hooks.h"
#include "platform/ui/wx_prompter.h"

namespace quire::editor::ui {

using platform::FromWx;
using platform::ToWx;

wxIMPLEMENT_DYNAMIC_CLASS(CQuireWinDoc, CScintillaDoc);

CQuireWinDoc::CQuireWinDoc() = default;
CQuireWinDoc::~CQuireWinDoc() = default;

// Built on the first call once a buffer exists. Until then, and after OnViewDestroying resets it,
// callers get nullptr, so each of them checks.
TexDocument* CQuireWinDoc::Tex() {
    if (!m_tex) {
        if (ScintillaTextBuffer* buffer = Buffer())
            m_tex = std::make_unique<TexDocument>(*buffer, wxGetApp().GetPrompter());
    }
    return m_tex.get();
}

// Views other than the first leave the TexDocument in place. After a reset, the next Tex() call
// builds a new one over whatever buffer then exists.
void CQuireWinDoc::OnViewDestroying(CScintillaView* view) {
    // The text goes with the first view's component.
    if (view == FirstScintillaView())
        m_tex.reset();
}

std::string CQuireWinDoc::Title() const {
    if (m_tex && !m_tex->Path().empty())
        return m_tex->Title();
    // An untitled document keeps the name it was given.
    return FromWx(wxDocument::GetUserReadableName());
}

// Overridden so that wx, and the child frame that CQuireWinView creates, show the same text as
// Title().
wxString CQuireWinDoc::GetUserReadableName() const {
    return ToWx(Title());
}

// Frames are touched only when SetTitle reports a change. This matters because the Save command's
// UI update calls this on every idle cycle. Without a TexDocument nothing happens.
void CQuireWinDoc::SetTitleText(const std::string& text) {
    if (m_tex && m_tex->SetTitle(text))
        ShowTitle();
}

// AUI MDI children take the title through SetTitle and other frames through SetLabel. Each is
// compared first, so an unchanged title does not redraw the frame.
void CQuireWinDoc::ShowTitle() {
    const wxString title = GetUserReadableName();
    for (wxView* view : GetViewsVector()) {
        wxWindow* frame = view->GetFrame();
        if (auto* child = dynamic_cast<wxAuiMDIChildFrame*>(frame)) {
            if (child->GetTitle() != title)
                child->SetTitle(title);
        } else if (frame && frame->GetLabel() != title) {
            frame->SetLabel(title);
        }
    }
}

std::string CQuireWinDoc::AbbreviatedPath() const {
    return m_tex ? m_tex->AbbreviatedPath() : std::string();
}

void CQuireWinDoc::Modify(bool modified) {
    if (m_tex)
        m_tex->SetModifiedFlag(modified);
    wxDocument::Modify(modified);
    // The empty-text call brings the " *" in line with the flag just set.
    SetTitleText();
}

void CQuireWinDoc::OnSavePointChanged(bool modified) {
    Modify(modified);
}

bool CQuireWinDoc::DoOpenDocument(const wxString& file) {
    TexDocument* tex = Tex();
    if (!tex)
        return false;
    if (!tex->Open(FromWx(file))) {
        wxLogError("%s", ToWx(tex->LastError()));
        return false;
    }
    return true;
}

bool CQuireWinDoc::OnOpenDocument(const wxString& file) {
    // wx's open clears the modified flag, so the flag is read back from the control. The title is
    // shown again now that the path is known.
    if (!wxDocument::OnOpenDocument(file))
        return false;
    // Stripped Control-Z bytes leave the text modified.
    ScintillaTextBuffer* buffer = Buffer();
    Modify(buffer && buffer->Ctrl().GetModify());
    ShowTitle();
    return true;
}

bool CQuireWinDoc::DoSaveDocument(const wxString& file) {
    TexDocument* tex = Tex();
    if (!tex)
        return false;
    if (!tex->Save(FromWx(file))) {
        wxLogError("%s", ToWx(tex->LastError()));
        return false;
    }
    return true;
}

bool CQuireWinDoc::Save() {
    TexDocument* tex = Tex();
    // A missing, unreadable or read-only file is saved under a name the user chooses.
    if (tex && tex->CanSaveInPlace())
        return OnSaveDocument(ToWx(tex->Path()));
    return SaveAs();
}

// Returns true when closing or typesetting may go on, and false to stop it. The TexDocument
// decides from the autosave setting and whether a save-all before typesetting is running; only
// AskUser reaches the question.
bool CQuireWinDoc::OnSaveModified() {
    if (!IsModified())
        return true;
    TexDocument* tex = Tex();
    const app::Settings& settings = wxGetApp().GetSettings();
    const SaveModifiedAction action =
        tex ? tex->SaveModified(settings.autoEditorSave != 0, InSaveAllBeforeTypesetting())
            : SaveModifiedAction::AskUser;
    switch (action) {
        case SaveModifiedAction::GoOn:
            return true;
        case SaveModifiedAction::SaveNow:
            // A cancelled Save As leaves the document modified; typesetting goes on.
            Save();
            return true;
        case SaveModifiedAction::AskUser:
            break;
    }
    // "No" keeps the modified flag: the text still differs from the file.
    const std::string name =
        tex && !tex->Path().empty() ? DocumentTitle(tex->Path(), false) : Title();
    switch (wxGetApp().GetPrompter().MessageBox("Do you want to save changes to " + name + "?",
                                                "Quire", platform::Buttons::YesNoCancel,
                                                platform::Icon::Question)) {
        case platform::kYes:
            return Save();
        case platform::kNo:
            return true;
        // Cancel, or closing the box, stops the caller.
        default:
            return false;
    }
}

ExternalCheck CQuireWinDoc::CheckExternalModification() {
    TexDocument* tex = Tex();
    if (!tex)
        return ExternalCheck::Skipped;
    app::QuireApp& app = wxGetApp();
    const ExternalCheck result =
        tex->CheckExternalModification(app.GetSettings().autoCheckExternalEdit != 0,
                                       app.InternalOption("mode") == "debug", app.Console());
    // After a reload the flag comes from the control and all views redraw. Other results are only
    // passed back.
    if (result == ExternalCheck::Reloaded) {
        ScintillaTextBuffer* buffer = Buffer();
        Modify(buffer && buffer->Ctrl().GetModify());
        UpdateAllViews();
    } else if (result == ExternalCheck::ReloadFailed) {
        wxLogError("%s", ToWx(tex->LastError()));
    }
    return result;
}

}  // namespace quire::editor::ui
