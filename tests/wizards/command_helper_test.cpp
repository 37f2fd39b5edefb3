/*
 * Tests the command helper's pure logic. This covers reading the menu section of the help file
 * into nested entries, reading one numbered palette's buttons, laying buttons out in a grid, and
 * refusing bad toolbar headers with a message. It also covers turning button text into clipboard
 * text and editor line ends, and keeping a saved window position on a display. Menu and palette
 * reads share one text format: a StartMenus…EndMenus section, then toolbar headers, each followed
 * by its button lines.
 */
#include "wizards/core/command_helper.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quire::wizards {
namespace {

// Expected texts splice in this one-character string, so the tests hold whatever character
// kHelperCaretMarker is.
const std::string kMarker(1, kHelperCaretMarker);

// Wraps a whole file string in a stream and asks for palette number; the stream lives only for the
// call and the result is returned by value.
HelperPaletteResult Palette(const std::string& file, int number) {
    std::istringstream in(file);
    return ReadHelperPalette(in, number);
}

TEST(CommandHelperMenu, ReadsNestedMenusItemsAndComments) {
    // Covers lines starting with % being skipped, menu/endmenu nesting, trailing spaces trimmed
    // ("&Arrows  " becomes "&Arrows"), the title cut to 39 characters, and the item after EndMenus
    // ignored.
    std::istringstream in(
        "% the helper's menu\n"
        "StartMenus\n"
        "menu &Symbols\n"
        "  1 &Greek letters\n"
        "  menu &More\n"
        "    2 &Arrows  \n"
        "  endmenu\n"
        "endmenu\n"
        "3 &Environments and a title far longer than thirty-nine characters\n"
        "EndMenus\n"
        "4 not in the menu\n");
    const HelperMenu menu = ReadHelperMenu(in);
    EXPECT_TRUE(menu.problems.empty());
    ASSERT_EQ(menu.entries.size(), 2u);
    const HelperMenuEntry& symbols = menu.entries[0];
    EXPECT_TRUE(symbols.popup);
    EXPECT_EQ(symbols.text, "&Symbols");
    ASSERT_EQ(symbols.entries.size(), 2u);
    EXPECT_EQ(symbols.entries[0].palette, 1);
    EXPECT_EQ(symbols.entries[1].entries.at(0).text, "&Arrows");
    EXPECT_EQ(menu.entries[1].text, "&Environments and a title far longer th");
    // MenuItemText searches nested popups by palette number; 4 lies after EndMenus, so no entry
    // carries it and the result is nullopt.
    EXPECT_EQ(MenuItemText(menu.entries, 2), "&Arrows");
    EXPECT_EQ(MenuItemText(menu.entries, 4), std::nullopt);
}

TEST(CommandHelperMenu, RefusesWordsThatAreNoPaletteNumber) {
    // "foo", "-1" and "1000" each add one problem and no entry, so only palette 7 survives.
    std::istringstream in("StartMenus\nfoo bar\n-1 minus\n1000 too big\n7 fine\nEndMenus\n");
    const HelperMenu menu = ReadHelperMenu(in);
    ASSERT_EQ(menu.entries.size(), 1u);
    EXPECT_EQ(menu.entries[0].palette, 7);
    EXPECT_EQ(menu.problems.size(), 3u);
}

TEST(CommandHelperPalette, ReadsLinesBlocksAndSwitchButtons) {
    // Palette 1's header and lines come first and must be skipped. The header keyword matches in
    // either case, and a % comment and CRLF may follow the picture name.
    const std::string file =
        "StartMenus\n1 Greek\nEndMenus\n"
        "toolbar 1 2 8 other.bmp\n\\beta\n\\gamma\n"
        "TOOLBAR 2 5 8 greek.bmp % a comment\r\n"
        "\\frac{" +
        kMarker +
        "}{}\r\n"
        "STARTBLOCK:Matrix\n"
        "\\begin{pmatrix}" +
        kMarker +
        "\n"
        "\\end{pmatrix}\n"
        "ENDBLOCK\n"
        "STARTBLOCK:alone\n"
        "ENDBLOCK\n"
        "!1 Greek letters\n"
        "caf\xe9\n";
    const HelperPaletteResult result = Palette(file, 2);
    ASSERT_TRUE(result.palette) << result.error;
    const HelperPalette& p = *result.palette;
    EXPECT_EQ(p.picture, "greek.bmp");
    // The header asked for 8 columns but there are only 5 buttons, so the grid narrows to 5 × 1.
    EXPECT_EQ(p.columns, 5);
    EXPECT_EQ(p.rows, 1);
    ASSERT_EQ(p.buttons.size(), 5u);
    EXPECT_EQ(p.buttons[0].text, "\\frac{" + kMarker + "}{}");
    EXPECT_EQ(p.buttons[1].description, "Matrix");
    // Block lines are joined with \r\n after each line, whatever line ends the file used; the name
    // after STARTBLOCK: becomes the description.
    EXPECT_EQ(p.buttons[1].text, "\\begin{pmatrix}" + kMarker + "\r\n\\end{pmatrix}\r\n");
    // An empty block yields its own name plus \r\n as the text.
    EXPECT_EQ(p.buttons[2].text, "alone\r\n");
    // A line starting with ! is a switch button: the number after it is the target palette and the
    // rest is the description.
    EXPECT_TRUE(p.buttons[3].switchesPalette);
    EXPECT_EQ(p.buttons[3].target, 1);
    EXPECT_EQ(p.buttons[3].description, "Greek letters");
    // Latin-1 text arrives as UTF-8.
    EXPECT_EQ(p.buttons[4].text, "caf\xc3\xa9");
}

TEST(CommandHelperPalette, LaysOutTheGrid) {
    struct Case {
        int count, columns, wantColumns, wantRows;
    } cases[] = {{24, 8, 8, 3}, {10, 8, 5, 2}, {3, 8, 3, 1}, {7, 1, 1, 7}, {9, 4, 3, 3}};
    for (const Case& c : cases) {
        const HelperGrid grid = LayoutHelperButtons(c.count, c.columns);
        EXPECT_EQ(grid.columns, c.wantColumns) << c.count << " in rows of " << c.columns;
        EXPECT_EQ(grid.rows, c.wantRows) << c.count << " in rows of " << c.columns;
    }
}

TEST(CommandHelperPalette, RefusesBadPalettesWithAMessage) {
    struct Case {
        const char* line;
        const char* inMessage;
    } cases[] = {
        {"toolbar 1 0 8 a.bmp", "0 buttons"},
        {"toolbar 1 3 0 a.bmp", "0 columns"},
        {"toolbar 1 100000000 8 a.bmp", "100000000 buttons"},
        {"toolbar 1 99999999999999999999 8 a.bmp", "buttons"},
        {"toolbar 1 -2 8 a.bmp", "-2 buttons"},
        {"toolbar 1 3 8 ../../etc/passwd", "not a file name"},
        {"toolbar 1 3 8 sub\\a.bmp", "not a file name"},
        {"toolbar 1 3 8 ..", "not a file name"},
        {"toolbar 1 3 8", "needs"},
        {"toolbar 2 3 8 a.bmp", "no palette 1"},
        {"toolbar 1 5 8 a.bmp", "announces 5 buttons but the file ends after 3"},
    };
    for (const Case& c : cases) {
        // Each header is followed by three button lines a, b, c. The header's count is checked
        // against them, so "5 buttons" fails after 3, and "toolbar 2" finds no palette 1.
        const HelperPaletteResult result = Palette(std::string(c.line) + "\na\nb\nc\n", 1);
        EXPECT_FALSE(result.palette) << c.line;
        EXPECT_NE(result.error.find(c.inMessage), std::string::npos)
            << c.line << ": " << result.error;
    }
    // A block still open at the end of the file refuses the whole palette.
    const HelperPaletteResult open = Palette("toolbar 1 1 1 a.bmp\nSTARTBLOCK:x\nline\n", 1);
    EXPECT_FALSE(open.palette);
    EXPECT_NE(open.error.find("ENDBLOCK"), std::string::npos);
}

TEST(CommandHelperText, ClipboardDropsTheMarkerAndLineEndsFollowTheEditor) {
    EXPECT_EQ(HelperClipboardText("\\hat{" + kMarker + "}"), "\\hat{}");
    EXPECT_EQ(HelperClipboardText("\\alpha"), "\\alpha");
    // Only \r\n pairs are rewritten to the editor's line end; the marker stays for the caret.
    EXPECT_EQ(WithLineEnds("a\r\nb" + kMarker + "\r\n", "\n"), "a\nb" + kMarker + "\n");
    EXPECT_EQ(WithLineEnds("a\r\n", "\r\n"), "a\r\n");
}

TEST(CommandHelperPlace, KeepsTheSavedPositionOnScreen) {
    const std::vector<ScreenRect> one{{0, 0, 1280, 1024}};
    const std::vector<ScreenRect> two{{0, 0, 1280, 1024}, {1280, 0, 800, 600}};
    struct Case {
        int left, top;
        const std::vector<ScreenRect>* displays;
        std::pair<int, int> want;
    } cases[] = {
        {300, 200, &one, {300, 200}},        // on screen: kept
        {5000, 4000, &one, {400, 250}},      // a display that is gone: the default
        {-32000, -32000, &one, {400, 250}},  // a minimised window's place
        {1250, 1010, &one, {1180, 924}},     // hanging over the edge: moved in
        {1300, 100, &two, {1300, 100}},      // on the second display
        {2000, 550, &two, {1980, 500}},      // partly off the second display
    };
    // Windows are 100 × 100 and the default is 400,250. For example, 2000,550 on the second
    // display (left 1280, width 800, height 600) moves to 1280 + 800 − 100 = 1980 and 600 − 100 =
    // 500.
    for (const Case& c : cases)
        EXPECT_EQ(KeepOnScreen(c.left, c.top, 100, 100, *c.displays, 400, 250), c.want)
            << c.left << "," << c.top;
    // With no displays known, the saved position is returned unchanged rather than the default.
    EXPECT_EQ(KeepOnScreen(-50, -50, 100, 100, {}, 400, 250), std::make_pair(-50, -50));
}

}  // namespace
}  // namespace quire::wizards
