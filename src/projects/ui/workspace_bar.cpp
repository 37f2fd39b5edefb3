/*
 * Connects the project manager to the main frame. It builds the manager with services backed by
 * the frame's document windows and its typeset boxes, adds the Project menu and its handlers, and
 * mirrors the manager's projects in the workspace tree. Synchronisation with the open documents
 * runs from idle events and a one-second timer. It is skipped while Busy holds m_busy around a
 * manager call, so the manager is not re-entered. Tree items are addressed by index paths into a
 * model. Deferred tree work is dropped once a rebuild has bumped m_generation, and after the frame
 * is destroyed most entry points return early.
 */
#include "projects/ui/workspace_bar.h"

#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/treectrl.h>

#include <chrono>
#include <functional>
#include <utility>

#include "app/ui/main_frame.h"
#include "app/ui/quire_app.h"
#include "platform/paths.h"
#include "platform/ui/wx_prompter.h"
#include "projects/ui/aui_windows.h"
#include "projects/ui/projects_ui.h"
#include "projects/ui/tree_images.h"

namespace quire::projects::ui {

using platform::FromWx;
using platform::ToWx;

namespace {

// Idle events stop while nothing happens; this timer keeps synchronisation going then.
constexpr int kWakeUpMs = 1000;
// The format box's only entry while there is no format list.
const char* const kNoFormats = "No Formats";

// Uses a steady clock, so the value only grows and a change to the wall clock cannot disturb the
// manager's timing.
std::uint64_t NowMs() {
    using namespace std::chrono;
    return std::uint64_t(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Holds the item's index path from the model's root, so a control item can be mapped back to the
// TreeItem it was built from.
class ItemData : public wxTreeItemData {
public:
    explicit ItemData(TreeItemPath path) : path(std::move(path)) {}
    TreeItemPath path;
};

}  // namespace

// The typesetting side's format and mode as the frame shows them: the mode box and the
// settings' typeset mode; the format list of the formats side when it is connected, else the
// entries of the toolbar's format box.
class FrameTypesetSelection final : public TypesetSelection {
public:
    FrameTypesetSelection(app::QuireApp& app, app::MainFrame& frame) : m_app(app), m_frame(frame) {}

    // The formats side's hook answers when it is set; otherwise the toolbar box's selected entry
    // is used, and its placeholder entry counts as no format.
    std::string CurrentFormat() const override {
        if (Hooks().currentFormat)
            return Hooks().currentFormat();
        wxChoice* box = m_frame.FormatBox();
        int selected = box ? box->GetSelection() : wxNOT_FOUND;
        if (selected == wxNOT_FOUND)
            return {};
        std::string name = FromWx(box->GetString(unsigned(selected)));
        return name == kNoFormats ? std::string() : name;
    }

    // The fallback matches names without regard to case but stores the box's own spelling; for
    // example "latex" selects an entry "LaTeX" and saves "LaTeX" in the settings.
    bool SelectFormat(const std::string& name) override {
        if (Hooks().selectFormat)
            return Hooks().selectFormat(name);
        wxChoice* box = m_frame.FormatBox();
        for (unsigned i = 0; box && i < box->GetCount(); ++i) {
            std::string entry = FromWx(box->GetString(i));
            if (entry != kNoFormats && platform::EqualNoCase(entry, name)) {
                box->SetSelection(int(i));
                m_app.GetSettings().formatName = entry;
                return true;
            }
        }
        return false;
    }

    std::string CurrentMode() const override { return m_app.GetSettings().typesetMode; }

    // Only DVI and PDF, in any case, are accepted. The mode is stored upper-case, and the mode box
    // takes index 1 for PDF and 0 for DVI, the same mapping as the box handler in BindCommands.
    bool SelectMode(const std::string& mode) override {
        if (!platform::EqualNoCase(mode, "DVI") && !platform::EqualNoCase(mode, "PDF"))
            return false;
        std::string upper = platform::ToUpperAscii(mode);
        m_app.GetSettings().typesetMode = upper;
        if (wxChoice* box = m_frame.ModeBox())
            box->SetSelection(upper == "PDF" ? 1 : 0);
        return true;
    }

private:
    app::QuireApp& m_app;
    app::MainFrame& m_frame;
};

// Sets a flag for the life of a scope (and restores what it was).
class CWorkspaceBar::Busy {
public:
    // std::exchange sets the flag and keeps its old value, so nested scopes restore correctly: an
    // inner Busy leaves the flag true for the outer one.
    explicit Busy(bool& flag) : m_flag(flag), m_was(std::exchange(flag, true)) {}
    ~Busy() { m_flag = m_was; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

CWorkspaceBar::CWorkspaceBar(app::QuireApp& app, app::MainFrame& frame)
    : m_app(app), m_frame(&frame), m_tree(frame.WorkspaceTree()), m_timer(this) {
    // The windows object calls back to rebuild the tree and to select the active entry, so it must
    // exist before the RebuildTree call below.
    m_windows = std::make_unique<AuiDocumentWindows>(
        frame, [this] { RebuildTree(); },
        [this](const CProject& project, const std::string& path) { SelectActive(project, path); });
    m_typeset = std::make_unique<FrameTypesetSelection>(app, frame);
    // The services refer to the windows and typeset objects just created, which is why those are
    // made first.
    ProjectServices services{*m_windows, *m_typeset, app.GetPrompter(), app.Console(),
                             app.GetSettings()};
    // Documents that lie in the user's or the program's template folder get no project.
    std::vector<std::string> templateFolders = {
        platform::JoinPath(app.Data().LocalDataPath(), "My Templates"),
        platform::JoinPath(app.Data().ProgramDirectory(), "Templates")};
    m_manager =
        std::make_unique<CProjectManager>(services, app.GetProfile(), std::move(templateFolders));
    // A frame without a workspace tree still gets the menu and synchronisation; the tree methods
    // test m_tree.
    if (m_tree) {
        m_tree->AssignImageList(MakeTreeImages());
        BindTree();
    }
    AddProjectMenu();
    BindCommands();
    RebuildTree();

    frame.Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        e.Skip();
        TrySynchronize();
    });
    // The destroy event can also arrive from a child window, so only the frame's own destruction
    // detaches the bar.
    frame.Bind(wxEVT_DESTROY, [this, &frame](wxWindowDestroyEvent& e) {
        e.Skip();
        if (e.GetEventObject() == &frame)
            FrameDestroyed();
    });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { TrySynchronize(); });
    m_timer.Start(kWakeUpMs);
}

CWorkspaceBar::~CWorkspaceBar() {
    m_timer.Stop();
}

// Keeps the manager but cuts it off from the frame: entry points that test m_frame then do
// nothing, and the windows object is detached.
void CWorkspaceBar::FrameDestroyed() {
    m_timer.Stop();
    m_frame = nullptr;
    m_windows->Detach();
}

// ---- the open project list ----

void CWorkspaceBar::OpenProject(const std::string& path) {
    if (!m_frame)
        return;
    Busy busy(m_busy);
    m_manager->OpenProject(path);
}

void CWorkspaceBar::RestoreOpenProjects() {
    if (!m_frame)
        return;
    Busy busy(m_busy);
    m_manager->RestoreOpenProjects();
}

// The result of CloseAll decides whether the close goes ahead; the tree is rebuilt either way, so
// it shows what is still open.
bool CWorkspaceBar::FrameClosing() {
    if (!m_frame)
        return true;
    bool closed;
    {
        Busy busy(m_busy);
        closed = m_manager->CloseAll();
        RebuildTree();
    }
    // The documents close after this; until the frame is gone no project may be made for them.
    // Should the frame stay after all (a save prompt cancelled), synchronising resumes.
    m_closed = closed;
    // The queued call runs after the close has been handled. If the frame was not scheduled for
    // destruction, the close did not happen, so m_closed is cleared and synchronisation resumes.
    if (closed)
        CallAfter([this] {
            if (m_frame && !wxTheApp->IsScheduledForDestruction(m_frame))
                m_closed = false;
        });
    return closed;
}

std::string CWorkspaceBar::CurrentMainFile() {
    return m_frame ? m_manager->CurrentMainFile() : std::string();
}

// Keeps only the windows whose path the current project contains; with no frame or no current
// project the result is empty.
std::vector<wxDocument*> CWorkspaceBar::CurrentProjectDocuments() {
    CProject* project = m_frame ? m_manager->CurrentProject() : nullptr;
    if (!project)
        return {};
    std::vector<DocumentWindow> own;
    for (DocumentWindow& w : m_windows->Windows())
        if (project->Contains(w.path))
            own.push_back(std::move(w));
    return m_windows->DocumentsOf(own);
}

// Runs from idle and timer events. It does nothing when there is no frame, when a manager call is
// already running, or while the frame is closing.
void CWorkspaceBar::TrySynchronize() {
    if (!m_frame || m_busy || m_closed)
        return;
    // Not while a dialog or menu runs its own loop: the user is in the middle of something.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive(); loop && !loop->IsMain())
        return;
    Busy busy(m_busy);
    m_manager->Synchronize(NowMs());
}

// Tree items carry raw CProject pointers, so deferred work checks them against the open list in
// case the project has gone meanwhile.
bool CWorkspaceBar::IsOpen(const CProject* project) const {
    for (const auto& p : m_manager->Projects())
        if (p.get() == project)
            return true;
    return false;
}

// ---- menu commands ----

void CWorkspaceBar::AddProjectMenu() {
    wxMenuBar* bar = m_frame->GetMenuBar();
    if (!bar)
        return;
    auto* menu = new wxMenu;
    menu->AppendCheckItem(app::ids::kViewWorkspace, "&Show Project/Workspace",
                          "Show or hide the workspace bar");
    menu->AppendSeparator();
    menu->Append(ids::kNewProject, "&New Project", "Create a new file that starts a project");
    menu->Append(ids::kOpenProject, "&Open Project", "Open an existing project");
    menu->Append(ids::kSaveProject, "&Save Project", "Save the current project");
    menu->Append(ids::kRenameProject, "&Rename Project", "Rename the current project");
    menu->Append(ids::kAddFiles, "&Add Files...", "Add files to the current project");
    menu->Append(ids::kCloseProject, "&Close Project", "Close the current project");
    menu->AppendSeparator();
    auto* tile = new wxMenu;
    tile->Append(app::ids::kTileHorizontally, "&Horizontally",
                 "Tile the windows of the project one above the other");
    tile->Append(app::ids::kTileVertically, "&Vertically",
                 "Tile the windows of the project side by side");
    menu->AppendSubMenu(tile, "&Tile Project");
    // The Project menu goes right after View, or at the end of the menu bar when there is no View
    // menu.
    int view = bar->FindMenu("View");
    bar->Insert(view == wxNOT_FOUND ? bar->GetMenuCount() : size_t(view) + 1, menu, "&Project");
}

// Runs fn on the current project under Busy; nothing happens when there is no frame or no current
// project.
template <typename Fn>
void CWorkspaceBar::WithCurrent(Fn fn) {
    if (!m_frame)
        return;
    Busy busy(m_busy);
    if (CProject* project = m_manager->CurrentProject())
        fn(*project);
}

void CWorkspaceBar::BindCommands() {
    app::MainFrame& f = *m_frame;
    f.Bind(
        wxEVT_MENU,
        [](wxCommandEvent&) {
            if (Hooks().newProject)
                Hooks().newProject();
        },
        ids::kNewProject);
    // The New Project item is enabled exactly while the hook is set.
    f.Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(bool(Hooks().newProject)); },
        ids::kNewProject);
    f.Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ChooseProjectFile(); }, ids::kOpenProject);
    f.Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { WithCurrent([](CProject& p) { p.Save(); }); },
        ids::kSaveProject);
    f.Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { WithCurrent([](CProject& p) { p.Rename(); }); },
        ids::kRenameProject);
    f.Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { WithCurrent([](CProject& p) { p.AddFiles(); }); },
        ids::kAddFiles);
    // The project leaves the list at the next synchronisation, when its documents are gone.
    f.Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { WithCurrent([](CProject& p) { p.Close(); }); },
        ids::kCloseProject);
    // These four commands are enabled only while there is a current project.
    for (int id : {ids::kSaveProject, ids::kRenameProject, ids::kAddFiles, ids::kCloseProject})
        f.Bind(
            wxEVT_UPDATE_UI,
            [this](wxUpdateUIEvent& e) {
                e.Enable(m_frame && m_manager->CurrentProject() != nullptr);
            },
            id);
    // Bound after the frame's own tiling, so these run instead of it.
    f.Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { TileProject(true); }, app::ids::kTileHorizontally);
    f.Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { TileProject(false); }, app::ids::kTileVertically);

    // The user's choice of mode or format goes to the current project. Bound on the boxes, so
    // this runs before the frame stores the mode.
    if (wxChoice* box = f.ModeBox())
        box->Bind(wxEVT_CHOICE, [this, box](wxCommandEvent& e) {
            // Skipped, so the frame's own handler still runs after this one.
            e.Skip();
            if (!m_frame)
                return;
            Busy busy(m_busy);
            // Index 1 is PDF, the same mapping SelectMode uses.
            m_manager->OnModeChanged(box->GetSelection() == 1 ? "PDF" : "DVI");
        });
    if (wxChoice* box = f.FormatBox())
        box->Bind(wxEVT_CHOICE, [this, box](wxCommandEvent& e) {
            e.Skip();
            std::string name = FromWx(box->GetStringSelection());
            // An empty selection and the placeholder are not formats, so they are not passed on.
            if (!m_frame || name.empty() || name == kNoFormats)
                return;
            Busy busy(m_busy);
            m_manager->OnFormatChanged(name);
        });
}

