/*
 * Connects the external-tool runner to the wxWidgets main window and lets the user edit the tool
 * list. ToolsSubsystem builds the host and the runner once the document templates are registered,
 * and it hands the shell a buildToolsMenu callback. RebuildMenu loads the tools from the profile
 * and replaces only the menu items it added the last time; each tool id then reaches the runner
 * through one range handler. ConfigureTools loads the list, edits it in ConfigureToolsDialog,
 * saves it and rebuilds the menu. The dialog writes each control change straight into the selected
 * record, with m_filling keeping those writes off while the controls are being loaded.
 */
#include "typeset/ui/tools_ui.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/docview.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/core/command_ids.h"
#include "app/ui/documents.h"
#include "app/ui/main_frame.h"
#include "app/ui/quire_app.h"
#include "platform/paths.h"
#include "platform/ui/wx_prompter.h"

namespace quire::typeset::ui {

using app::ids::Fold;
using platform::FromWx;
using platform::ToWx;

namespace {

// The menu items and the Bind calls below all use these Fold results, so an item and its handler
// always carry the same id.
constexpr int kBibliographyId = Fold(kBibliographyCommandId);
constexpr int kMakeIndexId = Fold(kMakeIndexCommandId);
constexpr int kConfigureToolsId = Fold(kConfigureToolsCommandId);
// The tool ids form a closed range; RebuildMenu gives at most kToolLastId - kToolFirstId + 1 tools
// a menu item.
constexpr int kToolFirstId = Fold(kToolCommandFirstId);
constexpr int kToolLastId = Fold(kToolCommandLastId);
// Resource ids of the TeX and DVI document types.
constexpr int kTeXDocumentType = 129;
constexpr int kDviDocumentType = 132;

const char* const kSelectProgramTitle = "Select Executable File:";
// The file dialog filter is made of description and pattern pairs separated by '|'.
const char* const kSelectProgramFilter = "All Files (*)|*|Shell Scripts (*.sh)|*.sh";

// The tool runner's view of the main window.
class FrameToolHost final : public ToolHost {
public:
    explicit FrameToolHost(app::QuireApp& app) : m_app(app) {}

    std::string CurrentMainFile() override {
        // Gives an empty string when the shell has not set the currentMainFile seam.
        return m_app.Seams().currentMainFile ? m_app.Seams().currentMainFile() : std::string();
    }

    ActiveWindow Active() override {
        // With no current document the default ActiveWindow is returned; otherwise the kind comes
        // from the template's resource id: 129 is TeX, 132 is Dvi, and no template or any other id
        // is Other.
        wxDocument* doc = Current();
        if (!doc)
            return {};
        ActiveWindow active;
        active.path = FromWx(doc->GetFilename());
        const app::QuireDocTemplate* type = app::TemplateOf(doc);
        int id = type ? type->ResourceId() : 0;
        active.kind = id == kTeXDocumentType   ? ActiveWindow::Kind::TeX
                      : id == kDviDocumentType ? ActiveWindow::Kind::Dvi
                                               : ActiveWindow::Kind::Other;
        return active;
    }

    bool SaveActiveDocument() override {
        // With no current document there is nothing to save, so this counts as success; otherwise
        // it returns the document's own answer, which is false when the user cancels the save
        // question.
        wxDocument* doc = Current();
        return !doc || doc->OnSaveModified();
    }

private:
    wxDocument* Current() const {
        wxDocManager* docs = m_app.DocManager();
        // Null when the application has no document manager yet.
        return docs ? docs->GetCurrentDocument() : nullptr;
    }

