/*
 * Adds the Language command to the Insert menu. The command finds the main file's view, opening it
 * if needed, or else the active view. It then asks LanguageDialog for a document language and a
 * spelling dictionary, writes the language into the preamble, and switches the project's spell
 * word list. The dialog fills its list from a LanguageTable reloaded from the program's language
 * list and the user's data file. Its Enable More Languages button runs a checklist that saves a
 * new enabled set, after which OK rebuilds the LaTeX format before going on.
 */
#include "wizards/ui/language_ui.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/choicdlg.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>

#include <algorithm>
#include <filesystem>

#include "app/core/command_ids.h"
#include "app/core/data_paths.h"
#include "app/core/file_lookup.h"
#include "app/ui/main_frame.h"
#include "app/ui/quire_app.h"
#include "editor/ui/quire_win_doc.h"
#include "editor/ui/quire_win_view.h"
#include "platform/paths.h"
#include "platform/ui/wx_prompter.h"
#include "projects/core/project_manager.h"
#include "projects/ui/projects_ui.h"
#include "spell/core/proofer.h"
#include "spell/ui/spell_subsystem.h"
#include "wizards/core/graphics_insert.h"
#include "wizards/core/language_wizard.h"

namespace quire::wizards::ui {

namespace {

namespace ids = app::ids;
using editor::ui::CQuireWinView;
using platform::FromWx;
using platform::ToWx;

app::QuireApp& App() {
    return wxGetApp();
}

// The table is read from two sources: the shipped list under the program directory and the user's
// data file in the user tree. DatPath is also where changes to the enabled set are saved.
std::string InfoPath() {
    return LanguagesInfoPath(App().ProgramDirectory());
}
std::string DatPath() {
    return UserLanguageDatPath(App().Data().UserTree());
}

// Loads the table; every line of languages.info that is not understood gets its box.
void LoadTable(LanguageTable& table) {
    std::vector<std::string> bad;
    table.Load(InfoPath(), DatPath(), &bad);
    for (const std::string& line : bad)
        App().GetPrompter().MessageBox(std::string(kLanguagesInfoError) + line, "Quire",
                                       platform::Buttons::Ok, platform::Icon::Warning);
}

// Returns the first TeX view of the open TeX document that is the same file as path, compared with
// std::filesystem::equivalent. Unsaved documents and comparison errors count as no match.
CQuireWinView* ViewOf(const std::string& path) {
    wxDocManager* docs = App().DocManager();
    if (!docs)
        return nullptr;
    std::error_code ec;
    for (wxDocument* doc : docs->GetDocumentsVector()) {
        if (!dynamic_cast<editor::ui::CQuireWinDoc*>(doc))
            continue;
        const std::string docPath = doc->GetFilename().utf8_string();
        if (docPath.empty() || !std::filesystem::equivalent(docPath, path, ec))
            continue;
        for (wxView* view : doc->GetViewsVector())
            if (auto* texView = dynamic_cast<CQuireWinView*>(view))
                return texView;
    }
    return nullptr;
}

// Prefers the document manager's current view when it is a TeX view, otherwise whatever
// CQuireWinView::Current returns.
CQuireWinView* ActiveTeXView() {
    if (wxDocManager* manager = App().DocManager())
        if (auto* view = dynamic_cast<CQuireWinView*>(manager->GetCurrentView()))
            return view;
    return CQuireWinView::Current();
}

// Activates the view, raises its AUI MDI tab when it has one, and focuses its editor control.
void Activate(CQuireWinView* view) {
    view->Activate(true);
    if (wxWindow* frame = view->GetFrame())
        if (auto* child = dynamic_cast<wxAuiMDIChildFrame*>(frame))
            child->Activate();
    if (view->Ctrl())
        view->Ctrl()->SetFocus();
}

// "Select Languages to support in your documents": the languages whose patterns TeX has,
// the enabled ones checked. True when OK wrote a changed set.
bool EnableLanguagesDialog(wxWindow* parent) {
    LanguageTable table;
    LoadTable(table);
    app::TexFileLookup& lookup = App().Lookup();
    // offered[i] tells whether the TeX file lookup finds the pattern files of table entry i. Only
    // those entries become rows.
    const std::vector<bool> offered = InstalledPatterns(
        table, [&lookup](const std::string& file) { return !lookup.Find(file, false).empty(); });

    wxDialog dialog(parent, wxID_ANY, ToWx(std::string(kEnableDialogTitle)), wxDefaultPosition,
                    wxSize(400, 480), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* list = new wxCheckListBox(&dialog, wxID_ANY);
    std::vector<size_t> rows;  // table index of each row
    for (size_t i = 0; i < table.Entries().size(); ++i) {
        if (!offered[i])
            continue;
        list->Append(ToWx(table.Entries()[i].displayName));
        list->Check(unsigned(rows.size()), table.Entries()[i].enabled);
        rows.push_back(i);
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list, 1, wxEXPAND | wxALL, 8);
    sizer->Add(
        new wxStaticText(&dialog, wxID_ANY,
                         "Only languages whose hyphenation patterns\nare installed are listed."),
        0, wxLEFT | wxRIGHT | wxTOP, 8);
    sizer->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    dialog.SetSizer(sizer);
    list->SetFocus();
    if (!rows.empty())
        list->SetSelection(0);
    if (dialog.ShowModal() != wxID_OK)
        return false;

    // The new set starts as a copy of every entry's flag, so unlisted languages keep their
    // setting, and each listed row overwrites its entry. For example, with rows = {2, 5}, the
    // check on row 1 lands on entry 5.
    std::vector<bool> enabled(table.Entries().size());
    for (size_t i = 0; i < enabled.size(); ++i)
        enabled[i] = table.Entries()[i].enabled;
    for (size_t row = 0; row < rows.size(); ++row)
        enabled[rows[row]] = list->IsChecked(unsigned(row));
    // If SetEnabled returns false, the function returns without writing anything.
    if (!table.SetEnabled(enabled))
        return false;
    if (!table.SaveLanguageDat(DatPath())) {
        App().GetPrompter().MessageBox("Could not write " + DatPath(), "Quire",
                                       platform::Buttons::Ok, platform::Icon::Error);
        return false;
    }
    return true;
}

// "Select the language for this document".
class LanguageDialog final : public wxDialog {
public:
    // projectLanguage is used only to preselect a line in the spelling chooser.
    LanguageDialog(wxWindow* parent, std::string projectLanguage)
        : wxDialog(parent, wxID_ANY, ToWx(std::string(kLanguageDialogTitle)), wxDefaultPosition,
                   wxSize(380, 400), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          m_projectLanguage(std::move(projectLanguage)) {
        m_list = new wxListBox(this, wxID_ANY);
        auto* more = new wxButton(this, wxID_ANY, "&Enable More Languages");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_list, 1, wxEXPAND | wxALL, 8);
        sizer->Add(more, 0, wxLEFT | wxRIGHT, 8);
        sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
        SetSizer(sizer);
        // After the checklist, the list is refilled from a fresh load. m_changed records whether
        // that last run saved a change.
        more->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            m_changed = EnableLanguagesDialog(this);
            Fill();
        });
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
        m_list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { OnOk(); });
        Fill();
        m_list->SetFocus();
    }

