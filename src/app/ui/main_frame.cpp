/*
 * Builds and runs the main window: menus, two toolbars that take turns in one dock place, and the
 * Output and Workspace panes under a wxAuiManager. File commands go to the document manager, edit
 * commands to the focused control, and feature commands to QuireApp or to its Seams hooks;
 * commands whose subsystems are absent stay disabled until SetCommandAvailable enables them. On
 * idle and on child activation the frame follows the active window, switching toolbar and status
 * panes between editor and preview layouts. A 200 ms timer polls the instance channel, and
 * placement and pane sizes are read from and written to the profile.
 */
#include "app/ui/main_frame.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>

#include "app/core/command_ids.h"
#include "app/core/profile.h"
#include "app/core/window_placement.h"
#include "app/ui/art.h"
#include "app/ui/console_pane.h"
#include "app/ui/documents.h"
#include "app/ui/quire_app.h"
#include "platform/paths.h"
#include "platform/ui/wx_prompter.h"

namespace quire::app {

using app::ScreenRect;
using platform::FromWx;
using platform::ToWx;
namespace I = ids;

namespace {

// These pane names also serve as profile sections for the Output and Workspace pane sizes.
const char* const kOutputPane = "Output";
const char* const kWorkspacePane = "Workspace";
const char* const kMainBarPane = "MainToolbar";
const char* const kPreviewBarPane = "PreviewToolbar";

// Spacer of a fixed width inside a toolbar.
wxWindow* Gap(wxToolBar* bar, int width) {
    // An empty static text with a fixed minimum size keeps its width inside the toolbar; it is
    // returned so a caller can widen it later, as BuildToolbars does.
    auto* gap = new wxStaticText(bar, wxID_ANY, "", wxDefaultPosition, wxSize(width, 4));
    gap->SetMinSize(wxSize(width, 4));
    bar->AddControl(gap);
    return gap;
}

}  // namespace

MainFrame::MainFrame(QuireApp& app, wxDocManager* manager)
    : MainFrameBase(manager, nullptr, wxID_ANY, "Quire", wxDefaultPosition, wxSize(900, 650),
                    wxDEFAULT_FRAME_STYLE | wxFRAME_NO_WINDOW_MENU),
      m_app(app),
      m_instanceTimer(this) {
    SetName("QuireMainFrame");
    // The manager must own the frame before the Build calls below add any pane.
    m_aui.SetManagedWindow(this);
    BuildMenus();
    BuildToolbars();
    BuildPanes();
    CreateStatusBar(1);
    SetStatusPanes(WindowKind::None);
    BuildAccelerators();
    BindCommands();
    // The profile's sizes replace the defaults given in BuildPanes before the single Update lays
    // all panes out.
    RestorePaneSizes();
    m_aui.Update();
    DragAcceptFiles(true);
    Bind(wxEVT_DROP_FILES, &MainFrame::OnDropFiles, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
    Bind(wxEVT_IDLE, &MainFrame::OnIdle, this);
    // The timer is bound by its own id, so events of other timers are not taken.
    Bind(wxEVT_TIMER, &MainFrame::OnInstanceTimer, this, m_instanceTimer.GetId());
    // Size and move only record the normal rectangle; Skip lets the frame still lay itself out.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        OnMoveOrSize();
        e.Skip();
    });
    Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
        OnMoveOrSize();
        e.Skip();
    });
    // Every 200 ms OnInstanceTimer polls for other starts, files to open and close requests.
    m_instanceTimer.Start(200);
}

MainFrame::~MainFrame() {
    // The timer is stopped and the AUI manager released before the frame's windows go away.
    m_instanceTimer.Stop();
    m_aui.UnInit();
}