    app::QuireApp& m_app;
};

// "Advanced Parameter Configuration": the parameters with a button per placeholder.
class AdvancedParametersDialog : public wxDialog {
public:
    // The prefix is shown disabled so it is never edited; each token button inserts its token at
    // the caret and gives the focus back to the parameters field so typing can go on.
    AdvancedParametersDialog(wxWindow* parent, const std::string& prefix,
                             const std::string& parameters)
        : wxDialog(parent, wxID_ANY, "Advanced Parameter Configuration") {
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        auto* prefixField = new wxTextCtrl(this, wxID_ANY, ToWx(prefix), wxDefaultPosition,
                                           wxSize(50, -1), wxTE_READONLY);
        prefixField->Enable(false);
        m_parameters =
            new wxTextCtrl(this, wxID_ANY, ToWx(parameters), wxDefaultPosition, wxSize(320, -1));
        row->Add(prefixField, 0, wxRIGHT, 4);
        row->Add(m_parameters, 1, wxEXPAND);
        top->Add(row, 0, wxALL | wxEXPAND, 8);

        static const std::pair<const char*, const char*> kTokens[] = {
            {"%t", "- Selected Input File "},     {"%v", "- Selected Input File's DVI"},
            {"%d", "- Current file's directory"}, {"%f", "- Extensionless file name"},
            {"%p", "- Prompt for a file name"},   {"%%", "- Expands to a '%'"},
        };
        // Two columns: each row holds a token button followed by its description.
        auto* grid = new wxFlexGridSizer(2, 4, 8);
        for (const auto& [token, text] : kTokens) {
            auto* button = new wxButton(this, wxID_ANY, token, wxDefaultPosition, wxDefaultSize,
                                        wxBU_EXACTFIT);
            std::string t = token;
            button->Bind(wxEVT_BUTTON, [this, t](wxCommandEvent&) {
                m_parameters->WriteText(ToWx(t));
                m_parameters->SetFocus();
            });
            grid->Add(button, 0, wxALIGN_CENTER_VERTICAL);
            grid->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
        }
        top->Add(grid, 0, wxLEFT | wxRIGHT, 8);
        top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 8);
        SetSizerAndFit(top);
        CentreOnParent();
    }

    // Read after ShowModal while the dialog still exists, since the text control belongs to the
    // dialog.
    std::string Parameters() const { return FromWx(m_parameters->GetValue()); }

private:
    wxTextCtrl* m_parameters = nullptr;
};

// Edits a copy of the tool list held in a ToolListEditor; Tools() gives the edited copy, which the
// caller takes only after OK, so Cancel discards every change.
class ConfigureToolsDialog : public wxDialog {
public:
    ConfigureToolsDialog(wxWindow* parent, std::vector<ToolRecord> tools,
                         platform::Prompter& prompter)
        : wxDialog(parent, wxID_ANY, "Configure Tools"),
          m_list(std::move(tools)),
          m_prompter(prompter) {
        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(new wxStaticText(this, wxID_ANY, "Contents:"), 0, wxLEFT | wxTOP, 8);
        auto* listRow = new wxBoxSizer(wxHORIZONTAL);
        m_contents = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(260, 140));
        listRow->Add(m_contents, 1, wxEXPAND | wxRIGHT, 8);
        auto* listButtons = new wxBoxSizer(wxVERTICAL);
        m_add = new wxButton(this, wxID_ANY, "Add Tool");
        m_delete = new wxButton(this, wxID_ANY, "Delete Tool");
        listButtons->Add(m_add, 0, wxEXPAND | wxBOTTOM, 4);
        listButtons->Add(m_delete, 0, wxEXPAND);
        listRow->Add(listButtons, 0);
        top->Add(listRow, 1, wxALL | wxEXPAND, 8);

        // The radio index is stored as the tool's fileParameter in this order (0 None to 3 DVI),
        // and FileParameterPrefix turns it into the text of the read-only prefix field.
        const wxString choices[] = {"None", "Selected TeX file", "Prompt for file",
                                    "Selected DVI file"};
        m_fileParameter = new wxRadioBox(this, wxID_ANY, "Filename Parameter", wxDefaultPosition,
                                         wxDefaultSize, 4, choices, 2, wxRA_SPECIFY_COLS);
        top->Add(m_fileParameter, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);

