/*
 * Offers a New File dialog, in which the user types a name, picks a location and picks a template
 * from a tree, and adds the commands that open it and manage the user's templates. The subsystem
 * binds File > New and the newProject hook to NewFile once the frame exists. NewFile works out the
 * template folders and the starting location, runs the modal dialog through ShowNewFileDialog,
 * writes the file with CreateFromTemplate and opens it. The dialog accepts only when CheckNewFile
 * accepts the name, location and chosen template. Explore Templates starts a detached file manager
 * and keeps its process id, and Reap collects finished ones without waiting.
 */
#include "projects/ui/new_file_ui.h"

#include <sys/wait.h>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/docview.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <cerrno>
#include <vector>

#include "app/core/command_ids.h"
#include "app/core/data_paths.h"
#include "app/ui/documents.h"
#include "app/ui/main_frame.h"
#include "app/ui/quire_app.h"
#include "editor/ui/quire_win_doc.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/ui/wx_prompter.h"
#include "projects/ui/projects_ui.h"

namespace quire::projects::ui {

using app::ids::Fold;
using platform::FromWx;
using platform::ToWx;

namespace {

constexpr int kSaveAsTemplateId = Fold(kSaveAsTemplateCommandId);
constexpr int kExploreTemplatesId = Fold(kExploreTemplatesCommandId);
constexpr int kTeXDocumentType = 129;

// The template path an item of the tree carries ("" for folder items).
class TemplateItem : public wxTreeItemData {
public:
    explicit TemplateItem(std::string path) : path(std::move(path)) {}
    // An empty path marks a folder; Choose and Enter ignore such items.
    std::string path;
};

class NewFileDialog : public wxDialog {
public:
    NewFileDialog(wxWindow* parent, const std::string& caption, const TemplateFolders& folders,
                  const std::string& location, platform::Prompter& prompter, app::Profile& profile)
        : wxDialog(parent, wxID_ANY, ToWx(caption), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          m_prompter(prompter),
          m_profile(profile),
          m_chosen(kEmptyFileTemplate) {
        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(new wxStaticText(this, wxID_ANY, "&New Filename:"), 0, wxLEFT | wxTOP, 8);
        m_name = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(380, -1));
        top->Add(m_name, 0, wxALL | wxEXPAND, 8);
        top->Add(new wxStaticText(this, wxID_ANY, "&Location:"), 0, wxLEFT, 8);
        auto* locationRow = new wxBoxSizer(wxHORIZONTAL);
        m_location = new wxTextCtrl(this, wxID_ANY, ToWx(location));
        m_location->AutoCompleteDirectories();
        auto* browse = new wxButton(this, wxID_ANY, "&Browse");
        locationRow->Add(m_location, 1, wxRIGHT | wxEXPAND, 4);
        locationRow->Add(browse, 0);
        top->Add(locationRow, 0, wxALL | wxEXPAND, 8);
        top->Add(new wxStaticText(this, wxID_ANY, "Create using &Template:"), 0, wxLEFT, 8);
        m_tree = new wxTreeCtrl(
            this, wxID_ANY, wxDefaultPosition, wxSize(380, 260),
            wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE | wxBORDER_SUNKEN);
        top->Add(m_tree, 1, wxALL | wxEXPAND, 8);
        top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 8);
        SetSizerAndFit(top);
        CentreOnParent();

        FillTree(BuildTemplateTree(folders));
        browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(); });
        // A click on a label or icon is not skipped, so the tree does not handle it; Choose then
        // selects the item itself.
        m_tree->Bind(wxEVT_LEFT_DOWN, &NewFileDialog::OnTreeClick, this);
        m_tree->Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent& e) {
            // A double click on a template chooses it as a click does.
            Choose(e.GetItem());
        });
        // Enter on the highlighted template chooses it (moving the highlight does not), so the
        // dialog can be used without a mouse; anywhere else Enter is the OK button.
        Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
            bool enter = e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER;
            // Modified Enter, and Enter with the tree highlight on a folder, fall through to Skip
            // and so reach the default button.
            if (enter && !e.HasAnyModifiers() && FindFocus() == m_tree) {
                wxTreeItemId item = m_tree->GetSelection();
                if (!PathOf(item).empty()) {
                    Choose(item);
                    return;
                }
            }
            e.Skip();
        });
        // The handler does not skip, so the dialog closes only through OnOk's EndModal, after
        // CheckNewFile accepts.
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
        m_name->SetFocus();
    }

    const std::string& ResultPath() const { return m_result; }
    const std::string& ChosenTemplate() const { return m_chosen; }