// A cancelled dialog changes nothing; otherwise the file's folder becomes the document manager's
// last directory.
void CWorkspaceBar::ChooseProjectFile() {
    wxDocManager* docs = m_frame->GetDocumentManager();
    platform::FileDialogRequest request{"Open Project", FromWx(docs->GetLastDirectory()), "",
                                        "WYP Files (*.wyp)|*.wyp;*.WYP"};
    std::optional<std::string> path = m_app.GetPrompter().OpenFileDialog(request);
    if (!path)
        return;
    docs->SetLastDirectory(ToWx(platform::FolderPart(*path)));
    // Opened as a document: the project document type opens the project.
    m_frame->OpenDocument(*path);
}

void CWorkspaceBar::TileProject(bool horizontally) {
    if (!m_frame)
        return;
    Busy busy(m_busy);
    // The manager plans the tiling, and it is synchronised at once instead of waiting for the next
    // idle or timer event.
    m_windows->Tile(m_manager->PlanTileProject(), horizontally);
    m_manager->Synchronize(NowMs(), true);
}

// ---- the tree ----

void CWorkspaceBar::RebuildTree() {
    wxTreeCtrl* tree = m_tree;
    if (!tree)
        return;
    // While m_updating is set, the selection events caused by deleting and adding items are
    // ignored.
    Busy updating(m_updating);
    m_model = BuildWorkspaceTree(m_manager->Projects());
    // Bumping the generation drops every pending Later callback, whose paths refer to the old
    // model.
    ++m_generation;
    tree->Freeze();
    // The control's own root, with an empty label, is kept across rebuilds. The model's root
    // becomes its only child, at the empty path.
    wxTreeItemId hidden = tree->GetRootItem();
    if (!hidden.IsOk())
        hidden = tree->AddRoot("");
    tree->DeleteChildren(hidden);
    TreeItemPath path;
    // path holds the child indices down to the item being added, and each ItemData gets a copy;
    // {1, 0} is the first child of the model root's second child.
    std::function<void(const wxTreeItemId&, const TreeItem&)> add = [&](const wxTreeItemId& parent,
                                                                        const TreeItem& item) {
        wxTreeItemId id =
            tree->AppendItem(parent, ToWx(item.label), item.image, item.image, new ItemData(path));
        for (size_t i = 0; i < item.children.size(); ++i) {
            path.push_back(i);
            add(id, item.children[i]);
            path.pop_back();
        }
        // Expanding happens after the children are added, because an item without children cannot
        // expand.
        if (item.expanded && tree->HasChildren(id))
            tree->Expand(id);
    };
    add(hidden, m_model);
    tree->Thaw();
    // The active document's entry shows at once rather than at the next synchronisation.
    std::vector<DocumentWindow> windows = m_windows->Windows();
    if (!windows.empty() && !windows.front().path.empty())
        if (CProject* project = m_manager->FindProject(windows.front().path))
            SelectActive(*project, windows.front().path);
}

