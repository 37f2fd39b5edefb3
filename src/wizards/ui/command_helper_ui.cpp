/*
 * Runs the Quire Helper, a floating tool window whose menus and button palettes are read from
 * QUIREHLP.INI in the program folder. Choosing a menu item loads a palette: its button pictures
 * are cut from a strip image in the QUIREHLP folder and shown by HelperToolBar, which forwards
 * clicks to the frame as command ids. A button either switches to another palette or inserts its
 * text into the active TeX editor, falling back to the clipboard. g_helper holds the one open
 * window, and its position is kept in the profile between openings. The subsystem adds the Help
 * menu entry and closes the window when the main frame closes.
 */
#include "wizards/ui/command_helper_ui.h"

#include <wx/clipbrd.h>
#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/docview.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/stc/stc.h>

#include <fstream>
#include <functional>
#include <vector>

#include "app/core/command_ids.h"
#include "app/core/profile.h"
#include "app/ui/main_frame.h"
#include "editor/ui/quire_win_view.h"
#include "platform/paths.h"
#include "wizards/core/command_helper.h"

namespace quire::wizards::ui {
namespace {

namespace ids = app::ids;
using editor::ui::CQuireWinView;

// Each button k gets the id kHelperButtonFirst + k, so every possible button needs an id in that
// range.
static_assert(kMaxHelperButtons <= ids::kHelperButtonCount);
// Palette numbers run from 0 to kMaxHelperPalette, which needs one id more than the maximum, hence
// the strict comparison.
static_assert(kMaxHelperPalette < ids::kHelperPaletteCount);
static_assert(ids::kHelperPaletteFirst + ids::kHelperPaletteCount <= wxID_LOWEST,
              "the helper's ids must stay below the standard ids");

constexpr const char* kHelpFile = "QUIREHLP.INI";
constexpr const char* kPictureFolder = "QUIREHLP";
constexpr const char* kSection = "HelperWindow";

app::QuireApp& App() {
    return wxGetApp();
}

/// The TeX editor of the active document window, or nullptr.
CQuireWinView* ActiveTeXView() {
    wxDocManager* manager = App().DocManager();
    return manager ? dynamic_cast<CQuireWinView*>(manager->GetCurrentView()) : nullptr;
}

std::string HelpFilePath() {
    return (std::filesystem::path(App().ProgramDirectory()) / kHelpFile).string();
}

/// A picture from the strip drawn in the colour of button texts: the strip is dark
/// symbols on white, so how dark a pixel is becomes how opaque it is.
wxBitmap ButtonImage(const wxImage& strip, int index, int width) {
    // Picture k spans columns k*width to (k+1)*width of the strip, at the strip's full height.
    wxImage image = strip.GetSubImage(wxRect(index * width, 0, width, strip.GetHeight()));
    // The image is three pixels higher than the strip.
    image.Resize(wxSize(width, strip.GetHeight() + 3), wxPoint(0, 1), 255, 255, 255);
    image.InitAlpha();
    const wxColour ink = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    const int pixels = image.GetWidth() * image.GetHeight();
    for (int i = 0; i < pixels; ++i) {
        // A white pixel (255,255,255) gives alpha 0, black gives 255, and a mid grey of 128 gives
        // 127. The colour itself is then replaced by the button-text colour, so the symbols follow
        // the system theme.
        const int grey = (rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2]) / 3;
        alpha[i] = static_cast<unsigned char>(255 - grey);
        rgb[3 * i] = ink.Red();
        rgb[3 * i + 1] = ink.Green();
        rgb[3 * i + 2] = ink.Blue();
    }
    return wxBitmap(image);
}

// The button grid of the current palette. It never takes the keyboard focus, so a click
// leaves the focus where it was; a click on button k sends the command
// kHelperButtonFirst + k to the frame.
class HelperToolBar final : public wxWindow {
public:
    // wxBG_STYLE_PAINT is required by wxAutoBufferedPaintDC and stops a separate background erase
    // that would flicker.
    explicit HelperToolBar(wxWindow* parent) : wxWindow(parent, wxID_ANY) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &HelperToolBar::OnPaint, this);
        Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { SetHot(HitTest(e.GetPosition())); });
        Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
            // Leaving the window cancels the press, so a release after dragging back onto the
            // button does not click.
            m_pressed = -1;
            SetHot(-1);
        });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
            m_pressed = HitTest(e.GetPosition());
            Refresh();
        });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
            const int button = HitTest(e.GetPosition());
            // A click counts only when the release is over the same button that was pressed.
            const bool clicked = button >= 0 && button == m_pressed;
            m_pressed = -1;
            Refresh();
            if (clicked) {
                wxCommandEvent command(wxEVT_MENU, ids::kHelperButtonFirst + button);
                command.SetEventObject(this);
                // The frame's OnButton is bound to this id range.
                GetParent()->GetEventHandler()->ProcessEvent(command);
            }
        });
    }

    // Refusing focus keeps the editor's caret and selection in place when a button is clicked.
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

    /// Shows the images in a grid of columns x rows buttons; returns the grid's size.
    wxSize SetButtons(std::vector<wxBitmap> images, int columns, int rows) {
        m_images = std::move(images);
        m_columns = columns;
        m_rows = rows;
        m_hot = m_pressed = -1;
        // All buttons take the size of the first picture; the strip gives each one the same width.
        const wxSize image = m_images.empty() ? wxSize() : m_images.front().GetSize();
        // A button is 7 pixels wider and 6 pixels higher than its image.
        m_button = wxSize(image.x + 7, image.y + 6);
        const wxSize size(m_button.x * m_columns, m_button.y * m_rows);
        SetMinSize(size);
        SetSize(size);
        Refresh();
        return size;
    }

    /// Called with the button under the mouse (-1: none).
    std::function<void(int)> onHot;

