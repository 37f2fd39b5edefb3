/*
 * The wx view of TeX documents creates its MDI child frame and sets up the Scintilla control:
 * keys, container colouring, completion, spelling indicator and printing. It binds menu and
 * control events and hands most editing work to free functions of the editor core or to a
 * TexCommands object made with the control. A file-scope pointer marks the view with keyboard
 * focus, and only that view runs the idle hook. Gaining focus also schedules a check for changes
 * made by other programs. The status panes are refreshed from idle time for the active child only.
 */
#include "editor/ui/quire_win_view.h"

#include <wx/accel.h>
#include <wx/menu.h>
#include <wx/stc/stc.h>
#include <wx/utils.h>

#include <set>

#include "app/core/command_ids.h"
#include "app/ui/main_frame.h"
#include "app/ui/quire_app.h"
#include "editor/core/completion.h"
#include "editor/core/linked_commands.h"
#include "editor/core/tex_colouring.h"
#include "editor/core/view_operations.h"
#include "editor/ui/editor_dialogs.h"
#include "editor/ui/editor_hooks.h"
#include "editor/ui/editor_ids.h"
#include "editor/ui/quire_win_doc.h"
#include "platform/paths.h"
#include "platform/ui/wx_prompter.h"

namespace quire::editor::ui {

using platform::FromWx;
using platform::ToWx;

wxIMPLEMENT_DYNAMIC_CLASS(CQuireWinView, CScintillaView);

namespace {

// Set when a view's control gains focus and cleared on focus loss or destruction, so it never
// points at a destroyed view.
CQuireWinView* g_current = nullptr;

// Keeps the question about an outside change from coming back for the focus
// changes that the question itself causes.
constexpr int kQuietFocusMillis = 500;

// Component messages the wx wrapper does not name.
constexpr int kSciAutoCSetOrder = 2660;

// Each id here is bound to both OnCommand and OnUpdateCommand. An id handled in OnCommand but
// missing here never reaches the view.
constexpr int kCommandIds[] = {
    ids::kMatchBrace,      ids::kFindMismatched,    ids::kBlockComment,   ids::kSetBookmark,
    ids::kJumpToBookmark,  ids::kDeleteLine,        ids::kGoToTeXLine,    ids::kInsertItemize,
    ids::kInsertEnumerate, ids::kInsertDescription, ids::kGotoTypesetDvi, ids::kCommandHelp,
};

// The value packs red in the low byte, green in the next and blue in the third. For example,
// 0x0000FF gives pure red and 0xFF0000 pure blue; the top byte is ignored.
wxColour ToColour(uint32_t bgr) {
    return wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

app::QuireApp& App() {
    return wxGetApp();
}

// Where the LaTeX command reference may be installed, HTML first.
std::string LaTeXReference() {
    // The first candidate that exists wins, the program's own help folder before the system ones.
    // An empty result sends CommandHelp to the general guide.
    const std::string candidates[] = {
        platform::JoinPath(App().ProgramDirectory(), "help/latex2e.html"),
        "/usr/share/doc/latex2e-help-texinfo/latex2e.html",
        "/usr/share/doc/latex2e-help-texinfo/html/latex2e.html",
        "/usr/share/texlive/texmf-dist/doc/latex/latex2e-help-texinfo/latex2e.html",
        "/usr/share/doc/texlive-doc/latex/latex2e-help-texinfo/latex2e.html",
    };
    for (const std::string& path : candidates)
        if (platform::PathExists(path))
            return path;
    return {};
}

// The anchor of an index entry in an HTML manual made from Texinfo: letters and
// digits stay, a blank becomes "-", any other byte "_" and four hex digits.
std::string IndexAnchor(const std::string& keyword) {
    // For \begin the backslash is 0x5c, giving "index-_005cbegin". A byte is at most 0xff, so "_",
    // four digits and the terminator fit in the buffer.
    std::string anchor = "index-";
    for (unsigned char c : keyword) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            anchor += char(c);
        } else if (c == ' ') {
            anchor += '-';
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "_%04x", c);
            anchor += hex;
        }
    }
    return anchor;
}