// Gives nullopt for invalid ids and for the control's own root, which has no ItemData.
std::optional<TreeItemPath> CWorkspaceBar::PathOf(const wxTreeItemId& id) const {
    if (!m_tree || !id.IsOk())
        return std::nullopt;
    auto* data = dynamic_cast<ItemData*>(m_tree->GetItemData(id));
    if (!data)
        return std::nullopt;
    return data->path;
}

// True for the model's root item, at the empty path, and not for the control's own root.
bool CWorkspaceBar::IsRoot(const wxTreeItemId& id) const {
    std::optional<TreeItemPath> path = PathOf(id);
    return path && path->empty();
}

// Starts at the model root's item and takes the index-th child at each level; a missing level or
// an index past the last child gives an invalid id. Path {2} steps GetNextChild twice from the
// first child.
wxTreeItemId CWorkspaceBar::ItemId(const TreeItemPath& path) const {
    if (!m_tree)
        return {};
    wxTreeItemIdValue cookie;
    wxTreeItemId id = m_tree->GetFirstChild(m_tree->GetRootItem(), cookie);
    for (size_t index : path) {
        if (!id.IsOk())
            return {};
        wxTreeItemId child = m_tree->GetFirstChild(id, cookie);
        for (size_t i = 0; i < index && child.IsOk(); ++i)
            child = m_tree->GetNextChild(id, cookie);
        id = child;
    }
    return id;
}