private:
    int HitTest(const wxPoint& at) const {
        // Also guards the divisions below while no palette is loaded and the button size is zero.
        if (m_button.x <= 0 || m_button.y <= 0 || at.x < 0 || at.y < 0)
            return -1;
        const int column = at.x / m_button.x, row = at.y / m_button.y;
        const int index = row * m_columns + column;
        // Cells in an incomplete last row that have no picture give -1.
        if (column >= m_columns || row >= m_rows || index >= int(m_images.size()))
            return -1;
        return index;
    }

    // onHot fires only when the hot button changes, not on every mouse move.
    void SetHot(int button) {
        if (button == m_hot)
            return;
        m_hot = button;
        Refresh();
        if (onHot)
            onHot(button);
    }

    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
        dc.Clear();
        for (int k = 0; k < int(m_images.size()); ++k) {
            const wxRect cell((k % m_columns) * m_button.x, (k / m_columns) * m_button.y,
                              m_button.x, m_button.y);
            int flags = 0;
            if (k == m_hot)
                flags |= wxCONTROL_CURRENT;
            if (k == m_pressed)
                flags |= wxCONTROL_PRESSED;
            // Deflating by one pixel leaves a gap between neighbouring buttons.
            wxRendererNative::Get().DrawPushButton(this, dc, wxRect(cell).Deflate(1), flags);
            const wxSize image = m_images[k].GetSize();
            // A pressed button draws its picture one pixel down and right, so it looks pushed in.
            const int shift = k == m_pressed ? 1 : 0;
            dc.DrawBitmap(m_images[k], cell.x + (cell.width - image.x) / 2 + shift,
                          cell.y + (cell.height - image.y) / 2 + shift, true);
        }
    }

    std::vector<wxBitmap> m_images;
    int m_columns = 1;
    int m_rows = 0;
    wxSize m_button;
    int m_hot = -1;
    int m_pressed = -1;
};

