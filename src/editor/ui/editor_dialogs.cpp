/*
 * Builds the editor's two modal dialogs and the functions that run them. The Go To TeX Line dialog
 * checks its number when OK is pressed and stays open on a bad value. The font and colour dialog
 * edits a private copy of a FontAndColours and hands it back only through Choice after OK. Colours
 * travel as 0x00BBGGRR integers and pass through ToColour and FromColour at the pickers, and font
 * sizes are kept in tenths of a point. From and ApplyTo copy the same fields between the record
 * and the settings, and AvailableFaceName picks the face the font dialog starts with.
 */
#include "editor/ui/editor_dialogs.h"

#include <wx/button.h>
#include <wx/clrpicker.h>
#include <wx/dialog.h>
#include <wx/fontdlg.h>
#include <wx/fontenum.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "editor/core/tex_commands.h"
#include "platform/ui/wx_prompter.h"

namespace quire::editor::ui {

using platform::FromWx;
using platform::ToWx;

namespace {

// Red is the low byte: 0x0000FF gives red 255, and 0xFF0000 gives blue 255.
wxColour ToColour(uint32_t bgr) {
    return wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Packs the colour back into the same 0x00BBGGRR layout that ToColour reads; alpha is dropped.
uint32_t FromColour(const wxColour& c) {
    return uint32_t(c.Red()) | (uint32_t(c.Green()) << 8) | (uint32_t(c.Blue()) << 16);
}

class GoToLineDialog : public wxDialog {
public:
    // The field accepts only digits as they are typed, and it starts focused and selected so that
    // typing replaces it.
    explicit GoToLineDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Go To TeX Line") {
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(this, wxID_ANY, "TeX Line Number:"), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
        m_field = new wxTextCtrl(this, wxID_ANY, "0", wxDefaultPosition, wxSize(120, -1), 0,
                                 wxTextValidator(wxFILTER_DIGITS));
        m_field->SetName("TeXLineNumber");
        row->Add(m_field, 1);
        top->Add(row, 0, wxALL | wxEXPAND, 12);
        top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 8);
        SetSizerAndFit(top);
        m_field->SetFocus();
        m_field->SelectAll();
        // A dynamically bound handler runs before the dialog's own OK handling, which then closes
        // the dialog only if OnOk calls Skip.
        Bind(wxEVT_BUTTON, &GoToLineDialog::OnOk, this, wxID_OK);
    }
    int Line() const { return m_line; }

private:
    // An empty field, or a number too large for long, makes ToLong fail and is treated like an
    // out-of-range value. The dialog then stays open with the field selected for retyping.
    void OnOk(wxCommandEvent& event) {
        long value = 0;
        if (!m_field->GetValue().ToLong(&value) || value < kMinTeXLine || value > kMaxTeXLine) {
            wxMessageBox(wxString::Format("Please enter an integer between %d and %d.", kMinTeXLine,
                                          kMaxTeXLine),
                         "Quire", wxOK | wxICON_EXCLAMATION, this);
            m_field->SetFocus();
            m_field->SelectAll();
            return;
        }
        // The value has already been checked against the TeX line limits, so the cast to int loses
        // nothing.
        m_line = int(value);
        event.Skip();
    }

    wxTextCtrl* m_field;
    // This stays 0 unless OK passed the check, and AskTeXLine reads it only after wxID_OK.
    int m_line = 0;
};

class FontAndColoursDialog : public wxDialog {
public:
    // The dialog works on m_choice, a copy of the caller's record; the caller's record changes
    // only in EditFontAndColours after OK.
    FontAndColoursDialog(wxWindow* parent, const FontAndColours& choice)
        : wxDialog(parent, wxID_ANY, "Editor Font and Colors"), m_choice(choice) {
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* fontRow = new wxBoxSizer(wxHORIZONTAL);
        m_fontLabel = new wxStaticText(this, wxID_ANY, "");
        auto* fontButton = new wxButton(this, wxID_ANY, "&Font...");
        fontRow->Add(m_fontLabel, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
        fontRow->Add(fontButton, 0);
        top->Add(fontRow, 0, wxALL | wxEXPAND, 10);

        auto* grid = new wxFlexGridSizer(2, 6, 12);
        // Adds a label and a picker as one row of the two-column grid, and returns the picker so
        // that Choice can read its colour.
        auto colour = [&](const char* label, uint32_t value) {
            grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
            auto* picker = new wxColourPickerCtrl(this, wxID_ANY, ToColour(value));
            grid->Add(picker, 0);
            return picker;
        };
        m_text = colour("&Text:", choice.fontColor);
        m_command = colour("&Commands:", choice.commandColor);
        m_symbol = colour("&Special characters:", choice.symbolColor);
        m_comment = colour("C&omments:", choice.commentColor);
        m_math = colour("&Math:", choice.mathColor);
        m_back = colour("&Background:", choice.backColor);
        top->Add(grid, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
        top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
        SetSizerAndFit(top);
        ShowFont();

        fontButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseFont(); });
    }

