/*
 * Shows a DirectoriesEditor in a modal dialog: a drop-down picks which list is edited, a text
 * field holds a folder, and the list box shows the chosen list. Each button calls one editor
 * operation and then Refresh redraws the list box from the editor, so the controls keep no list
 * state of their own. OK hands the editor's lists over through Ok and closes; Cancel closes
 * without calling Ok.
 */
#include "app/ui/directories_dialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/core/directories_editor.h"
#include "app/core/tex_environment.h"
#include "app/ui/quire_app.h"
#include "platform/ui/wx_prompter.h"

namespace quire::app {

using platform::FromWx;
using platform::ToWx;

namespace {

// Keeps references to the application and to the editor, which ShowDirectoriesDialog holds on its
// stack while the modal dialog runs.
class DirectoriesDialog : public wxDialog {
public:
    DirectoriesDialog(wxWindow* parent, QuireApp& app, DirectoriesEditor& editor)
        : wxDialog(parent, wxID_ANY, "Optional Path(s)", wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          m_app(app),
          m_editor(editor) {
        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(new wxStaticText(this, wxID_ANY, "Select Path To Edit"), 0, wxLEFT | wxTOP, 10);
        m_lists = new wxChoice(this, wxID_ANY);
        for (auto name : DirectoriesEditor::ListNames())
            m_lists->Append(ToWx(std::string(name)));
        top->Add(m_lists, 0, wxALL | wxEXPAND, 10);
        top->Add(new wxStaticText(this, wxID_ANY, "Select Directories In Path"), 0, wxLEFT, 10);
        m_edit = new wxTextCtrl(this, wxID_ANY);
        top->Add(m_edit, 0, wxALL | wxEXPAND, 10);
        auto* middle = new wxBoxSizer(wxHORIZONTAL);
        m_folders = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(420, 200));
        middle->Add(m_folders, 1, wxEXPAND | wxRIGHT, 10);
        auto* buttons = new wxBoxSizer(wxVERTICAL);
        // Each button goes into the right-hand column with the same spacing and is bound to its
        // own handler.
        auto button = [&](const char* label, auto handler) {
            auto* b = new wxButton(this, wxID_ANY, label);
            b->Bind(wxEVT_BUTTON, handler);
            buttons->Add(b, 0, wxBOTTOM | wxEXPAND, 4);
        };
        button("Browse", [this](wxCommandEvent&) { Browse(); });
        button("Add", [this](wxCommandEvent&) {
            // Adds the text field's contents to the chosen list; Refresh then shows whatever the
            // editor kept.
            m_editor.Add(FromWx(m_edit->GetValue()));
            Refresh();
        });
        button("Delete", [this](wxCommandEvent&) {
            m_editor.Delete();
            Refresh();
        });
        button("Move Up", [this](wxCommandEvent&) {
            m_editor.MoveUp();
            Refresh();
        });
        button("Move Down", [this](wxCommandEvent&) {
            m_editor.MoveDown();
            Refresh();
        });
        button("Default", [this](wxCommandEvent&) {
            m_editor.Default();
            Refresh();
        });
        middle->Add(buttons, 0);
        top->Add(middle, 1, wxLEFT | wxRIGHT | wxEXPAND, 10);
        top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
        SetSizerAndFit(top);

        m_lists->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
            // Switching lists changes which list the editor shows, and Refresh replaces the list
            // box contents to match.
            m_editor.Choose(m_lists->GetSelection());
            Refresh();
        });
        m_folders->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
            m_editor.Select(m_folders->GetSelection());
            // Only a selection the editor accepts copies that folder into the text field;
            // ChangeValue sets it without sending a text-change event.
            if (m_editor.Selection() >= 0)
                m_edit->ChangeValue(ToWx(m_editor.Shown()[size_t(m_editor.Selection())]));
        });
        // Binding wxID_OK here takes over the OK button, so EndModal has to be called in this
        // handler; m_rebuild is passed to Ok, which decides whether to run it.
        Bind(
            wxEVT_BUTTON,
            [this](wxCommandEvent&) {
                // A refused tree list keeps its old value; the other six lists are stored either
                // way.
                m_editor.Ok(m_app.GetPrompter(), m_rebuild);
                // The extra input folders take effect for the next child process.
                SetUserTexInput(m_app.Data(), m_app.GetSettings());
                EndModal(wxID_OK);
            },
            wxID_OK);
        // The dialog starts on the list the editor reports as current, and the list box is filled
        // before the dialog is shown.
        m_lists->SetSelection(m_editor.Current());
        Refresh();
    }
    void SetRebuild(std::function<void()> rebuild) { m_rebuild = std::move(rebuild); }

private:
    void Refresh() {
        // The list box is cleared and refilled rather than patched, then the editor's selection is
        // restored; with a negative selection nothing stays selected.
        m_folders->Clear();
        for (const auto& f : m_editor.Shown())
            m_folders->Append(ToWx(f));
        if (m_editor.Selection() >= 0)
            m_folders->SetSelection(m_editor.Selection());
    }
    void Browse() {
        // The starting folder is derived from what is typed; a chosen folder replaces the text
        // field's contents.
        std::string start = DirectoriesEditor::BrowseStart(FromWx(m_edit->GetValue()));
        wxDirDialog dlg(this, "Select a folder", ToWx(start));
        if (dlg.ShowModal() == wxID_OK)
            m_edit->SetValue(dlg.GetPath());
    }

    QuireApp& m_app;
    DirectoriesEditor& m_editor;
    std::function<void()> m_rebuild;
    wxChoice* m_lists;
    wxTextCtrl* m_edit;
    wxListBox* m_folders;
};

}  // namespace

void ShowDirectoriesDialog(wxWindow* parent, QuireApp& app,
                           const std::vector<std::string>& systemFontFolders,
                           const std::function<void()>& rebuildFontMaps) {
    // The editor is built from the current settings and lives in this stack frame, so it outlives
    // the dialog that refers to it.
    DirectoriesEditor editor(app.GetSettings(), app.GetProfile(), app.Data(), systemFontFolders);
    // Open runs before the dialog is built, because the constructor already reads the editor's
    // list names, current list and shown folders.
    editor.Open(app.Console());
    DirectoriesDialog dlg(parent, app, editor);
    dlg.SetRebuild(rebuildFontMaps);
    dlg.CentreOnParent();
    dlg.ShowModal();
}

}  // namespace quire::app