// Deep copy, recursing into submenus, so the popup can be shown and deleted without touching the
// menu bar's own. Items keep their ids, so choices run the usual command handlers. The caller owns
// the result.
wxMenu* CopyMenu(const wxMenu& from) {
    auto* menu = new wxMenu;
    for (const wxMenuItem* item : from.GetMenuItems()) {
        if (item->IsSeparator())
            menu->AppendSeparator();
        else if (item->IsSubMenu())
            menu->AppendSubMenu(CopyMenu(*item->GetSubMenu()), item->GetItemLabel(),
                                item->GetHelp());
        else
            menu->Append(item->GetId(), item->GetItemLabel(), item->GetHelp(), item->GetKind());
    }
    return menu;
}

}  // namespace

CQuireWinView::CQuireWinView() = default;

CQuireWinView::~CQuireWinView() {
    if (g_current == this)
        g_current = nullptr;
}

CQuireWinView* CQuireWinView::Current() {
    return g_current;
}

// Views whose control is not created yet are skipped.
void CQuireWinView::ApplyEditorSettingsToAll() {
    wxDocManager* manager = App().DocManager();
    if (!manager)
        return;
    for (wxDocument* doc : manager->GetDocumentsVector())
        for (wxView* view : doc->GetViewsVector())
            if (auto* tex = dynamic_cast<CQuireWinView*>(view); tex && tex->Ctrl())
                tex->ApplyEditorSettings();
}

CQuireWinDoc* CQuireWinView::Doc() const {
    return dynamic_cast<CQuireWinDoc*>(GetDocument());
}

// The frame starts with the document's readable name, which CQuireWinDoc derives from Title().
wxWindow* CQuireWinView::CreateChildFrame(wxDocument* doc) {
    return new app::CQuireMDITeXChildWnd(doc, this, App().Frame(), doc->GetUserReadableName());
}

// Runs once the control exists. The three flags are read only here, so ApplyEditorSettings does
// not change them. m_commands, which the handlers dereference, is also created here. Keys and
// bindings are set before ApplyEditorSettings.
void CQuireWinView::OnCreateControl() {
    const app::Settings& settings = App().GetSettings();
    m_chromaCoding = settings.chromaCoding != 0;
    m_autoComplete = settings.autoComplete != 0;
    m_autoSpellCheck = settings.autoSpellCheck != 0;
    m_commands = std::make_unique<TexCommands>(Buffer(), App().GetPrompter());

    wxStyledTextCtrl* c = Ctrl();
    c->SetName("TeXEditor");
    c->SetLayoutCache(wxSTC_CACHE_NONE);
    // Home and End move within the displayed (wrapped) line.
    c->CmdKeyAssign(WXK_HOME, wxSTC_KEYMOD_NORM, wxSTC_CMD_HOMEDISPLAY);
    c->CmdKeyAssign(WXK_END, wxSTC_KEYMOD_NORM, wxSTC_CMD_LINEENDDISPLAY);
    c->CmdKeyAssign(WXK_HOME, wxSTC_KEYMOD_SHIFT, wxSTC_CMD_HOMEDISPLAYEXTEND);
    c->CmdKeyAssign(WXK_END, wxSTC_KEYMOD_SHIFT, wxSTC_CMD_LINEENDDISPLAYEXTEND);
    // The text is coloured here, not by a lexer of the component.
    c->SetLexer(wxSTC_LEX_CONTAINER);
    // Only insertions and deletions are of interest; a notice for every styled run
    // would cost more than the colouring itself.
    c->SetModEventMask(wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT);
    // The component's own menu is off; OnContextMenu shows the spelling menu or a copy of the Edit
    // menu instead.
    c->UsePopUp(wxSTC_POPUP_NEVER);
    // The completion list keeps the order of the completion file.
    c->SendMsg(kSciAutoCSetOrder, wxSTC_ORDER_CUSTOM);
    // Completion matches case exactly, and entries in a list are separated by blanks, so an entry
    // cannot hold a space.
    c->AutoCompSetIgnoreCase(false);
    c->AutoCompSetSeparator(' ');
    // A red squiggle marks misspelt words.
    c->IndicatorSetStyle(kSpellingIndicator, wxSTC_INDIC_SQUIGGLE);
    c->IndicatorSetForeground(kSpellingIndicator, *wxRED);
    c->SetPrintColourMode(wxSTC_PRINT_BLACKONWHITE);
    SetUpKeys();
    BindCommands();
    ApplyEditorSettings();
}