        auto* fields = new wxFlexGridSizer(2, 4, 8);
        fields->AddGrowableCol(1);
        auto label = [&](const char* text) {
            fields->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
        };
        label("Menu Text:");
        m_menuText = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(300, -1));
        fields->Add(m_menuText, 1, wxEXPAND);
        label("Program File Name:");
        m_program = new wxTextCtrl(this, wxID_ANY);
        fields->Add(m_program, 1, wxEXPAND);
        label("Parameters:");
        auto* parameterRow = new wxBoxSizer(wxHORIZONTAL);
        m_prefix =
            new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(44, -1), wxTE_READONLY);
        m_prefix->Enable(false);  // shown, never edited, and left out of the Tab order
        m_parameters = new wxTextCtrl(this, wxID_ANY);
        parameterRow->Add(m_prefix, 0, wxRIGHT, 4);
        parameterRow->Add(m_parameters, 1, wxEXPAND);
        fields->Add(parameterRow, 1, wxEXPAND);
        label("Working Directory:");
        m_folder = new wxTextCtrl(this, wxID_ANY);
        fields->Add(m_folder, 1, wxEXPAND);
        top->Add(fields, 0, wxALL | wxEXPAND, 8);

        auto* bottomRow = new wxBoxSizer(wxHORIZONTAL);
        m_capture = new wxCheckBox(this, wxID_ANY, "Show output in the Output bar");
        m_advanced = new wxButton(this, wxID_ANY, "Advanced Parameters");
        bottomRow->Add(m_capture, 1, wxALIGN_CENTER_VERTICAL);
        bottomRow->Add(m_advanced, 0);
        top->Add(bottomRow, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
        top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 8);
        SetSizerAndFit(top);
        CentreOnParent();

        // Choosing an entry moves the editor's selection first, so ShowSelected loads the right
        // record.
        m_contents->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) {
            m_list.Select(e.GetSelection());
            ShowSelected();
        });
        m_add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddTool(); });
        // After a delete the list is rebuilt and shows whatever the editor now reports as
        // selected; with none, the edit controls are disabled.
        m_delete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            m_list.DeleteSelected();
            FillList();
        });
        m_fileParameter->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) {
            if (ToolRecord* t = Editing()) {
                t->fileParameter = m_fileParameter->GetSelection();
                m_prefix->ChangeValue(ToWx(FileParameterPrefix(t->fileParameter)));
            }
        });
        // The list entry is updated in place as the name is typed; the editor's selection index
        // matches the list position because FillList appends the tools in the editor's order.
        m_menuText->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            if (ToolRecord* t = Editing()) {
                t->menuText = FromWx(m_menuText->GetValue());
                m_contents->SetString(unsigned(m_list.Selection()), ListText(*t));
            }
        });
        // Binds a text control to one string member through a pointer to member, so program,
        // parameters and working directory share one handler.
        auto field = [this](wxTextCtrl* control, std::string ToolRecord::*member) {
            control->Bind(wxEVT_TEXT, [this, control, member](wxCommandEvent&) {
                if (ToolRecord* t = Editing())
                    t->*member = FromWx(control->GetValue());
            });
        };
        field(m_program, &ToolRecord::program);
        field(m_parameters, &ToolRecord::parameters);
        field(m_folder, &ToolRecord::workingDirectory);
        m_capture->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
            if (ToolRecord* t = Editing())
                t->captureOutput = m_capture->GetValue();
        });
        m_advanced->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Advanced(); });
        FillList();
    }

    const std::vector<ToolRecord>& Tools() const { return m_list.Tools(); }