void MainFrame::BuildMenus() {
    auto* bar = new wxMenuBar;
    m_fileMenu = new wxMenu;
    // The menus use the program's own ids; BindCommands maps the file ones to the document
    // manager's standard ids.
    m_fileMenu->Append(I::kFileNew, "&New...\tCtrl+N", "Create a new document");
    m_fileMenu->Append(I::kFileOpen, "&Open...\tCtrl+O", "Open an existing document");
    m_fileMenu->Append(I::kFileClose, "&Close", "Close the active document");
    m_fileMenu->Append(I::kCloseAll, "Close &All", "Close all documents");
    m_fileMenu->AppendSeparator();
    m_fileMenu->Append(I::kFileSave, "&Save\tCtrl+S", "Save the active document");
    m_fileMenu->Append(I::kFileSaveAs, "Save &As...", "Save the active document with a new name");
    m_fileMenu->AppendSeparator();
    m_fileMenu->Append(I::kFilePrint, "&Print...\tCtrl+P", "Print the active document");
    m_fileMenu->AppendSeparator();
    m_fileMenu->Append(I::kAppExit, "E&xit", "Quit the application; prompts to save documents");
    bar->Append(m_fileMenu, "&File");

    auto* edit = new wxMenu;
    edit->Append(I::kEditUndo, "&Undo\tCtrl+Z");
    edit->Append(I::kEditRedo, "&Redo\tCtrl+Y");
    edit->AppendSeparator();
    edit->Append(I::kEditCut, "Cu&t\tCtrl+X", "Cut the selection and put it on the Clipboard");
    edit->Append(I::kEditCopy, "&Copy\tCtrl+C", "Copy the selection and put it on the Clipboard");
    edit->Append(I::kEditPaste, "&Paste\tCtrl+V", "Insert Clipboard contents");
    edit->Append(I::kEditSelectAll, "Select &All\tCtrl+A");
    bar->Append(edit, "&Edit");

    auto* view = new wxMenu;
    view->AppendCheckItem(I::kViewToolbar, "T&oolbar", "Show or hide the toolbar");
    view->AppendCheckItem(I::kViewStatusBar, "&Status Bar", "Show or hide the status bar");
    view->AppendCheckItem(I::kViewOutput, "Out&put", "Show or hide the Output bar");
    view->AppendCheckItem(I::kViewWorkspace, "&Workspace", "Show or hide the workspace bar");
    bar->Append(view, "&View");

    auto* typeset = new wxMenu;
    typeset->Append(I::kTypeset, "&Typeset\tCtrl+T", "Typeset the main file of the project");
    bar->Append(typeset, "&TeX");

    m_toolsMenu = new wxMenu;
    m_toolsMenu->Append(I::kDefaultSettings, "&Default Settings...", "Change the default settings");
    m_toolsMenu->Append(I::kDirectories, "Di&rectories...", "Change the default directories");
    m_toolsMenu->Append(I::kPackages, "&Packages...", "Install and remove TeX packages");
    bar->Append(m_toolsMenu, "T&ools");

    auto* window = new wxMenu;
    window->Append(I::kWindowNext, "Ne&xt\tF10", "Activate the next window");
    window->Append(I::kWindowPrevious, "Pre&vious\tF9", "Activate the previous window");
    auto* tile = new wxMenu;
    tile->Append(I::kTileHorizontally, "&Horizontally", "Tile the windows of the project");
    tile->Append(I::kTileVertically, "&Vertically", "Tile the windows of the project");
    window->AppendSubMenu(tile, "&Tile");
    // The id is offset from kJumpToWorkspace, so this check item only toggles the bar while the
    // jump command also moves focus.
    window->AppendCheckItem(I::kJumpToWorkspace + 10000, "&Show Project/Workspace");
    window->AppendSeparator();
    window->Append(I::kJumpToEditor, "Jump to &Editor", "Edit Document Source");
    window->Append(I::kJumpToView, "Jump to &View", "View Typeset Document");
    window->Append(I::kJumpToOutput, "Jump to &Output", "Formatting messages");
    window->Append(I::kJumpToWorkspace, "Jump to &Workspace", "Project/Workspace");
    window->AppendSeparator();
    window->Append(I::kCloseAll, "Close &All", "Close all documents");
    bar->Append(window, "&Window");

    auto* help = new wxMenu;
    help->Append(I::kHelpIndex, "&Help Topics", "List Help topics");
    help->Append(I::kHelpKeyboard, "&Keyboard commands");
    help->Append(I::kHelpLaTeXGuide, "&LaTeX Guide");
    help->Append(I::kHelpQuickStart, "Quire &Quick Start");
    help->Append(I::kTipOfTheDay, "&Tip of the Day");
    help->AppendSeparator();
    help->Append(I::kCheckForUpdates, "Check for updates now");
    help->Append(I::kGoToUpdateWebsite, "Go to update website");
    help->AppendSeparator();
    help->Append(I::kAppAbout, "&About Quire...");
    bar->Append(help, "&Help");
    SetMenuBar(bar);

    // The workspace check item of the Window menu shares the bar toggle.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ShowWorkspaceBar(!WorkspaceBarShown()); },
        I::kJumpToWorkspace + 10000);
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(WorkspaceBarShown()); },
        I::kJumpToWorkspace + 10000);
}