void CQuireWinView::SetUpKeys() {
    wxStyledTextCtrl* c = Ctrl();
    // Keys of the editor's own table that the component would otherwise take.
    for (int modifiers : {wxSTC_KEYMOD_CTRL, wxSTC_KEYMOD_CTRL | wxSTC_KEYMOD_SHIFT}) {
        c->CmdKeyClear('T', modifiers);
        c->CmdKeyClear(']', modifiers);
        c->CmdKeyClear('[', modifiers);
    }
    c->CmdKeyClear('E', wxSTC_KEYMOD_CTRL);
    c->CmdKeyClear('K', wxSTC_KEYMOD_CTRL);
    c->CmdKeyClear('B', wxSTC_KEYMOD_CTRL);
    c->CmdKeyClear('J', wxSTC_KEYMOD_CTRL);
    c->CmdKeyClear('G', wxSTC_KEYMOD_CTRL);
    c->CmdKeyClear('F', wxSTC_KEYMOD_CTRL);
    // Paste goes through the view, which also takes pictures from the clipboard.
    c->CmdKeyClear('V', wxSTC_KEYMOD_CTRL);

    // The editor's key table; Ctrl+T and Ctrl+E travel on to the main window.
    wxAcceleratorEntry keys[] = {
        {wxACCEL_NORMAL, WXK_F1, ids::kCommandHelp},
        {wxACCEL_NORMAL, WXK_F2, ids::kEditFind},
        {wxACCEL_CTRL, 'F', ids::kEditFind},
        {wxACCEL_CTRL, 'V', wxID_PASTE},
        {wxACCEL_NORMAL, WXK_F3, ids::kEditRepeat},
        {wxACCEL_NORMAL, WXK_F4, ids::kEditReplace},
        {wxACCEL_NORMAL, WXK_F5, app::ids::kCheckSpelling},
        {wxACCEL_NORMAL, WXK_F8, ids::kGotoTypesetDvi},
        {wxACCEL_CTRL, 'G', ids::kGoToTeXLine},
        {wxACCEL_CTRL, ']', ids::kMatchBrace},
        {wxACCEL_CTRL | wxACCEL_SHIFT, ']', ids::kFindMismatched},
        {wxACCEL_CTRL | wxACCEL_SHIFT, '}', ids::kFindMismatched},
        {wxACCEL_CTRL | wxACCEL_SHIFT, '5', ids::kBlockComment},
        {wxACCEL_CTRL | wxACCEL_SHIFT, '%', ids::kBlockComment},
        {wxACCEL_CTRL, 'B', ids::kSetBookmark},
        {wxACCEL_CTRL, 'J', ids::kJumpToBookmark},
        {wxACCEL_CTRL, 'K', ids::kDeleteLine},
        {wxACCEL_CTRL, 'T', app::ids::kTypeset},
        {wxACCEL_CTRL, 'E', app::ids::kTerminateTypesetter},
    };
    // Pairs such as ']' and '}', or '5' and '%', under Ctrl+Shift give one command both the
    // unshifted and the shifted key code, so it fires whichever one the keyboard reports.
    c->SetAcceleratorTable(wxAcceleratorTable(int(std::size(keys)), keys));
}