private:
    static wxString ListText(const ToolRecord& t) {
        // An empty entry would be invisible in the list.
        return t.menuText.empty() ? wxString(" ") : ToWx(t.menuText);
    }

    // The selected tool while the fields are not being filled from it.
    ToolRecord* Editing() { return m_filling ? nullptr : m_list.Selected(); }

    // Rebuilds the list from scratch and restores the selection only when the editor has one,
    // since a negative selection means none.
    void FillList() {
        m_contents->Clear();
        for (const ToolRecord& t : m_list.Tools())
            m_contents->Append(ListText(t));
        if (m_list.Selection() >= 0)
            m_contents->SetSelection(m_list.Selection());
        ShowSelected();
    }

    void ShowSelected() {
        // The guard makes Editing() return null while the controls are loaded, so no handler
        // writes the values back into the record.
        m_filling = true;
        const ToolRecord* t = m_list.Selected();
        const bool any = t != nullptr;
        m_menuText->ChangeValue(any ? ToWx(t->menuText) : wxString());
        m_program->ChangeValue(any ? ToWx(t->program) : wxString());
        m_parameters->ChangeValue(any ? ToWx(t->parameters) : wxString());
        m_folder->ChangeValue(any ? ToWx(t->workingDirectory) : wxString());
        m_prefix->ChangeValue(any ? ToWx(FileParameterPrefix(t->fileParameter)) : wxString());
        m_fileParameter->SetSelection(any ? t->fileParameter : 0);
        m_capture->SetValue(any && t->captureOutput);
        // With no tool selected, every editing control, Delete and the list itself are disabled,
        // and the focus moves to Add Tool.
        for (wxWindow* w : std::initializer_list<wxWindow*>{m_menuText, m_program, m_parameters,
                                                            m_folder, m_fileParameter, m_capture,
                                                            m_advanced, m_delete, m_contents})
            w->Enable(any);
        m_filling = false;
        if (!any)
            m_add->SetFocus();
    }

    void AddTool() {
        platform::FileDialogRequest request;
        request.title = kSelectProgramTitle;
        request.filter = kSelectProgramFilter;
        // A cancelled file dialog leaves the list unchanged.
        std::optional<std::string> program = m_prompter.OpenFileDialog(request);
        if (!program)
            return;
        m_list.Add(*program);
        FillList();
        // After the file dialog has given the focus back: the new tool's name is edited next.
        CallAfter([this] {
            m_menuText->SetFocus();
            m_menuText->SelectAll();
        });
    }

    void Advanced() {
        // Does nothing without a selection; on OK the record is set first and the field is updated
        // with ChangeValue, which sends no text event.
        ToolRecord* t = m_list.Selected();
        if (!t)
            return;
        AdvancedParametersDialog dialog(this, FileParameterPrefix(t->fileParameter), t->parameters);
        if (dialog.ShowModal() != wxID_OK)
            return;
        t->parameters = dialog.Parameters();
        m_parameters->ChangeValue(ToWx(t->parameters));
    }

    ToolListEditor m_list;
    platform::Prompter& m_prompter;
    bool m_filling = false;
    wxListBox* m_contents = nullptr;
    wxButton* m_add = nullptr;
    wxButton* m_delete = nullptr;
    wxRadioBox* m_fileParameter = nullptr;
    wxTextCtrl* m_menuText = nullptr;
    wxTextCtrl* m_program = nullptr;
    wxTextCtrl* m_prefix = nullptr;
    wxTextCtrl* m_parameters = nullptr;
    wxTextCtrl* m_folder = nullptr;
    wxCheckBox* m_capture = nullptr;
    wxButton* m_advanced = nullptr;
};

// Owns the Tools menu and the tool runner for the lifetime of the application.
class ToolsSubsystem final : public app::Subsystem {
public:
    void OnTemplatesRegistered(app::QuireApp& app) override {
        m_app = &app;
        m_host = std::make_unique<FrameToolHost>(app);
        // The runner gets the program directory with a trailing separator, together with the
        // shell's settings, processes, console, prompter and inherited environment.
        m_runner = std::make_unique<ToolRunner>(
            ToolEnvironment{platform::WithTrailingSeparator(app.ProgramDirectory()),
                            app.GetSettings(), app.Processes(), app.Console(), app.GetPrompter(),
                            app.InheritedEnvironment()},
            *m_host);
        // The shell builds the Tools menu before the subsystems see the frame.
        app.Seams().buildToolsMenu = [this] { RebuildMenu(); };
    }

    void OnFrameCreated(app::QuireApp&, app::MainFrame& frame) override {
        // The menu and the recorded items die with the frame, so their pointers are dropped; Skip
        // lets other handlers see the event, and the check ignores the destruction of other
        // windows.
        frame.Bind(wxEVT_DESTROY, [this, &frame](wxWindowDestroyEvent& e) {
            e.Skip();
            if (e.GetEventObject() == &frame) {
                m_menu = nullptr;
                m_added.clear();
            }
        });
    }

