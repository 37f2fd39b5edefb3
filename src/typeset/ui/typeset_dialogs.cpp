/*
 * Builds and runs the two modal typesetting dialogs with wxWidgets sizers. ShowResultDialog lays
 * out the result text and three buttons, each ending the modal loop with its own id, and maps that
 * id back to a ResultChoice. ShowInitexDialog mirrors an InitexDialogModel. Its radio buttons
 * select a kind and refill the macro file field from the model. The INITeX button writes the field
 * and checkbox back into the model and closes the dialog only when the model accepts them.
 */
#include "typeset/ui/typeset_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <map>

#include "platform/ui/wx_prompter.h"

namespace quire::typeset::ui {

using platform::FromWx;
using platform::ToWx;

namespace {

// Private ids above wxID_HIGHEST so they cannot clash with stock ids; ShowModal returns whichever
// of them ended the dialog.
constexpr int kDoneId = wxID_HIGHEST + 1;
constexpr int kAgainId = wxID_HIGHEST + 2;
constexpr int kViewId = wxID_HIGHEST + 3;

}  // namespace

ResultChoice ShowResultDialog(wxWindow* parent, const ResultDialogRequest& request) {
    wxDialog dialog(parent, wxID_ANY, ToWx(std::string(kResultDialogTitle)));
    dialog.SetName("TypesetResult");
    auto* top = new wxBoxSizer(wxVERTICAL);
    // An empty request text falls back to the fixed initial text.
    std::string text = request.text.empty() ? std::string(kResultDialogInitialText) : request.text;
    top->Add(new wxStaticText(&dialog, wxID_ANY, ToWx(text)), 0, wxALL, 12);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* done = new wxButton(&dialog, kDoneId, "Done");
    auto* again = new wxButton(&dialog, kAgainId, "Typeset Again");
    auto* view = new wxButton(&dialog, kViewId, "View");
    for (wxButton* b : {done, again, view})
        buttons->Add(b, 0, wxLEFT | wxRIGHT, 4);
    top->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 12);
    dialog.SetSizerAndFit(top);
    dialog.CentreOnParent();
    // Esc acts as a press of Done, so it ends the dialog through the same handler as the button.
    dialog.SetEscapeId(kDoneId);
    // The proposed button gets default and focus, so Enter picks it; any proposal other than
    // TypesetAgain or View lands on Done.
    wxButton* proposed = request.proposed == ResultChoice::TypesetAgain ? again
                         : request.proposed == ResultChoice::View       ? view
                                                                        : done;
    proposed->SetDefault();
    proposed->SetFocus();
    // Each button ends the modal loop with its own id; the switch below turns any other return
    // value into Done as well.
    for (int id : {kDoneId, kAgainId, kViewId})
        dialog.Bind(
            wxEVT_BUTTON, [&dialog, id](wxCommandEvent&) { dialog.EndModal(id); }, id);
    switch (dialog.ShowModal()) {
        case kAgainId:
            return ResultChoice::TypesetAgain;
        case kViewId:
            return ResultChoice::View;
        default:
            return ResultChoice::Done;
    }
}

std::optional<InitexChoice> ShowInitexDialog(wxWindow* parent, InitexDialogModel& model,
                                             platform::Prompter& prompter) {
    wxDialog dialog(parent, wxID_ANY, "INITeX");
    dialog.SetName("Initex");
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* group = new wxStaticBoxSizer(wxVERTICAL, &dialog, "Macros");
    std::map<int, wxRadioButton*> radios;
    bool first = true;
    // Only the first radio carries wxRB_GROUP, so every kind joins one exclusive group; radios is
    // keyed by kind id so the model's selection can be found below.
    for (const InitexKind& kind : InitexKinds()) {
        auto* radio = new wxRadioButton(group->GetStaticBox(), kind.id,
                                        ToWx(std::string(kind.button)), wxDefaultPosition,
                                        wxDefaultSize, first ? wxRB_GROUP : 0);
        first = false;
        radios[kind.id] = radio;
        group->Add(radio, 0, wxALL, 3);
    }
    top->Add(group, 0, wxEXPAND | wxALL, 8);
    top->Add(new wxStaticText(&dialog, wxID_ANY, "Macro file name"), 0, wxLEFT | wxRIGHT, 8);
    auto* edit = new wxTextCtrl(&dialog, wxID_ANY, ToWx(model.MacroFile()), wxDefaultPosition,
                                wxSize(260, -1));
    top->Add(edit, 0, wxEXPAND | wxALL, 8);
    auto* multi = new wxCheckBox(&dialog, wxID_ANY, "Enable Multilingual TeX extensions");
    multi->SetValue(model.Multilingual());
    top->Add(multi, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(&dialog, wxID_OK, "INITeX");
    buttons->Add(ok, 0, wxRIGHT, 4);
    buttons->Add(new wxButton(&dialog, wxID_CANCEL, "Cancel"));
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    dialog.SetSizerAndFit(top);
    dialog.CentreOnParent();
    ok->SetDefault();
    // A selected id that matches no kind leaves the radios as they were created.
    if (radios.count(model.SelectedId()))
        radios[model.SelectedId()]->SetValue(true);

    for (auto& [id, radio] : radios)
        radio->Bind(wxEVT_RADIOBUTTON, [&model, edit, id = id](wxCommandEvent&) {
            model.Select(id);
            edit->ChangeValue(ToWx(model.MacroFile()));
        });
    // The field and checkbox reach the model only here; when Accept refuses them, the dialog stays
    // open so they can be corrected, while Cancel keeps its stock handling.
    ok->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        model.SetMacroFile(FromWx(edit->GetValue()));
        model.SetMultilingual(multi->GetValue());
        if (model.Accept(prompter))
            dialog.EndModal(wxID_OK);
    });
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    // The returned choice reads the model after Accept, so it holds whatever Accept left there.
    return InitexChoice{model.MacroFile(), model.ExtraOptions()};
}

}  // namespace quire::typeset::ui
