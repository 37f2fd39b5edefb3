/*
 * Adds Insert Reference and Insert Cite to the Edit menu and handles clicks on existing reference
 * and citation commands. Both paths show a sortable list of labels or keys read from a .aux file.
 * A menu command runs InsertLabel, which finds the .aux source of the active view and calls
 * Select. Select hands that path to the core SelectLabel together with a DialogChooser, whose
 * Choose runs the modal LabelDialog. Clicks arrive through ReferenceWizards. When the frame is
 * created, the subsystem puts it in front of the linked-command wizards installed before, and it
 * forwards graphic and class or package requests to them.
 */
#include "wizards/ui/references_ui.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>

#include "app/core/command_ids.h"
#include "app/ui/main_frame.h"
#include "app/ui/quire_app.h"
#include "editor/ui/editor_hooks.h"
#include "editor/ui/quire_win_view.h"
#include "platform/paths.h"
#include "platform/ui/wx_prompter.h"
#include "projects/core/project.h"
#include "projects/core/project_manager.h"
#include "projects/ui/projects_ui.h"
#include "wizards/core/references.h"

namespace quire::wizards::ui {

namespace {

using editor::ui::CQuireWinView;
using platform::ToWx;

app::QuireApp& App() {
    return wxGetApp();
}

// Prefers the document manager's current view when it is a TeX editor view, and otherwise falls
// back to CQuireWinView::Current(). A null result disables both menu commands, makes InsertLabel
// return at once and leaves Source's path unchanged.
CQuireWinView* ActiveTeXView() {
    if (wxDocManager* manager = App().DocManager())
        if (auto* view = dynamic_cast<CQuireWinView*>(manager->GetCurrentView()))
            return view;
    return CQuireWinView::Current();
}

// Gives the main file of the open project that holds documentPath. It gives an empty string when
// no projects are open or none holds the document.
std::string MainFileOf(const std::string& documentPath) {
    if (projects::CProjectManager* open = projects::ui::OpenProjects())
        if (projects::CProject* project = open->FindProject(documentPath))
            return project->MainFile();
    return {};
}

// The list of labels or keys with its four columns; a click on a heading sorts by it.
class LabelDialog final : public wxDialog {
public:
    // Keeps its own copy of the entries, which SortBy re-sorts in place. selected is a row index
    // into them; an index out of range leaves m_selected default-constructed.
    LabelDialog(wxWindow* parent, LabelMode mode, std::vector<LabelEntry> entries, int selected)
        : wxDialog(parent, wxID_ANY,
                   mode == LabelMode::Reference ? "Select reference" : "Select citation",
                   wxDefaultPosition, wxSize(600, 400), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          m_entries(std::move(entries)) {
        m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
        m_list->AppendColumn("Label");
        m_list->AppendColumn("Type");
        // For citations the third heading is blank, but the column stays, so the column indices 0
        // to 3 still match LabelColumn and each entry's page still fills it.
        m_list->AppendColumn(mode == LabelMode::Citation ? "" : "Page");
        m_list->AppendColumn("Description");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_list, 1, wxEXPAND | wxALL, 8);
        sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxBOTTOM, 8);
        SetSizer(sizer);
        Layout();

        // Skip lets the control handle its own resize before the columns are spread over the new
        // width.
        m_list->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            e.Skip();
            FitColumns();
        });
        m_list->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) {
            const int column = e.GetColumn();
            if (column >= 0 && column <= 3)
                SortBy(static_cast<LabelColumn>(column));
        });
        // The selection is stored as an entry value, not a row, so it survives SortBy rebuilding
        // the rows in a new order.
        m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
            const long row = e.GetIndex();
            if (row >= 0 && size_t(row) < m_entries.size())
                m_selected = m_entries[size_t(row)];
        });
        // Double-click or Enter closes with OK, and Choice returns whichever entry was last
        // stored.
        m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { EndModal(wxID_OK); });

        if (selected >= 0 && size_t(selected) < m_entries.size())
            m_selected = m_entries[size_t(selected)];
        Fill();
        FitColumns();
        CentreOnParent();
        m_list->SetFocus();
    }

    std::string Choice() const { return m_selected.label; }

