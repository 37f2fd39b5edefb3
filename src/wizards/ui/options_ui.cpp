#include "wizards/ui/options_ui.h"

#include <sys/wait.h>

#include <wx/button.h>
#include <wx/choicdlg.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/core/command_ids.h"
#include "app/ui/main_frame.h"
#include "app/ui/quire_app.h"
#include "editor/ui/editor_hooks.h"
#include "editor/ui/quire_win_view.h"
#include "packages/core/jitdb.h"
#include "packages/core/package_installer.h"
#include "packages/core/tpm_package.h"
#include "packages/ui/packages_ui.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/ui/wx_prompter.h"
#include "wizards/core/graphics_insert.h"
#include "wizards/core/options_index.h"
#include "wizards/core/options_wizard_model.h"

namespace quire::wizards::ui {

namespace {

using editor::ui::CQuireWinView;
using platform::FromWx;
using platform::ToWx;

// Every helper in this file reaches the application object through this call.
app::QuireApp& App() {
    return wxGetApp();
}

// Uses the document manager's current view when it is a CQuireWinView, and
// CQuireWinView::Current() otherwise (no manager, or a view of another type).
CQuireWinView* ActiveTeXView() {
    if (wxDocManager* manager = App().DocManager())
        if (auto* view = dynamic_cast<CQuireWinView*>(manager->GetCurrentView()))
            return view;
    return CQuireWinView::Current();
}

// An information message box with a single OK button, used for the "no documentation" notices.
void Say(const std::string& text) {
    App().GetPrompter().MessageBox(text, "Quire", platform::Buttons::Ok,
                                   platform::Icon::Information);
}

// Each char is cast to unsigned char before std::tolower, because a negative char value is
// undefined there. Extension checks use this so "PDF" and "pdf" match.
std::string LowerCase(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Viewers started for documentation are reaped when the next one starts.
std::vector<pid_t>& Viewers() {
    // One list shared by every call, living for the whole program run.
    static std::vector<pid_t> pids;
    return pids;
}

void OpenOnDesktop(const std::string& path) {
    // Reaps finished viewers without blocking. With WNOHANG, waitpid returns 0 for a child still
    // running, so that pid is kept. It returns the pid once the child has exited, which reaps it,
    // and a negative value when the pid cannot be waited for. In both of those cases the pid is
    // dropped.
    std::erase_if(Viewers(), [](pid_t pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || r < 0;
    });
    // xdg-open starts detached, with the file's folder as its working folder. Only a positive pid
    // is remembered, so a failed start leaves nothing to reap.
    const pid_t pid =
        platform::StartDetached({"xdg-open", path}, platform::FolderPart(path), nullptr);
    if (pid > 0)
        Viewers().push_back(pid);
}

// PDF and DVI files open in the program, the rest (a folder too) on the desktop.
void OpenDocumentation(const std::string& path) {
    // "Manual.PDF" gives "pdf" and opens in the program. Any file type, or any case where there is
    // no main frame, goes to the desktop instead.
    const std::string ext = LowerCase(platform::Extension(path));
    if ((ext == "pdf" || ext == "dvi") && App().Frame()) {
        App().Frame()->OpenDocument(path);
        return;
    }
    OpenOnDesktop(path);
}

// The documentation the TeX system has for a name, as texdoc lists it ("" when none).
std::string TexdocDocument(const std::string& name) {
    // When texdoc is not on PATH, no process is started and the result is "".
    if (platform::FindOnPath("texdoc").empty())
        return {};
    platform::PipeProcess texdoc;
    if (!texdoc.StartArgs({"texdoc", "-l", "-M", name}, ""))
        return {};
    // Closes texdoc's input so it never waits on stdin.
    texdoc.CloseInput();
    std::string line, found;
    // Machine-readable lines: argument, score, path, language, description (tab-separated).
    // texdoc answers from its own index at once; a hung one is not waited for.
    while (texdoc.ReadLine(line, 10000)) {
        std::vector<std::string> fields;
        size_t start = 0;
        // "geometry\t9.5\t/t/geometry.pdf\ten\tManual" splits into five fields. The text after the
        // last tab is pushed after the loop, so a line with no tab gives one field.
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        // Scores below zero are texdoc's guesses at other packages' documents.
        if (found.empty() && fields.size() >= 3 && std::strtod(fields[1].c_str(), nullptr) > 0 &&
            platform::PathExists(fields[2]))
            found = fields[2];
    }
    // The process may still run if reading stopped on a timeout; it is ended before the pipe is
    // closed.
    if (texdoc.IsRunning())
        texdoc.Terminate();
    texdoc.Close();
    return found;
}

bool OpenTexdoc(const std::string& file) {
    // Texdoc is asked about the base name, so "geometry.sty" looks up "geometry".
    const std::string doc = TexdocDocument(platform::StripExtension(file));
    if (doc.empty())
        return false;
    App().Console().Write("Opening the documentation at " + doc + "\n");
    OpenDocumentation(doc);
    return true;
}

// The documentation list of an installed package: the folder and the documents, each mapped
// to where it was installed.
void ShowPackageDocuments(const std::vector<std::string>& docs, const std::string& file) {
    // docs[0] is the documentation folder and the rest are documents, all as relative paths;
    // callers pass a non-empty list. Each path maps to the installer's target when that exists,
    // and to the same path under the TDS root otherwise.
    const std::string tds = App().Data().TdsPath();
    packages::PackageInstaller installer(packages::ui::ProgramInstallerSetup());
    auto where = [&](const std::string& path) {
        std::string target = installer.Target(path);
        if (target.empty() || !platform::PathExists(target))
            target = platform::JoinPath(tds, path);
        return target;
    };
    const std::string folder = where(docs[0]);
    const bool folderExists = platform::PathExists(folder);
    // A missing folder, or a missing first document, is taken to mean the listed files are not
    // there. Texdoc is tried before the user is told there is nothing.
    if (!folderExists || (docs.size() > 1 && !platform::PathExists(where(docs[1])))) {
        if (!OpenTexdoc(file))
            Say("There is no documentation available for " + file);
        return;
    }
    // When the only entry is the folder, it opens directly with no chooser.
    std::string chosen = folder;
    if (docs.size() > 1) {
        wxArrayString items;
        std::vector<std::string> paths;
        // items and paths grow in step, so the chooser's selection index is also an index into
        // paths.
        if (folderExists) {
            items.Add("<show documentation directory>");
            paths.push_back(folder);
        }
        for (size_t i = 1; i < docs.size(); ++i) {
            items.Add(ToWx(platform::FileNamePart(docs[i])));
            paths.push_back(where(docs[i]));
        }
        wxSingleChoiceDialog chooser(App().Frame(), "Choose a document:", "Package Documentation",
                                     items);
        if (chooser.ShowModal() != wxID_OK)
            return;
        const int index = chooser.GetSelection();
        // A cancelled chooser or an out-of-range index opens nothing.
        if (index < 0 || size_t(index) >= paths.size())
            return;
        chosen = paths[size_t(index)];
    }
    OpenDocumentation(chosen);
}

// Reloads, sorts and shows the list of classes or packages.
class ClassPackageListDialog final : public wxDialog {
public:
    // The dialog loads its first list while being constructed. Loaded() tells the caller whether
    // ShowModal should be called at all.
    ClassPackageListDialog(wxWindow* parent, bool classes, std::string preselected)
        : wxDialog(parent, wxID_ANY, classes ? "Documentclass selection" : "Package selection",
                   wxDefaultPosition, wxSize(720, 460), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          m_classes(classes),
          m_preselected(std::move(preselected)) {
        m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
        m_list->AppendColumn("Name", wxLIST_FORMAT_LEFT);
        m_list->AppendColumn("Title", wxLIST_FORMAT_LEFT);
        m_list->AppendColumn("Category", wxLIST_FORMAT_LEFT);
        // wxRB_GROUP starts a new radio group, so "common" and "all" exclude each other. "Common"
        // is the starting choice.
        m_common = new wxRadioButton(this, wxID_ANY, "Show &commonly used", wxDefaultPosition,
                                     wxDefaultSize, wxRB_GROUP);
        m_all = new wxRadioButton(this, wxID_ANY, "Show &all");
        m_common->SetValue(true);
        auto* docs = new wxButton(this, wxID_ANY, "&View Documentation");

        auto* options = new wxBoxSizer(wxHORIZONTAL);
        options->Add(m_common, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
        options->Add(m_all, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
        options->AddStretchSpacer();
        options->Add(new wxStaticText(this, wxID_ANY, "* has options helper"), 0,
                     wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
        options->Add(docs, 0, wxALIGN_CENTER_VERTICAL);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_list, 1, wxEXPAND | wxALL, 8);
        sizer->Add(options, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
        sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
        SetSizer(sizer);
        Layout();

        // Skip lets the default size handling run; the column widths are then refitted to the new
        // width.
        m_list->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            e.Skip();
            FitColumns();
        });
        m_list->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) {
            // The three list columns map in order onto IndexColumn values 0 to 2, which is what
            // the cast relies on.
            const int column = e.GetColumn();
            if (column >= 0 && column <= 2)
                SortBy(static_cast<IndexColumn>(column));
        });
        m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
            const long row = e.GetIndex();
            // Row numbers line up with m_entries because Fill inserts entry i at row i.
            if (row >= 0 && size_t(row) < m_entries.size()) {
                m_selected = m_entries[size_t(row)];
                m_hasSelection = true;
            }
        });
        // Double-click or Enter on a row accepts, just as OK does.
        m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { Accept(); });
        // Switching between common and all rebuilds the list. A failed load closes the dialog as
        // cancelled.
        m_common->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ReloadOrClose(); });
        m_all->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ReloadOrClose(); });
        docs->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            if (m_hasSelection)
                ShowDocumentation(DocumentationFileName(m_selected.name, m_classes));
        });
        // This handler replaces the default OK handling and does not call Skip, so OK with nothing
        // selected leaves the dialog open.
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { Accept(); }, wxID_OK);

        m_loaded = Reload();
        FitColumns();
        CentreOnParent();
        m_list->SetFocus();
    }

    /// False when the first list could not be loaded (the dialog is not shown then).
    bool Loaded() const { return m_loaded; }
    // Gives "" when nothing is selected. After OK a selection always exists, because Accept
    // requires one.
    std::string Choice() const { return m_selected.name; }