// The save ids get only UI updates here, which keep the title's " *" current; their commands are
// not bound by this view.
void CQuireWinView::BindCommands() {
    for (int id : kCommandIds) {
        Bind(wxEVT_MENU, &CQuireWinView::OnCommand, this, id);
        Bind(wxEVT_UPDATE_UI, &CQuireWinView::OnUpdateCommand, this, id);
    }
    Bind(wxEVT_UPDATE_UI, &CQuireWinView::OnUpdateCommand, this, app::ids::kFileSave);
    Bind(wxEVT_UPDATE_UI, &CQuireWinView::OnUpdateCommand, this, wxID_SAVE);

    wxStyledTextCtrl* c = Ctrl();
    c->Bind(wxEVT_STC_STYLENEEDED, &CQuireWinView::OnStyleNeeded, this);
    c->Bind(wxEVT_STC_CHARADDED, &CQuireWinView::OnCharAdded, this);
    c->Bind(wxEVT_STC_MODIFIED, &CQuireWinView::OnModified, this);
    c->Bind(wxEVT_STC_HOTSPOT_CLICK, &CQuireWinView::OnHotspotClick, this);
    c->Bind(wxEVT_CHAR, &CQuireWinView::OnChar, this);
    c->Bind(wxEVT_LEFT_UP, &CQuireWinView::OnLeftUp, this);
    c->Bind(wxEVT_CONTEXT_MENU, &CQuireWinView::OnContextMenu, this);
    c->Bind(wxEVT_SET_FOCUS, &CQuireWinView::OnSetFocus, this);
    c->Bind(wxEVT_KILL_FOCUS, &CQuireWinView::OnKillFocus, this);
    c->Bind(wxEVT_IDLE, &CQuireWinView::OnIdle, this);
}

// The default style is set first, and StyleClearAll copies it to every style. The foregrounds,
// underline and hotspot must therefore come after it, or they would be wiped. A style without its
// own foreground keeps the default one.
void CQuireWinView::ApplyEditorSettings() {
    wxStyledTextCtrl* c = Ctrl();
    const EditorAppearance a = AppearanceFromSettings(App().GetSettings(), App().GetEditorFont());
    c->StyleSetBackground(wxSTC_STYLE_DEFAULT, ToColour(a.backColour));
    c->StyleSetFaceName(wxSTC_STYLE_DEFAULT, AvailableFaceName(ToWx(a.faceName)));
    c->StyleSetSize(wxSTC_STYLE_DEFAULT, std::max(1, a.pointSize));
    c->StyleSetBold(wxSTC_STYLE_DEFAULT, a.bold);
    c->StyleSetItalic(wxSTC_STYLE_DEFAULT, a.italic);
    c->StyleClearAll();
    for (int style :
         {kStylePlain, kStyleCommand, kStyleLinked, kStyleMath, kStyleComment, kStyleSymbol})
        if (a.foregrounds[style])
            c->StyleSetForeground(style, ToColour(*a.foregrounds[style]));
    c->SetCaretForeground(ToColour(a.caretColour));
    c->SetMarginWidth(1, a.selectionMarginWidth);
    c->StyleSetUnderline(kStyleLinked, true);
    c->StyleSetHotSpot(kStyleLinked, true);
    c->SetWrapMode(a.wrapMode);
}

// Without a document the name is "Quire". Otherwise it is the abbreviated path, or the title while
// that path is empty, as for an untitled document.
std::string CQuireWinView::PrintJobName() const {
    CQuireWinDoc* doc = Doc();
    if (!doc)
        return "Quire";
    const std::string path = doc->AbbreviatedPath();
    return path.empty() ? doc->Title() : path;
}

void CQuireWinView::OnChangeFilename() {
    if (CQuireWinDoc* doc = Doc())
        doc->ShowTitle();
}

// ---- operations used by the rest of the program ----

bool CQuireWinView::GoToTeXLine(int line) {
    return editor::GoToTeXLine(Buffer(), line, App().GetPrompter());
}

