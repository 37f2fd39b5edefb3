/*
 * Adds a "TeX Fonts" entry to the Tools menu, which opens one modeless Font List window kept in
 * g_window. The window lists the names of the font map table in a virtual list control, reading
 * each row's font file only when the row is drawn. Both add buttons build a FontToAdd, let the
 * user edit it in FontToAddDialog, which refuses invalid or taken TeX names, and then call
 * InstallFont. After that the user map is registered, the maps are regenerated and the new name is
 * selected. The Character Table button writes a plain TeX file for each selected font to the
 * temporary folder and typesets it through the project hooks, restoring the format that was
 * selected before.
 */
#include "fonts/ui/fonts_ui.h"

#include <wx/button.h>
#include <wx/choicdlg.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/richmsgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "app/core/command_ids.h"
#include "app/ui/main_frame.h"
#include "app/ui/quire_app.h"
#include "fonts/core/font_installer.h"
#include "packages/core/font_maps.h"
#include "platform/paths.h"
#include "platform/temp_files.h"
#include "platform/ui/wx_prompter.h"
#include "preview/core/font_files.h"
#include "projects/ui/projects_ui.h"

namespace fs = std::filesystem;

namespace quire::fonts::ui {

namespace {

using platform::FromWx;
using platform::ToWx;

app::QuireApp& App() {
    return wxGetApp();
}

// Console traces are written only when the profile's Settings/mode value is exactly "debug".
bool Debug() {
    return App().GetProfile().GetString("Settings", "mode", "") == "debug";
}

constexpr const char* kNakedFontQuestion =
    "Due to the many font encoding schemes in use by the TeX community,\ninstalling a TPM package "
    "supporting your new font(s) is the most reliable\nway to get a naming and encoding compatible "
    "with other users.\n\nWhen installing a naked font, Quire will attempt to use a standardized "
    "name (Berry),\nencoding (ANSI or TeXBase1) and metrics (TFM, AFM, or Synthesized) for your "
    "font.\n\nWould you like to continue?";

// Built anew on every call, so the Berry lists are reread from disk each time. The nameTaken check
// calls App() when it runs instead of capturing anything, so it stays usable after this function
// returns.
InstallerSetup ProgramSetup() {
    app::QuireApp& app = App();
    InstallerSetup s;
    s.userTree = app.Data().UserTree();
    s.programDirectory = app.ProgramDirectory();
    s.berryNames = ReadBerryLists(platform::JoinPath(app.ProgramDirectory(), "texmf-wyn/fontname"));
    s.console = &app.Console();
    s.nameTaken = [](const std::string& tex) {
        return App().FontMaps().Table().Find(tex) != nullptr ||
               !App().Lookup().Find(tex + ".tfm", false).empty();
    };
    return s;
}

// The "Font to Add" dialog: the values of the font, the foundry and TeX name editable.
class FontToAddDialog : public wxDialog {
public:
    // Only the foundry and the TeX name are editable. m_font refers to the caller's FontToAdd,
    // which must outlive the dialog. Focusing and selecting the TeX name lets typing replace the
    // proposed name at once.
    FontToAddDialog(wxWindow* parent, FontToAdd& font)
        : wxDialog(parent, wxID_ANY, "Font to Add", wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          m_font(font) {
        // Two columns with gaps of 6 and 8 pixels. Column 1 grows so the text fields widen with
        // the dialog.
        auto* grid = new wxFlexGridSizer(2, 6, 8);
        grid->AddGrowableCol(1);
        // Returns the text control so the two editable fields can be read back in
        // TransferDataFromWindow.
        auto row = [&](const char* label, const std::string& value, bool editable) {
            grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
            auto* text = new wxTextCtrl(this, wxID_ANY, ToWx(value), wxDefaultPosition,
                                        wxSize(320, -1), editable ? 0 : wxTE_READONLY);
            grid->Add(text, 1, wxEXPAND);
            return text;
        };
        row("Name:", font.name, false);
        row("Outline file:", fs::path(font.outlinePath).filename().string(), false);
        row("Family Name:", font.familyName, false);
        row("Metrics source:", font.metricsSource, false);
        row("Style:", font.style, false);
        m_foundry = row("Foundry Name:", font.foundry, true);
        m_texName = row("TeX Name:", font.texName, true);
        m_texName->SetName("TeXName");
        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(grid, 1, wxEXPAND | wxALL, 10);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        auto* add = new wxButton(this, wxID_OK, "Add this font");
        add->SetDefault();
        buttons->Add(add, 0, wxRIGHT, 8);
        buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
        top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
        SetSizerAndFit(top);
        m_texName->SetFocus();
        m_texName->SelectAll();
    }

    // wxWidgets calls this on OK; returning false keeps the dialog open. The edited values are
    // copied into m_font even when rejected, but Install uses them only after wxID_OK.
    bool TransferDataFromWindow() override {
        m_font.foundry = FromWx(m_foundry->GetValue());
        m_font.texName = FromWx(m_texName->GetValue());
        if (!IsValidTexName(m_font.texName)) {
            wxMessageBox("A TeX name is made of letters, digits, \"-\" and \"_\".", "Font to Add",
                         wxOK | wxICON_EXCLAMATION, this);
            return false;
        }
        // UserMapLine writes the TeX name in lower case, so "ABC" and "abc" would name the same
        // map entry. The check therefore uses the lower-case form.
        std::string tex = m_font.texName;
        for (char& c : tex)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // Builds a complete setup, rereading the Berry lists, only for its nameTaken check.
        if (ProgramSetup().nameTaken(tex)) {
            // The dialog stays open for another name.
            wxMessageBox(ToWx("A TeX font named \"" + tex +
                              "\" exists already. Please choose another TeX name."),
                         "Font to Add", wxOK | wxICON_EXCLAMATION, this);
            return false;
        }
        return true;
    }

private:
    FontToAdd& m_font;
    wxTextCtrl* m_foundry = nullptr;
    wxTextCtrl* m_texName = nullptr;
};

// One row's font file values, read when the row is first shown.
struct RowInfo {
    std::string name, family, style, type, file;
};

class FontListWindow;
// The one Font List window. The destructor resets it, so after the window is closed OpenFontList
// creates a new one.
FontListWindow* g_window = nullptr;

// The rows are drawn on demand: a font file is looked up (never installed) and named only
// when its row becomes visible.
class FontListCtrl : public wxListCtrl {
public:
    // wxLC_VIRTUAL means the control stores no text: each cell comes from OnGetItemText, and only
    // the row count is set.
    explicit FontListCtrl(wxWindow* parent)
        : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(760, 380),
                     wxLC_REPORT | wxLC_VIRTUAL) {
        const char* columns[] = {"TeX (TFM) name", "Name", "Family", "Style", "Type", "File"};
        const int widths[] = {130, 200, 150, 100, 50, 130};
        for (int i = 0; i < 6; ++i)
            AppendColumn(columns[i], wxLIST_FORMAT_LEFT, widths[i]);
    }