void MainFrame::BuildToolbars() {
    const long style = wxTB_FLAT | wxTB_NODIVIDER | wxTB_HORIZONTAL;
    m_mainBar = new wxToolBar(this, I::kMainToolbar, wxDefaultPosition, wxDefaultSize, style);
    auto tool = [](wxToolBar* bar, int id, const char* tip) {
        // The tip is set as both short and long help, so the status bar shows the same text as the
        // tooltip.
        bar->AddTool(id, "", ToolBitmap(id), tip);
        bar->SetToolLongHelp(id, tip);
    };
    tool(m_mainBar, I::kFileOpen, "Open File");
    tool(m_mainBar, I::kFileSave, "Save File");
    m_mainBar->AddSeparator();
    tool(m_mainBar, I::kEditCut, "Cut");
    tool(m_mainBar, I::kEditCopy, "Copy");
    tool(m_mainBar, I::kEditPaste, "Paste");
    tool(m_mainBar, I::kCheckSpelling, "Check Spelling");
    m_mainBar->AddSeparator();
    Gap(m_mainBar, 12);
    // The format and mode choices and the Typeset button are controls inside the toolbar; the
    // button's wxEVT_BUTTON is turned into the Typeset menu command in BindCommands.
    m_formatBox = new wxChoice(m_mainBar, I::kFormatBox, wxDefaultPosition, wxSize(120, -1));
    m_formatBox->Append("No Formats");
    // The placeholder is selected so the box does not show empty before any formats are listed.
    m_formatBox->SetSelection(0);
    m_formatBox->SetToolTip("Format");
    // Verdana Bold, 13 pixels high; the desktop substitutes a bold sans face when it has none.
    m_formatBox->SetFont(wxFont(wxFontInfo(wxSize(0, 13)).FaceName("Verdana").Bold()));
    // The font is set before the control is added, so the toolbar measures it at the bold size.
    m_mainBar->AddControl(m_formatBox);
    Gap(m_mainBar, 4);
    m_modeBox = new wxChoice(m_mainBar, I::kModeBox);
    m_modeBox->Append("DVI");
    m_modeBox->Append("PDF");
    m_modeBox->SetSelection(0);
    m_modeBox->SetToolTip("Typeset mode");
    // 60 pixels is too narrow for the arrow of a GTK drop-down: it takes its natural width.
    m_mainBar->AddControl(m_modeBox);
    Gap(m_mainBar, 4);
    auto* typeset = new wxButton(m_mainBar, I::kTypeset, "Typeset", wxDefaultPosition,
                                 wxDefaultSize, wxBU_EXACTFIT);
    // The button is at least 52 pixels wide, and wider when its label needs more.
    typeset->SetMinSize(wxSize(std::max(52, typeset->GetBestSize().x), -1));
    typeset->SetToolTip("Typeset");
    m_mainBar->AddControl(typeset);
    Gap(m_mainBar, 12);
    m_mainBar->AddSeparator();
    tool(m_mainBar, I::kFilePrint, "Print");
    m_mainBar->AddSeparator();
    tool(m_mainBar, I::kHelpIndex, "Help Index");
    m_mainBar->AddSeparator();
    tool(m_mainBar, I::kJumpToEditor, "Edit Document Source");
    tool(m_mainBar, I::kJumpToView, "View Typeset Document");
    tool(m_mainBar, I::kJumpToWorkspace, "Project/Workspace");
    tool(m_mainBar, I::kJumpToOutput, "Formatting messages");
    m_mainBar->Realize();

    m_previewBar = new wxToolBar(this, I::kPreviewToolbar, wxDefaultPosition, wxDefaultSize, style);
    tool(m_previewBar, I::kEditCopy, "Copy");
    m_previewBar->AddSeparator();
    tool(m_previewBar, I::kZoomPageWidth, "Zoom to Page Width");
    m_previewBar->AddSeparator();
    tool(m_previewBar, I::kFitWholePage, "Fit Whole Page");
    m_previewBar->AddSeparator();
    tool(m_previewBar, I::kMagnifyTool, "Magnification Tool");
    tool(m_previewBar, I::kSelectionTool, "Selection Tool");
    tool(m_previewBar, I::kFontIdTool, "Font Identification Tool");
    m_previewBar->AddSeparator();
    tool(m_previewBar, I::kZoomDown, "Zoom Down");
    tool(m_previewBar, I::kZoomUp, "Zoom Up");
    m_previewBar->AddSeparator();
    tool(m_previewBar, I::kFirstPage, "First Page");
    tool(m_previewBar, I::kPreviousPage, "Previous Page");
    tool(m_previewBar, I::kNextPage, "Next Page");
    tool(m_previewBar, I::kLastPage, "Last Page");
    m_previewBar->AddSeparator();
    tool(m_previewBar, I::kExportPdf, "Export to PDF");
    m_previewBar->AddSeparator();
    tool(m_previewBar, I::kFilePrint, "Print");
    m_previewBar->AddSeparator();
    tool(m_previewBar, I::kHelpIndex, "Help Index");
    m_previewBar->AddSeparator();
    // This spacer stands before the jump tools and is widened below.
    wxWindow* spacer = Gap(m_previewBar, 1);
    tool(m_previewBar, I::kJumpToEditor, "Edit Document Source");
    tool(m_previewBar, I::kJumpToView, "View Typeset Document");
    tool(m_previewBar, I::kJumpToWorkspace, "Project/Workspace");
    tool(m_previewBar, I::kJumpToOutput, "Formatting messages");
    m_previewBar->Realize();
    // Stand the jump buttons at the same place on both toolbars.
    int widen = m_mainBar->GetBestSize().x - m_previewBar->GetBestSize().x;
    // E.g. a main bar 620 pixels wide and a preview bar 540 wide make the spacer 81 pixels, so
    // both bars end at 620 and the jump tools line up; when the preview bar is not narrower the
    // spacer stays at 1 pixel.
    if (widen > 0) {
        spacer->SetMinSize(wxSize(1 + widen, 4));
        spacer->SetSize(wxSize(1 + widen, 4));
        m_previewBar->Realize();
    }

    // Both bars dock at the top in row 0, position 0, and only one is shown at a time;
    // FollowActiveWindow moves the incoming bar to the outgoing one's place.
    m_aui.AddPane(m_mainBar, wxAuiPaneInfo()
                                 .Name(kMainBarPane)
                                 .Caption("Toolbar")
                                 .ToolbarPane()
                                 .Top()
                                 .TopDockable(true)
                                 .BottomDockable(true)
                                 .LeftDockable(false)
                                 .RightDockable(false)
                                 .Row(0)
                                 .Position(0));
    m_aui.AddPane(m_previewBar, wxAuiPaneInfo()
                                    .Name(kPreviewBarPane)
                                    .Caption("Preview Toolbar")
                                    .ToolbarPane()
                                    .Top()
                                    .TopDockable(true)
                                    .BottomDockable(true)
                                    .LeftDockable(false)
                                    .RightDockable(false)
                                    .Row(0)
                                    .Position(0)
                                    .Hide());
}

