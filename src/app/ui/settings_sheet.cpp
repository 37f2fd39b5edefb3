/*
 * Builds the Settings property sheet from page factories kept in one process-wide multimap keyed
 * by place, so pages appear in ascending place order and pages sharing a place keep their
 * registration order. Each page constructor copies the current in-memory settings into its
 * controls, and nothing is written back while the sheet is open. When the user presses OK, each
 * page's Apply copies its controls into the settings, and FinishOk then trims the option strings,
 * saves the editor font and the settings, and announces the change. Registration must come before
 * ShowSettingsSheet, which builds fresh pages from whatever factories exist at that moment.
 */
#include "app/ui/settings_sheet.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>

#include <algorithm>
#include <map>

#include "app/core/desktop.h"
#include "app/ui/quire_app.h"
#include "platform/ui/wx_prompter.h"

namespace quire::app {

using platform::FromWx;
using platform::ToWx;

namespace {

// The map is a function-local static, so it is constructed on first use. Registrations can
// therefore run from any static initializer without depending on the order in which files are
// initialized.
std::multimap<int, SettingsPageFactory>& Factories() {
    static std::multimap<int, SettingsPageFactory> factories;
    return factories;
}

// Strips only space characters, not tabs or newlines. For example, "  -8 " gives "-8", and an
// empty or all-space string gives "".
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return {};
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// The control gets proportion 1, so it takes the leftover width when the row is added with
// wxEXPAND. The returned sizer has no owner until it is added to another sizer.
wxSizer* Row(wxWindow* parent, const char* label, wxWindow* control) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    row->Add(control, 1, wxALIGN_CENTER_VERTICAL);
    return row;
}

// ---- Page Size and Orientation ----
class PageSizePage : public SettingsPage {
public:
    // Fills width and height in the stored unit, then keeps the paper list in step with them.
    // Picking a paper fills the fields, and editing a field or the unit reselects the matching
    // paper or "(Custom)".
    PageSizePage(wxWindow* parent, QuireApp& app) : SettingsPage(parent) {
        const Settings& s = app.GetSettings();
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* dims = new wxBoxSizer(wxHORIZONTAL);
        m_width = new wxTextCtrl(this, wxID_ANY, Number(s.pageWidth));
        m_height = new wxTextCtrl(this, wxID_ANY, Number(s.pageHeight));
        m_unit = new wxChoice(this, wxID_ANY);
        m_unit->Append("in");
        m_unit->Append("cm");
        m_unit->SetSelection(s.cmUnits ? 1 : 0);
        dims->Add(new wxStaticText(this, wxID_ANY, "Width:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                  4);
        dims->Add(m_width, 0, wxRIGHT, 8);
        dims->Add(new wxStaticText(this, wxID_ANY, "Height:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                  4);
        dims->Add(m_height, 0, wxRIGHT, 8);
        dims->Add(m_unit, 0);
        top->Add(dims, 0, wxALL, 8);
        wxString orient[] = {"Portrait", "Landscape"};
        m_orientation = new wxRadioBox(this, wxID_ANY, "Orientation", wxDefaultPosition,
                                       wxDefaultSize, 2, orient, 1);
        m_orientation->SetSelection(s.landscape ? 1 : 0);
        top->Add(m_orientation, 0, wxALL, 8);
        m_paper = new wxChoice(this, wxID_ANY);
        for (const auto& p : StandardPaperSizes())
            m_paper->Append(p.name);
        // "(Custom)" sits at index StandardPaperSizes().size(), one past the last standard size.
        // SyncPaper and the choice handler both rely on that position.
        m_paper->Append("(Custom)");
        top->Add(Row(this, "Standard Paper Sizes:", m_paper), 0, wxALL | wxEXPAND, 8);
        SetSizer(top);
        // ChangeValue sends no text event, so filling the fields here does not re-enter SyncPaper.
        // Choosing "(Custom)" fails the range test and leaves the fields as they are.
        m_paper->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
            int i = m_paper->GetSelection();
            const auto& sizes = StandardPaperSizes();
            if (i < 0 || i >= int(sizes.size()))
                return;
            m_width->ChangeValue(Number(sizes[i].width));
            m_height->ChangeValue(Number(sizes[i].height));
            m_unit->SetSelection(sizes[i].centimetres ? 1 : 0);
        });
        // Skip passes the event on to any other handlers after the paper list has been
        // resynchronised.
        auto sync = [this](wxCommandEvent& e) {
            SyncPaper();
            e.Skip();
        };
        m_width->Bind(wxEVT_TEXT, sync);
        m_height->Bind(wxEVT_TEXT, sync);
        m_unit->Bind(wxEVT_CHOICE, sync);
        // Runs once during construction, so the list shows the paper that matches the stored size
        // before any edit.
        SyncPaper();
    }
    std::string Title() const override { return "Page Size and Orientation"; }
    // Width and height are accepted only when they parse as numbers from 0.1 to 1000. Otherwise
    // the old value stays: a width of "abc" or "0" leaves pageWidth unchanged, while unit and
    // orientation are still written.
    void Apply(QuireApp& app) override {
        Settings& s = app.GetSettings();
        double w, h;
        if (m_width->GetValue().ToCDouble(&w) && w >= 0.1 && w <= 1000)
            s.pageWidth = w;
        if (m_height->GetValue().ToCDouble(&h) && h >= 0.1 && h <= 1000)
            s.pageHeight = h;
        s.cmUnits = m_unit->GetSelection() == 1;
        s.landscape = m_orientation->GetSelection() == 1;
    }

private:
    // Prints three decimals, then drops trailing zeros and a bare point. For example, 8.5 gives
    // "8.500" and then "8.5", and 21 gives "21.000" and then "21"; text without a point is never
    // shortened.
    static wxString Number(double v) {
        wxString t = wxString::FromCDouble(v, 3);
        while (t.Contains(".") && (t.EndsWith("0") || t.EndsWith(".")))
            t.RemoveLast();
        return t;
    }
    // Matches the typed size, in the chosen unit, against the standard sizes. A negative result
    // means no match and selects "(Custom)".
    void SyncPaper() {
        double w = 0, h = 0;
        m_width->GetValue().ToCDouble(&w);
        m_height->GetValue().ToCDouble(&h);
        int match = MatchPaperSize(w, h, m_unit->GetSelection() == 1);
        m_paper->SetSelection(match >= 0 ? match : int(StandardPaperSizes().size()));
    }
    wxTextCtrl* m_width;
    wxTextCtrl* m_height;
    wxChoice* m_unit;
    wxRadioBox* m_orientation;
    wxChoice* m_paper;
};

// ---- Project Options ----
class ProjectOptionsPage : public SettingsPage {
public:
    ProjectOptionsPage(wxWindow* parent, QuireApp& app) : SettingsPage(parent) {
        const Settings& s = app.GetSettings();
        auto* top = new wxBoxSizer(wxVERTICAL);
        m_reopen = new wxCheckBox(this, wxID_ANY, "Reopen Last Project at startup?");
        m_reopen->SetValue(s.projectReopen != 0);
        top->Add(m_reopen, 0, wxALL, 8);
        wxString choices[] = {"No", "Yes", "Ask"};
        m_create = new wxRadioBox(this, wxID_ANY, "Automatically create Project (WYP) files?",
                                  wxDefaultPosition, wxDefaultSize, 3, choices, 3);
        // Clamping keeps an out-of-range stored value inside the three buttons, so 5 selects "Ask"
        // and -1 selects "No".
        m_create->SetSelection(std::clamp(s.projectCreateWYP, 0, 2));
        top->Add(m_create, 0, wxALL, 8);
        SetSizer(top);
    }
    std::string Title() const override { return "Project Options"; }
    void Apply(QuireApp& app) override {
        app.GetSettings().projectReopen = m_reopen->GetValue() ? 1 : 0;
        app.GetSettings().projectCreateWYP = m_create->GetSelection();
    }

private:
    wxCheckBox* m_reopen;
    wxRadioBox* m_create;
};

// ---- Typesetting ----
class TypesettingPage : public SettingsPage {
public:
    TypesettingPage(wxWindow* parent, QuireApp& app) : SettingsPage(parent) {
        const Settings& s = app.GetSettings();
        auto* top = new wxBoxSizer(wxVERTICAL);
        m_smart = new wxCheckBox(this, wxID_ANY, "Smart Typesetter (auto view && error guidance)");
        m_smart->SetValue(s.typesetDialog != 0);
        m_autoSave = new wxCheckBox(this, wxID_ANY, "Auto-Save Editor files on Typeset");
        m_autoSave->SetValue(s.autoEditorSave != 0);
        // The combo box accepts any typed engine name as well as the listed ones.
        m_engine = new wxComboBox(this, wxID_ANY, ToWx(s.texEngine));
        for (const char* e : {"pdfetex", "etex", "tex", "pdftex", "xetex", "luatex"})
            m_engine->Append(e);
        m_engine->SetValue(ToWx(s.texEngine));
        m_eightBit = new wxCheckBox(this, wxID_ANY, "8-bit support");
        m_eightBit->SetValue(s.texEngine8bit != 0);
        top->Add(m_smart, 0, wxALL, 8);
        top->Add(m_autoSave, 0, wxALL, 8);
        top->Add(Row(this, "Typesetting Engine:", m_engine), 0, wxALL | wxEXPAND, 8);
        top->Add(m_eightBit, 0, wxALL, 8);
        SetSizer(top);
    }
    std::string Title() const override { return "Typesetting"; }
    void Apply(QuireApp& app) override {
        Settings& s = app.GetSettings();
        s.typesetDialog = m_smart->GetValue();
        s.autoEditorSave = m_autoSave->GetValue();
        // A blank or all-space entry keeps the previous engine, so texEngine is never set to an
        // empty string.
        std::string engine = Trim(FromWx(m_engine->GetValue()));
        if (!engine.empty())
            s.texEngine = engine;
        s.texEngine8bit = m_eightBit->GetValue();
    }

private:
    wxCheckBox* m_smart;
    wxCheckBox* m_autoSave;
    wxComboBox* m_engine;
    wxCheckBox* m_eightBit;
};

// ---- BibTeX Arguments ----
class BibTeXPage : public SettingsPage {
public:
    BibTeXPage(wxWindow* parent, QuireApp& app) : SettingsPage(parent) {
        const Settings& s = app.GetSettings();
        auto* grid = new wxFlexGridSizer(2, 6, 8);
        grid->AddGrowableCol(1);
        // Each call appends one label and one text field to the two-column grid and returns the
        // field. The five calls below therefore fill five rows in this order.
        auto field = [&](const char* label, const std::string& value) {
            grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
            auto* t = new wxTextCtrl(this, wxID_ANY, ToWx(value));
            grid->Add(t, 1, wxEXPAND);
            return t;
        };
        m_options = field("Options:", s.bibtexOptions);
        m_bibInput = field("BIBINPUT:", s.bibInput);
        m_bstInput = field("BSTINPUT:", s.bstInput);
        m_csfInput = field("CSFINPUT:", s.csfInput);
        m_csFile = field("CSFILE:", s.csFile);
        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(grid, 0, wxALL | wxEXPAND, 8);
        auto* restore = new wxButton(this, wxID_ANY, "Restore Standard Defaults");
        // Only the controls change here; the settings change only if the user then presses OK.
        restore->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            m_options->SetValue("-8");
            for (auto* t : {m_bibInput, m_bstInput, m_csfInput, m_csFile})
                t->SetValue("");
        });
        top->Add(restore, 0, wxALL, 8);
        SetSizer(top);
    }
    std::string Title() const override { return "BibTeX Arguments"; }
    void Apply(QuireApp& app) override {
        Settings& s = app.GetSettings();
        // Only the options string is trimmed; the four path fields are stored exactly as typed.
        s.bibtexOptions = Trim(FromWx(m_options->GetValue()));
        s.bibInput = FromWx(m_bibInput->GetValue());
        s.bstInput = FromWx(m_bstInput->GetValue());
        s.csfInput = FromWx(m_csfInput->GetValue());
        s.csFile = FromWx(m_csFile->GetValue());
    }

private:
    wxTextCtrl *m_options, *m_bibInput, *m_bstInput, *m_csfInput, *m_csFile;
};

// ---- Advanced Options ----
class AdvancedPage : public SettingsPage {
public:
    AdvancedPage(wxWindow* parent, QuireApp& app) : SettingsPage(parent) {
        const Settings& s = app.GetSettings();
        auto* top = new wxBoxSizer(wxVERTICAL);
        // The stored count is clamped into the spin range of 1 to 16, so a stored 0 shows as 1 and
        // 40 shows as 16.
        m_mru = new wxSpinCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                               wxSP_ARROW_KEYS, 1, 16, std::clamp(s.mru, 1, 16));
        top->Add(Row(this, "File MRU Count", m_mru), 0, wxALL, 8);
        m_net = new wxCheckBox(this, wxID_ANY, "&Enable Internet access");
        m_net->SetValue(s.netAccess != 0);
        top->Add(m_net, 0, wxALL, 8);
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Extra Command Line Parameters:");
        // The text fields are children of the static box, so they are drawn inside its frame.
        m_makeIndex = new wxTextCtrl(box->GetStaticBox(), wxID_ANY, ToWx(s.makeIndexOptions));
        m_dvips = new wxTextCtrl(box->GetStaticBox(), wxID_ANY, ToWx(s.dvipsOptions));
        box->Add(Row(box->GetStaticBox(), "MakeIndex:", m_makeIndex), 0, wxALL | wxEXPAND, 4);
        box->Add(Row(box->GetStaticBox(), "Dvips:", m_dvips), 0, wxALL | wxEXPAND, 4);
        top->Add(box, 0, wxALL | wxEXPAND, 8);
        auto* fix = new wxButton(this, wxID_ANY, "Fix Shell/Explorer Associations");
        // Runs immediately, even if the sheet is later cancelled. It holds app by reference, so
        // app must outlive the page.
        fix->Bind(wxEVT_BUTTON, [&app](wxCommandEvent&) { app.ReassociateFiles(); });
        top->Add(fix, 0, wxALL, 8);
        SetSizer(top);
    }
    std::string Title() const override { return "Advanced Options"; }
    void Apply(QuireApp& app) override {
        Settings& s = app.GetSettings();
        s.mru = m_mru->GetValue();
        s.netAccess = m_net->GetValue();
        s.makeIndexOptions = Trim(FromWx(m_makeIndex->GetValue()));
        s.dvipsOptions = FromWx(m_dvips->GetValue());
    }

private:
    wxSpinCtrl* m_mru;
    wxCheckBox* m_net;
    wxTextCtrl* m_makeIndex;
    wxTextCtrl* m_dvips;
};