private:
    void FillTree(const std::vector<TemplateNode>& nodes) {
        // The root is hidden by wxTR_HIDE_ROOT; its children are shown as top-level items.
        wxTreeItemId root = m_tree->AddRoot("Templates");
        for (const TemplateNode& node : nodes)
            AddNode(root, node);
        // "Empty File" is the first root item; it is the choice until a template is clicked.
        wxTreeItemIdValue cookie;
        wxTreeItemId empty = m_tree->GetFirstChild(root, cookie);
        if (empty.IsOk()) {
            m_tree->SelectItem(empty);
            m_tree->EnsureVisible(empty);
        }
    }

    void AddNode(const wxTreeItemId& parent, const TemplateNode& node) {
        wxTreeItemId item = m_tree->AppendItem(parent, ToWx(node.label), -1, -1,
                                               new TemplateItem(node.folder ? "" : node.path));
        if (node.folder)
            m_tree->SetItemBold(item);
        for (const TemplateNode& child : node.children)
            AddNode(item, child);
        // Expansion comes after the children are added, because an item without children cannot be
        // expanded.
        if (node.expanded && m_tree->ItemHasChildren(item))
            m_tree->Expand(item);
    }

    std::string PathOf(const wxTreeItemId& item) const {
        auto* data = item.IsOk() ? dynamic_cast<TemplateItem*>(m_tree->GetItemData(item)) : nullptr;
        return data ? data->path : std::string();
    }

    void Choose(const wxTreeItemId& item) {
        std::string path = PathOf(item);
        if (path.empty())
            return;  // a folder carries no template
        // The highlight follows the chosen template, so the Enter handling and the user see the
        // same item.
        m_tree->SelectItem(item);
        m_chosen = path;
    }

    // A click on the label or icon of a template chooses it; one on a folder's label does
    // nothing; everything else (an expand button) is the tree's own.
    void OnTreeClick(wxMouseEvent& e) {
        int flags = 0;
        wxTreeItemId item = m_tree->HitTest(e.GetPosition(), flags);
        if (!item.IsOk() || !(flags & (wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMICON))) {
            e.Skip();
            return;
        }
        // Focus moves to the tree so that a following Enter is taken as choosing the highlighted
        // template.
        m_tree->SetFocus();
        Choose(item);
    }

    void Browse() {
        platform::FileDialogRequest request;
        request.title = "Create new file";
        request.folder = FromWx(m_location->GetValue());
        request.fileName = FromWx(m_name->GetValue());
        request.filter = "TeX Files (*.tex)|*.tex|All Files (*)|*";
        std::optional<std::string> path = m_prompter.SaveFileDialog(request);
        if (!path)
            return;
        std::string folder = platform::FolderPart(*path);
        // Drops a trailing '/' from the folder, but keeps "/" itself, whose size is 1.
        if (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        // ChangeValue sets the text without sending text-change events.
        m_location->ChangeValue(ToWx(folder));
        m_name->ChangeValue(ToWx(platform::FileNamePart(*path)));
    }

    void OnOk() {
        NewFileCheck check =
            CheckNewFile(FromWx(m_name->GetValue()), FromWx(m_location->GetValue()), m_chosen,
                         m_prompter, m_profile);
        switch (check.result) {
            case NewFileCheck::Result::Accept:
                m_result = check.path;
                EndModal(wxID_OK);
                return;
            case NewFileCheck::Result::FocusName:
                m_name->SetFocus();
                return;
            case NewFileCheck::Result::FocusLocation:
                m_location->SetFocus();
                return;
            // The dialog stays open with the focus where it is.
            case NewFileCheck::Result::Stay:
                return;
        }
    }

    platform::Prompter& m_prompter;
    app::Profile& m_profile;
    std::string m_chosen;
    std::string m_result;
    wxTextCtrl* m_name = nullptr;
    wxTextCtrl* m_location = nullptr;
    wxTreeCtrl* m_tree = nullptr;
};

class NewFileSubsystem final : public app::Subsystem {
public:
    // Must run before any command, because NewFile and the menu handlers use m_app and m_frame.
    void OnFrameCreated(app::QuireApp& app, app::MainFrame& frame) override {
        m_app = &app;
        m_frame = &frame;
        // Bound after the frame's own handler, so the dialog answers File > New.
        frame.Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { NewFile(std::string(kNewFileCaption)); },
            app::ids::kFileNew);
        frame.Bind(
            wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, app::ids::kFileNew);
        Hooks().newProject = [this] { NewFile(std::string(kNewProjectCaption)); };
        AddMenu(frame);
        // Skip lets the frame's other destroy handlers run. After the frame is gone, NewFile does
        // nothing and the newProject hook is cleared.
        frame.Bind(wxEVT_DESTROY, [this, &frame](wxWindowDestroyEvent& e) {
            e.Skip();
            if (e.GetEventObject() == &frame) {
                m_frame = nullptr;
                Hooks().newProject = nullptr;
            }
        });
    }

    void OnExit(app::QuireApp&) override {
        Hooks().newProject = nullptr;
        m_frame = nullptr;
        // Collects only children that have already exited; ones still running are not waited for.
        Reap(false);
    }

