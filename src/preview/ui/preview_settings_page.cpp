/*
 * Builds the View Settings page of the settings sheet. The constructor lays out the controls and
 * loads them from the application settings. Apply writes them back, clamping each value to the
 * range its control allows, and then redraws the open previews. The magnifying-box preset choice
 * and its two size spinners are kept in step in both directions: picking a preset sets the
 * spinners, and changing a spinner reselects the matching preset or Custom.
 * RegisterViewSettingsPage hands the sheet a factory for the page.
 */
#include "preview/ui/preview_settings_page.h"

#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <array>

#include "app/ui/quire_app.h"
#include "app/ui/settings_sheet.h"
#include "preview/ui/base_view.h"

namespace quire::preview::ui {

namespace {

// A magnifying-box preset: the label shown in the choice and the size it sets. Item i of kBoxSizes
// is choice item i, and the item after the last one is Custom.
struct BoxSize {
    const char* label;
    int width, height;
};
constexpr std::array<BoxSize, 3> kBoxSizes{
    {{"Small 60 x 60", 60, 60}, {"Medium 180 x 100", 180, 100}, {"Large 300 x 200", 300, 200}}};

class ViewSettingsPage : public app::SettingsPage {
public:
    ViewSettingsPage(wxWindow* parent, app::QuireApp& app) : SettingsPage(parent) {
        const app::Settings& s = app.GetSettings();
        auto* top = new wxBoxSizer(wxVERTICAL);

        // "&&" shows a literal ampersand in the label. Item 1 (Colors) stands for a nonzero
        // viewColors, and Apply saves 1 or 0.
        wxString colours[] = {"B&&W/Greyscale", "Colors"};
        m_colour = new wxRadioBox(this, wxID_ANY, "Color:", wxDefaultPosition, wxDefaultSize, 2,
                                  colours, 2);
        m_colour->SetSelection(s.viewColors ? 1 : 0);
        top->Add(m_colour, 0, wxALL | wxEXPAND, 6);

        auto* aa = new wxStaticBoxSizer(wxHORIZONTAL, this, "Antialias:");
        m_aaAuto = new wxRadioButton(aa->GetStaticBox(), wxID_ANY, "Auto - Below",
                                     wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
        m_aaDpi = new wxSpinCtrl(aa->GetStaticBox(), wxID_ANY, "", wxDefaultPosition,
                                 wxDefaultSize, wxSP_ARROW_KEYS, 30, 300, 100);
        m_aaAlways = new wxRadioButton(aa->GetStaticBox(), wxID_ANY, "Always");
        m_aaNever = new wxRadioButton(aa->GetStaticBox(), wxID_ANY, "Never");
        aa->Add(m_aaAuto, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        aa->Add(m_aaDpi, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        aa->Add(new wxStaticText(aa->GetStaticBox(), wxID_ANY, "DPI"), 0,
                wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
        aa->Add(m_aaAlways, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
        aa->Add(m_aaNever, 0, wxALIGN_CENTER_VERTICAL);
        // viewAAThresh packs three modes into one number: 10000 or more is Always, 0 or less is
        // Never, and anything in between is Auto below that DPI, shown clamped to 30..300. For
        // example, 150 gives Auto at 150 and 20 gives Auto at 30. In Always and Never the spinner
        // keeps its initial 100.
        if (s.viewAAThresh >= 10000) {
            m_aaAlways->SetValue(true);
        } else if (s.viewAAThresh <= 0) {
            m_aaNever->SetValue(true);
        } else {
            m_aaAuto->SetValue(true);
            m_aaDpi->SetValue(std::clamp(s.viewAAThresh, 30, 300));
        }
        top->Add(aa, 0, wxALL | wxEXPAND, 6);

        wxString units[] = {"Percent", "DPI"};
        m_resolutionAs = new wxRadioBox(this, wxID_ANY, "Resolution as:", wxDefaultPosition,
                                        wxDefaultSize, 2, units, 2);
        // Only a stored value of exactly 1 selects item 1 ("DPI"); any other value shows item 0.
        // Apply writes back 1 or 0 the same way.
        m_resolutionAs->SetSelection(s.dviUsePercent == 1 ? 1 : 0);
        top->Add(m_resolutionAs, 0, wxALL | wxEXPAND, 6);

        auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, "Magnifying Box Size:");
        m_boxSize = new wxChoice(box->GetStaticBox(), wxID_ANY);
        for (const BoxSize& b : kBoxSizes)
            m_boxSize->Append(b.label);
        m_boxSize->Append("Custom:");
        // The spinners allow 50..1000, so the saved size is clamped before it is shown. For
        // example, a stored width of 40 shows as 50.
        m_boxWidth =
            new wxSpinCtrl(box->GetStaticBox(), wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                           wxSP_ARROW_KEYS, 50, 1000, std::clamp(s.viewMagH, 50, 1000));
        m_boxHeight =
            new wxSpinCtrl(box->GetStaticBox(), wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                           wxSP_ARROW_KEYS, 50, 1000, std::clamp(s.viewMagV, 50, 1000));
        box->Add(m_boxSize, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
        box->Add(m_boxWidth, 0, wxALIGN_CENTER_VERTICAL);
        box->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, " x "), 0,
                 wxALIGN_CENTER_VERTICAL);
        box->Add(m_boxHeight, 0, wxALIGN_CENTER_VERTICAL);
        top->Add(box, 0, wxALL | wxEXPAND, 6);
        // Picking Custom (index 3) leaves the spinners as they are; only the presets set them.
        m_boxSize->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
            const int i = m_boxSize->GetSelection();
            if (i >= 0 && i < int(kBoxSizes.size())) {
                m_boxWidth->SetValue(kBoxSizes[size_t(i)].width);
                m_boxHeight->SetValue(kBoxSizes[size_t(i)].height);
            }
        });
        // Runs after each spinner change and once during construction, so the choice matches the
        // loaded size from the start.
        auto sync = [this](wxSpinEvent&) { SyncBoxSize(); };
        m_boxWidth->Bind(wxEVT_SPINCTRL, sync);
        m_boxHeight->Bind(wxEVT_SPINCTRL, sync);
        SyncBoxSize();

        auto* view = new wxBoxSizer(wxHORIZONTAL);
        m_pageView = new wxChoice(this, wxID_ANY);
        for (const char* mode : {"Continuous (vertical)", "Single page", "2-up", "Book"})
            m_pageView->Append(mode);
        // Indices 0..3 are the order of the four labels appended above; an out-of-range stored
        // mode is clamped to the nearest one.
        m_pageView->SetSelection(std::clamp(s.pageViewMode, 0, 3));
        view->Add(new wxStaticText(this, wxID_ANY, "Page view:"), 0,
                  wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
        view->Add(m_pageView, 0);
        top->Add(view, 0, wxALL, 6);
        SetSizer(top);
    }

    std::string Title() const override { return "View Settings"; }

    void Apply(app::QuireApp& app) override {
        app::Settings& s = app.GetSettings();
        s.viewColors = m_colour->GetSelection() == 1 ? 1 : 0;
        // Mirrors the constructor's encoding: Always saves 10000, Never saves 0, and Auto saves
        // the spinner's DPI.
        s.viewAAThresh = m_aaAlways->GetValue()  ? 10000
                         : m_aaNever->GetValue() ? 0
                                                 : std::clamp(m_aaDpi->GetValue(), 30, 300);
        s.dviUsePercent = m_resolutionAs->GetSelection() == 1 ? 1 : 0;
        s.viewMagH = std::clamp(m_boxWidth->GetValue(), 50, 1000);
        s.viewMagV = std::clamp(m_boxHeight->GetValue(), 50, 1000);
        s.pageViewMode = std::clamp(m_pageView->GetSelection(), 0, 3);
        RedrawPreviews();
    }

private:
    // A size equal to a preset selects that preset.
    void SyncBoxSize() {
        // match starts at Custom's index, so a size that equals no preset selects Custom. For
        // example, 180 x 100 selects Medium (1) and 200 x 100 selects Custom (3).
        int match = int(kBoxSizes.size());
        for (size_t i = 0; i < kBoxSizes.size(); ++i)
            if (kBoxSizes[i].width == m_boxWidth->GetValue() &&
                kBoxSizes[i].height == m_boxHeight->GetValue())
                match = int(i);
        m_boxSize->SetSelection(match);
    }

    wxRadioBox* m_colour;
    wxRadioButton* m_aaAuto;
    wxRadioButton* m_aaAlways;
    wxRadioButton* m_aaNever;
    wxSpinCtrl* m_aaDpi;
    wxRadioBox* m_resolutionAs;
    wxChoice* m_boxSize;
    wxSpinCtrl* m_boxWidth;
    wxSpinCtrl* m_boxHeight;
    wxChoice* m_pageView;
};

}  // namespace

void RegisterViewSettingsPage() {
    // The sheet builds the page through this factory under the kViewSettingsPage key.
    app::RegisterSettingsPage(app::kViewSettingsPage, [](wxWindow* parent, app::QuireApp& app) {
        return new ViewSettingsPage(parent, app);
    });
}

void RedrawPreviews() {
    wxDocManager* docs = wxGetApp().DocManager();
    if (!docs)
        return;
    // Only views that are CBaseView are repainted; views of other documents are left alone.
    for (wxDocument* doc : docs->GetDocumentsVector())
        for (wxView* view : doc->GetViewsVector())
            if (auto* preview = dynamic_cast<CBaseView*>(view))
                preview->Refresh(true);
}

}  // namespace quire::preview::ui