    const std::string& Language() const { return m_language; }
    const std::string& SpellLanguage() const { return m_spellLanguage; }

private:
    // Reloads the table from disk every time, so the list shows the enabled names as last saved.
    void Fill() {
        LoadTable(m_table);
        m_list->Clear();
        for (const std::string& name : m_table.EnabledNames())
            m_list->Append(ToWx(name));
    }

    // Requires a selected language. If languages were enabled, the format is rebuilt first. If the
    // rebuild fails, the dialog stays open with m_changed still set, so the next OK tries again. A
    // chooser then offers each distinct ispell name once, sorted; cancelling it returns to the
    // language list.
    void OnOk() {
        const int selected = m_list->GetSelection();
        if (selected == wxNOT_FOUND) {
            App().GetPrompter().MessageBox(std::string(kChooseLanguageText), "Quire",
                                           platform::Buttons::Ok, platform::Icon::Warning);
            return;
        }
        m_language = FromWx(m_list->GetString(unsigned(selected)));
        if (m_changed && !RebuildFormat())
            return;
        m_changed = false;

        std::vector<std::string> names = m_table.IspellNames();
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        wxArrayString choices;
        for (const std::string& n : names)
            choices.Add(ToWx(n));
        wxSingleChoiceDialog chooser(this, ToWx(std::string(kSpellLanguagePrompt)),
                                     ToWx(std::string(kSpellLanguageTitle)), choices);
        if (!names.empty())
            chooser.SetSelection(
                PreselectedSpellLine(names, m_projectLanguage, m_table, m_language));
        if (chooser.ShowModal() != wxID_OK || names.empty())
            return;  // back to the language list
        m_spellLanguage = FromWx(chooser.GetStringSelection());
        EndModal(wxID_OK);
    }