void CQuireWinView::InsertTemplate(const std::string& text) {
    editor::InsertTemplate(Buffer(), text);
    // The control takes the focus so typing goes on at the marked caret.
    Ctrl()->SetFocus();
}

void CQuireWinView::GetSelection(int& start, int& end) const {
    start = Buffer().SelectionStart();
    end = Buffer().SelectionEnd();
}

void CQuireWinView::SetSelection(int start, int end) {
    Buffer().SetSelection(start, end);
}

void CQuireWinView::ReplaceSelection(const std::string& text) {
    Buffer().ReplaceSelection(text);
}

std::string CQuireWinView::GetTextRange(int start, int end) const {
    return Buffer().GetTextRange(start, end);
}

std::string CQuireWinView::GetLineText(int line) const {
    return editor::GetLineText(Buffer(), line);
}

std::string CQuireWinView::GetSelectedText() const {
    return editor::GetSelectedText(Buffer());
}

std::string CQuireWinView::GetCaretText() const {
    return editor::GetCaretText(Buffer());
}

void CQuireWinView::SetCaretFromText(const std::string& text) {
    editor::SetCaretFromText(Buffer(), text);
}

// ---- commands ----

void CQuireWinView::OnCommand(wxCommandEvent& event) {
    // Brace matching and the mismatch search run under a busy cursor. Any other id is skipped so
    // other handlers get it.
    const int id = event.GetId();
    if (id == ids::kMatchBrace) {
        wxBusyCursor wait;
        m_commands->MatchBraceOrDollar();
    } else if (id == ids::kFindMismatched) {
        wxBusyCursor wait;
        m_commands->FindMismatched();
    } else if (id == ids::kBlockComment) {
        m_commands->BlockCommentUncomment();
    } else if (id == ids::kSetBookmark) {
        m_commands->SetBookmark();
    } else if (id == ids::kJumpToBookmark) {
        m_commands->JumpToBookmark();
    } else if (id == ids::kDeleteLine) {
        m_commands->DeleteLine(App().GetSettings().emacsLineKill != 0);
    } else if (id == ids::kGoToTeXLine) {
        AskGoToTeXLine();
    } else if (id == ids::kInsertItemize) {
        m_commands->InsertList(ListKind::Itemize);
    } else if (id == ids::kInsertEnumerate) {
        m_commands->InsertList(ListKind::Enumerate);
    } else if (id == ids::kInsertDescription) {
        m_commands->InsertList(ListKind::Description);
    } else if (id == ids::kGotoTypesetDvi) {
        GotoTypesetDvi();
    } else if (id == ids::kCommandHelp) {
        CommandHelp();
    } else {
        event.Skip();
    }
}

// Jump to bookmark needs a bookmark, and Delete line needs non-empty text. Every other bound id is
// always enabled.
void CQuireWinView::OnUpdateCommand(wxUpdateUIEvent& event) {
    const int id = event.GetId();
    if (id == ids::kJumpToBookmark) {
        event.Enable(m_commands->HasBookmark());
    } else if (id == ids::kDeleteLine) {
        event.Enable(Ctrl()->GetLength() > 0);
    } else if (id == app::ids::kFileSave || id == wxID_SAVE) {
        // The title follows the modified flag on every idle cycle.
        CQuireWinDoc* doc = Doc();
        if (doc)
            doc->SetTitleText();
        // Save is disabled without a document or while it is unmodified.
        event.Enable(doc && doc->IsModified());
    } else {
        event.Enable(true);
    }
}

// With no line given the caret stays put; either way the text gets the focus back.
void CQuireWinView::AskGoToTeXLine() {
    if (std::optional<int> line = AskTeXLine(GetFrame()))
        GoToTeXLine(*line);
    Ctrl()->SetFocus();
}