void CWorkspaceBar::SelectActive(const CProject& project, const std::string& documentPath) {
    if (!m_tree)
        return;
    // SelectActiveDocument uses the model and the current selection to decide whether to follow;
    // when it gives no result the tree is left as it is.
    std::optional<TreeItemPath> selected = PathOf(m_tree->GetSelection());
    std::optional<ActiveDocumentSelection> follow =
        SelectActiveDocument(m_model, selected, project, documentPath);
    if (!follow)
        return;
    // m_updating keeps this programmatic selection from being taken as a keyboard selection, which
    // would open the item again.
    Busy updating(m_updating);
    wxTreeItemId projectItem = ItemId(follow->projectItem);
    if (projectItem.IsOk() && !m_tree->IsExpanded(projectItem))
        m_tree->Expand(projectItem);
    if (follow->select) {
        wxTreeItemId item = ItemId(*follow->select);
        if (item.IsOk()) {
            m_tree->SelectItem(item);
            m_tree->EnsureVisible(item);
        }
    }
}

// Defers fn until the current event has finished and passes it a copy of the model item. fn is
// skipped if the frame or tree is gone, the tree has been rebuilt, or the path no longer leads to
// an item. The id is looked up again from the path.
template <typename Fn>
void CWorkspaceBar::Later(const wxTreeItemId& id, Fn fn) {
    std::optional<TreeItemPath> path = PathOf(id);
    if (!path)
        return;
    CallAfter([this, path = *path, generation = m_generation, fn] {
        if (!m_frame || !m_tree || generation != m_generation)
            return;
        if (const TreeItem* item = quire::projects::ItemAt(m_model, path))
            fn(ItemId(path), TreeItem(*item));
    });
}