void MainFrame::BuildPanes() {
    // The MDI client is the centre pane, and the other panes dock around it.
    m_aui.AddPane(GetClientWindow(), wxAuiPaneInfo().Name("Documents").CenterPane());

    // The console asks for the bar through this callback, which only shows it and never hides it.
    m_console = new ConsolePane(this, m_app.OutputConsole(), [this] {
        if (!OutputBarShown())
            ShowOutputBar(true);
    });
    m_aui.AddPane(m_console, wxAuiPaneInfo()
                                 .Name(kOutputPane)
                                 .Caption("Output")
                                 .Bottom()
                                 .BottomDockable(true)
                                 .TopDockable(false)
                                 .LeftDockable(false)
                                 .RightDockable(false)
                                 .BestSize(600, 160)
                                 .FloatingSize(600, 200)
                                 .CloseButton(true)
                                 .Hide());

    m_workspace = new wxPanel(this, I::kWorkspaceBar);
    // The root is hidden, so items added under it appear at the top level of the tree.
    m_workspaceTree = new wxTreeCtrl(m_workspace, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT);
    m_workspaceTree->AddRoot("Workspace");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_workspaceTree, 1, wxEXPAND);
    m_workspace->SetSizer(sizer);
    m_aui.AddPane(m_workspace, wxAuiPaneInfo()
                                   .Name(kWorkspacePane)
                                   .Caption("Workspace")
                                   .Left()
                                   .LeftDockable(true)
                                   .RightDockable(false)
                                   .TopDockable(false)
                                   .BottomDockable(false)
                                   .BestSize(220, 400)
                                   .FloatingSize(240, 400)
                                   .CloseButton(true)
                                   .Hide());
}

void MainFrame::BuildAccelerators() {
    // The main window's key table; the menus carry the same keys.
    wxAcceleratorEntry keys[] = {
        {wxACCEL_CTRL, 'N', I::kFileNew},
        {wxACCEL_CTRL, 'O', I::kFileOpen},
        {wxACCEL_CTRL, 'P', I::kFilePrint},
        {wxACCEL_CTRL, 'T', I::kTypeset},
        {wxACCEL_NORMAL, WXK_F10, I::kWindowNext},
        {wxACCEL_NORMAL, WXK_F9, I::kWindowPrevious},
        {wxACCEL_CTRL, 'X', I::kEditCut},
        {wxACCEL_CTRL, 'E', I::kTerminateTypesetter},
        {wxACCEL_CTRL | wxACCEL_ALT | wxACCEL_SHIFT, 'D', I::kInternalOptions},
    };
    // Ctrl+E and Ctrl+Alt+Shift+D have no item in the menus built above, so this table is what
    // reaches those two commands.
    SetAcceleratorTable(wxAcceleratorTable(int(std::size(keys)), keys));
}

