/*
 * Builds the preview's status-bar strings from page indices, resolutions and mil coordinates. It
 * maps stored ruler settings to indices into kRulerUnits and back, and finds the character of a
 * page's content that lies under a point. Every formatted piece goes through Format, so each piece
 * is at most 255 characters. Coordinates come in as mils and are scaled by the chosen unit's
 * perInch.
 */
#include "preview/core/view_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quire::preview {

namespace {

template <typename... Args>
std::string Format(const char* format, Args... args) {
    // The text is cut to 255 characters plus the terminator. std::snprintf returns the length it
    // would have written, so n is capped before it is used as a length, and a negative n (an
    // encoding error) gives an empty string.
    char buffer[256];
    int n = std::snprintf(buffer, sizeof buffer, format, args...);
    return n < 0 ? std::string() : std::string(buffer, size_t(std::min<int>(n, sizeof buffer - 1)));
}

// An out-of-range index falls back to 0, inches, so a corrupt unit never reads past the table.
const RulerUnit& UnitOf(int unit) {
    return kRulerUnits[size_t(unit >= 0 && unit < int(kRulerUnits.size()) ? unit : 0)];
}

// Stored ruler choices in the order bp, cm, in, pc, pt as unit indices.
constexpr int kStoredToUnit[] = {4, 1, 0, 2, 3};

}  // namespace

int UnitFromRulerSetting(int stored) {
    // For example, stored 0 (bp) gives unit 4, and stored 2 (in) gives unit 0. Any value outside
    // 0..4 gives unit 3, points.
    return stored >= 0 && stored < 5 ? kStoredToUnit[stored] : 3;
}

// This searches the mapping backwards, so it inverts UnitFromRulerSetting for units 0..4; an
// unknown unit returns stored value 3.
int RulerSettingFromUnit(int unit) {
    for (int stored = 0; stored < 5; ++stored)
        if (kStoredToUnit[stored] == unit)
            return stored;
    return 3;
}

std::string TeXPageText(int32_t leftCount0, int32_t rightCount0, bool twoShown) {
    return twoShown ? Format("TeXPages %i,%i", int(leftCount0), int(rightCount0))
                    : Format("TeXPage %i", int(leftCount0));
}

// Page indices are 0-based and are shown 1-based: firstPage 0, secondPage 1 of 10 gives "Pages 1-2
// of 10".
std::string PagesText(int firstPage, int secondPage, bool twoShown, int count) {
    return twoShown ? Format("Pages %i-%i of %i", firstPage + 1, secondPage + 1, count)
                    : Format("Page %i of %i", firstPage + 1, count);
}

std::string ResolutionText(int resolution, int dviUsePercent) {
    // In the percent branch the value is relative to 75 dpi, using integer division: 150 gives
    // "200%" and 100 gives "133%".
    return dviUsePercent == 1 ? Format("%i DPI", resolution)
                              : Format("%i%%", resolution * 100 / 75);
}

std::string ScreenZoomText(int resolution, int screenDpi) {
    // A screenDpi of zero or less falls back to 96, which keeps the division by zero away; 192 dpi
    // on a 96 dpi screen gives "200%".
    return Format("%i%%", resolution * 100 / (screenDpi > 0 ? screenDpi : 96));
}

double MilsToUnit(double mils, int unit) {
    // The value is scaled by mils / 1000 × perInch: 2540 mils in cm is 2.54 × 2.54 = 6.4516.
    return mils / 1000.0 * UnitOf(unit).perInch;
}

std::string PointerText(double xMils, double yMils, int unit) {
    const char* u = UnitOf(unit).name;
    return Format("(x,y) (%.2f%s,%.2f%s)", MilsToUnit(xMils, unit), u, MilsToUnit(yMils, unit), u);
}

std::string DragText(double fromX, double fromY, double toX, double toY, int unit) {
    const char* u = UnitOf(unit).name;
    // The size is the absolute difference of the two corners, so a drag up or to the left still
    // shows positive sizes.
    return Format("(x,y) (%.2f%s,%.2f%s) to (%.2f%s,%.2f%s) Size: %.2f%s x %.2f%s",
                  MilsToUnit(fromX, unit), u, MilsToUnit(fromY, unit), u, MilsToUnit(toX, unit), u,
                  MilsToUnit(toY, unit), u, MilsToUnit(std::abs(toX - fromX), unit), u,
                  MilsToUnit(std::abs(toY - fromY), unit), u);
}

std::string FontInfoText(double xMils, double yMils, int unit, const std::string& fontName,
                         uint32_t code, double designPoints, int scaledPercent) {
    const char* u = UnitOf(unit).name;
    // Only printable ASCII (32..126) gets a quoted glyph; other codes show as a number alone.
    std::string printable = code >= 32 && code < 127 ? Format(" ('%c')", char(code)) : "";
    // The font name may be long: it goes in unformatted.
    return Format("(x,y) (%.2f%s,%.2f%s)  Font: ", MilsToUnit(xMils, unit), u,
                  MilsToUnit(yMils, unit), u) +
           fontName + Format("  CharCode: %i", int(code)) + printable +
           Format("  designsize: %.1fpt scaled %i%%", designPoints, scaledPercent);
}

bool AntiAliased(int resolution, int aaThreshold) {
    return resolution <= aaThreshold;
}

int DrawDepth(bool colours, bool antiAliased) {
    return colours ? 24 : antiAliased ? 8 : 1;
}

DviBox CharacterBox(const CharItem& c) {
    // Without a font the box has zero width at the reference point; CharacterAt skips such boxes
    // through its right > left test.
    if (!c.font)
        return {c.h, c.v, c.h, c.v};
    const CharMetrics& m = c.font->metrics[c.code & 0xFF];
    // Metrics are looked up by the low byte of the code. The box extends height above and depth
    // below the baseline v. The 64-bit arithmetic keeps v - height and h + width from overflowing
    // 32 bits.
    return {c.h, int64_t(c.v) - m.height, int64_t(c.h) + m.width, int64_t(c.v) + m.depth};
}

int CharacterAt(const PageContent& content, int32_t h, int32_t v) {
    // This is a linear scan in content order, so when boxes overlap the earliest character wins.
    for (size_t i = 0; i < content.characters.size(); ++i) {
        const DviBox b = CharacterBox(content.characters[i]);
        if (h >= b.left && h <= b.right && v >= b.top && v <= b.bottom && b.right > b.left)
            return int(i);
    }
    return -1;
}

}  // namespace quire::preview