// Runs after every page's Apply. It trims both option strings again, whichever page wrote them,
// then saves the editor font to the profile and the settings through ExchangeSettings.
// SettingsChanged is called only after both are stored.
void FinishOk(QuireApp& app) {
    Settings& s = app.GetSettings();
    s.bibtexOptions = Trim(s.bibtexOptions);
    s.makeIndexOptions = Trim(s.makeIndexOptions);
    app.GetEditorFont().Save(app.GetProfile());
    app.ExchangeSettings(kSave);
    app.SettingsChanged();
}

}  // namespace

void RegisterSettingsPage(int place, SettingsPageFactory factory) {
    // Entries at the same place are all kept, and a later one is listed after the earlier ones.
    Factories().emplace(place, std::move(factory));
}

void RegisterShellSettingsPages() {
    // The flag turns repeat calls into no-ops, so the shell's five pages are never registered
    // twice.
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterSettingsPage(kPageSizePage,
                         [](wxWindow* p, QuireApp& a) { return new PageSizePage(p, a); });
    RegisterSettingsPage(kProjectOptionsPage,
                         [](wxWindow* p, QuireApp& a) { return new ProjectOptionsPage(p, a); });
    RegisterSettingsPage(kTypesettingPage,
                         [](wxWindow* p, QuireApp& a) { return new TypesettingPage(p, a); });
    RegisterSettingsPage(kBibTeXPage,
                         [](wxWindow* p, QuireApp& a) { return new BibTeXPage(p, a); });
    RegisterSettingsPage(kAdvancedPage,
                         [](wxWindow* p, QuireApp& a) { return new AdvancedPage(p, a); });
}

