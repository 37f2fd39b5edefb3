/*
 * Parses the command helper's help file: the menu section at its start becomes nested pop-ups and
 * palette-switch items, and one palette's lines after its "toolbar" line become buttons and a grid
 * size; it also places a saved window so it can be seen. Both readers start from ReadLines, which
 * drops a trailing CR and cuts each line to kHelperLineLimit. The menu goes through WordReader and
 * the recursive ReadEntries, which collect refusals in problems and go on. ReadHelperPalette stops
 * at its first error and returns a message. Button texts pass through ToUtf8, which turns Latin-1
 * bytes into UTF-8 but can keep one caret marker as its raw byte for the editor.
 */
#include "wizards/core/command_helper.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quire::wizards {
namespace {

// Pop-ups nest; a file that never closes them cannot nest deeper than this.
constexpr int kMaxMenuDepth = 16;
// Menu texts are cut to 39 characters. The rest of a comment's line is cut to 79, then read and
// thrown away.
constexpr size_t kMenuTextLimit = 39;
constexpr size_t kCommentLimit = 79;

// The case-blind compare is for ASCII only; the cast to unsigned char keeps tolower defined for
// bytes of 0x80 and above.
bool IEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool IStartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && IEquals(text.substr(0, prefix.size()), prefix);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

/// A whole number made of the whole word.
std::optional<long> Number(std::string_view word) {
    long value = 0;
    const char* end = word.data() + word.size();
    // from_chars takes a leading minus, so "-3" gives -3 and callers must check the range; "+3",
    // "3a" and "" are refused.
    auto [ptr, ec] = std::from_chars(word.data(), end, value);
    if (word.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

/// The lines of the file without their line ends, each cut to the line limit.
std::vector<std::string> ReadLines(std::istream& in) {
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // A CR LF file leaves a CR at the end of each line after getline; it is removed so words
        // and texts never end in it.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kHelperLineLimit)
            line.resize(kHelperLineLimit);
        lines.push_back(std::move(line));
    }
    return lines;
}

/// Reads blank-separated words and the rest of a word's line.
class WordReader {
public:
    explicit WordReader(std::vector<std::string> lines) : m_lines(std::move(lines)) {}

    // Skips blanks and empty lines. m_pos is left just after the word, so RestOfLine reads on from
    // there.
    std::optional<std::string> Next() {
        while (m_line < m_lines.size()) {
            const std::string& line = m_lines[m_line];
            while (m_pos < line.size() && IsBlank(line[m_pos]))
                ++m_pos;
            if (m_pos < line.size()) {
                const size_t start = m_pos;
                while (m_pos < line.size() && !IsBlank(line[m_pos]))
                    ++m_pos;
                return line.substr(start, m_pos - start);
            }
            ++m_line;
            m_pos = 0;
        }
        return std::nullopt;
    }

    /// The rest of the current line after the word just read (leading blanks skipped),
    /// cut to limit characters; the next word starts on the following line.
    std::string RestOfLine(size_t limit) {
        std::string rest;
        if (m_line < m_lines.size()) {
            const std::string& line = m_lines[m_line];
            size_t start = m_pos;
            while (start < line.size() && IsBlank(line[start]))
                ++start;
            rest = line.substr(start);
            while (!rest.empty() && IsBlank(rest.back()))
                rest.pop_back();
            if (rest.size() > limit)
                rest.resize(limit);
        }
        // The line moves on even past the end, so after the last line Next returns nullopt.
        ++m_line;
        m_pos = 0;
        return rest;
    }

private:
    std::vector<std::string> m_lines;
    size_t m_line = 0;
    size_t m_pos = 0;
};

/// Reads entries up to "endmenu" (nested) or "EndMenus"; true when "EndMenus" or the end of
/// the file ended the menu bar.
bool ReadEntries(WordReader& words, int depth, std::vector<HelperMenuEntry>& entries,
                 std::vector<std::string>& problems) {
    while (auto word = words.Next()) {
        // Next never returns an empty word, so [0] always exists. A word starting with '%' makes
        // the rest of its line a comment.
        if ((*word)[0] == '%') {
            words.RestOfLine(kCommentLimit);
        } else if (IEquals(*word, "StartMenus")) {
        } else if (IEquals(*word, "EndMenus")) {
            // "EndMenus" ends the whole bar at any depth. The true goes up, so every open level
            // returns and stores its pop-up.
            return true;
        } else if (IEquals(*word, "endmenu")) {
            // At depth 0 a stray "endmenu" is reported and skipped, and reading goes on.
            if (depth > 0)
                return false;
            problems.push_back("\"endmenu\" without a menu");
        } else if (IEquals(*word, "menu")) {
            HelperMenuEntry popup;
            popup.popup = true;
            popup.text = words.RestOfLine(kMenuTextLimit);
            // A pop-up that would reach depth 16 is refused: it is not added, and true stops the
            // whole menu, so all entries after it are dropped.
            if (depth + 1 >= kMaxMenuDepth) {
                problems.push_back("menus nested too deeply at \"" + popup.text + "\"");
                return true;
            }
            const bool ended = ReadEntries(words, depth + 1, popup.entries, problems);
            entries.push_back(std::move(popup));
            if (ended)
                return true;
        } else {
            // Any other word must be a palette number. The rest of its line is read first, so a
            // refused item's text is also skipped and not read as words.
            const std::string text = words.RestOfLine(kMenuTextLimit);
            const auto number = Number(*word);
            if (!number || *number < 0 || *number > kMaxHelperPalette) {
                problems.push_back("\"" + *word + "\" is not a palette number (0 to " +
                                   std::to_string(kMaxHelperPalette) + ")");
                continue;
            }
            HelperMenuEntry item;
            item.text = text;
            item.palette = static_cast<int>(*number);
            entries.push_back(std::move(item));
        }
    }
    return true;
}

/// The words of a line up to a word starting with "%".
std::vector<std::string> LineWords(const std::string& line) {
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && IsBlank(line[pos]))
            ++pos;
        // A word that starts with '%' ends the line's words, even in the middle of the line.
        if (pos >= line.size() || line[pos] == '%')
            break;
        const size_t start = pos;
        while (pos < line.size() && !IsBlank(line[pos]))
            ++pos;
        words.push_back(line.substr(start, pos - start));
    }
    return words;
}