void MainFrame::BindCommands() {
    auto forward = [this](int ourId, int wxId) {
        // Each program id is turned into the standard wx id, and a new event is sent to the
        // document manager so its own new, open, close, save and print handling runs.
        Bind(
            wxEVT_MENU,
            [this, wxId](wxCommandEvent&) {
                wxCommandEvent e(wxEVT_MENU, wxId);
                e.SetEventObject(this);
                GetDocumentManager()->ProcessEvent(e);
            },
            ourId);
        Bind(
            wxEVT_UPDATE_UI,
            [this, wxId](wxUpdateUIEvent& e) {
                wxUpdateUIEvent u(wxId);
                // The enabled state is copied only when the manager handled the update and set a
                // state; otherwise the item keeps its default.
                if (GetDocumentManager()->ProcessEvent(u) && u.GetSetEnabled())
                    e.Enable(u.GetEnabled());
            },
            ourId);
    };
    forward(I::kFileNew, wxID_NEW);
    forward(I::kFileOpen, wxID_OPEN);
    forward(I::kFileClose, wxID_CLOSE);
    forward(I::kFileSave, wxID_SAVE);
    forward(I::kFileSaveAs, wxID_SAVEAS);
    forward(I::kFilePrint, wxID_PRINT);

    // Edit commands go to the focused control.
    auto editCommand = [this](int ourId, int wxId) {
        Bind(
            wxEVT_MENU,
            [wxId](wxCommandEvent&) {
                // The focused window gets the command, so a text control cuts or copies its own
                // selection; with nothing focused the command does nothing.
                wxWindow* focus = wxWindow::FindFocus();
                if (!focus)
                    return;
                wxCommandEvent e(wxEVT_MENU, wxId);
                e.SetEventObject(focus);
                focus->GetEventHandler()->ProcessEvent(e);
            },
            ourId);
    };
    editCommand(I::kEditCut, wxID_CUT);
    editCommand(I::kEditCopy, wxID_COPY);
    editCommand(I::kEditPaste, wxID_PASTE);
    editCommand(I::kEditUndo, wxID_UNDO);
    editCommand(I::kEditRedo, wxID_REDO);
    editCommand(I::kEditSelectAll, wxID_SELECTALL);

    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent& e) {
            auto* history = GetDocumentManager()->GetFileHistory();
            // The id picks the history entry; e.g. kFileMruFirst + 2 opens the third entry, and an
            // index beyond the history is ignored.
            size_t n = size_t(e.GetId() - I::kFileMruFirst);
            if (!history || n >= history->GetCount())
                return;
            std::string path = FromWx(history->GetHistoryFile(n));
            // A missing file is removed from the history before the message, so the menu stops
            // listing it.
            if (!platform::PathExists(path)) {
                history->RemoveFileFromHistory(n);
                m_app.GetPrompter().MessageBox(
                    "The file '" + path +
                    "' doesn't exist and couldn't be opened.\nIt has been removed from the most "
                    "recently used files list.");
                return;
            }
            OpenDocument(path);
        },
        I::kFileMruFirst, I::kFileMruFirst + I::kFileMruMax - 1);

    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, I::kAppExit);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ActivateNext(); }, I::kWindowNext);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ActivatePrevious(); }, I::kWindowPrevious);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            // The toggle acts on whichever bar is in use, and FollowActiveWindow reads
            // m_toolbarShown before showing the other bar.
            const char* name = m_mainInUse ? kMainBarPane : kPreviewBarPane;
            m_toolbarShown = !m_toolbarShown;
            m_aui.GetPane(name).Show(m_toolbarShown);
            m_aui.Update();
        },
        I::kViewToolbar);
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(m_toolbarShown); }, I::kViewToolbar);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            GetStatusBar()->Show(!GetStatusBar()->IsShown());
            // The size event makes the frame lay out its client area again after the status bar
            // appears or disappears.
            SendSizeEvent();
        },
        I::kViewStatusBar);
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(GetStatusBar()->IsShown()); },
        I::kViewStatusBar);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ShowOutputBar(!OutputBarShown()); }, I::kViewOutput);
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(OutputBarShown()); }, I::kViewOutput);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ShowWorkspaceBar(!WorkspaceBarShown()); },
        I::kViewWorkspace);
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(WorkspaceBarShown()); },
        I::kViewWorkspace);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Tile(true); }, I::kTileHorizontally);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Tile(false); }, I::kTileVertically);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            // Asks to save modified documents as usual; a cancel keeps them all.
            GetDocumentManager()->CloseDocuments(false);
        },
        I::kCloseAll);
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& e) {
            // Close All is enabled only while at least one document is open.
            e.Enable(GetDocumentManager()->GetDocumentsVector().size() > 0);
        },
        I::kCloseAll);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            // currentMainFile is an optional hook; without it, or with no main file, the jump does
            // nothing.
            std::string main = m_app.Seams().currentMainFile ? m_app.Seams().currentMainFile() : "";
            if (!main.empty())
                OpenOrActivate(main);
        },
        I::kJumpToEditor);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            std::string main = m_app.Seams().currentMainFile ? m_app.Seams().currentMainFile() : "";
            if (main.empty())
                return;
            // Any mode other than "PDF" looks for the ".dvi" file.
            std::string ext = m_app.GetSettings().typesetMode == "PDF" ? ".pdf" : ".dvi";
            OpenOrActivate(platform::StripExtension(main) + ext);
        },
        I::kJumpToView);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { JumpToggle(m_console->Text(), true); },
        I::kJumpToOutput);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { JumpToggle(m_workspaceTree, false); },
        I::kJumpToWorkspace);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // The button is turned into the menu command, so one Typeset handler serves the menu,
            // the key and the button.
            wxCommandEvent e(wxEVT_MENU, I::kTypeset);
            ProcessWindowEvent(e);
        },
        I::kTypeset);
    Bind(
        wxEVT_CHOICE,
        [this](wxCommandEvent&) {
            // The mode is written straight to the settings; the update handler below brings the
            // box back in line when the settings change elsewhere.
            m_app.GetSettings().typesetMode = m_modeBox->GetSelection() == 1 ? "PDF" : "DVI";
        },
        I::kModeBox);
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent&) {
            // Any mode other than "PDF" shows as DVI.
            int want = m_app.GetSettings().typesetMode == "PDF" ? 1 : 0;
            if (m_modeBox->GetSelection() != want)
                m_modeBox->SetSelection(want);
        },
        I::kModeBox);

    // Reached through Ctrl+Alt+Shift+D in the key table.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_app.AskInternalOption(); }, I::kInternalOptions);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_app.ShowDefaultSettings(); }, I::kDefaultSettings);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_app.ShowTipOfTheDay(); }, I::kTipOfTheDay);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) { m_app.ShowHelpTopic("/quirev6/Keyboard_Commands.htm"); },
        I::kHelpKeyboard);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) { m_app.ShowHelpTopic("/LaTeXGuide/Introduction_to_LaTeX.html"); },
        I::kHelpLaTeXGuide);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) { m_app.ShowHelpTopic("/QuireQuickStart/Introduction.htm"); },
        I::kHelpQuickStart);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_app.ShowHelpTopic("/quirev6/index.htm", "Main"); },
        I::kHelpIndex);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_app.CheckForUpdatesNow(); }, I::kCheckForUpdates);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_app.GoToUpdateWebsite(); }, I::kGoToUpdateWebsite);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            m_app.GetPrompter().MessageBox(
                "Quire\nVersion 6\n\nA TeX and LaTeX authoring environment.", "About Quire");
        },
        I::kAppAbout);
    // Commands whose subsystems are not present stay disabled rather than doing nothing;
    // the views and subsystems that serve them answer first.
    for (int id :
         {I::kTypeset, I::kCheckSpelling, I::kDirectories, I::kPackages, I::kFitWholePage,
          I::kZoomPageWidth, I::kMagnifyTool, I::kSelectionTool, I::kFontIdTool, I::kZoomDown,
          I::kZoomUp, I::kFirstPage, I::kPreviousPage, I::kNextPage, I::kLastPage, I::kExportPdf}) {
        // The command is enabled only while its id is in m_available, which SetCommandAvailable
        // changes.
        Bind(
            wxEVT_UPDATE_UI,
            [this, id](wxUpdateUIEvent& e) { e.Enable(m_available.count(id) > 0); }, id);
    }
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_app.ShowDirectories(); }, I::kDirectories);
    // The frame handles Directories itself, so it is made available here rather than by a
    // subsystem.
    SetCommandAvailable(I::kDirectories);
}