private:
    // Splits the list's width less 16 pixels into eighths, shared 2:1:1:4 among label, type, page
    // and description. A width of 600 gives u = 73 and widths 146, 73, 73 and 292. The floor of 1
    // keeps widths positive when the list is under 24 pixels wide.
    void FitColumns() {
        const int u = std::max(1, (m_list->GetSize().x - 16) / 8);
        const int widths[] = {2 * u, u, u, 4 * u};
        for (int c = 0; c < 4; ++c)
            m_list->SetColumnWidth(c, widths[c]);
    }

    // Rows are inserted at index i, so row order equals vector order, which the selected handler
    // relies on. Freeze and Thaw bracket the rebuild.
    void Fill() {
        m_list->Freeze();
        m_list->DeleteAllItems();
        long selectedRow = -1;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const LabelEntry& e = m_entries[i];
            const long row = m_list->InsertItem(long(i), ToWx(e.label));
            m_list->SetItem(row, 1, ToWx(e.type));
            m_list->SetItem(row, 2, ToWx(e.page));
            m_list->SetItem(row, 3, ToWx(e.description));
            // Only the first entry equal to m_selected is highlighted, so among duplicates the
            // earliest wins.
            if (selectedRow < 0 && e == m_selected)
                selectedRow = row;
        }
        m_list->Thaw();
        // If the remembered entry is no longer found, no row is highlighted, but m_selected keeps
        // its value, so OK still returns it.
        if (selectedRow >= 0) {
            m_list->SetItemState(selectedRow, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            m_list->EnsureVisible(selectedRow);
        }
    }

    // LabelSortOrder turns the clicked heading into a column and direction, the entries are sorted
    // in place, and Fill finds the selection again by value.
    void SortBy(LabelColumn column) {
        m_order.HeadingClicked(column);
        SortEntries(m_entries, m_order.Column(), m_order.Ascending());
        Fill();
    }

    wxListCtrl* m_list = nullptr;
    std::vector<LabelEntry> m_entries;
    LabelEntry m_selected;
    LabelSortOrder m_order;
};

// Adapts LabelDialog to the LabelChooser interface. Cancel or closing the dialog gives nullopt,
// and OK gives only the label of the stored entry.
class DialogChooser final : public LabelChooser {
public:
    std::optional<std::string> Choose(LabelMode mode, std::vector<LabelEntry> entries,
                                      int selectedRow) override {
        LabelDialog dialog(App().Frame(), mode, std::move(entries), selectedRow);
        if (dialog.ShowModal() != wxID_OK)
            return std::nullopt;
        return dialog.Choice();
    }
};

// Joins the core selection logic to the application's prompter and console and to the dialog
// chooser. currentChoice is passed on unchanged.
std::optional<std::string> Select(const std::string& auxPath, LabelMode mode,
                                  const std::string& currentChoice) {
    DialogChooser chooser;
    return SelectLabel(auxPath, mode, currentChoice, App().GetPrompter(), App().Console(), chooser);
}

// The .aux file for a document of the editor; an untitled one has none yet.
std::optional<std::string> LabelSourceOf(const CQuireWinView& view) {
    const std::string path = view.DocumentPath();
    if (path.empty())
        return std::nullopt;
    return LabelSourceFor(path, MainFileOf(path));
}

// Handles both Edit commands. It warns and stops when the view has no .aux source; otherwise it
// replaces the editor's selection with the text InsertionText builds for the mode and the chosen
// label.
void InsertLabel(LabelMode mode) {
    CQuireWinView* view = ActiveTeXView();
    if (!view)
        return;
    const std::optional<std::string> aux = LabelSourceOf(*view);
    // The message names the .aux file from the document's readable name: a document shown as
    // thesis.tex gives "Cannot open file thesis.aux".
    if (!aux) {
        const std::string title = platform::FileNamePart(
            platform::FromWx(view->GetDocument() ? view->GetDocument()->GetUserReadableName()
                                                 : wxString("Untitled")));
        App().GetPrompter().MessageBox("Cannot open file " + platform::StripExtension(title) +
                                           ".aux\n\nTypeset the LaTeX file again to create this.",
                                       "Quire", platform::Buttons::Ok, platform::Icon::Warning);
        return;
    }
    const std::optional<std::string> chosen =
        Select(*aux, mode, mode == LabelMode::Reference ? "s:" : "a");
    if (!chosen)
        return;
    view->ReplaceSelection(InsertionText(mode, *chosen));
    // Focus returns to the editor control after the modal dialog; a view without a control is left
    // alone.
    if (view->Ctrl())
        view->Ctrl()->SetFocus();
}