private:
    // EndModal is called only when an entry is selected; otherwise the dialog stays open.
    void Accept() {
        // With no entry there is nothing to return.
        if (m_hasSelection)
            EndModal(wxID_OK);
    }

    void FitColumns() {
        // Splits the width, less 16 pixels, into six units shared 1:3:2 between name, title and
        // category. A width of 712 gives u = 116, so columns of 116, 348 and 232. std::max keeps
        // every width positive in a very narrow window.
        const int u = std::max(1, (m_list->GetClientSize().x - 16) / 6);
        m_list->SetColumnWidth(0, u);
        m_list->SetColumnWidth(1, 3 * u);
        m_list->SetColumnWidth(2, 2 * u);
    }

    void ReloadOrClose() {
        // EndModal is only valid while the dialog runs modally. A failure during construction
        // instead shows up through Loaded().
        if (!Reload() && IsModal())
            EndModal(wxID_CANCEL);
    }

    bool Reload() {
        app::QuireApp& app = App();
        // The lists come with the missing-file database: a program that never wrote it
        // writes it now from the package repository.
        packages::ui::EnsureMissingFileDatabase();
        // The radio buttons choose between the full index and the common one.
        IndexLoad load = LoadIndex(app.Data().TdsPath(), app.ProgramDirectory(), m_classes,
                                   m_all->GetValue() ? IndexMode::All : IndexMode::Common);
        if (!load.ok) {
            app.GetPrompter().MessageBox(load.message, "Quire", platform::Buttons::Ok,
                                         platform::Icon::Error);
            return false;
        }
        m_entries = std::move(load.entries);
        // The direction tracker is reset, so header clicks start over on the new list, which is
        // first sorted by title.
        m_direction.Reload();
        SortIndex(m_entries, IndexColumn::Title, true);
        // PreselectedRow gives a negative row when the preselected name is absent. The selection
        // is then cleared and m_selected set to an empty entry.
        const int row = PreselectedRow(m_entries, m_preselected);
        m_hasSelection = row >= 0;
        m_selected = row >= 0 ? m_entries[size_t(row)] : IndexEntry{};
        Fill(row);
        return true;
    }

    void Fill(long selectedRow) {
        // Freeze and Thaw batch the redraw while every row is rebuilt.
        m_list->Freeze();
        m_list->DeleteAllItems();
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const IndexEntry& e = m_entries[i];
            const long row = m_list->InsertItem(long(i), ToWx(e.name));
            m_list->SetItem(row, 1, ToWx(e.title));
            m_list->SetItem(row, 2, ToWx(e.category));
        }
        m_list->Thaw();
        // The row is checked against the item count before it is highlighted and scrolled into
        // view.
        if (selectedRow >= 0 && selectedRow < m_list->GetItemCount()) {
            m_list->SetItemState(selectedRow, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            m_list->EnsureVisible(selectedRow);
        }
    }

    void SortBy(IndexColumn column) {
        // m_direction.Click() supplies the direction for this click, and every click re-sorts.
        SortIndex(m_entries, column, m_direction.Click());
        long row = -1;
        if (m_hasSelection) {
            // After sorting, the previous selection is found again by equality, so its row stays
            // highlighted.
            const auto it = std::find(m_entries.begin(), m_entries.end(), m_selected);
            if (it != m_entries.end())
                row = long(it - m_entries.begin());
        }
        Fill(row);
    }

    bool m_classes;
    std::string m_preselected;
    wxListCtrl* m_list = nullptr;
    wxRadioButton* m_common = nullptr;
    wxRadioButton* m_all = nullptr;
    std::vector<IndexEntry> m_entries;
    IndexEntry m_selected;
    // Kept apart from m_selected, because an empty IndexEntry is also what "no selection" stores.
    bool m_hasSelection = false;
    IndexSortDirection m_direction;
    bool m_loaded = false;
};