void MainFrame::SetStatusPanes(WindowKind kind) {
    // A repeated call for the same kind does nothing, so the idle-time calls do not reset the
    // fields.
    if (kind == m_statusKind)
        return;
    m_statusKind = kind;
    wxStatusBar* bar = GetStatusBar();
    if (!bar)
        return;
    switch (kind) {
        case WindowKind::None: {
            int widths[] = {-1};
            bar->SetFieldsCount(1, widths);
            break;
        }
        case WindowKind::Editor: {
            // Editor layout: a stretching message field and fixed fields of 130 and 40 pixels.
            int widths[] = {-1, 130, 40};
            bar->SetFieldsCount(3, widths);
            break;
        }
        case WindowKind::Preview: {
            // Message, TeX page, pages, resolution, screen zoom.
            int widths[] = {-1, 110, 130, 70, 60};
            bar->SetFieldsCount(5, widths);
            break;
        }
    }
}

WindowKind MainFrame::ActiveKind() const {
    // GetActiveChild is not const, hence the cast.
    wxAuiMDIChildFrame* child = const_cast<MainFrame*>(this)->GetActiveChild();
    if (!child)
        return WindowKind::None;
    auto* docFrame = dynamic_cast<DocChildFrameBase*>(child);
    wxDocument* doc = docFrame ? docFrame->GetDocument() : nullptr;
    QuireDocTemplate* t = TemplateOf(doc);
    // A child whose document has no QuireDocTemplate counts as a preview window.
    if (!t)
        return WindowKind::Preview;
    // These four resource ids are preview types; every other template counts as an editor.
    switch (t->ResourceId()) {
        case 132:
        case 149:
        case 150:
        case 151:
            return WindowKind::Preview;
        default:
            return WindowKind::Editor;
    }
}

void MainFrame::FollowActiveWindow() {
    WindowKind kind = ActiveKind();
    // Editor windows, and the case of no window at all, use the main bar; only preview windows use
    // the preview bar.
    bool wantMain = kind != WindowKind::Preview;
    if (wantMain != m_mainInUse) {
        m_mainInUse = wantMain;
        // While the toolbar is hidden only m_mainInUse changes, and the View menu toggle later
        // shows the bar that matches it.
        if (m_toolbarShown) {
            m_aui.GetPane(kMainBarPane).Show(wantMain);
            m_aui.GetPane(kPreviewBarPane).Show(!wantMain);
            // The other bar takes the place of the one it replaces.
            wxAuiPaneInfo& from = m_aui.GetPane(wantMain ? kPreviewBarPane : kMainBarPane);
            wxAuiPaneInfo& to = m_aui.GetPane(wantMain ? kMainBarPane : kPreviewBarPane);
            // Direction, layer, row and position are copied, so the incoming bar stays where the
            // user docked the outgoing one, the bottom dock included.
            to.Direction(from.dock_direction)
                .Layer(from.dock_layer)
                .Row(from.dock_row)
                .Position(from.dock_pos);
            m_aui.Update();
        }
    }
    SetStatusPanes(kind);
}

void MainFrame::OnIdle(wxIdleEvent& event) {
    // This runs on every idle event, so the bars and status panes follow the active window even
    // without an activation event.
    FollowActiveWindow();
    event.Skip();
}

void MainFrame::ChildActivated() {
    // Both hooks are optional; each is called only when a subsystem has set it.
    if (m_app.Seams().buildFormatList)
        m_app.Seams().buildFormatList();
    if (m_app.Seams().buildToolsMenu)
        m_app.Seams().buildToolsMenu();
    FollowActiveWindow();
}

void MainFrame::SetCommandAvailable(int id, bool available) {
    if (available)
        m_available.insert(id);
    else
        m_available.erase(id);
}

void MainFrame::ShowOutputBar(bool show) {
    m_aui.GetPane(kOutputPane).Show(show);
    m_aui.Update();
}

bool MainFrame::OutputBarShown() const {
    // GetPane is not const, hence the cast.
    return const_cast<wxAuiManager&>(m_aui).GetPane(kOutputPane).IsShown();
}

void MainFrame::ShowWorkspaceBar(bool show) {
    m_aui.GetPane(kWorkspacePane).Show(show);
    m_aui.Update();
    // The size event lays out the MDI client again after the dock changes.
    SendSizeEvent();
}

bool MainFrame::WorkspaceBarShown() const {
    return const_cast<wxAuiManager&>(m_aui).GetPane(kWorkspacePane).IsShown();
}

platform::ConsoleSink& MainFrame::Console() {
    return m_app.Console();
}

// If focus is in target or one of its children, the bar is hidden and focus goes back to the
// active child, or to the frame when there is none; otherwise the bar is shown and target takes
// focus.
void MainFrame::JumpToggle(wxWindow* target, bool output) {
    wxWindow* focus = wxWindow::FindFocus();
    bool inside = false;
    for (wxWindow* w = focus; w; w = w->GetParent())
        if (w == target)
            inside = true;
    if (inside) {
        if (output)
            ShowOutputBar(false);
        else
            ShowWorkspaceBar(false);
        if (wxAuiMDIChildFrame* child = GetActiveChild())
            child->SetFocus();
        else
            SetFocus();
    } else {
        if (output)
            ShowOutputBar(true);
        else
            ShowWorkspaceBar(true);
        target->SetFocus();
    }
}