// Without the preview hook, a message says so. With it, the request is built from the text, this
// document's path and the main file.
void CQuireWinView::GotoTypesetDvi() {
    if (!Hooks().gotoTypesetDvi) {
        App().GetPrompter().MessageBox(
            "Goto Typeset DVI needs the DVI preview, which is not available yet.", "Quire",
            platform::Buttons::Ok, platform::Icon::Information);
        return;
    }
    // The project of the open TeX documents gives the DVI file; without one nothing happens.
    const std::string mainFile =
        App().Seams().currentMainFile ? App().Seams().currentMainFile() : std::string();
    if (mainFile.empty())
        return;
    Hooks().gotoTypesetDvi(MakeDviRequest(Buffer(), DocumentPath(), mainFile));
}

// There are three outcomes. No command at the caret opens the main help, and no installed
// reference opens the LaTeX guide. Otherwise the browser opens the reference at the command's
// index entry, as latex2e.html#index-_005cbegin for \begin.
void CQuireWinView::CommandHelp() {
    const std::optional<HelpCommand> command = HelpCommandAtCaret(Buffer());
    if (!command) {
        App().ShowHelpTopic("/quirev6/index.htm", "Main");
        return;
    }
    const std::string reference = LaTeXReference();
    if (reference.empty()) {
        App().ShowHelpTopic("/LaTeXGuide/Introduction_to_LaTeX.html");
        return;
    }
    wxLaunchDefaultBrowser(ToWx("file://" + reference + "#" + IndexAnchor(command->keyword)));
}

// ---- component notifications ----

void CQuireWinView::OnStyleNeeded(wxStyledTextEvent& event) {
    // Colouring is done here, since the control was given the container lexer; the event's
    // position tells how far to style.
    editor::OnStyleNeeded(Buffer(), event.GetPosition(), DocumentPath());
}

void CQuireWinView::OnCharAdded(wxStyledTextEvent& event) {
    // The list comes from latex.auto in the program folder. The commands object decides, from the
    // character and the autoComplete flag, whether to show it and how long the typed prefix is.
    const CompletionList& list =
        SharedCompletionList(platform::JoinPath(App().ProgramDirectory(), "latex.auto"));
    if (std::optional<CompletionRequest> request =
            m_commands->OnCharAdded(event.GetKey(), m_autoComplete, list))
        Buffer().ShowCompletion(request->prefixLength, request->list);
}

void CQuireWinView::OnModified(wxStyledTextEvent& event) {
    // The event mask already limits notices to these kinds; this check keeps any other from
    // counting as an edit.
    if (!(event.GetModificationType() & (wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT)))
        return;
    // The time feeds LastModificationTime. The tracker gets the changed line and the count of
    // lines added, negative after a deletion, to keep its spelling flags in step.
    m_lastModification = wxGetLocalTimeMillis();
    m_tracker.OnModified(Ctrl()->LineFromPosition(event.GetPosition()), event.GetLinesAdded(),
                         App().Console());
}

void CQuireWinView::OnHotspotClick(wxStyledTextEvent& event) {
    // Only records the position; the link is followed when the button is released.
    m_commands->OnHotspotClick(event.GetPosition());
    event.Skip();
}

void CQuireWinView::OnLeftUp(wxMouseEvent& event) {
    event.Skip();
    // A negative position means no hotspot was clicked since the last release.
    const int position = m_commands->TakeHotspotClick();
    if (position < 0)
        return;
    // After the component has finished with the button.
    CallAfter([this, position] {
        HandleLinkedCommandClick(Buffer(), position, DocumentPath(), Wizards(),
                                 App().GetPrompter());
    });
}

void CQuireWinView::OnChar(wxKeyEvent& event) {
    int code = event.GetUnicodeKey();
    if (code == WXK_NONE)
        code = event.GetKeyCode();
    // A refused character is swallowed, except with exactly one of Ctrl and Alt held, when the
    // event goes on. Ctrl and Alt together, or neither, stop here.
    if (!AcceptTypedCharacter(code)) {
        // The component itself ignores characters typed with Ctrl or Alt alone.
        const bool ctrl = event.ControlDown();
        const bool alt = event.AltDown();
        if ((ctrl || alt) && !(ctrl && alt))
            event.Skip();
        return;
    }
    event.Skip();
}