// Reference and citation dialogs of linked commands; the rest goes to the wizards behind.
class ReferenceWizards final : public editor::LinkedCommandWizards {
public:
    // Takes ownership of the wizards installed before this one. With none set, the forwarded
    // requests do nothing or return nullopt.
    void SetNext(std::unique_ptr<editor::LinkedCommandWizards> next) { m_next = std::move(next); }

    void EditGraphic(const editor::GraphicInclusion& graphic) override {
        if (m_next)
            m_next->EditGraphic(graphic);
    }
    std::optional<std::string> ConfigureClassOrPackage(bool isClass, const std::string& name,
                                                       const std::string& options) override {
        return m_next ? m_next->ConfigureClassOrPackage(isClass, name, options) : std::nullopt;
    }
    std::optional<std::string> ChooseReference(const std::string& label,
                                               const std::string& auxPath) override {
        return Select(Source(auxPath), LabelMode::Reference, label);
    }
    std::optional<std::string> ChooseCitation(const std::string& keys,
                                              const std::string& auxPath) override {
        return Select(Source(auxPath), LabelMode::Citation, keys);
    }

private:
    // The clicked document's own .aux file becomes its project's when that one lists more.
    static std::string Source(const std::string& auxPath) {
        // Only an aux path that is exactly the active document's path with .aux in place of its
        // extension is re-routed. For example, /p/ch1.tex with /p/ch1.aux goes through
        // LabelSourceFor, while any other path is returned as given.
        if (CQuireWinView* view = ActiveTeXView()) {
            const std::string path = view->DocumentPath();
            if (!path.empty() && platform::StripExtension(path) + ".aux" == auxPath)
                return LabelSourceFor(path, MainFileOf(path));
        }
        return auxPath;
    }

    std::unique_ptr<editor::LinkedCommandWizards> m_next;
};

class ReferencesSubsystem final : public app::Subsystem {
public:
    // Runs with the new main frame. The menu items are added only when a menu named Edit exists.
    void OnFrameCreated(app::QuireApp&, app::MainFrame& frame) override {
        namespace ids = app::ids;
        if (wxMenuBar* bar = frame.GetMenuBar()) {
            const int editIndex = bar->FindMenu("Edit");
            if (editIndex != wxNOT_FOUND) {
                wxMenu* edit = bar->GetMenu(size_t(editIndex));
                edit->AppendSeparator();
                edit->Append(ids::kInsertReference, "Insert &Reference",
                             "Insert a reference to a label of the document");
                edit->Append(ids::kInsertCite, "Insert Ci&te",
                             "Insert a citation of a bibliography entry");
            }
        }
        // The handlers are bound on the frame whether or not the Edit menu was found.
        frame.Bind(
            wxEVT_MENU, [](wxCommandEvent&) { InsertLabel(LabelMode::Reference); },
            ids::kInsertReference);
        frame.Bind(
            wxEVT_MENU, [](wxCommandEvent&) { InsertLabel(LabelMode::Citation); },
            ids::kInsertCite);
        // Both commands are enabled only while a TeX editor view is active, matching InsertLabel's
        // early return.
        for (int id : {ids::kInsertReference, ids::kInsertCite})
            frame.Bind(
                wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(ActiveTeXView() != nullptr); },
                id);

        // The raw pointer is taken before the move, since ExchangeLinkedCommandWizards takes
        // ownership. The wizards it hands back become this object's next link.
        auto wizards = std::make_unique<ReferenceWizards>();
        ReferenceWizards* installed = wizards.get();
        installed->SetNext(editor::ui::ExchangeLinkedCommandWizards(std::move(wizards)));
    }
};

}  // namespace

std::unique_ptr<app::Subsystem> MakeReferencesSubsystem() {
    return std::make_unique<ReferencesSubsystem>();
}

}  // namespace quire::wizards::ui