    // The LaTeX format with the languages now enabled; false (with a message) on failure.
    bool RebuildFormat() {
        // Without a rebuildFormat seam there is nothing to rebuild, and the change counts as done.
        auto& rebuild = App().Seams().rebuildFormat;
        if (!rebuild)
            return true;
        wxProgressDialog progress("Quire", "Making the LaTeX format with the new languages...", 100,
                                  this, wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        // The progress bar only pulses, driven by the rebuild's callback, which takes no
        // arguments.
        const bool ok = rebuild("latex.ltx", [&progress] { progress.Pulse(); });
        progress.Hide();
        if (!ok)
            App().GetPrompter().MessageBox(
                "The LaTeX format could not be made with the new languages.\n"
                "See the output window for TeX's messages.",
                "Quire", platform::Buttons::Ok, platform::Icon::Error);
        return ok;
    }

    wxListBox* m_list = nullptr;
    LanguageTable m_table;
    bool m_changed = false;
    std::string m_projectLanguage;
    std::string m_language, m_spellLanguage;
};

class LanguageSubsystem final : public app::Subsystem {
public:
    // The handler is bound even when there is no Insert menu. No update handler is bound, so the
    // item is never greyed out.
    void OnFrameCreated(app::QuireApp&, app::MainFrame& frame) override {
        wxMenuBar* bar = frame.GetMenuBar();
        const int insertIndex = bar ? bar->FindMenu("Insert") : wxNOT_FOUND;
        if (insertIndex != wxNOT_FOUND)
            bar->GetMenu(size_t(insertIndex))
                ->Append(ids::kInsertLanguage, "Lan&guage",
                         "Choose the language of the document and its spelling");
        frame.Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { LanguageCommand(); }, ids::kInsertLanguage);
    }

private:
    void LanguageCommand() {
        app::QuireApp& app = App();
        std::string mainFile = app.Seams().currentMainFile ? app.Seams().currentMainFile() : "";
        CQuireWinView* view = nullptr;
        if (!mainFile.empty()) {
            view = ViewOf(mainFile);
            if (!view && app.Frame() && app.Frame()->OpenDocument(mainFile))
                view = ViewOf(mainFile);
        } else {
            view = ActiveTeXView();
        }
        if (!view)
            return;
        Activate(view);
        editor::TextBuffer& text = view->Buffer();
        // Whether the buffer has a preamble decides later whether the language is written into it.
        const bool hasPreamble = HasPreamble(text);

        projects::CProjectManager* projects = projects::ui::OpenProjects();
        // The project's current spell word list seeds the dictionary preselection. Without an open
        // project, an empty string is passed.
        LanguageDialog dialog(app.Frame(), projects ? projects->GetSpellWordList() : "");
        if (dialog.ShowModal() != wxID_OK || dialog.Language().empty())
            return;
        const std::string& language = dialog.Language();
        const std::string& dictionary = dialog.SpellLanguage();

        spell::SpellService* service = spell::ui::Service();
        std::error_code ec;
        // If the chosen dictionary's hash file is missing, the command stops before the document
        // is touched.
        if (!dictionary.empty() && service &&
            !std::filesystem::exists(service->HashPath(dictionary), ec)) {
            app.GetPrompter().MessageBox(std::string(kDictionaryFailedText) + dictionary, "Quire",
                                         platform::Buttons::Ok, platform::Icon::Error);
            return;
        }
        // The language goes into the preamble only when the document has one. Afterwards, the view
        // is brought forward again, the spell service is stopped, and the project's word list is
        // set to the chosen dictionary.
        if (hasPreamble)
            ApplyLanguageToPreamble(text, language, false);
        Activate(view);
        if (service)
            service->Stop();
        if (projects && !dictionary.empty())
            projects->SetSpellWordList(dictionary);
    }
};

}  // namespace

std::unique_ptr<app::Subsystem> MakeLanguageSubsystem() {
    return std::make_unique<LanguageSubsystem>();
}

}  // namespace quire::wizards::ui
