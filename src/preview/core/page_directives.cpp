/*
 * Interprets the text of specials: colour specials change a ColourState, graphics inclusions have
 * their file name checked and possibly rewritten, and source specials are parsed into a line and a
 * file. Colours given as rgb, hsb, cmyk, gray or a name all end as one packed value, with red in
 * the low byte, green next and blue above. The cmyk, gray, named and hsb paths use fixed-point
 * arithmetic in which kOne stands for 1.0, while rgb is scaled directly. Messages about bad input
 * go to the console sink when one is given and are dropped otherwise.
 */
#include "preview/core/page_directives.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace quire::preview {

namespace {

// The fixed point of the colour conversions: 32760 stands for 1.0.
constexpr int64_t kOne = 32760;

// One named colour as cmyk fractions in 0..1.
struct NamedCmyk {
    const char* name;
    double c, m, y, k;
};

// The named colours of the dvips colour table.
constexpr std::array<NamedCmyk, 68> kNamedColours{{
    {"Apricot", 0, 0.32, 0.52, 0},
    {"Aquamarine", 0.82, 0, 0.30, 0},
    {"Bittersweet", 0, 0.75, 1, 0.24},
    {"Black", 0, 0, 0, 1},
    {"Blue", 1, 1, 0, 0},
    {"BlueGreen", 0.85, 0, 0.33, 0},
    {"BlueViolet", 0.86, 0.91, 0, 0.04},
    {"BrickRed", 0, 0.89, 0.94, 0.28},
    {"Brown", 0, 0.81, 1, 0.60},
    {"BurntOrange", 0, 0.51, 1, 0},
    {"CadetBlue", 0.62, 0.57, 0.23, 0},
    {"CarnationPink", 0, 0.63, 0, 0},
    {"Cerulean", 0.94, 0.11, 0, 0},
    {"CornflowerBlue", 0.65, 0.13, 0, 0},
    {"Cyan", 1, 0, 0, 0},
    {"Dandelion", 0, 0.29, 0.84, 0},
    {"DarkOrchid", 0.40, 0.80, 0.20, 0},
    {"Emerald", 1, 0, 0.50, 0},
    {"ForestGreen", 0.91, 0, 0.88, 0.12},
    {"Fuchsia", 0.47, 0.91, 0, 0.08},
    {"Goldenrod", 0, 0.10, 0.84, 0},
    {"Gray", 0, 0, 0, 0.50},
    {"Green", 1, 0, 1, 0},
    {"GreenYellow", 0.15, 0, 0.69, 0},
    {"JungleGreen", 0.99, 0, 0.52, 0},
    {"Lavender", 0, 0.48, 0, 0},
    {"LimeGreen", 0.50, 0, 1, 0},
    {"Magenta", 0, 1, 0, 0},
    {"Mahogany", 0, 0.85, 0.87, 0.35},
    {"Maroon", 0, 0.87, 0.68, 0.32},
    {"Melon", 0, 0.46, 0.50, 0},
    {"MidnightBlue", 0.98, 0.13, 0, 0.43},
    {"Mulberry", 0.34, 0.90, 0, 0.02},
    {"NavyBlue", 0.94, 0.54, 0, 0},
    {"OliveGreen", 0.64, 0, 0.95, 0.40},
    {"Orange", 0, 0.61, 0.87, 0},
    {"OrangeRed", 0, 1, 0.50, 0},
    {"Orchid", 0.32, 0.64, 0, 0},
    {"Peach", 0, 0.50, 0.70, 0},
    {"Periwinkle", 0.57, 0.55, 0, 0},
    {"PineGreen", 0.92, 0, 0.59, 0.25},
    {"Plum", 0.50, 1, 0, 0},
    {"ProcessBlue", 0.96, 0, 0, 0},
    {"Purple", 0.45, 0.86, 0, 0},
    {"RawSienna", 0, 0.72, 1, 0.45},
    {"Red", 0, 1, 1, 0},
    {"RedOrange", 0, 0.77, 0.87, 0},
    {"RedViolet", 0.07, 0.90, 0, 0.34},
    {"Rhodamine", 0, 0.82, 0, 0},
    {"RoyalBlue", 1, 0.50, 0, 0},
    {"RoyalPurple", 0.75, 0.90, 0, 0},
    {"RubineRed", 0, 1, 0.13, 0},
    {"Salmon", 0, 0.53, 0.38, 0},
    {"SeaGreen", 0.69, 0, 0.50, 0},
    {"Sepia", 0, 0.83, 1, 0.70},
    {"SkyBlue", 0.62, 0, 0.12, 0},
    {"SpringGreen", 0.26, 0, 0.76, 0},
    {"Tan", 0.14, 0.42, 0.56, 0},
    {"TealBlue", 0.86, 0, 0.34, 0.02},
    {"Thistle", 0.12, 0.59, 0, 0},
    {"Turquoise", 0.85, 0, 0.20, 0},
    {"Violet", 0.79, 0.88, 0, 0},
    {"VioletRed", 0, 0.81, 0, 0},
    {"White", 0, 0, 0, 0},
    {"WildStrawberry", 0, 0.96, 0.39, 0},
    {"Yellow", 0, 0, 1, 0},
    {"YellowGreen", 0.44, 0, 0.74, 0},
    {"YellowOrange", 0, 0.42, 1, 0},
}};

// Truncates toward zero after a small upward bias, so 0 gives 0 and 0.5 gives 16380.
int64_t Fixed(double value) {
    return int64_t((value + 1.0 / 65520.0) * double(kOne));
}

// Clamps to 0..kOne and scales to 0..255 with truncation: kOne gives 255 and 16380 gives 127.
uint32_t ToByte(int64_t fixed) {
    return uint32_t(std::clamp<int64_t>(fixed, 0, kOne) * 255 / kOne);
}

// Red goes in the low byte, green in bits 8..15 and blue in bits 16..23.
Colour Rgb(int64_t r, int64_t g, int64_t b) {
    return ToByte(r) | ToByte(g) << 8 | ToByte(b) << 16;
}

bool InUnit(double v) {
    return v >= 0.0 && v <= 1.0;
}

// Substitutes arg for the first "%s" of format instead of using printf, so arg is copied verbatim
// even when it contains '%'. Every caller's format contains "%s".
void Write(platform::ConsoleSink* console, const char* format, std::string_view arg) {
    if (!console)
        return;
    std::string text(format);
    size_t at = text.find("%s");
    text.replace(at, 2, arg);
    console->Write(text);
}

std::string_view SkipBlanks(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    return s;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// A model keyword at the start of s, followed by something that is not a letter.
bool Keyword(std::string_view s, std::string_view word) {
    // "rgb 1 0 0" and "rgb1" both match rgb, but "rgbx" does not.
    return StartsWith(s, word) &&
           (s.size() == word.size() || !std::isalpha(static_cast<unsigned char>(s[word.size()])));
}

// Reads up to n numbers the way sscanf's %f does; true when all n were read and lie in 0..1.
bool ReadUnitNumbers(std::string_view text, int n, double* out) {
    // sscanf needs a terminated string, so the view is copied.
    std::string s(text);
    float v[4] = {};
    int got = 0;
    // Only 1, 3 and 4 are passed; any other n reads four.
    switch (n) {
        case 1:
            got = std::sscanf(s.c_str(), "%f", &v[0]);
            break;
        case 3:
            got = std::sscanf(s.c_str(), "%f %f %f", &v[0], &v[1], &v[2]);
            break;
        default:
            got = std::sscanf(s.c_str(), "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]);
    }
    // sscanf skips leading whitespace and ignores any text after the last number; reading fewer
    // numbers than asked for fails.
    if (got != n)
        return false;
    for (int i = 0; i < n; ++i) {
        if (!InUnit(v[i]))
            return false;
        out[i] = v[i];
    }
    return true;
}

std::optional<Colour> ParseColour(std::string_view text, platform::ConsoleSink* console) {
    text = SkipBlanks(text);
    double v[4];
    if (Keyword(text, "rgb")) {
        std::string_view numbers = SkipBlanks(text.substr(3));
        if (!ReadUnitNumbers(numbers, 3, v)) {
            Write(console, "Invalid color triple: %s\n", numbers);
            return std::nullopt;
        }
        // rgb skips the fixed-point path: each value is multiplied by 255 and truncated, so 0.5
        // gives 127 and 1 gives 255.
        return Colour(uint32_t(v[0] * 255) | uint32_t(v[1] * 255) << 8 |
                      uint32_t(v[2] * 255) << 16);
    }
    if (Keyword(text, "hsb")) {
        std::string_view numbers = SkipBlanks(text.substr(3));
        if (!ReadUnitNumbers(numbers, 3, v)) {
            Write(console, "Invalid color triple: %s\n", numbers);
            return std::nullopt;
        }
        return HsbToColour(v[0], v[1], v[2]);
    }
    if (Keyword(text, "cmyk")) {
        std::string_view numbers = SkipBlanks(text.substr(4));
        if (!ReadUnitNumbers(numbers, 4, v)) {
            Write(console, "Invalid cmyk quadruple: %s\n", numbers);
            return std::nullopt;
        }
        return CmykToColour(v[0], v[1], v[2], v[3]);
    }
    if (Keyword(text, "gray")) {
        std::string_view numbers = SkipBlanks(text.substr(4));
        if (!ReadUnitNumbers(numbers, 1, v)) {
            Write(console, "invalid gray value: %s\n", numbers);
            return std::nullopt;
        }
        // gray g is cmyk with only black set, to 1 - g, so gray 1 is white and gray 0 is black.
        return CmykToColour(0, 0, 0, 1.0 - v[0]);
    }
    // Otherwise the leading run of letters is looked up as a colour name, and anything after it is
    // ignored.
    if (!text.empty() && std::isalpha(static_cast<unsigned char>(text.front()))) {
        size_t n = 0;
        while (n < text.size() && std::isalpha(static_cast<unsigned char>(text[n])))
            ++n;
        std::string_view word = text.substr(0, n);
        if (auto named = NamedColour(word))
            return named;
        Write(console, "unknown color name: %s\n", word);
        return std::nullopt;
    }
    Write(console, "Invalid color name: %s\n", text);
    return std::nullopt;
}

}  // namespace

// A linear scan with exact, case-sensitive matching, so "red" finds nothing.
std::optional<Colour> NamedColour(std::string_view name) {
    for (const NamedCmyk& n : kNamedColours)
        if (name == n.name)
            return CmykToColour(n.c, n.m, n.y, n.k);
    return std::nullopt;
}

Colour CmykToColour(double c, double m, double y, double k) {
    int64_t C = Fixed(c), M = Fixed(m), Y = Fixed(y), K = Fixed(k);
    // With no black, each channel is one minus its component.
    if (K == 0)
        return Rgb(kOne - C, kOne - M, kOne - Y);
    // Full black, or more, gives 0, which is black.
    if (K >= kOne)
        return 0;
    auto channel = [K](int64_t component) {
        // A component above 1 would make kOne - component negative, so it is held at 0. For Gray
        // (k 0.5), K is 16380 and each channel is 32760 * 16380 / 32760 = 16380, which ToByte
        // turns into 127, giving 0x7f7f7f.
        return std::max<int64_t>(kOne - component, 0) * (kOne - K) / kOne;
    };
    return Rgb(channel(C), channel(M), channel(Y));
}

Colour HsbToColour(double h, double s, double b) {
    int64_t H = Fixed(h), S = Fixed(s), B = Fixed(b);
    // With no saturation the result is a grey of brightness B.
    if (S == 0)
        return Rgb(B, B, B);
    int64_t h6 = H * 6;
    // sector 0..5 picks which sixth of the hue circle h falls in, and f is the fraction through
    // that sixth, scaled by kOne. h = 1 gives sector 6, which % 6 folds back to 0.
    int64_t sector = h6 / kOne;
    int64_t f = h6 - sector * kOne;
    // p, q and t are the usual HSB intermediates: the brightness reduced by the saturation, by the
    // saturation times f, and by the saturation times 1 - f.
    int64_t p = B * (kOne - S) / kOne;
    int64_t q = B * (kOne - S * f / kOne) / kOne;
    int64_t t = B * (kOne - S * (kOne - f) / kOne) / kOne;
    switch (sector % 6) {
        case 0:
            return Rgb(B, t, p);
        case 1:
            return Rgb(q, B, p);
        case 2:
            return Rgb(p, B, t);
        case 3:
            return Rgb(p, q, B);
        case 4:
            return Rgb(t, p, B);
        default:
            return Rgb(B, p, q);
    }
}

// Only the prefix "color" is checked, with no word boundary. An empty or unparsable colour returns
// false and leaves state unchanged.
bool ApplyColourSpecial(std::string_view text, ColourState& state, platform::ConsoleSink* console) {
    if (!StartsWith(text, "color"))
        return false;
    std::string_view rest = SkipBlanks(text.substr(5));
    if (rest.empty())
        return false;
    if (Keyword(rest, "push")) {
        auto colour = ParseColour(rest.substr(4), console);
        if (!colour)
            return false;
        // The old colour is saved before the new one is set, so a later pop restores it.
        state.stack.push_back(state.current);
        state.current = *colour;
        return true;
    }
    if (Keyword(rest, "pop")) {
        // An unmatched pop resets the colour to 0 (black) with a message and still counts as
        // handled.
        if (state.stack.empty()) {
            if (console)
                console->Write("color pop: color stack is empty\n");
            state.current = 0;
        } else {
            state.current = state.stack.back();
            state.stack.pop_back();
        }
        return true;
    }
    auto colour = ParseColour(rest, console);
    if (!colour)
        return false;
    // A plain colour starts over: the stack becomes a single black entry and current becomes the
    // new colour.
    state.stack.assign(1, Colour(0));
    state.current = *colour;
    return true;
}

bool IsGraphicsInclusion(std::string_view text) {
    // The kind is the text before the first ':' or '"', case-folded. PSfile="a.eps" gives
    // "psfile=" and matches, while "em:graph" gives "em" and does not.
    size_t end = text.find_first_of(":\"");
    if (end == std::string_view::npos)
        return false;
    std::string prefix(text.substr(0, end));
    for (char& c : prefix)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* kind : {"psfile=", "bmp", "wmf", "eps"})
        if (prefix.rfind(kind, 0) == 0)
            return true;
    return false;
}

// Returns the name as [start, end) offsets into text. After ':' the name ends at the next space,
// and after '"' at the closing quote; if neither is found it runs to the end. psfile="fig.eps"
// gives 8..15.
std::optional<std::pair<size_t, size_t>> GraphicsFileName(std::string_view text) {
    const size_t at = text.find_first_of(":\"");
    if (at == std::string_view::npos)
        return std::nullopt;
    char terminator = text[at] == ':' ? ' ' : '"';
    size_t nameStart = at + 1;
    // "bmp:\"my picture.bmp\" x=1in": a quoted name after the colon runs to its closing quote.
    if (text[at] == ':' && nameStart < text.size() && text[nameStart] == '"') {
        ++nameStart;
        terminator = '"';
    }
    size_t nameEnd = text.find(terminator, nameStart);
    if (nameEnd == std::string_view::npos)
        nameEnd = text.size();
    return std::make_pair(nameStart, nameEnd);
}

// Returns false only for a graphics inclusion whose file is not found. Source specials and all
// other specials pass with true and are left untouched.
bool FilterSpecial(std::string& text, const SpecialFolders& folders,
                   platform::ConsoleSink* console) {
    namespace fs = std::filesystem;
    if (StartsWith(text, "src:"))
        return true;
    const auto range = GraphicsFileName(text);
    if (!range || !IsGraphicsInclusion(text))
        return true;
    const size_t at = text.find_first_of(":\"");
    const auto [nameStart, nameEnd] = *range;
    std::string name = text.substr(nameStart, nameEnd - nameStart);
    // Backslashes become slashes, so the checks below and any rewritten name use '/'.
    std::replace(name.begin(), name.end(), '\\', '/');
    std::error_code ec;
    auto inFolder = [&](const std::string& folder) {
        fs::path dir(folder);
        // Relative folders are resolved against the document's folder when it is known, and
        // against the working directory otherwise.
        if (dir.is_relative() && !folders.documentFolder.empty())
            dir = fs::path(folders.documentFolder) / dir;
        return dir / name;
    };
    bool found = false;
    // A name starting with '/' is checked as given and never searched for.
    if (!name.empty() && name.front() == '/') {
        found = fs::is_regular_file(name, ec);
    } else if (!name.empty()) {
        // The document's own folder (".") is tried first. File-system errors report through ec and
        // count as not found.
        found = fs::is_regular_file(inFolder("."), ec);
        // extraTexInputPath is searched only when figurePath has entries, and only after it; "."
        // and empty entries are skipped because "." was already tried.
        if (!found && !folders.figurePath.empty()) {
            for (const auto* list : {&folders.figurePath, &folders.extraTexInputPath}) {
                for (const std::string& folder : *list) {
                    if (folder == "." || folder.empty())
                        continue;
                    if (fs::is_regular_file(inFolder(folder), ec)) {
                        // The name written back is the folder as listed, plus '/' and the name,
                        // with backslashes turned into slashes; it is not joined with the document
                        // folder.
                        std::string full = folder;
                        if (full.back() != '/' && full.back() != '\\')
                            full += '/';
                        full += name;
                        std::replace(full.begin(), full.end(), '\\', '/');
                        text.replace(nameStart, nameEnd - nameStart, full);
                        found = true;
                        break;
                    }
                }
                if (found)
                    break;
            }
        }
    }
    if (!found)
        Write(console, "Cannot find file: %s\n", std::string_view(text).substr(at + 1));
    return found;
}

// Only colour specials change anything; every other special reports success.
bool InterpretSpecial(std::string_view text, ColourState& state, platform::ConsoleSink* console) {
    if (StartsWith(text, "color"))
        return ApplyColourSpecial(text, state, console);
    return true;
}

std::optional<SourcePosition> ParseSourceSpecial(std::string_view text) {
    if (!StartsWith(text, "src:"))
        return std::nullopt;
    std::string rest(text.substr(4));
    char* end = nullptr;
    double line = std::strtod(rest.c_str(), &end);
    if (end == rest.c_str())
        return std::nullopt;
    size_t pos = size_t(end - rest.c_str());
    // Exactly one whitespace character between the number and the file name is skipped; any more
    // stay in the file name.
    if (pos < rest.size() && std::isspace(static_cast<unsigned char>(rest[pos])))
        ++pos;
    SourcePosition out;
    // The line is clamped to the int range before conversion, with large negative values held at
    // -2147483647, and fractions are truncated.
    out.line = line >= 2147483647.0 ? 2147483647 : line <= -2147483648.0 ? -2147483647 : int(line);
    out.file = rest.substr(pos);
    return out;
}

}  // namespace quire::preview