// The options of one class or package, shown from the model and changed through it.
class OptionsWizardDialog final : public wxDialog {
public:
    // Holds a reference to the caller's model, which must outlive the dialog. All choices go into
    // the model, and the controls are repainted from it.
    OptionsWizardDialog(wxWindow* parent, OptionsWizardModel& model)
        : wxDialog(parent, wxID_ANY,
                   model.Classes() ? "Configure Document Class" : "Configure Package",
                   wxDefaultPosition, wxSize(760, 560), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          m_model(model) {
        auto* head = new wxBoxSizer(wxHORIZONTAL);
        head->Add(new wxStaticText(this, wxID_ANY, model.Classes() ? "Class:" : "Package:"), 0,
                  wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        m_name = new wxStaticText(this, wxID_ANY, "");
        m_name->SetFont(m_name->GetFont().Bold());
        head->Add(m_name, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
        m_title = new wxStaticText(this, wxID_ANY, "");
        head->Add(m_title, 1, wxALIGN_CENTER_VERTICAL);

        auto* groupsBox = new wxStaticBoxSizer(wxVERTICAL, this, "Options");
        m_groups = new wxListBox(groupsBox->GetStaticBox(), wxID_ANY);
        m_groupDesc =
            new wxTextCtrl(groupsBox->GetStaticBox(), wxID_ANY, "", wxDefaultPosition,
                           wxSize(-1, 90), wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
        groupsBox->Add(m_groups, 2, wxEXPAND | wxALL, 4);
        groupsBox->Add(m_groupDesc, 1, wxEXPAND | wxALL, 4);

        auto* choicesBox = new wxStaticBoxSizer(wxVERTICAL, this, "Choices");
        wxWindow* cb = choicesBox->GetStaticBox();
        m_choices = new wxListBox(cb, wxID_ANY);
        m_choiceDesc = new wxTextCtrl(cb, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 90),
                                      wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
        m_prompt = new wxStaticText(cb, wxID_ANY, "&Enter a value");
        m_value = new wxTextCtrl(cb, wxID_ANY, "");
        m_validity = new wxStaticText(cb, wxID_ANY, "", wxDefaultPosition, wxSize(60, -1));
        auto* valueRow = new wxBoxSizer(wxHORIZONTAL);
        valueRow->Add(m_value, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        valueRow->Add(m_validity, 0, wxALIGN_CENTER_VERTICAL);
        choicesBox->Add(m_choices, 2, wxEXPAND | wxALL, 4);
        choicesBox->Add(m_choiceDesc, 1, wxEXPAND | wxALL, 4);
        choicesBox->Add(m_prompt, 0, wxLEFT | wxRIGHT | wxTOP, 4);
        choicesBox->Add(valueRow, 0, wxEXPAND | wxALL, 4);

        auto* panes = new wxBoxSizer(wxHORIZONTAL);
        panes->Add(groupsBox, 1, wxEXPAND | wxRIGHT, 6);
        panes->Add(choicesBox, 1, wxEXPAND);

        auto* commandRow = new wxBoxSizer(wxHORIZONTAL);
        commandRow->Add(new wxStaticText(this, wxID_ANY, "LaTeX command:"), 0,
                        wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        m_command =
            new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
        commandRow->Add(m_command, 1, wxALIGN_CENTER_VERTICAL);

        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        auto* reset = new wxButton(this, wxID_ANY, "&Reset Options");
        auto* docs = new wxButton(this, wxID_ANY, "&View Documentation");
        auto* change = new wxButton(this, wxID_ANY, "&Change class");
        // Changing the class applies only to document classes; for packages the button is hidden.
        change->Show(model.Classes());
        buttons->Add(reset, 0, wxRIGHT, 6);
        buttons->Add(docs, 0, wxRIGHT, 6);
        buttons->Add(change, 0, wxRIGHT, 6);
        buttons->AddStretchSpacer();
        // OK closes with wxID_OK, and ConfigureClassOrPackage then reads the result from the
        // model.
        auto* ok = new wxButton(this, wxID_OK, "OK");
        ok->SetDefault();
        buttons->Add(ok, 0, wxRIGHT, 6);
        buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0);

        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(head, 0, wxEXPAND | wxALL, 8);
        sizer->Add(panes, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
        sizer->Add(commandRow, 0, wxEXPAND | wxALL, 8);
        sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
        SetSizer(sizer);

        m_groups->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
            m_model.SelectGroup(m_groups->GetSelection());
            ShowGroup();
        });
        m_choices->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
            // The model is told first, and then the choice pane and the command preview are
            // refreshed from it.
            m_model.SelectChoice(m_choices->GetSelection(), true);
            ShowChoice();
            ShowCommand();
        });
        // Editing starts when the value field gets focus. ShowChoice then keeps the field's text,
        // because m_editing is already true.
        m_value->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
            e.Skip();
            m_editing = true;
            ShowChoice();
        });
        m_value->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            e.Skip();
            m_editing = false;
        });
        m_value->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            // Changes made by the program use ChangeValue, which sends no text event. The guard
            // also ignores text set while the field does not have focus.
            if (!m_editing)
                return;
            m_model.SetValueText(FromWx(m_value->GetValue()));
            m_validity->SetLabel(ToWx(m_model.Validity()));
            ShowCommand();
        });
        // After a reset the model's groups are shown again, and with them the choices and the
        // command.
        reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            m_model.Reset();
            ShowGroup();
        });
        docs->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            ShowDocumentation(DocumentationFileName(m_model.Name(), m_model.Classes()));
        });
        change->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            // The class list opens with the current class preselected. After ChangeName the whole
            // dialog is refilled, name and title included.
            if (std::optional<std::string> chosen =
                    SelectClassOrPackage(this, true, m_model.Name())) {
                m_model.ChangeName(*chosen, App().Console());
                FillGroups();
            }
        });

        FillGroups();
        Layout();
        CentreOnParent();
        m_groups->SetFocus();
    }