    // The cache is keyed by row index, so it must be cleared whenever the names change or rows
    // would show another font's details.
    void SetNames(std::vector<std::string> names) {
        m_names = std::move(names);
        m_info.clear();
        SetItemCount(long(m_names.size()));
        Refresh();
    }
    const std::vector<std::string>& Names() const { return m_names; }
    // GetNextItem starting from -1 walks the selected rows in ascending index order.
    std::vector<long> Selected() const {
        std::vector<long> out;
        for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
             i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            out.push_back(i);
        return out;
    }
    // Called from the const OnGetItemText, hence the mutable cache. An outline such as
    // "fonts/abc.pfb" gives file "abc.pfb" and type "PFB", and a relative path is resolved through
    // the lookup before the file is read. An outline starting with "!PS " shows type "PS" and the
    // text after those four characters as its name. An empty outline leaves the row blank apart
    // from its TeX name.
    const RowInfo& Info(long item) const {
        auto it = m_info.find(item);
        if (it != m_info.end())
            return it->second;
        RowInfo info;
        const std::string outline = App().FontMaps().Table().OutlineFile(m_names[size_t(item)]);
        if (!outline.empty() && outline.rfind("!PS ", 0) != 0) {
            info.file = fs::path(outline).filename().string();
            std::string ext = fs::path(outline).extension().string();
            for (char& c : ext)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            info.type = ext.empty() ? "" : ext.substr(1);
            const std::string path =
                fs::path(outline).is_absolute() ? outline : App().Lookup().Find(outline, false);
            if (!path.empty())
                if (auto f = preview::GetFontFileInfo(path)) {
                    info.name = f->name;
                    info.family = f->style;
                    info.style = f->styleName;
                }
        } else if (!outline.empty()) {
            info.name = outline.substr(4);
            info.type = "PS";
        }
        // References into a std::map stay valid until SetNames clears it, so returning one is
        // sound between refreshes.
        return m_info.emplace(item, std::move(info)).first->second;
    }

protected:
    // Column 0 needs only the name, so a row that is never widened past it costs no file lookup.
    // The bounds check guards against a row count that is out of step with m_names.
    wxString OnGetItemText(long item, long column) const override {
        if (item < 0 || size_t(item) >= m_names.size())
            return {};
        if (column == 0)
            return ToWx(m_names[size_t(item)]);
        const RowInfo& i = Info(item);
        switch (column) {
            case 1:
                return ToWx(i.name);
            case 2:
                return ToWx(i.family);
            case 3:
                return ToWx(i.style);
            case 4:
                return ToWx(i.type);
            default:
                return ToWx(i.file);
        }
    }

private:
    std::vector<std::string> m_names;
    mutable std::map<long, RowInfo> m_info;
};

class FontListWindow : public wxDialog {
public:
    // The window is shown modelessly, so both the Close button and the close event destroy it
    // instead of hiding it. The UPDATE_UI handler disables the Character Table and desktop-font
    // buttons while m_busy is set, and the Character Table button also when nothing is selected.
    explicit FontListWindow(wxWindow* parent)
        : wxDialog(parent, wxID_ANY, "Font List", wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
        m_list = new FontListCtrl(this);
        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(m_list, 1, wxEXPAND | wxALL, 8);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        m_table = new wxButton(this, wxID_ANY, "Character Table");
        m_decimal = new wxRadioButton(this, wxID_ANY, "Decimal", wxDefaultPosition, wxDefaultSize,
                                      wxRB_GROUP);
        m_octal = new wxRadioButton(this, wxID_ANY, "Octal/Hex");
        m_decimal->SetValue(true);
        m_addDesktop = new wxButton(this, wxID_ANY, "Add Windows Font...");
        auto* addFile = new wxButton(this, wxID_ANY, "Add Font File...");
        auto* close = new wxButton(this, wxID_CANCEL, "Close");
        row->Add(m_table, 0, wxRIGHT, 6);
        row->Add(m_decimal, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        row->Add(m_octal, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 18);
        row->AddStretchSpacer();
        row->Add(m_addDesktop, 0, wxRIGHT, 6);
        row->Add(addFile, 0, wxRIGHT, 6);
        row->Add(close);
        top->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
        SetSizerAndFit(top);
        SetEscapeId(wxID_CANCEL);

        m_table->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PrintCharacterTable(); });
        m_addDesktop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddWindowsFont(); });
        addFile->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddFontFile(); });
        close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
        Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent&) {
            m_table->Enable(!m_busy && m_list->GetSelectedItemCount() > 0);
            m_addDesktop->Enable(!m_busy);
        });
        RefreshFontList();
    }
    ~FontListWindow() override { g_window = nullptr; }

    // The lookup is stopped before the maps are regenerated, and the list is then reloaded from
    // the new table. select must be the lower-case TeX name. lower_bound finds it only when the
    // table's names are in ascending order; when it is absent, the old selection is left and
    // nothing is selected.
    void RefreshFontList(const std::string& select = {}) {
        app::QuireApp& app = App();
        if (Debug())
            app.Console().Write("Font List: RefreshFontMapping\n");
        app.Lookup().Stop();
        app.FontMaps().RegenerateFontMaps();
        if (Debug())
            app.Console().Write("Font List: Find all fonts\n");
        m_list->SetNames(app.FontMaps().Table().Names());
        if (select.empty())
            return;
        const auto& names = m_list->Names();
        auto it = std::lower_bound(names.begin(), names.end(), select);
        if (it == names.end() || *it != select)
            return;
        const long item = long(it - names.begin());
        // Clears every earlier selection so that only the new font is selected and focused.
        for (long i : m_list->Selected())
            m_list->SetItemState(i, 0, wxLIST_STATE_SELECTED);
        m_list->SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_list->EnsureVisible(item);
    }