void MainFrame::Tile(bool horizontally) {
    wxAuiMDIClientWindow* client = GetClientWindow();
    // Fewer than two pages leave nothing to split.
    if (!client || client->GetPageCount() < 2)
        return;
    std::vector<wxDocument*> docs;
    if (m_app.Seams().currentProjectDocuments)
        docs = m_app.Seams().currentProjectDocuments();
    // Give each window of the project its own part of the client area.
    for (size_t i = client->GetPageCount(); i-- > 1;) {
        // Pages are visited from the last down to page 1, leaving page 0 in place, and each split
        // page goes to the bottom or to the right; when the hook returns documents, pages of other
        // documents are not split, and with no hook or an empty list every page is split.
        auto* frame = dynamic_cast<DocChildFrameBase*>(client->GetPage(i));
        if (!docs.empty() &&
            (!frame || std::find(docs.begin(), docs.end(), frame->GetDocument()) == docs.end()))
            continue;
        client->Split(i, horizontally ? wxBOTTOM : wxRIGHT);
    }
}

wxDocument* MainFrame::OpenDocument(const std::string& path) {
    // wxDOC_SILENT opens the given path without showing a file dialog.
    return GetDocumentManager()->CreateDocument(ToWx(path), wxDOC_SILENT);
}

void MainFrame::OpenOrActivate(const std::string& path) {
    // An open document is activated by the manager instead of being opened twice.
    if (platform::PathExists(path))
        OpenDocument(path);
}

void MainFrame::OnDropFiles(wxDropFilesEvent& event) {
    // An empty drop or a null file list does nothing; otherwise the files open in the order given.
    if (event.GetNumberOfFiles() <= 0 || !event.GetFiles())
        return;
    for (int i = 0; i < event.GetNumberOfFiles(); ++i)
        OpenDocument(FromWx(event.GetFiles()[i]));
}

void MainFrame::OnInstanceTimer(wxTimerEvent&) {
    // Files named by the poll are opened after the window is brought forward, and a close request
    // is carried out through CallAfter, so Close runs only after this timer handler has returned.
    std::vector<std::string> files;
    // A positive result brings this window forward: restored if minimised, shown, raised and
    // flagged for attention.
    if (m_app.PollInstanceChannel(&files) > 0) {
        if (IsIconized())
            Iconize(false);
        Show();
        Raise();
        RequestUserAttention();
    }
    // Files another start was asked to open (from the file manager, say) open here.
    for (const std::string& file : files)
        OpenDocument(file);
    // The update program wants the files free: leave as File > Exit does, so modified
    // documents are offered for saving and the user may still refuse.
    if (m_app.TakeCloseRequest())
        CallAfter([this] { Close(); });
}

void MainFrame::OnMoveOrSize() {
    // Only the normal rectangle is recorded; while the window is hidden, maximised, minimised or
    // full screen, the last normal one is kept for StorePlacement.
    if (IsShown() && !IsMaximized() && !IsIconized() && !IsFullScreen())
        m_normalRect = GetRect();
}

void MainFrame::RestorePlacement(bool minimised) {
    Profile& p = m_app.GetProfile();
    // A minimised start skips the placement below and shows the window as an icon without reading
    // the stored rectangle.
    if (minimised) {
        Iconize(true);
        Show();
        return;
    }
    // Right and bottom are exclusive, as stored.
    std::optional<ScreenRect> stored;
    const bool placed = p.HasEntry("Window", "Left");
    if (placed) {
        const int left = p.GetInt("Window", "Left", 0), top = p.GetInt("Window", "Top", 0);
        // Right and Bottom are one past the edge, so Left 100 and Right 900 give a width of 800; a
        // missing Right or Bottom reads as 639 or 479.
        stored = ScreenRect{left, top, p.GetInt("Window", "Right", 639) - left,
                            p.GetInt("Window", "Bottom", 479) - top};
    }
    // The display under the pointer first, then the others: the window opens where the user
    // is looking and comes back onto a display that exists now.
    std::vector<ScreenRect> areas;
    const int pointerDisplay = wxDisplay::GetFromPoint(wxGetMousePosition());
    // The display under the pointer becomes the first work area, so PlaceMainWindow centres there;
    // the others follow in wrap-around order, e.g. with three displays and the pointer on display
    // 1 the order is 1, 2, 0, and a pointer off every display starts from display 0.
    const unsigned first = pointerDisplay == wxNOT_FOUND ? 0u : unsigned(pointerDisplay);
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxRect a = wxDisplay((i + first) % wxDisplay::GetCount()).GetClientArea();
        areas.push_back({a.x, a.y, a.width, a.height});
    }
    const ScreenRect placement = PlaceMainWindow(stored, areas);
    const wxRect r(placement.x, placement.y, placement.width, placement.height);
    SetSize(r);
    // The normal rectangle is set here, so a start that goes straight to maximised still has a
    // size to store.
    m_normalRect = r;
    ShowWorkspaceBar(p.GetInt("Settings", "ShowWorkspace", 1) != 0);
    // Maximised unless told otherwise once a placement was stored; a first start opens at the
    // size chosen above.
    int show = placed ? p.GetInt("Window", "ShowCmd", 3) : 1;
    // Without a stored placement show is 1 and the window is neither maximised nor minimised; a
    // stored 3 maximises and 2, 6 or 7 minimises.
    Show();
    if (show == 3)
        Maximize(true);
    else if (show == 2 || show == 6 || show == 7)
        Iconize(true);
}