private:
    // Refills the header and group list from the model, then cascades into ShowGroup.
    void FillGroups() {
        m_name->SetLabel(ToWx(m_model.Name()));
        std::vector<IndexEntry> index;
        // A model with no current options data takes its title from the complete index. When
        // LoadIndex fails, the wizard index file is read and parsed directly instead.
        if (!m_model.Current()) {
            // The title of a name without options data comes from the complete list.
            app::QuireApp& app = App();
            IndexLoad load = LoadIndex(app.Data().TdsPath(), app.ProgramDirectory(),
                                       m_model.Classes(), IndexMode::All);
            if (!load.ok) {
                std::ifstream in(WizardIndexPath(app.ProgramDirectory(), m_model.Classes()),
                                 std::ios::binary);
                std::ostringstream text;
                text << in.rdbuf();
                load.entries = ParseIndexText(text.str(), true);
            }
            index = std::move(load.entries);
        }
        m_title->SetLabel(ToWx(m_model.Title(index)));
        m_groups->Clear();
        for (const std::string& line : m_model.GroupLines())
            m_groups->Append(ToWx(line));
        m_groups->Enable(m_model.GroupsEnabled());
        // A group is selected only when the model has one; otherwise the list is left unselected.
        if (m_model.SelectedGroup() >= 0)
            m_groups->SetSelection(m_model.SelectedGroup());
        ShowGroup();
        Layout();
    }

    // The choices are rebuilt for the model's current group, and then the choice and command panes
    // follow.
    void ShowGroup() {
        m_groupDesc->ChangeValue(ToWx(m_model.GroupDescription()));
        m_choices->Clear();
        for (const std::string& line : m_model.ChoiceLines())
            m_choices->Append(ToWx(line));
        m_choices->Enable(!m_model.ChoiceLines().empty());
        // The model's choice index is checked against the rebuilt list before it is selected.
        if (m_model.SelectedChoice() >= 0 && m_model.SelectedChoice() < int(m_choices->GetCount()))
            m_choices->SetSelection(m_model.SelectedChoice());
        ShowChoice();
        ShowCommand();
    }

    // The value row is shown and enabled only when the model asks for a value. Layout runs again
    // because Show changes the sizes.
    void ShowChoice() {
        m_choiceDesc->ChangeValue(ToWx(m_model.ChoiceDescription()));
        const bool shown = m_model.ValueShown();
        m_prompt->Show(shown);
        m_value->Show(shown);
        m_value->Enable(shown);
        m_validity->Show(shown);
        m_prompt->SetLabel(ToWx(m_model.Prompt()));
        // Text the user is typing is never overwritten by the model's stored value.
        if (!m_editing)
            m_value->ChangeValue(ToWx(m_model.ValueText()));
        m_validity->SetLabel(ToWx(m_model.Validity()));
        Layout();
    }

    void ShowCommand() { m_command->ChangeValue(ToWx(m_model.ShownCommand())); }

    OptionsWizardModel& m_model;
    wxStaticText* m_name = nullptr;
    wxStaticText* m_title = nullptr;
    wxListBox* m_groups = nullptr;
    wxTextCtrl* m_groupDesc = nullptr;
    wxListBox* m_choices = nullptr;
    wxTextCtrl* m_choiceDesc = nullptr;
    wxStaticText* m_prompt = nullptr;
    wxTextCtrl* m_value = nullptr;
    wxStaticText* m_validity = nullptr;
    wxTextCtrl* m_command = nullptr;
    // True from the value field's focus-in to its focus-out.
    bool m_editing = false;
};

