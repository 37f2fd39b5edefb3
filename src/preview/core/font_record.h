#pragma once
// The fonts of a DVI document: TFM metrics, the packet index of a virtual
// font, and the glyph images an outline font draws with.

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "preview/core/outline_face.h"

namespace quire::preview {

/// Width, height and depth of one character, in DVI units.
struct CharMetrics {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
};

/// A rasterised glyph. Rows are stored bottom-up, each padded to a multiple of 4 bytes, and
/// white means no ink: a monochrome pixel of ink is a 0 bit, an 8-bit pixel is 255 - coverage.
struct GlyphImage {
    /// height * bytesPerRow bytes; empty when the glyph has no pixels.
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    /// Pixels from the origin to the left edge.
    int left = 0;
    /// Pixels from the baseline up to the top row.
    int top = 0;
};

struct PkFont;

/// The glyph images of one outline or bitmap font, made on first use for one pixel size at a
/// time.
class GlyphCache {
public:
    /// Glyph images above this pixel size are left empty.
    static constexpr int kMaxPixelSize = 8192;

    /// Takes the face of an outline file, selects its character map and fills the table of
    /// glyph indices from the file's kind (.pfb/.pfa or .ttf) and the font map's 8r flag;
    /// the glyph names of another encoding of the map line, when given, take precedence.
    GlyphCache(FacePtr face, const std::string& outlinePath, bool reencoded,
               const std::vector<std::string>* encoding = nullptr);
    /// Takes the glyphs of a bitmap font, scaled to each pixel size asked for.
    explicit GlyphCache(std::shared_ptr<const PkFont> bitmapFont);

    /// nullptr for a bitmap font.
    FT_Face Face() const { return m_face.get(); }
    /// True when the cache has glyphs to draw with (an outline face or a bitmap font).
    bool HasGlyphs() const { return m_face || m_bitmapFont; }
    /// True for a bitmap font.
    bool IsBitmapFont() const { return m_bitmapFont != nullptr; }
    /// The encoding of the character map selected for the face.
    FT_Encoding CharMap() const { return m_charMap; }
    /// The glyph index a character code draws.
    FT_UInt GlyphIndex(uint8_t code) const { return m_glyphIndex[code]; }
    /// The pixel size the images are made for (0 before the first image).
    int PixelSize() const { return m_pixelSize; }
    /// The image of a code at a pixel size, made on first use; nullptr for codes above 255.
    const GlyphImage* Get(uint32_t code, int pixelSize, bool antiAliased);

private:
    void Render(GlyphImage& image, uint8_t code, bool antiAliased);

    FacePtr m_face;
    std::shared_ptr<const PkFont> m_bitmapFont;
    FT_Encoding m_charMap = FT_ENCODING_NONE;
    std::array<FT_UInt, 256> m_glyphIndex{};
    // [0] anti-aliased (8 bits per pixel), [1] monochrome (1 bit per pixel).
    std::array<std::array<GlyphImage, 256>, 2> m_images;
    std::array<std::bitset<256>, 2> m_made;
    int m_pixelSize = 0;
    bool m_sizeSet = false;
};

struct FontRecord;

/// Font number to font, as numbered by a DVI postamble or a virtual font.
using FontNumberMap = std::map<int32_t, FontRecord*>;

/// Where the DVI commands of one virtual character lie in the VF file.
struct VfPacket {
    /// Offset of the packet's first command.
    uint32_t offset = 0;
    uint32_t length = 0;
};

struct VirtualFont {
    /// Full path of the VF file (set once its preamble was read).
    std::string path;
    /// The first font the VF defines, current at the start of every packet.
    FontRecord* defaultFont = nullptr;
    /// The VF's own font numbering; the fonts belong to the document's font list.
    FontNumberMap fonts;
    /// Character code to packet.
    std::unordered_map<uint32_t, VfPacket> packets;
};

/// One font definition of a DVI file or of a virtual font.
struct FontRecord {
    /// Codes outside the TFM's range stay 0.
    std::array<CharMetrics, 256> metrics{};
    /// DVI units; for a font inside a virtual font, scaled by its parent.
    int32_t scaledSize = 0;
    /// DVI units.
    int32_t designSize = 0;
    /// 0: not checked against the TFM and VF files.
    uint32_t checksum = 0;
    /// Area and name of the definition, lower-cased.
    std::string name;
    /// Full path of the outline file; empty when none was found.
    std::string outlinePath;
    /// Full path of the bitmap font drawn instead when there is no outline; empty when none.
    std::string bitmapPath;
    /// The resolution of a bitmap font being made for this font (0 when none is awaited).
    int awaitedBitmapDpi = 0;
    /// Set for a virtual font.
    std::unique_ptr<VirtualFont> virtualFont;
    /// Set when an outline file was opened.
    std::unique_ptr<GlyphCache> glyphCache;
};

/// The fonts of a document in order of definition; they live as long as the list.
using FontList = std::vector<std::unique_ptr<FontRecord>>;

}  // namespace quire::preview