private:
    TemplateFolders Folders() const {
        return TemplateFolders::For(m_app->Data().LocalDataPath(), m_app->ProgramDirectory());
    }

    void AddMenu(app::MainFrame& frame) {
        wxMenu* tools = frame.ToolsMenu();
        if (!tools)
            return;
        auto* sub = new wxMenu;
        sub->Append(kSaveAsTemplateId, "&Save As \"New-File\" Template",
                    "Save the active document as one of your templates for new files");
        sub->Append(kExploreTemplatesId, "&Explore Templates",
                    "Open your template folder in the file manager");
        // After "Default Settings" and "Directories", before the tools of the user.
        size_t position = tools->GetMenuItemCount();
        for (size_t i = 0; i < tools->GetMenuItemCount(); ++i)
            if (tools->FindItemByPosition(i)->GetId() == app::ids::kDirectories)
                position = i + 1;
        tools->Insert(position, wxID_ANY, "&User Templates", sub);
        frame.Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { SaveAsTemplateCommand(); }, kSaveAsTemplateId);
        frame.Bind(
            wxEVT_UPDATE_UI,
            [this](wxUpdateUIEvent& e) { e.Enable(ActiveTeXDocument() != nullptr); },
            kSaveAsTemplateId);
        frame.Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { ExploreTemplates(); }, kExploreTemplatesId);
    }

    void NewFile(const std::string& caption) {
        if (!m_frame)
            return;
        TemplateFolders folders = Folders();
        std::string documents =
            app::ShellFolder(m_app->Paths(), "Personal", m_app->ProgramDirectory());
        std::string location =
            InitialLocation(m_app->GetProfile(), documents, m_app->ProgramDirectory());
        std::optional<NewFileChoice> choice = ShowNewFileDialog(
            m_frame, caption, folders, location, m_app->GetPrompter(), m_app->GetProfile());
        // Stops when the dialog is cancelled or creating the file fails; nothing is opened then.
        if (!choice || !CreateFromTemplate(choice->path, choice->chosenTemplate, m_app->Console()))
            return;
        wxDocument* doc = m_frame->OpenDocument(choice->path);
        // A window that already showed this file offers to load what is now in it.
        if (auto* tex = dynamic_cast<editor::ui::CQuireWinDoc*>(doc))
            tex->CheckExternalModification();
    }

    // Null when there is no app, no current document, or the current document is not of the TeX
    // type.
    wxDocument* ActiveTeXDocument() const {
        wxDocManager* docs = m_app ? m_app->DocManager() : nullptr;
        wxDocument* doc = docs ? docs->GetCurrentDocument() : nullptr;
        const app::QuireDocTemplate* type = app::TemplateOf(doc);
        return type && type->ResourceId() == kTeXDocumentType ? doc : nullptr;
    }

    void SaveAsTemplateCommand() {
        wxDocument* doc = ActiveTeXDocument();
        // Saves first so that the template is made from the current text on disk. A refused or
        // failed save stops the command.
        if (!doc || !doc->Save())
            return;
        std::string path = FromWx(doc->GetFilename());
        if (path.empty())
            return;
        SaveAsTemplate(path, Folders().user, m_app->GetPrompter(), m_app->Console());
    }

    void ExploreTemplates() {
        m_app->GetPrompter().MessageBox(std::string(kExploreTemplatesText), "Quire",
                                        platform::Buttons::Ok, platform::Icon::Information);
        // Creates the folder first, so the file manager has something to open on first use.
        std::string folder = Folders().user;
        platform::CreateFolders(folder);
        // Clears already finished children before adding a new one.
        Reap(false);
        pid_t pid = platform::StartDetached({"xdg-open", folder});
        // Only a positive process id is kept for reaping.
        if (pid > 0)
            m_children.push_back(pid);
    }

    void Reap(bool wait) {
        // A child is dropped once waitpid reports it finished, or with ECHILD when it is no longer
        // this process's child. A result of 0, still running under WNOHANG, keeps it.
        std::erase_if(m_children, [wait](pid_t pid) {
            int status = 0;
            pid_t r = waitpid(pid, &status, wait ? 0 : WNOHANG);
            return r == pid || (r < 0 && errno == ECHILD);
        });
    }

    app::QuireApp* m_app = nullptr;
    app::MainFrame* m_frame = nullptr;
    std::vector<pid_t> m_children;
};

}  // namespace

// nullopt when the dialog is closed any way other than an accepted OK; otherwise the checked path
// and the chosen template.
std::optional<NewFileChoice> ShowNewFileDialog(wxWindow* parent, const std::string& caption,
                                               const TemplateFolders& folders,
                                               const std::string& location,
                                               platform::Prompter& prompter,
                                               app::Profile& profile) {
    NewFileDialog dialog(parent, caption, folders, location, prompter, profile);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return NewFileChoice{dialog.ResultPath(), dialog.ChosenTemplate()};
}

std::unique_ptr<app::Subsystem> MakeNewFileSubsystem() {
    return std::make_unique<NewFileSubsystem>();
}

}  // namespace quire::projects::ui