class CLookUpFrame;
// The single open helper window; set by the constructor and cleared by the destructor and
// SaveAndDestroy, so OpenHelper can tell whether one exists.
CLookUpFrame* g_helper = nullptr;

class CLookUpFrame final : public wxFrame {
public:
    CLookUpFrame(wxWindow* owner, const wxPoint& where)
        : wxFrame(owner, wxID_ANY, "Quire Helper", where, wxDefaultSize,
                  wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW |
                      wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR) {
        g_helper = this;
        CreateStatusBar(1, wxSTB_SHOW_TIPS | wxSTB_ELLIPSIZE_END | wxFULL_REPAINT_ON_RESIZE);
        m_bar = new HelperToolBar(this);
        m_bar->onHot = [this](int button) { ShowDescription(button); };
        BuildMenu();

        Bind(wxEVT_MENU, &CLookUpFrame::OnPaletteItem, this, ids::kHelperPaletteFirst,
             ids::kHelperPaletteFirst + ids::kHelperPaletteCount - 1);
        Bind(wxEVT_MENU, &CLookUpFrame::OnButton, this, ids::kHelperButtonFirst,
             ids::kHelperButtonFirst + ids::kHelperButtonCount - 1);
        // Every palette item is always enabled.
        Bind(
            wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, ids::kHelperPaletteFirst,
            ids::kHelperPaletteFirst + ids::kHelperPaletteCount - 1);
        // Closing is never vetoed; it always saves the position and destroys the window.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { SaveAndDestroy(); });
    }

    ~CLookUpFrame() override {
        if (g_helper == this)
            g_helper = nullptr;
    }

    /// Shows palette number; a palette that cannot be shown leaves the window as it was.
    bool SwitchTo(int number) {
        m_palette = number;
        std::ifstream in(HelpFilePath(), std::ios::binary);
        if (!in)
            return Refuse("The help file " + HelpFilePath() + " cannot be read.");
        HelperPaletteResult read = ReadHelperPalette(in, number);
        if (!read.palette)
            return Refuse(read.error);
        const HelperPalette& palette = *read.palette;
        const std::string picture =
            (std::filesystem::path(App().ProgramDirectory()) / kPictureFolder / palette.picture)
                .string();
        wxImage strip;
        {
            // Suppresses wx's own error message for a failed load, so only Refuse reports it.
            wxLogNull quiet;
            if (!platform::PathExists(picture) ||
                !strip.LoadFile(wxString::FromUTF8(picture), wxBITMAP_TYPE_BMP) || !strip.IsOk())
                return Refuse("The picture " + picture + " cannot be loaded.");
        }
        // A 160-pixel strip with 10 buttons gives 16-pixel buttons.
        const int width = strip.GetWidth() / palette.count;
        if (width <= 0)
            return Refuse("The picture " + palette.picture + " is narrower than its " +
                          std::to_string(palette.count) + " buttons.");
        std::vector<wxBitmap> images;
        for (int k = 0; k < palette.count; ++k)
            images.push_back(ButtonImage(strip, k, width));
        m_buttons = palette.buttons;

        // The title is the menu text of the palette, or else the description of the switching
        // button that led here. wxStripMenuCodes removes mnemonic markers such as "&".
        std::string title = MenuItemText(m_menu.entries, number).value_or(m_switchTitle);
        SetTitle("Quire Helper - " + wxStripMenuCodes(wxString::FromUTF8(title)));
        const wxSize grid = m_bar->SetButtons(std::move(images), palette.columns, palette.rows);
        m_bar->Show();
        // The client area is sized to the grid, so the frame fits the buttons exactly.
        SetClientSize(grid);
        m_bar->SetPosition(wxPoint(0, 0));
        SetStatusText(wxEmptyString);
        return true;
    }

    void HideButtons() { m_bar->Hide(); }