    // Starts from m_choice for the font fields that ChooseFont sets, then reads the six colours
    // from the pickers at the time of the call.
    FontAndColours Choice() const {
        FontAndColours c = m_choice;
        c.fontColor = FromColour(m_text->GetColour());
        c.commandColor = FromColour(m_command->GetColour());
        c.symbolColor = FromColour(m_symbol->GetColour());
        c.commentColor = FromColour(m_comment->GetColour());
        c.mathColor = FromColour(m_math->GetColour());
        c.backColor = FromColour(m_back->GetColour());
        return c;
    }

private:
    // Rounds tenths of a point to the nearest point: 105 gives (105 + 5) / 10 = 11 pt. A weight of
    // 600 or more shows as bold, and Layout is redone because the label's width changes.
    void ShowFont() {
        wxString text = wxString::Format("%s, %d pt", ToWx(m_choice.font.faceName),
                                         (m_choice.fontSize + 5) / 10);
        if (m_choice.font.weight >= 600)
            text += ", bold";
        if (m_choice.font.italic)
            text += ", italic";
        m_fontLabel->SetLabel(text);
        Layout();
    }

    void ChooseFont() {
        wxFontData data;
        // The font dialog starts from the stored font, with an installed face put in when the
        // stored face is missing.
        wxFont current(wxFontInfo((m_choice.fontSize + 5) / 10)
                           .FaceName(AvailableFaceName(ToWx(m_choice.font.faceName)))
                           .Bold(m_choice.font.weight >= 600)
                           .Italic(m_choice.font.italic != 0));
        data.SetInitialFont(current);
        data.EnableEffects(false);
        wxFontDialog dialog(this, data);
        if (dialog.ShowModal() != wxID_OK)
            return;
        const wxFont font = dialog.GetFontData().GetChosenFont();
        if (!font.IsOk())
            return;
        // The face name is cut to 31 characters, and the weight is stored only as 700 or 400.
        m_choice.font.faceName = FromWx(font.GetFaceName()).substr(0, 31);
        m_choice.font.weight = font.GetWeight() >= wxFONTWEIGHT_SEMIBOLD ? 700 : 400;
        m_choice.font.italic = font.GetStyle() == wxFONTSTYLE_ITALIC ? 1 : 0;
        // The dialog reports whole points, so the stored tenths are a multiple of 10.
        m_choice.fontSize = font.GetPointSize() * 10;
        // The record's height in pixels, negative as a character height.
        m_choice.font.height = -((font.GetPointSize() * GetDPI().y + 36) / 72);
        ShowFont();
    }

    FontAndColours m_choice;
    wxStaticText* m_fontLabel;
    wxColourPickerCtrl *m_text, *m_command, *m_symbol, *m_comment, *m_math, *m_back;
};

}  // namespace

// A value is returned only when the dialog closed with OK, and OnOk allows that only for a number
// within the TeX line limits.
std::optional<int> AskTeXLine(wxWindow* parent) {
    GoToLineDialog dialog(parent);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return dialog.Line();
}

// Copies the font, its size and the six colours out of the settings. ApplyTo writes back the same
// fields, so a round trip leaves them unchanged.
FontAndColours FontAndColours::From(const app::Settings& settings, const app::EditorFont& font) {
    FontAndColours c;
    c.font = font;
    c.fontSize = settings.fontSize;
    c.fontColor = settings.fontColor;
    c.mathColor = settings.mathColor;
    c.commandColor = settings.commandColor;
    c.commentColor = settings.commentColor;
    c.symbolColor = settings.symbolColor;
    c.backColor = settings.backColor;
    return c;
}

void FontAndColours::ApplyTo(app::Settings& settings, app::EditorFont& editorFont) const {
    editorFont = font;
    settings.fontSize = fontSize;
    settings.fontColor = fontColor;
    settings.mathColor = mathColor;
    settings.commandColor = commandColor;
    settings.commentColor = commentColor;
    settings.symbolColor = symbolColor;
    settings.backColor = backColor;
}

// On cancel, choice is left untouched and false is returned.
bool EditFontAndColours(wxWindow* parent, FontAndColours& choice) {
    FontAndColoursDialog dialog(parent, choice);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    choice = dialog.Choice();
    return true;
}

// An empty name, or one the font enumerator does not know, falls back to the face of a 10 pt
// teletype font.
wxString AvailableFaceName(const wxString& face) {
    if (!face.empty() && wxFontEnumerator::IsValidFacename(face))
        return face;
    return wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)).GetFaceName();
}

}  // namespace quire::editor::ui