bool ShowSettingsSheet(wxWindow* parent, QuireApp& app) {
    // Each call creates new page objects. The book control becomes their parent and destroys them
    // with the dialog, so the pages vector only borrows them for the Apply pass.
    wxPropertySheetDialog sheet(parent, wxID_ANY, "Settings");
    sheet.CreateButtons(wxOK | wxCANCEL);
    std::vector<SettingsPage*> pages;
    for (auto& [place, factory] : Factories()) {
        SettingsPage* page = factory(sheet.GetBookCtrl(), app);
        sheet.GetBookCtrl()->AddPage(page, ToWx(page->Title()));
        pages.push_back(page);
    }
    // Fits the dialog to its pages, then raises each dimension to at least 620 by 440. For
    // example, a fitted 700 by 400 becomes 700 by 440.
    sheet.LayoutDialog();
    wxSize size = sheet.GetSize();
    size.IncTo(wxSize(620, 440));
    sheet.SetSize(size);
    sheet.CentreOnParent();
    // Cancel or closing the dialog returns false without applying any page or saving anything.
    if (sheet.ShowModal() != wxID_OK)
        return false;
    // Pages apply in place order, before FinishOk trims and saves.
    for (auto* page : pages)
        page->Apply(app);
    FinishOk(app);
    return true;
}

}  // namespace quire::app