    /// Stores the window's place and destroys it.
    bool SaveAndDestroy() {
        const wxPoint where = GetPosition();
        app::Profile& profile = App().GetProfile();
        profile.PutInt(kSection, "Left", where.x);
        profile.PutInt(kSection, "Top", where.y);
        // Destroy is deferred, so g_helper is cleared at once to let a new OpenHelper create a
        // fresh window.
        Destroy();
        g_helper = nullptr;
        return true;
    }

private:
    bool Refuse(const std::string& why) {
        wxBell();
        SetStatusText(wxString::FromUTF8(why));
        App().Console().Write("Quire Helper: " + why + "\n");
        return false;
    }

    void BuildMenu() {
        std::ifstream in(HelpFilePath(), std::ios::binary);
        auto* bar = new wxMenuBar;
        // Without the help file the menu bar stays empty.
        if (in) {
            m_menu = ReadHelperMenu(in);
            // Problems found while reading the menu are written to the console but do not stop it
            // being built.
            for (const std::string& problem : m_menu.problems)
                App().Console().Write("Quire Helper: " + problem + "\n");
            for (const HelperMenuEntry& entry : m_menu.entries) {
                if (entry.popup) {
                    auto* menu = new wxMenu;
                    Fill(menu, entry.entries);
                    bar->Append(menu, wxString::FromUTF8(entry.text));
                } else {
                    // An item at the top level gets a menu of its own.
                    auto* menu = new wxMenu;
                    // A menu bar holds only menus, so the item is wrapped in a menu of the same
                    // title.
                    menu->Append(ids::kHelperPaletteFirst + entry.palette,
                                 wxString::FromUTF8(entry.text));
                    bar->Append(menu, wxString::FromUTF8(entry.text));
                }
            }
        }
        SetMenuBar(bar);
    }

    // Recurses into nested popups; each leaf item gets the id kHelperPaletteFirst plus its palette
    // number.
    void Fill(wxMenu* menu, const std::vector<HelperMenuEntry>& entries) {
        for (const HelperMenuEntry& entry : entries) {
            if (entry.popup) {
                auto* sub = new wxMenu;
                Fill(sub, entry.entries);
                menu->AppendSubMenu(sub, wxString::FromUTF8(entry.text));
            } else {
                menu->Append(ids::kHelperPaletteFirst + entry.palette,
                             wxString::FromUTF8(entry.text));
            }
        }
    }

    void OnPaletteItem(wxCommandEvent& e) {
        const int number = e.GetId() - ids::kHelperPaletteFirst;
        // Ids for palette 0 or above kMaxHelperPalette fall in the bound range but are ignored.
        if (number >= 1 && number <= kMaxHelperPalette)
            SwitchTo(number);
    }

    void ShowDescription(int button) {
        if (button < 0 || button >= int(m_buttons.size())) {
            SetStatusText(wxEmptyString);
            return;
        }
        const HelperButton& b = m_buttons[size_t(button)];
        // "->" marks buttons that switch to another palette instead of inserting text.
        SetStatusText(wxString::FromUTF8((b.switchesPalette ? "->" : "") + b.description));
    }

    void OnButton(wxCommandEvent& e) {
        const int button = e.GetId() - ids::kHelperButtonFirst;
        if (button < 0 || button >= int(m_buttons.size()))
            return;
        // Taken by value because SwitchTo replaces m_buttons, which would leave a reference
        // dangling.
        const HelperButton b = m_buttons[size_t(button)];
        if (b.switchesPalette) {
            m_switchTitle = b.description;
            SwitchTo(b.target);
            return;
        }
        if (CQuireWinView* view = ActiveTeXView(); view && view->Ctrl()) {
            // The inserted text uses the editor's own line ends, so a CRLF document gets "\r\n".
            const int eol = view->Ctrl()->GetEOLMode();
            const std::string lineEnd = eol == wxSTC_EOL_CRLF ? "\r\n"
                                        : eol == wxSTC_EOL_CR ? "\r"
                                                              : "\n";
            // The editor takes the focus; its window is not raised over the helper.
            view->InsertTemplate(WithLineEnds(b.text, lineEnd));
            view->Ctrl()->SetFocus();
            return;
        }
        // With no TeX editor active, the text is prepared for the clipboard with "\n" line ends.
        const std::string text = WithLineEnds(HelperClipboardText(b.text), "\n");
        wxClipboardLocker lock;
        // When the clipboard cannot be opened, a bell is the only sign.
        if (!lock) {
            wxBell();
            return;
        }
        wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
        SetStatusText("Copied to the clipboard");
    }