void CWorkspaceBar::React(const TreeItem& item, TreeGesture gesture) {
    TreeReaction reaction = ReactToGesture(item, gesture);
    // Only the Open reaction is handled here; the activation handler does toggles itself.
    if (reaction.action != TreeReaction::Action::Open)
        return;
    Busy busy(m_busy);
    m_windows->OpenDocument(reaction.path);
    // Opening focuses the document's window. After a click or a key the tree keeps the focus,
    // so that the keys go on working in it; a double click goes to the document.
    if (gesture != TreeGesture::DoubleClick && m_tree)
        m_tree->SetFocus();
}

void CWorkspaceBar::BindTree() {
    wxTreeCtrl* tree = m_tree;
    // A click opens what the item stands for. The tree selects on the button press; the
    // selection change that follows is then the click's and not a key's.
    tree->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        e.Skip();
        int flags = 0;
        wxTreeItemId id = m_tree->HitTest(e.GetPosition(), flags);
        // Only a press on an item's icon or label counts; presses on buttons and on empty space
        // are left to the tree.
        if (!id.IsOk() || !(flags & (wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMLABEL)))
            return;
        // The flag is cleared after the queued events, so the selection change this press causes
        // is not handled a second time as a keyboard selection.
        m_mouseSelect = true;
        CallAfter([this] { m_mouseSelect = false; });
        Later(id, [this](wxTreeItemId, TreeItem item) { React(item, TreeGesture::Click); });
    });
    // A right press selects too, and that selection must not open the item.
    tree->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) {
        e.Skip();
        m_mouseSelect = true;
        CallAfter([this] { m_mouseSelect = false; });
    });
    // The root cannot keep the selection: the previous item stays selected.
    tree->Bind(wxEVT_TREE_SEL_CHANGING, [this](wxTreeEvent& e) {
        // During a rebuild the root may take the selection.
        if (!m_updating && IsRoot(e.GetItem()))
            e.Veto();
    });
    tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& e) {
        if (m_updating || m_mouseSelect)
            return;
        Later(e.GetItem(),
              [this](wxTreeItemId, TreeItem item) { React(item, TreeGesture::KeyboardSelect); });
    });
    // Double click (or Enter).
    tree->Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent& e) {
        // When ReactToGesture says toggle, the item is expanded or collapsed; otherwise it opens,
        // and the focus moves to the document.
        Later(e.GetItem(), [this](wxTreeItemId id, TreeItem item) {
            TreeReaction reaction = ReactToGesture(item, TreeGesture::DoubleClick);
            if (reaction.action == TreeReaction::Action::Toggle && id.IsOk())
                m_tree->Toggle(id);
            else
                React(item, TreeGesture::DoubleClick);
        });
    });
    // The model root can never collapse, so the projects stay visible.
    tree->Bind(wxEVT_TREE_ITEM_COLLAPSING, [this](wxTreeEvent& e) {
        if (IsRoot(e.GetItem()))
            e.Veto();
    });
    tree->Bind(wxEVT_TREE_KEY_DOWN, &CWorkspaceBar::OnTreeKey, this);
    tree->Bind(wxEVT_TREE_ITEM_MENU, &CWorkspaceBar::OnTreeMenu, this);
    tree->Bind(wxEVT_TREE_ITEM_GETTOOLTIP, &CWorkspaceBar::OnTreeTip, this);
}