// The active view's frame when there is one, and the main frame otherwise.
wxWindow* ParentWindow() {
    if (CQuireWinView* view = ActiveTeXView())
        if (view->GetFrame())
            return view->GetFrame();
    return App().Frame();
}

// Insert > Package: the configured command goes in as a line before \begin{document}.
void InsertPackageCommand() {
    CQuireWinView* view = ActiveTeXView();
    std::optional<std::string> name = SelectClassOrPackage(ParentWindow(), false, "");
    if (!name)
        return;
    std::optional<std::string> command = ConfigureClassOrPackage(ParentWindow(), false, *name, "");
    if (!command)
        return;
    // The view is looked up again after both dialogs have closed, and only this lookup is used for
    // the insertion.
    view = ActiveTeXView();
    if (!view)
        return;
    editor::TextBuffer& text = view->Buffer();
    // Without a \begin{document} line in the preamble, nothing is inserted.
    const int line = FindPreambleLine(text, "\\begin{document}");
    if (line < 0)
        return;
    text.InsertText(text.PositionFromLine(line), *command + "\n");
    if (view->Ctrl())
        view->Ctrl()->SetFocus();
}

// The class and package wizard of linked commands; the rest goes to the wizards behind.
class OptionWizards final : public editor::LinkedCommandWizards {
public:
    // Takes ownership of the next wizard. Calls are forwarded to it without a null check, so it
    // must not be null.
    explicit OptionWizards(std::unique_ptr<editor::LinkedCommandWizards> next)
        : m_next(std::move(next)) {}

