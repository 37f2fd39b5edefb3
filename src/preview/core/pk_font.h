#pragma once
// Packed bitmap fonts (PK files): the glyphs METAFONT made for one resolution,
// read into plain bitmaps, and scaled to the resolution a page is drawn at.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "preview/core/font_record.h"

namespace quire::preview {

/// One character of a PK file.
struct PkGlyph {
    bool present = false;
    /// The TFM width, a fix_word relative to the design size.
    int32_t tfmWidth = 0;
    int width = 0;
    int height = 0;
    /// The reference point's offset from the top-left pixel, right and down, in pixels.
    int hoff = 0;
    int voff = 0;
    /// Rows top-down, (width + 7) / 8 bytes each, leftmost pixel in the high bit, 1 = ink.
    std::vector<uint8_t> bits;
    bool Ink(int x, int y) const {
        return (bits[size_t(y) * size_t((width + 7) / 8) + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
    }
};

/// The glyphs of a PK file.
struct PkFont {
    /// Design size in points.
    double designSize = 0;
    uint32_t checksum = 0;
    /// Horizontal and vertical pixels per point.
    double hppp = 0;
    double vppp = 0;
    /// Codes above 255 are not kept.
    std::array<PkGlyph, 256> glyphs;
    /// Pixels per em of the font as it was made.
    double PixelsPerEm() const { return designSize * hppp; }
};

/// A glyph wider or taller than this is refused.
inline constexpr int kMaxPkGlyphSide = 8192;
/// A PK file larger than this is refused.
inline constexpr size_t kMaxPkFileSize = 16u << 20;

/// Reads a PK file; nothing, with the reason in error, when it is damaged.
std::optional<PkFont> ParsePk(std::span<const uint8_t> bytes, std::string* error = nullptr);

/// Draws a PK glyph scaled by ratio (target pixels per source pixel) into a glyph image with
/// the same layout as outline glyphs: anti-aliased as the share of each target pixel the
/// glyph's ink covers, monochrome where it covers at least half.
GlyphImage ScalePkGlyph(const PkGlyph& glyph, double ratio, bool antiAliased);

}  // namespace quire::preview