/// Latin-1 bytes as UTF-8; with keepMarker the first caret marker stays the single marker
/// byte the editor looks for.
std::string ToUtf8(const std::string& latin1, bool keepMarker) {
    // Each byte of 0x80 or above becomes two bytes, for example 0xE9 gives 0xC3 0xA9. Without
    // keepMarker, markerKept starts true, so every marker byte is converted too.
    std::string out;
    out.reserve(latin1.size());
    bool markerKept = !keepMarker;
    for (char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else if (c == kHelperCaretMarker && !markerKept) {
            out += c;
            markerKept = true;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

// Refuses empty names, "." and "..", and any name with a slash, backslash or colon, so the name
// has no folder part.
bool PlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

// Never fails as a whole: refused lines end up in problems, and the return value of ReadEntries is
// not needed here.
HelperMenu ReadHelperMenu(std::istream& in) {
    HelperMenu menu;
    WordReader words(ReadLines(in));
    ReadEntries(words, 0, menu.entries, menu.problems);
    return menu;
}

// Searches depth first in menu order, so the first item for the palette wins, even when it sits
// inside a pop-up.
std::optional<std::string> MenuItemText(const std::vector<HelperMenuEntry>& entries, int palette) {
    for (const HelperMenuEntry& entry : entries) {
        if (entry.popup) {
            if (auto text = MenuItemText(entry.entries, palette))
                return text;
        } else if (entry.palette == palette) {
            return entry.text;
        }
    }
    return std::nullopt;
}

// "!N description" is a switch button: "!12 Greek letters" gives target 12 and description "Greek
// letters". A bad or out-of-range number such as "!x" or "!1000" falls through and is treated as
// text to insert. For a block with lines, raw begins with the title and CR LF, so size + 2 skips
// both, and the title becomes the description.
HelperButton InterpretButtonText(const std::string& raw, bool block, bool blockHasLines,
                                 const std::string& blockTitle) {
    HelperButton button;
    if (!raw.empty() && raw[0] == '!') {
        const size_t space = raw.find(' ');
        const std::string digits =
            raw.substr(1, space == std::string::npos ? std::string::npos : space - 1);
        const auto number = Number(digits);
        if (number && *number >= 0 && *number <= kMaxHelperPalette) {
            button.switchesPalette = true;
            button.target = static_cast<int>(*number);
            button.description =
                ToUtf8(space == std::string::npos ? std::string() : raw.substr(space + 1), false);
            return button;
        }
    }
    if (block && blockHasLines) {
        button.description = ToUtf8(blockTitle, false);
        button.text = ToUtf8(raw.substr(blockTitle.size() + 2), true);
    } else {
        button.description = ToUtf8(raw, false);
        button.text = ToUtf8(raw, true);
    }
    return button;
}

// With 10 buttons in rows of 4, rows = 3 and columns = 12 / 3 = 4. With rows of 6, rows = 2 and
// columns = 11 / 2 = 5, which spreads the buttons evenly.
HelperGrid LayoutHelperButtons(int count, int columns) {
    if (count <= 0 || columns <= 0)
        return {};
    const int rows = (count + columns - 1) / columns;
    return {(count + rows - 1) / rows, rows};
}

HelperPaletteResult ReadHelperPalette(std::istream& in, int number) {
    const std::vector<std::string> lines = ReadLines(in);
    const std::string name = "palette " + std::to_string(number);
    size_t at = lines.size();
    std::vector<std::string> words;
    for (size_t i = 0; i < lines.size(); ++i) {
        words = LineWords(lines[i]);
        // Compares optional<long> with int, so a word that is not a number never matches.
        if (words.size() >= 2 && IEquals(words[0], "toolbar") && Number(words[1]) == number) {
            at = i;
            break;
        }
    }
    if (at == lines.size())
        return {std::nullopt, "The help file has no " + name + "."};
    // words still holds the words of the found line, because the loop broke out on it.
    if (words.size() < 5)
        return {std::nullopt, "The line of " + name +
                                  " needs the number of buttons, the columns and the picture."};
    const auto count = Number(words[2]);
    const auto columns = Number(words[3]);
    if (!count || *count <= 0 || *count > kMaxHelperButtons)
        return {std::nullopt, "The " + name + " asks for " + words[2] +
                                  " buttons; a palette has 1 to " +
                                  std::to_string(kMaxHelperButtons) + "."};
    if (!columns || *columns <= 0)
        return {std::nullopt,
                "The " + name + " asks for " + words[3] + " columns; it needs at least one."};
    if (!PlainFileName(words[4]))
        return {std::nullopt, "The picture \"" + words[4] + "\" of " + name +
                                  " is not a file name in the pictures folder."};

    HelperPalette palette;
    palette.number = number;
    palette.count = static_cast<int>(*count);
    const HelperGrid grid = LayoutHelperButtons(palette.count, static_cast<int>(*columns));
    palette.columns = grid.columns;
    palette.rows = grid.rows;
    palette.picture = words[4];

    size_t i = at + 1;
    // Each line after the toolbar line that is not a block is one button, blank lines included.
    while (static_cast<int>(palette.buttons.size()) < palette.count && i < lines.size()) {
        const std::string& line = lines[i++];
        if (!IStartsWith(line, "STARTBLOCK")) {
            palette.buttons.push_back(InterpretButtonText(line, false, false, {}));
            continue;
        }
        // The optional title follows "STARTBLOCK:", whose colon is at index 10. Without the colon
        // the title is empty.
        const std::string title = line.size() > 10 && line[10] == ':' ? line.substr(11) : "";
        // The text starts with the title and CR LF so that InterpretButtonText can skip title + 2
        // characters.
        std::string text = title + "\r\n";
        bool hasLines = false;
        bool ended = false;
        for (; i < lines.size(); ++i) {
            if (IStartsWith(lines[i], "ENDBLOCK")) {
                ended = true;
                // The break skips the loop's own ++i, so this step moves past the ENDBLOCK line.
                ++i;
                break;
            }
            text += lines[i] + "\r\n";
            hasLines = true;
        }
        if (!ended)
            return {std::nullopt, "A block of " + name + " has no ENDBLOCK line."};
        palette.buttons.push_back(InterpretButtonText(text, true, hasLines, title));
    }
    if (static_cast<int>(palette.buttons.size()) < palette.count)
        return {std::nullopt, "The " + name + " announces " + std::to_string(palette.count) +
                                  " buttons but the file ends after " +
                                  std::to_string(palette.buttons.size()) + "."};
    return {std::move(palette), {}};
}

// Only the first marker is removed; any later marker bytes stay.
std::string HelperClipboardText(const std::string& text) {
    std::string out = text;
    if (const size_t marker = out.find(kHelperCaretMarker); marker != std::string::npos)
        out.erase(marker, 1);
    return out;
}

// Only CR LF pairs are replaced; a lone CR or LF is kept. For example "a\r\nb" with "\n" gives
// "a\nb".
std::string WithLineEnds(const std::string& text, const std::string& lineEnd) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += lineEnd;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

// The corner must lie on the display (left >= x, top >= y), and the 40 x 20 band at the corner
// must overlap it. The first display in the list that fits wins.
const ScreenRect* DisplayHolding(int left, int top, const std::vector<ScreenRect>& displays) {
    for (const ScreenRect& d : displays) {
        const int right = std::min(left + 40, d.x + d.width);
        const int bottom = std::min(top + 20, d.y + d.height);
        if (std::max(left, d.x) < right && std::max(top, d.y) < bottom && left >= d.x && top >= d.y)
            return &d;
    }
    return nullptr;
}

// On a display at x 0 with width 1920, a window 800 wide at 1500 moves to min(1500, 1120) = 1120.
// A window wider than the display is put at low, so its left edge shows.
int Clamp(int value, int low, int length, int size) {
    return std::max(low, std::min(value, low + length - size));
}

}  // namespace

std::pair<int, int> KeepOnScreen(int left, int top, int width, int height,
                                 const std::vector<ScreenRect>& displays, int defaultLeft,
                                 int defaultTop) {
    if (displays.empty())
        return {left, top};
    const ScreenRect* display = DisplayHolding(left, top, displays);
    if (!display) {
        left = defaultLeft;
        top = defaultTop;
        display = DisplayHolding(left, top, displays);
        if (!display)
            display = &displays.front();
    }
    return {Clamp(left, display->x, display->width, width),
            Clamp(top, display->y, display->height, height)};
}

}  // namespace quire::wizards