void MainFrame::StorePlacement() {
    // Only the first call stores anything; later calls return at once.
    if (m_placementStored)
        return;
    m_placementStored = true;
    Profile& p = m_app.GetProfile();
    platform::ConfigBatch batch(p.Store());
    // A start made for a request leaves the window placement, last directory and workspace flag
    // alone; pane sizes are stored either way.
    if (!m_app.StartedForRequest()) {
        // The normal rectangle keeps the restored size even when the window closes maximised;
        // while it is empty the current rectangle is used.
        wxRect r = m_normalRect.IsEmpty() ? GetRect() : m_normalRect;
        p.PutInt("Window", "Left", r.GetLeft());
        p.PutInt("Window", "Top", r.GetTop());
        // wxRect's right and bottom are inclusive, so 1 is added to store the exclusive edges that
        // RestorePlacement expects.
        p.PutInt("Window", "Right", r.GetRight() + 1);
        p.PutInt("Window", "Bottom", r.GetBottom() + 1);
        // 2 for minimised, 3 for maximised and 1 otherwise, the values RestorePlacement reads
        // back.
        p.PutInt("Window", "ShowCmd", IsIconized() ? 2 : IsMaximized() ? 3 : 1);
        auto* last = GetDocumentManager();
        if (last && !last->GetLastDirectory().empty())
            p.PutString("Directories", "FileOpen", FromWx(last->GetLastDirectory()));
        p.PutInt("Settings", "ShowWorkspace", WorkspaceBarShown() ? 1 : 0);
    }
    StorePaneSizes();
}

void MainFrame::RestorePaneSizes() {
    Profile& p = m_app.GetProfile();
    wxAuiPaneInfo& out = m_aui.GetPane(kOutputPane);
    out.BestSize(p.GetInt("Output", "sizeHorzCX", 600), p.GetInt("Output", "sizeHorzCY", 160));
    out.FloatingSize(p.GetInt("Output", "sizeFloatCX", 600),
                     p.GetInt("Output", "sizeFloatCY", 200));
    wxAuiPaneInfo& ws = m_aui.GetPane(kWorkspacePane);
    ws.BestSize(p.GetInt("Workspace", "sizeVertCX", 220), p.GetInt("Workspace", "sizeVertCY", 400));
    ws.FloatingSize(p.GetInt("Workspace", "sizeFloatCX", 240),
                    p.GetInt("Workspace", "sizeFloatCY", 400));
}

void MainFrame::StorePaneSizes() {
    Profile& p = m_app.GetProfile();
    auto store = [&](const char* pane, const char* dockedX, const char* dockedY) {
        wxAuiPaneInfo& info = m_aui.GetPane(pane);
        if (!info.IsOk())
            return;
        if (info.IsFloating()) {
            // A floating pane's own frame gives its current size; without a frame the pane's
            // floating size is stored.
            wxSize s = info.frame ? info.frame->GetSize() : info.floating_size;
            p.PutInt(pane, "sizeFloatCX", s.x);
            p.PutInt(pane, "sizeFloatCY", s.y);
        } else if (info.IsShown() && info.window) {
            wxSize s = info.window->GetSize();
            p.PutInt(pane, dockedX, s.x);
            p.PutInt(pane, dockedY, s.y);
        }
    };
    store(kOutputPane, "sizeHorzCX", "sizeHorzCY");
    store(kWorkspacePane, "sizeVertCX", "sizeVertCY");
}

void MainFrame::OnClose(wxCloseEvent& event) {
    // Only a close that can be vetoed asks; a forced close goes on without cancelling the
    // typesetter.
    if (event.CanVeto() && m_app.TypesetterRunning()) {
        int answer = m_app.GetPrompter().MessageBox(
            "There is a typeset session currently running.\nWould you like to terminate it?",
            "Quire", platform::Buttons::OkCancel, platform::Icon::Question);
        if (answer != platform::kOk) {
            event.Veto();
            return;
        }
        m_app.CancelTypesetting();
        wxMilliSleep(1000);
    }
    for (auto& sub : m_app.Subsystems()) {
        // Any subsystem may refuse, but a refusal counts only when the close can be vetoed, and
        // the remaining subsystems are then not asked.
        if (!sub->OnFrameClosing(m_app) && event.CanVeto()) {
            event.Veto();
            return;
        }
    }
    // Clear closes every document, asking to save unless the close is forced; a refusal keeps the
    // frame open.
    if (!GetDocumentManager()->Clear(!event.CanVeto())) {
        event.Veto();
        return;
    }
    // The placement is stored only once every check above has passed, so a vetoed close stores
    // nothing.
    StorePlacement();
    Destroy();
}

CQuireMDIChildWnd::CQuireMDIChildWnd(wxDocument* doc, wxView* view, MainFrame* parent,
                                     const wxString& title)
    : DocChildFrameBase(doc, view, parent, wxID_ANY, title) {
    // Every document window reports its activation to the main frame through this handler.
    Bind(wxEVT_ACTIVATE, &CQuireMDIChildWnd::OnActivate, this);
}

void CQuireMDIChildWnd::OnActivate(wxActivateEvent& event) {
    // Skip comes first so the default activation handling still runs.
    event.Skip();
    if (!event.GetActive())
        return;
    if (auto* frame = dynamic_cast<MainFrame*>(GetMDIParent()))
        frame->CallAfter([frame] { frame->ChildActivated(); });
}

}  // namespace quire::app
