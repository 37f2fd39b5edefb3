/*
 * Builds the Editor page of the settings sheet: seven check boxes filled from the settings, and a
 * button that edits a private FontAndColours copy. Nothing reaches the settings until the sheet
 * calls Apply. Apply writes the boxes and the font choice, then re-applies the settings to every
 * open editor view. RegisterEditorSettingsPage gives the sheet a factory that creates the page on
 * demand.
 */
#include "editor/ui/editor_settings_page.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>

#include "app/ui/quire_app.h"
#include "app/ui/settings_sheet.h"
#include "editor/ui/editor_dialogs.h"
#include "editor/ui/quire_win_view.h"

namespace quire::editor::ui {

namespace {

class EditorPage : public app::SettingsPage {
public:
    // m_choice starts from the app's current settings and editor font, so the font dialog opens on
    // what is in use.
    EditorPage(wxWindow* parent, app::QuireApp& app)
        : app::SettingsPage(parent),
          m_choice(FontAndColours::From(app.GetSettings(), app.GetEditorFont())) {
        const app::Settings& s = app.GetSettings();
        auto* top = new wxBoxSizer(wxVERTICAL);
        // A nonzero setting ticks the box, and each box is added below the previous one.
        auto box = [&](const char* label, int value) {
            auto* check = new wxCheckBox(this, wxID_ANY, label);
            check->SetValue(value != 0);
            top->Add(check, 0, wxLEFT | wxRIGHT | wxTOP, 8);
            return check;
        };
        m_external = box("Automatically check for e&xternal modification", s.autoCheckExternalEdit);
        m_emacs = box("&Emacs-style Delete Line", s.emacsLineKill);
        m_selectColumn = box("&Selection Column", s.editSelectColumn);
        m_wrap = box("&Word Wrap", s.wordWrap);
        m_chroma = box("&Chromacoding", s.chromaCoding);
        m_complete = box("Auto-co&mplete commands", s.autoComplete);
        m_spell = box("Automatic Spell Chec&k", s.autoSpellCheck);
        auto* font = new wxButton(this, wxID_ANY, "Change &Font && Colors");
        top->Add(font, 0, wxALL, 8);
        SetSizer(top);
        // The dialog replaces m_choice only on OK, and the change stays on the page until Apply.
        font->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditFontAndColours(this, m_choice); });
    }

    std::string Title() const override { return "Editor"; }

    // The views are updated last, once the settings and the editor font hold all the new values.
    void Apply(app::QuireApp& app) override {
        app::Settings& s = app.GetSettings();
        s.autoCheckExternalEdit = m_external->GetValue();
        s.emacsLineKill = m_emacs->GetValue();
        s.editSelectColumn = m_selectColumn->GetValue();
        s.wordWrap = m_wrap->GetValue();
        s.chromaCoding = m_chroma->GetValue();
        s.autoComplete = m_complete->GetValue();
        s.autoSpellCheck = m_spell->GetValue();
        m_choice.ApplyTo(s, app.GetEditorFont());
        CQuireWinView::ApplyEditorSettingsToAll();
    }

private:
    FontAndColours m_choice;
    wxCheckBox *m_external, *m_emacs, *m_selectColumn, *m_wrap, *m_chroma, *m_complete, *m_spell;
};

}  // namespace

// The sheet calls the factory with its own parent window whenever it builds the Editor page.
void RegisterEditorSettingsPage() {
    app::RegisterSettingsPage(app::kEditorPage, [](wxWindow* parent, app::QuireApp& app) {
        return new EditorPage(parent, app);
    });
}

}  // namespace quire::editor::ui
