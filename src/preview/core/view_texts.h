#pragma once
// The texts the preview shows in the status bar (page, TeX page, zoom, the
// coordinates of the selection and font tools), the units they are given in,
// and the drawing decisions that follow the view settings.

#include <array>
#include <cstdint>
#include <string>

#include "preview/core/dvi_document.h"

namespace quire::preview {

/// A unit of the ruler and of the coordinate texts.
struct RulerUnit {
    const char* name;
    double perInch;
};
/// Inches, centimetres, picas, points, big points: the order of the unit commands.
inline constexpr std::array<RulerUnit, 5> kRulerUnits{
    {{"in", 1.0}, {"cm", 2.54}, {"pc", 6.0225}, {"pt", 72.27}, {"bp", 72.0}}};
/// The unit index of the stored ruler choice (0 bp, 1 cm, 2 in, 3 pc, 4 pt).
int UnitFromRulerSetting(int stored);
/// The stored ruler choice of a unit index.
int RulerSettingFromUnit(int unit);

/// Page pane: "TeXPages %i,%i" when both slots of a two-page layout hold a page, else
/// "TeXPage %i". right is ignored unless twoShown.
std::string TeXPageText(int32_t leftCount0, int32_t rightCount0, bool twoShown);
/// "Pages %i-%i of %i" or "Page %i of %i"; pages are 0-based indices.
std::string PagesText(int firstPage, int secondPage, bool twoShown, int count);
/// "%i DPI" when usePercent is 1 (the stored meaning of DVIUsePercent), else "%i%%" of 75 dpi.
std::string ResolutionText(int resolution, int dviUsePercent);
/// The zoom against the screen's own resolution.
std::string ScreenZoomText(int resolution, int screenDpi);

/// Mils (1/1000 inch) in a unit.
double MilsToUnit(double mils, int unit);
/// "(x,y) (%.2f%s,%.2f%s)" for a point in mils relative to the origin.
std::string PointerText(double xMils, double yMils, int unit);
/// The same followed by " to (...) Size: %.2f%s x %.2f%s" while dragging a selection.
std::string DragText(double fromX, double fromY, double toX, double toY, int unit);
/// The font tool's text for a character at (x, y) mils relative to the ruler origin.
std::string FontInfoText(double xMils, double yMils, int unit, const std::string& fontName,
                         uint32_t code, double designPoints, int scaledPercent);

/// Anti-aliased drawing: the resolution is at most the threshold.
bool AntiAliased(int resolution, int aaThreshold);
/// 24 with colours, else 8 when anti-aliased, else 1.
int DrawDepth(bool colours, bool antiAliased);

/// The index of the first character (in page order) whose box contains the point (DVI
/// units), or -1.
int CharacterAt(const PageContent& content, int32_t h, int32_t v);
/// The box of a character in DVI units: left, top, right, bottom.
struct DviBox {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
};
DviBox CharacterBox(const CharItem& c);

}  // namespace quire::preview