private:
    // The dialog edits font in place, so the installer receives the foundry and TeX name the user
    // confirmed. The busy cursor's scope ends before any message box is shown.
    void Install(FontToAdd& font) {
        FontToAddDialog dialog(this, font);
        if (dialog.ShowModal() != wxID_OK)
            return;
        InstallResult r;
        {
            wxBusyCursor wait;
            r = InstallFont(font, ProgramSetup());
        }
        if (!r.ok) {
            wxMessageBox(ToWx(r.message), "Font List", wxOK | wxICON_EXCLAMATION, this);
            return;
        }
        App().Console().Write("Installed the font " + font.texName + ": " + r.mapLine);
        // The user's map is listed in the master list even when it did not exist yet when
        // the list was last rebuilt.
        App().FontMaps().RegisterMap("user.map");
        // Lower-cased because RefreshFontList searches the table's names, which follow the
        // lower-case map line.
        std::string tex = font.texName;
        for (char& c : tex)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        RefreshFontList(tex);
    }

    // Only files GetFontFileInfo can read are offered. files and labels are filled together, so
    // the chosen index picks the matching path.
    void AddWindowsFont() {
        std::vector<std::string> files;
        wxArrayString labels;
        {
            wxBusyCursor wait;
            for (const auto& path : DesktopTrueTypeFonts())
                if (auto info = preview::GetFontFileInfo(path)) {
                    files.push_back(path);
                    labels.Add(ToWx(info->name + " (" + info->style + ") " + info->styleName));
                }
        }
        wxSingleChoiceDialog chooser(this, "Choose a font of the desktop:", "Add Windows Font",
                                     labels);
        if (chooser.ShowModal() != wxID_OK || chooser.GetSelection() < 0)
            return;
        auto font = PrepareDesktopFont(files[size_t(chooser.GetSelection())]);
        if (!font) {
            wxMessageBox(kNotAFont, "Font List", wxOK | wxICON_EXCLAMATION, this);
            return;
        }
        Install(*font);
    }

    // The explanation is shown while Prompts/NakedFont is nonzero (1 by default). The "don't ask"
    // choice is stored even when the user answers No.
    void AddFontFile() {
        app::Profile& profile = App().GetProfile();
        if (profile.GetInt("Prompts", "NakedFont", 1) != 0) {
            wxRichMessageDialog ask(this, kNakedFontQuestion, "Quire", wxYES_NO | wxICON_QUESTION);
            ask.ShowCheckBox("Don't ask me again");
            const int answer = ask.ShowModal();
            if (ask.IsCheckBoxChecked())
                profile.PutInt("Prompts", "NakedFont", 0);
            if (answer != wxID_YES)
                return;
        }
        wxFileDialog open(this, "Add Font File", "", "",
                          "Font Files (*.ttf;*.pfb)|*.ttf;*.pfb|All Files (*.*)|*.*",
                          wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (open.ShowModal() != wxID_OK)
            return;
        InstallerSetup setup = ProgramSetup();
        auto font = PrepareFontFile(FromWx(open.GetPath()), setup);
        if (!font) {
            wxMessageBox(kNotAFont, "Font List", wxOK | wxICON_EXCLAMATION, this);
            return;
        }
        Install(*font);
    }

    // Plain TeX is taken as present when any of the four engines has a plain.fmt in its formats
    // folder. Without all three project hooks nothing happens.
    void PrintCharacterTable() {
        app::QuireApp& app = App();
        bool plain = false;
        for (const char* engine : {"pdfetex", "pdftex", "etex", "tex"})
            plain = plain ||
                    fs::exists(platform::JoinPath(app.Data().FormatsFolder(engine), "plain.fmt"));
        if (!plain) {
            wxMessageBox(
                "Generating a font map requires plain TeX.\n\nPlease select \"INITeX\" from the "
                "\"Typeset\" "
                "menu to initialize the plain TeX format.",
                "Quire", wxOK | wxICON_INFORMATION, this);
            return;
        }
        auto& hooks = projects::ui::Hooks();
        if (!hooks.typesetFile || !hooks.selectFormat || !hooks.currentFormat)
            return;
        // Set before the loop and cleared after it, so the buttons stay disabled while the tables
        // are typeset.
        m_busy = true;
        const std::string previous = hooks.currentFormat();
        const std::string folder = platform::TempFolder();
        // Stale output of an earlier run is removed first. A failed format switch skips only this
        // font, so the message can repeat for each selected font. A negative result from
        // typesetFile stops the rest, though the previous format is still restored.
        for (long i : m_list->Selected()) {
            const std::string tex = m_list->Names()[size_t(i)];
            for (const char* ext : {".tex", ".log", ".dvi", ".wyp"})
                fs::remove(folder + tex + ext);
            const std::string file = folder + tex + ".tex";
            {
                std::ofstream out(file, std::ios::trunc);
                // The octal/hex layout is chosen whenever Decimal is not set; m_octal is never
                // read.
                out << CharacterTableSource(tex, m_list->Info(i).name, m_decimal->GetValue());
            }
            if (!hooks.selectFormat("   Plain TeX")) {
                wxMessageBox("INITeX the Plain Format and try this again.", "Quire",
                             wxOK | wxICON_INFORMATION, this);
                continue;
            }
            if (hooks.typesetFile(file) < 0) {
                wxMessageBox("Cannot generate a font map because the typesetter is busy.", "Quire",
                             wxOK | wxICON_INFORMATION, this);
                break;
            }
        }
        if (!previous.empty())
            hooks.selectFormat(previous);
        m_busy = false;
    }

    FontListCtrl* m_list = nullptr;
    wxButton* m_table = nullptr;
    wxButton* m_addDesktop = nullptr;
    wxRadioButton* m_decimal = nullptr;
    wxRadioButton* m_octal = nullptr;
    bool m_busy = false;
};