    void EditGraphic(const editor::GraphicInclusion& graphic) override {
        m_next->EditGraphic(graphic);
    }
    std::optional<std::string> ConfigureClassOrPackage(bool isClass, const std::string& name,
                                                       const std::string& options) override {
        OptionsCommand original;
        original.classes = isClass;
        original.name = name;
        original.optionsText = options;
        original.hasBrackets = !options.empty();
        original.text = std::string("\\") + (isClass ? "documentclass" : "usepackage") +
                        (original.hasBrackets ? "[" + options + "]" : "") + "{" + name + "}";
        std::optional<std::string> result =
            ui::ConfigureClassOrPackage(ParentWindow(), isClass, name, options, &original);
        // Unchanged options leave the command as it stands, blanks and all.
        if (result && *result == original.text)
            return std::nullopt;
        return result;
    }
    std::optional<std::string> ChooseReference(const std::string& label,
                                               const std::string& auxPath) override {
        return m_next->ChooseReference(label, auxPath);
    }
    std::optional<std::string> ChooseCitation(const std::string& keys,
                                              const std::string& auxPath) override {
        return m_next->ChooseCitation(keys, auxPath);
    }

private:
    std::unique_ptr<editor::LinkedCommandWizards> m_next;
};

// Wizards set by subsystems after this one hand the class and package calls on to what they
// replaced, so this one serves them wherever it stands in the chain.
class OptionsSubsystem final : public app::Subsystem {
public:
    // Adds Insert > Package and a Help submenu listing classes and packages, binds their handlers,
    // and wraps the linked-command wizard chain.
    void OnFrameCreated(app::QuireApp&, app::MainFrame& frame) override {
        namespace ids = app::ids;
        if (wxMenuBar* bar = frame.GetMenuBar()) {
            int insertIndex = bar->FindMenu("Insert");
            if (insertIndex != wxNOT_FOUND)
                bar->GetMenu(size_t(insertIndex))
                    ->Append(ids::kInsertPackage, "Pac&kage",
                             "Configures an addtional LaTeX package in your preamble");
            const int helpIndex = bar->FindMenu("Help");
            if (helpIndex != wxNOT_FOUND) {
                wxMenu* help = bar->GetMenu(size_t(helpIndex));
                auto* lists = new wxMenu;
                lists->Append(ids::kHelpDocumentStyles, "Document Styles",
                              "Show available document styles");
                lists->Append(ids::kHelpPackages, "Packages", "Show available LaTeX packages");
                size_t position = 0;
                // The submenu goes straight after the LaTeX guide item when that item exists, and
                // at the end of Help otherwise.
                if (help->FindChildItem(ids::kHelpLaTeXGuide, &position))
                    help->Insert(position + 1, wxID_ANY, "LaTeX Packages", lists);
                else
                    help->AppendSubMenu(lists, "LaTeX Packages");
            }
        }
        frame.Bind(
            wxEVT_MENU, [](wxCommandEvent&) { InsertPackageCommand(); }, ids::kInsertPackage);
        frame.Bind(
            wxEVT_MENU, [](wxCommandEvent&) { SelectClassOrPackage(ParentWindow(), true, ""); },
            ids::kHelpDocumentStyles);
        frame.Bind(
            wxEVT_MENU, [](wxCommandEvent&) { SelectClassOrPackage(ParentWindow(), false, ""); },
            ids::kHelpPackages);
        // The three commands stay enabled whenever the frame updates its menus.
        for (int id : {ids::kInsertPackage, ids::kHelpDocumentStyles, ids::kHelpPackages})
            frame.Bind(
                wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, id);

        // The wizards set so far are taken and placed behind OptionWizards, which answers class
        // and package calls itself.
        editor::ui::SetLinkedCommandWizards(
            std::make_unique<OptionWizards>(editor::ui::TakeLinkedCommandWizards()));
    }
};

}  // namespace