void CQuireWinView::OnContextMenu(wxContextMenuEvent& event) {
    wxStyledTextCtrl* c = Ctrl();
    // A menu opened from the keyboard arrives at wxDefaultPosition and opens at the caret. A mouse
    // position comes in screen coordinates and is made client-relative.
    wxPoint where = event.GetPosition();
    where = where == wxDefaultPosition ? c->PointFromPosition(c->GetCurrentPos())
                                       : c->ScreenToClient(where);
    const int position = c->PositionFromPoint(where);
    // The spelling hook goes first and returns true once it has shown its own menu.
    if (Hooks().spellingMenu && Hooks().spellingMenu(*this, position, where))
        return;
    ShowEditMenu(where);
}

void CQuireWinView::ShowEditMenu(const wxPoint& where) {
    app::MainFrame* frame = App().Frame();
    wxMenuBar* bar = frame ? frame->GetMenuBar() : nullptr;
    const int index = bar ? bar->FindMenu("Edit") : wxNOT_FOUND;
    if (index == wxNOT_FOUND)
        return;
    // PopupMenu returns after the menu closes, so the copy can be freed at the end of the scope.
    std::unique_ptr<wxMenu> menu(CopyMenu(*bar->GetMenu(size_t(index))));
    Ctrl()->PopupMenu(menu.get(), where);
}

void CQuireWinView::OnSetFocus(wxFocusEvent& event) {
    event.Skip();
    g_current = this;
    // Deferred so focus handling finishes before any question appears. After a Declined, Reloaded
    // or ReloadFailed result, focus gains within 500 ms skip the check. For example, if the user
    // declines at 10000 ms, a focus gain before 10500 ms asks nothing.
    CallAfter([this] {
        if (wxGetLocalTimeMillis() < m_quietFocusUntil)
            return;
        CQuireWinDoc* doc = Doc();
        if (!doc)
            return;
        const ExternalCheck result = doc->CheckExternalModification();
        if (result == ExternalCheck::Declined || result == ExternalCheck::Reloaded ||
            result == ExternalCheck::ReloadFailed)
            m_quietFocusUntil = wxGetLocalTimeMillis() + kQuietFocusMillis;
    });
}

bool CQuireWinView::PasteSpecial() {
    return Hooks().pasteSpecial && Hooks().pasteSpecial(*this);
}

void CQuireWinView::OnKillFocus(wxFocusEvent& event) {
    event.Skip();
    // Cleared only while it still points here, so another view's claim is left alone.
    if (g_current == this)
        g_current = nullptr;
}

// Each view refreshes the status panes, which check for the active child themselves; only the
// focused view runs the idle hook.
void CQuireWinView::OnIdle(wxIdleEvent& event) {
    event.Skip();
    UpdateStatusPanes();
    if (g_current == this && Hooks().idleStep)
        Hooks().idleStep(*this);
}

// Only from idle time: the status bar redraws at once, which must not happen while the
// component paints (it reports caret moves from inside its paint handler).
void CQuireWinView::UpdateStatusPanes() {
    app::MainFrame* frame = App().Frame();
    if (!frame || !Ctrl() || frame->GetActiveChild() != GetFrame())
        return;
    wxStatusBar* bar = frame->GetStatusBar();
    // Field 1 shows the position and field 2 shows "OVR" in overtype mode. A bar with fewer than
    // three fields is left alone.
    if (!bar || bar->GetFieldsCount() < 3)
        return;
    const wxString position = ToWx(PositionPaneText(Buffer()));
    const wxString overtype = Ctrl()->GetOvertype() ? "OVR" : "";
    // Fields are set only on change, since this runs on every idle cycle.
    if (bar->GetStatusText(1) != position)
        bar->SetStatusText(position, 1);
    if (bar->GetStatusText(2) != overtype)
        bar->SetStatusText(overtype, 2);
}

}  // namespace quire::editor::ui