// Reuses the existing window, and Raise brings it to the front if it is behind the frame.
void OpenFontList() {
    if (!g_window) {
        wxBusyCursor wait;
        g_window = new FontListWindow(App().Frame());
    }
    g_window->Show();
    g_window->Raise();
}

class FontsSubsystem final : public app::Subsystem {
public:
    // The entry goes just after the Packages item, at the position FindChildItem reports for it.
    void OnFrameCreated(app::QuireApp&, app::MainFrame& frame) override {
        if (wxMenu* tools = frame.ToolsMenu()) {
            size_t pos = 0;
            tools->FindChildItem(app::ids::kPackages, &pos);
            tools->Insert(pos + 1, app::ids::kTexFonts, "Te&X Fonts...", "List or Add TeX Fonts");
        }
        frame.Bind(
            wxEVT_MENU, [](wxCommandEvent&) { OpenFontList(); }, app::ids::kTexFonts);
        frame.SetCommandAvailable(app::ids::kTexFonts);
    }
    // Destroys a Font List window that is still open when the application exits.
    void OnExit(app::QuireApp&) override {
        if (g_window)
            g_window->Destroy();
    }
};

}  // namespace

std::unique_ptr<app::Subsystem> MakeFontsSubsystem() {
    return std::make_unique<FontsSubsystem>();
}

}  // namespace quire::fonts::ui