// On a project, Ins adds files and Del closes it; on a file, Del removes it from the project and
// Ins does nothing. Other keys go on to the tree.
void CWorkspaceBar::OnTreeKey(wxTreeEvent& event) {
    int key = event.GetKeyCode();
    bool insert = key == WXK_INSERT || key == WXK_NUMPAD_INSERT;
    bool remove = key == WXK_DELETE || key == WXK_NUMPAD_DELETE;
    wxTreeItemId id = m_tree->GetSelection();
    if ((!insert && !remove) || !id.IsOk()) {
        event.Skip();
        return;
    }
    Later(id, [this, insert](wxTreeItemId, TreeItem item) {
        // The project may have closed before the deferred call runs.
        if (!IsOpen(item.project))
            return;
        Busy busy(m_busy);
        if (item.kind == TreeItemKind::Project && insert)
            item.project->AddFiles();
        else if (item.kind == TreeItemKind::Project)
            item.project->Close();
        else if (item.kind == TreeItemKind::File && !insert)
            item.project->RemoveFile(item.path);
    });
}

void CWorkspaceBar::OnTreeMenu(wxTreeEvent& event) {
    Later(event.GetItem(), [this](wxTreeItemId, TreeItem item) {
        if (item.kind == TreeItemKind::Project)
            ShowProjectMenu(item);
        else if (item.kind == TreeItemKind::File)
            ShowFileMenu(item);
    });
}

