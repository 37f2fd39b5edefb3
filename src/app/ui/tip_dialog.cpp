/*
 * Fetches one tip before creating the dialog, so a failure only reports the error. Next Tip
 * fetches another tip into the same label, and closing the dialog stores the startup checkbox in
 * the profile.
 */
#include "app/ui/tip_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/core/tips.h"
#include "app/ui/main_frame.h"
#include "app/ui/quire_app.h"
#include "platform/paths.h"
#include "platform/ui/wx_prompter.h"

namespace quire::app {

void ShowTipDialog(QuireApp& app) {
    // Tips are read from the current folder, which start-up made the program directory.
    const std::string file = "tips.txt";
    TipResult first = NextTip(file, app.GetProfile());
    if (!first.ok) {
        app.GetPrompter().MessageBox(first.error);
        return;
    }
    wxDialog dlg(app.Frame(), wxID_ANY, "Tip of the Day");
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* box = new wxPanel(&dlg, wxID_ANY, wxDefaultPosition, wxSize(420, 140), wxBORDER_SUNKEN);
    box->SetBackgroundColour(*wxWHITE);
    auto* heading = new wxStaticText(box, wxID_ANY, "Did you know...");
    heading->SetFont(heading->GetFont().Bold().Larger());
    auto* tip = new wxStaticText(box, wxID_ANY, platform::ToWx(first.tip));
    tip->SetName("TipText");
    auto* inner = new wxBoxSizer(wxVERTICAL);
    inner->Add(heading, 0, wxALL, 10);
    inner->Add(tip, 1, wxALL | wxEXPAND, 10);
    box->SetSizer(inner);
    // Wrapping at 390 pixels keeps the text inside the 420-pixel panel with its 10-pixel margins.
    // It is repeated for every new tip.
    tip->Wrap(390);
    top->Add(box, 1, wxALL | wxEXPAND, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* show = new wxCheckBox(&dlg, wxID_ANY, "&Show Tips on StartUp");
    // The profile stores the inverse of the checkbox: StartUp 0 means tips are shown, so a missing
    // key read as 0 also shows them.
    show->SetValue(app.GetProfile().GetInt("Tip", "StartUp", 0) == 0);
    row->Add(show, 1, wxALIGN_CENTER_VERTICAL);
    auto* next = new wxButton(&dlg, wxID_ANY, "&Next Tip");
    row->Add(next, 0, wxRIGHT, 6);
    row->Add(new wxButton(&dlg, wxID_OK, "Close"), 0);
    top->Add(row, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    dlg.SetSizerAndFit(top);
    // Captures locals by reference, which is valid because the handler can only run while
    // ShowModal blocks inside this function. A failed fetch reports the error and keeps the
    // current tip.
    next->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        TipResult r = NextTip(file, app.GetProfile());
        if (!r.ok) {
            app.GetPrompter().MessageBox(r.error);
            return;
        }
        tip->SetLabel(platform::ToWx(r.tip));
        tip->Wrap(390);
        box->Layout();
    });
    dlg.CentreOnParent();
    dlg.ShowModal();
    // Written however the dialog was closed.
    app.GetProfile().PutInt("Tip", "StartUp", show->GetValue() ? 0 : 1);
}

}  // namespace quire::app