    HelperToolBar* m_bar = nullptr;
    HelperMenu m_menu;
    std::vector<HelperButton> m_buttons;
    int m_palette = 0;
    std::string m_switchTitle;
};

std::vector<ScreenRect> Displays() {
    std::vector<ScreenRect> displays;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        // Client areas exclude taskbars and docked bars, so the window is kept where it can be
        // used.
        const wxRect r = wxDisplay(i).GetClientArea();
        displays.push_back({r.x, r.y, r.width, r.height});
    }
    return displays;
}

void OpenHelper() {
    // Only one helper exists: a second request shows and raises the open one.
    if (g_helper) {
        g_helper->Show();
        g_helper->Raise();
        return;
    }
    app::MainFrame* owner = App().Frame();
    const wxPoint mainPlace = owner ? owner->GetPosition() : wxPoint(0, 0);
    // With no saved place, the window opens 200 pixels right of and 150 pixels below the main
    // frame.
    const int defaultLeft = mainPlace.x + 200, defaultTop = mainPlace.y + 150;
    const app::Profile& profile = App().GetProfile();
    const int left = profile.GetInt(kSection, "Left", defaultLeft);
    const int top = profile.GetInt(kSection, "Top", defaultTop);

    auto* frame = new CLookUpFrame(owner, wxPoint(left, top));
    // Loading palette 0 and then hiding its buttons opens the window with just its menu and status
    // bar; the title is then reset to the plain name.
    frame->SwitchTo(0);
    frame->HideButtons();
    frame->SetTitle("Quire Helper");
    // The saved place may be on a display that is no longer there.
    const wxSize size = frame->GetSize();
    const auto [x, y] =
        KeepOnScreen(left, top, size.x, size.y, Displays(), defaultLeft, defaultTop);
    frame->Move(x, y);
    frame->Show();
}

class CommandHelperSubsystem final : public app::Subsystem {
public:
    void OnFrameCreated(app::QuireApp&, app::MainFrame& frame) override {
        if (wxMenuBar* bar = frame.GetMenuBar()) {
            const int helpIndex = bar->FindMenu("Help");
            if (helpIndex != wxNOT_FOUND) {
                wxMenu* help = bar->GetMenu(size_t(helpIndex));
                size_t at = 0;
                const bool found = help->FindChildItem(ids::kHelpQuickStart, &at) != nullptr;
                // The entry goes right after Quick Start when that item exists, else at the end of
                // the Help menu; without a Help menu only the command is bound.
                help->Insert(found ? at + 1 : help->GetMenuItemCount(), ids::kQuireHelper,
                             "&Quire Helper...", "Open the Quire Helper window");
            }
        }
        frame.Bind(
            wxEVT_MENU, [](wxCommandEvent&) { OpenHelper(); }, ids::kQuireHelper);
    }

    bool OnFrameClosing(app::QuireApp&) override {
        if (g_helper)
            g_helper->SaveAndDestroy();
        return true;
    }
};

}  // namespace

// Factory for the subsystem that registers the helper with the application.
std::unique_ptr<app::Subsystem> MakeCommandHelperSubsystem() {
    return std::make_unique<CommandHelperSubsystem>();
}

}  // namespace quire::wizards::ui