// Only files and projects that have a path get a tooltip; for any other item the tooltip is
// vetoed.
void CWorkspaceBar::OnTreeTip(wxTreeEvent& event) {
    std::optional<TreeItemPath> path = PathOf(event.GetItem());
    const TreeItem* item = path ? quire::projects::ItemAt(m_model, *path) : nullptr;
    if (item && (item->kind == TreeItemKind::File || item->kind == TreeItemKind::Project) &&
        !item->path.empty())
        event.SetToolTip(ToWx(item->path));
    else
        event.Veto();
}

void CWorkspaceBar::ShowProjectMenu(const TreeItem& item) {
    CProject* project = item.project;
    if (!IsOpen(project) || !m_tree)
        return;
    Busy busy(m_busy);
    wxMenu menu;
    menu.Append(wxID_ANY, "***   Project Options   ***")->Enable(false);
    menu.AppendSeparator();
    // Typesetting a given file is connected by the typesetting side.
    menu.Append(app::ids::kTypeset, "&Typeset\tCtrl+T")->Enable(bool(Hooks().typesetFile));
    menu.Append(ids::kRenameProject, "&Rename");
    menu.Append(ids::kTreeAddFiles, "&Add Files...\tIns");
    menu.Append(ids::kTreeCloseProject, "&Close Project\tDel");
    // The item's project is checked again after the popup, in case it is no longer open.
    int choice = m_tree->GetPopupMenuSelectionFromUser(menu);
    if (!IsOpen(project))
        return;
    // Typesets the project's main file, whichever item was clicked.
    if (choice == app::ids::kTypeset && Hooks().typesetFile)
        Hooks().typesetFile(project->MainFile());
    else if (choice == ids::kRenameProject)
        project->Rename();
    else if (choice == ids::kTreeAddFiles)
        project->AddFiles();
    else if (choice == ids::kTreeCloseProject)
        project->Close();
}

void CWorkspaceBar::ShowFileMenu(const TreeItem& item) {
    CProject* project = item.project;
    const std::string path = item.path;
    if (!IsOpen(project) || !m_tree)
        return;
    Busy busy(m_busy);
    // The file is opened first, as a click would open it.
    TreeReaction open = ReactToGesture(item, TreeGesture::Click);
    if (open.action == TreeReaction::Action::Open)
        m_windows->OpenDocument(open.path);
    // Opening the document can change the project list, so the project is checked again.
    if (!IsOpen(project) || !m_tree)
        return;
    wxMenu menu;
    menu.Append(wxID_ANY, "***   File Options   ***")->Enable(false);
    menu.AppendSeparator();
    menu.Append(ids::kTypesetThisFile, "&Typeset this file")->Enable(bool(Hooks().typesetFile));
    menu.Append(ids::kRemoveFromProject, "&Remove from Project\tDel");
    menu.Append(ids::kMakePrimary, "&Make this the Primary TeX file");
    int choice = m_tree->GetPopupMenuSelectionFromUser(menu);
    if (!IsOpen(project))
        return;
    platform::Prompter& prompter = m_app.GetPrompter();
    if (choice == ids::kTypesetThisFile && Hooks().typesetFile) {
        // Both typesetting a file and making it primary require ConfirmTexSource to accept the
        // path first.
        if (ConfirmTexSource(path, prompter))
            Hooks().typesetFile(path);
    } else if (choice == ids::kRemoveFromProject) {
        project->RemoveFile(path);
    } else if (choice == ids::kMakePrimary) {
        if (ConfirmTexSource(path, prompter))
            project->SetMainFile(path);
    }
}

}  // namespace quire::projects::ui