    void OnExit(app::QuireApp& app) override {
        // Clearing the seam stops the shell from calling back into this subsystem after it has
        // exited.
        app.Seams().buildToolsMenu = nullptr;
        m_menu = nullptr;
        m_added.clear();
    }

private:
    void AddFixedItems(app::MainFrame& frame, wxMenu& menu) {
        // BibTeX and MakeIndex go at the top with a separator after them; Configure Tools is
        // appended, so the tool items added later follow it.
        menu.Insert(0, kBibliographyId, "&Bibliography", "Run BibTeX bibliographic formatter");
        menu.Insert(1, kMakeIndexId, "&MakeIndex", "Run MakeIndex index preparation tool");
        menu.InsertSeparator(2);
        menu.Append(kConfigureToolsId, "Configure &Tools...", "Add, change or remove tools");

        frame.Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { Report(m_runner->RunBibliography()); },
            kBibliographyId);
        frame.Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { Report(m_runner->RunMakeIndex()); },
            kMakeIndexId);
        frame.Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { ConfigureTools(); }, kConfigureToolsId);
        // Every id of the tool range reaches the runner, whatever the menu holds at the moment.
        frame.Bind(
            wxEVT_MENU,
            [this](wxCommandEvent& e) {
                // For example, id kToolFirstId + 2 gives index 2; ids beyond the loaded list do
                // nothing, and the runner works on a copy of the record rather than on m_tools.
                size_t index = size_t(e.GetId() - kToolFirstId);
                if (index < m_tools.size()) {
                    ToolRecord tool = m_tools[index];
                    Report(m_runner->Run(tool));
                }
            },
            kToolFirstId, kToolLastId);
        frame.Bind(
            wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, kToolFirstId, kToolLastId);
    }

    void RebuildMenu() {
        // Does nothing until a frame with a Tools menu exists.
        app::MainFrame* frame = m_app ? m_app->Frame() : nullptr;
        wxMenu* menu = frame ? frame->ToolsMenu() : nullptr;
        if (!menu)
            return;
        // A different menu object means a new frame: the old item pointers belong to the old menu,
        // and the fixed items are added to the new menu only once.
        if (menu != m_menu) {
            m_menu = menu;
            m_added.clear();
            AddFixedItems(*frame, *menu);
        }
        // Only the items of the last rebuild go; the fixed items and those of other
        // subsystems stay.
        // Items are matched by identity, not by id: every separator has the same id.
        for (size_t i = menu->GetMenuItemCount(); i-- > 0;) {
            wxMenuItem* item = menu->FindItemByPosition(i);
            if (std::find(m_added.begin(), m_added.end(), item) != m_added.end())
                menu->Destroy(item);
        }
        m_added.clear();
        m_tools = LoadTools(m_app->GetProfile());
        // If the range held 10 ids and the profile listed 12 tools, only the first 10 would get
        // items; m_tools keeps all 12, but the last two ids never reach the handler.
        size_t count = std::min(m_tools.size(), size_t(kToolLastId - kToolFirstId + 1));
        if (count > 0)
            m_added.push_back(menu->AppendSeparator());
        for (size_t i = 0; i < count; ++i) {
            // An empty name becomes a space so the item still shows; the help string is the
            // program.
            std::string text = m_tools[i].menuText.empty() ? " " : m_tools[i].menuText;
            m_added.push_back(
                menu->Append(kToolFirstId + int(i), ToWx(text), ToWx(m_tools[i].program)));
        }
    }

    void ConfigureTools() {
        // A cancelled dialog leaves both the profile and the menu untouched.
        std::vector<ToolRecord> tools = LoadTools(m_app->GetProfile());
        if (!ShowConfigureToolsDialog(m_app->Frame(), tools, m_app->GetPrompter()))
            return;
        SaveTools(m_app->GetProfile(), tools);
        RebuildMenu();
    }

    // A program that does not start would otherwise leave the user with no sign at all.
    void Report(ToolOutcome outcome) {
        // Only StartFailed is reported; every other outcome writes nothing to the console.
        if (outcome == ToolOutcome::StartFailed)
            m_app->Console().Write("Could not start " + m_runner->LastProgram() + "\n");
    }

    app::QuireApp* m_app = nullptr;
    std::unique_ptr<FrameToolHost> m_host;
    std::unique_ptr<ToolRunner> m_runner;
    wxMenu* m_menu = nullptr;
    std::vector<wxMenuItem*> m_added;
    std::vector<ToolRecord> m_tools;
};

}  // namespace

// tools is both the input and the output, and it is replaced only when the user presses OK.
bool ShowConfigureToolsDialog(wxWindow* parent, std::vector<ToolRecord>& tools,
                              platform::Prompter& prompter) {
    ConfigureToolsDialog dialog(parent, tools, prompter);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    tools = dialog.Tools();
    return true;
}

// The application registers the subsystem this returns; the subsystem stays inert until
// OnTemplatesRegistered gives it the application.
std::unique_ptr<app::Subsystem> MakeToolsSubsystem() {
    return std::make_unique<ToolsSubsystem>();
}

}  // namespace quire::typeset::ui