// Gives nullopt when the index could not be loaded or the user cancels. Otherwise it gives the
// chosen name.
std::optional<std::string> SelectClassOrPackage(wxWindow* parent, bool classes,
                                                const std::string& preselected) {
    ClassPackageListDialog dialog(parent, classes, preselected);
    if (!dialog.Loaded() || dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return dialog.Choice();
}

// Loads the option descriptions for the name, then opens the model on the current options text. If
// Open fails, its message is shown as a warning and nothing is returned.
std::optional<std::string> ConfigureClassOrPackage(wxWindow* parent, bool classes,
                                                   const std::string& name,
                                                   const std::string& optionsText,
                                                   const OptionsCommand* original) {
    app::QuireApp& app = App();
    OptionsWizardModel model(
        classes, LoadDescriptions(app.ProgramDirectory(), classes, name, app.Console()));
    std::string message;
    if (!model.Open(name, optionsText, app.Console(), message)) {
        app.GetPrompter().MessageBox(message, "Quire", platform::Buttons::Ok,
                                     platform::Icon::Warning);
        return std::nullopt;
    }
    OptionsWizardDialog dialog(parent, model);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    // Insert > Package passes no original command, while the linked-command path passes the one it
    // rebuilt.
    return model.Result(original);
}

// Maps the file to its package through the missing-file database under the TDS root. Documentation
// then comes from that package's list when it is installed, and from texdoc otherwise.
void ShowDocumentation(const std::string& file) {
    app::QuireApp& app = App();
    platform::ConsoleSink& console = app.Console();
    const std::string jitdb = platform::JoinPath(app.Data().TdsPath(), "tpm/jitdb.txt");
    const packages::MissingFileMatch match = packages::LookupMissingFile(jitdb, file, console);
    if (!match.Found()) {
        if (!OpenTexdoc(file))
            Say("There was an error accessing <unknown> for " + file);
        return;
    }
    const packages::InstallerSetup setup = packages::ui::ProgramInstallerSetup();
    packages::TpmPackage package;
    package.SetElement("Name", match.package);
    // When the package is not installed, texdoc is tried first. After app.Lookup().Find(file,
    // true), installation is checked once more before giving up.
    if (!package.IsInstalled(setup.roots)) {
        // The TeX system's own copy may carry its documentation.
        if (OpenTexdoc(file))
            return;
        app.Lookup().Find(file, true);
        if (!package.IsInstalled(setup.roots)) {
            Say("There is no documentation available for " + file);
            return;
        }
    }
    const std::string source = package.Source();
    console.Write("Looking for package at " + source + "\n");
    packages::TpmPackage described;
    // The installed package's source description is parsed to get its documentation list.
    if (!described.Parse(source)) {
        Say("There was an error accessing " + match.package + " for " + file);
        return;
    }
    const std::vector<std::string> docs = described.Documentation();
    // A package that lists no documentation falls back to texdoc.
    if (docs.empty()) {
        if (!OpenTexdoc(file))
            Say("There is no documentation available for " + file);
        return;
    }
    ShowPackageDocuments(docs, file);
}

// The options subsystem, handed to the application as an app::Subsystem.
std::unique_ptr<app::Subsystem> MakeOptionsSubsystem() {
    return std::make_unique<OptionsSubsystem>();
}

}  // namespace quire::wizards::ui
