#pragma once
// The command helper's data: the palettes of picture buttons and the menu that switches
// between them, read from the help file "QUIREHLP.INI" of the program directory.

#include <istream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quire::wizards {

/// The byte in a button's text that marks where the caret goes after the insertion.
inline constexpr char kHelperCaretMarker = static_cast<char>(0xA4);
/// The most buttons one palette may have (the helper reserves a command id for each).
inline constexpr int kMaxHelperButtons = 256;
/// Palette numbers run from 0 to this.
inline constexpr int kMaxHelperPalette = 999;
/// Longest line of the help file; longer lines are cut.
inline constexpr size_t kHelperLineLimit = 511;

/// One entry of the helper's menu bar: a pop-up menu (with entries) or an item that
/// switches to a palette.
struct HelperMenuEntry {
    bool popup = false;
    std::string text;
    int palette = 0;                       // items only
    std::vector<HelperMenuEntry> entries;  // pop-ups only
};

/// The menu section of the help file, and what in it was refused.
struct HelperMenu {
    std::vector<HelperMenuEntry> entries;
    std::vector<std::string> problems;
};

/// Reads the menu section at the start of the help file.
HelperMenu ReadHelperMenu(std::istream& in);

/// The text of the menu item that switches to palette, when the menu has one.
std::optional<std::string> MenuItemText(const std::vector<HelperMenuEntry>& entries, int palette);

/// One button of a palette.
struct HelperButton {
    /// A palette-switch button: switches to palette `target`; description is its title.
    bool switchesPalette = false;
    int target = 0;
    /// Shown in the status bar when the mouse points at the button.
    std::string description;
    /// The text inserted into the editor (may hold kHelperCaretMarker), as UTF-8 with the
    /// marker byte kept.
    std::string text;
};

/// Meaning of one raw button text (see the help file's layout); the raw text's
/// bytes are Latin-1 apart from the caret marker.
HelperButton InterpretButtonText(const std::string& raw, bool block, bool blockHasLines,
                                 const std::string& blockTitle);

/// One palette: its buttons and the layout of the button grid.
struct HelperPalette {
    int number = 0;
    int count = 0;
    int columns = 0;
    int rows = 0;
    /// The picture strip's file name in the pictures folder (no folder part).
    std::string picture;
    std::vector<HelperButton> buttons;
};

/// The grid of count buttons asked in rows of `columns`: rows = count / columns rounded up,
/// then columns = count / rows rounded up.
struct HelperGrid {
    int columns = 0;
    int rows = 0;
};
HelperGrid LayoutHelperButtons(int count, int columns);

/// A palette read from the help file, or why it cannot be used.
struct HelperPaletteResult {
    std::optional<HelperPalette> palette;
    std::string error;
};

/// Finds palette `number` (the first line whose words are "toolbar" and the number) and
/// reads its buttons. A palette without buttons or columns, with more than
/// kMaxHelperButtons buttons, with fewer button texts than it announces, or whose picture
/// name is not a plain file name is refused with a message.
HelperPaletteResult ReadHelperPalette(std::istream& in, int number);

/// The text for the clipboard: the text to insert without its first caret marker.
std::string HelperClipboardText(const std::string& text);

/// The text with its CR LF line ends (those of a block) replaced by `lineEnd`.
std::string WithLineEnds(const std::string& text, const std::string& lineEnd);

/// A rectangle of the screen.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

/// Where a window of width x height whose saved top-left corner is (left, top) is put so
/// that it can be seen: on the display that holds its title bar (the band of 40 x 20
/// pixels at its top-left corner), else at (defaultLeft, defaultTop); then moved wholly
/// onto that display. Without displays the saved place is kept.
std::pair<int, int> KeepOnScreen(int left, int top, int width, int height,
                                 const std::vector<ScreenRect>& displays, int defaultLeft,
                                 int defaultTop);

}  // namespace quire::wizards
