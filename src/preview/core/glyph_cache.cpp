/*
 * Maps character codes to glyphs and makes glyph images on demand, from a FreeType face for
 * outline fonts or scaled from a parsed PK font for bitmap fonts. The outline constructor fills
 * the code-to-glyph table once, from the file's extension and encoding. Get keeps images for one
 * pixel size only, one table per mode, and clears both when a different size is asked for. Render
 * converts FreeType bitmaps into GlyphImage's bottom-up, white-is-no-ink layout.
 */
#include <algorithm>
#include <cstdlib>

#include "platform/paths.h"
#include "preview/core/font_record.h"
#include "preview/core/pk_font.h"

namespace quire::preview {

namespace {

bool HasExtension(const std::string& path, const char* extension) {
    return platform::EqualNoCase(platform::Extension(path), extension);
}

}  // namespace

GlyphCache::GlyphCache(FacePtr face, const std::string& outlinePath, bool reencoded,
                       const std::vector<std::string>* encoding)
    : m_face(std::move(face)) {
    FT_Face f = m_face.get();
    // A null face leaves every index 0, and HasGlyphs is false, so Get returns nullptr.
    if (!f)
        return;
    m_charMap = SelectCharMap(f);
    // Type 1 order of precedence: a 256-name encoding vector, then the 8r names, then the face's
    // own character map. A vector of any other length is ignored.
    if (HasExtension(outlinePath, "pfb") || HasExtension(outlinePath, "pfa")) {
        for (int code = 0; code < 256; ++code) {
            if (encoding && encoding->size() == 256)
                m_glyphIndex[code] = FT_Get_Name_Index(f, (*encoding)[code].c_str());
            else if (reencoded)
                m_glyphIndex[code] = FT_Get_Name_Index(f, TeXBase1Name(uint8_t(code)));
            else
                // With the Adobe custom map selected this is the glyph the font's own
                // encoding vector puts at the code.
                m_glyphIndex[code] = FT_Get_Char_Index(f, FT_ULong(code));
        }
    } else if (HasExtension(outlinePath, "ttf")) {
        for (int code = 0; code < 256; ++code) {
            uint32_t unicode = TextFontUnicode(uint8_t(code));
            m_glyphIndex[code] = unicode ? FT_Get_Char_Index(f, unicode) : 0;
        }
    }
}

GlyphCache::GlyphCache(std::shared_ptr<const PkFont> bitmapFont)
    : m_bitmapFont(std::move(bitmapFont)) {}

const GlyphImage* GlyphCache::Get(uint32_t code, int pixelSize, bool antiAliased) {
    if (code > 255 || !HasGlyphs())
        return nullptr;
    // A new size clears both modes. An out-of-range size or a FreeType failure leaves m_sizeSet
    // false, so the images stay empty but are still marked as made.
    if (pixelSize != m_pixelSize) {
        for (auto& table : m_images)
            table.fill(GlyphImage{});
        for (auto& made : m_made)
            made.reset();
        m_pixelSize = pixelSize;
        m_sizeSet = pixelSize >= 1 && pixelSize <= kMaxPixelSize &&
                    (m_bitmapFont || FT_Set_Pixel_Sizes(m_face.get(), 0, FT_UInt(pixelSize)) == 0);
    }
    const int mode = antiAliased ? 0 : 1;
    GlyphImage& image = m_images[mode][code];
    // A glyph without pixels (a space) is also made only once per size.
    if (!m_made[mode][code]) {
        // Marked before rendering, so a glyph that fails is not tried again at this size.
        m_made[mode].set(code);
        if (m_sizeSet && m_bitmapFont) {
            // The bitmaps were made for the font's size at their own resolution.
            const double perEm = m_bitmapFont->PixelsPerEm();
            if (perEm > 0)
                image = ScalePkGlyph(m_bitmapFont->glyphs[code], pixelSize / perEm, antiAliased);
        } else if (m_sizeSet) {
            Render(image, uint8_t(code), antiAliased);
        }
    }
    return &image;
}

void GlyphCache::Render(GlyphImage& image, uint8_t code, bool antiAliased) {
    FT_Face face = m_face.get();
    const FT_Int32 flags = FT_LOAD_RENDER | (antiAliased ? FT_LOAD_NO_HINTING : FT_LOAD_MONOCHROME);
    if (FT_Load_Glyph(face, m_glyphIndex[code], flags) != 0)
        return;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int bitsPerPixel = antiAliased ? 8 : 1;
    image.width = int(bitmap.width);
    image.height = int(bitmap.rows);
    // Rows are rounded up to whole bytes, then to 4 bytes: width 13 needs 2 bytes in monochrome,
    // padded to 4, and 13 bytes in grey, padded to 16.
    image.bytesPerRow = ((image.width * bitsPerPixel + 7) / 8 + 3) / 4 * 4;
    image.left = face->glyph->bitmap_left;
    image.top = face->glyph->bitmap_top;
    const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    // Width, height and offsets stay set for a glyph without pixels, but pixels stays empty.
    if (image.width <= 0 || image.height <= 0 || !bitmap.buffer || !(gray || mono))
        return;

    const int pitch = bitmap.pitch;
    const size_t rowBytes = size_t(std::abs(pitch));
    // The top row: the buffer starts with it for a positive pitch, with the bottom row otherwise.
    const unsigned char* topRow =
        pitch >= 0 ? bitmap.buffer : bitmap.buffer + size_t(image.height - 1) * rowBytes;
    // Starts all white (no ink); the loops below write only ink and coverage.
    image.pixels.assign(size_t(image.bytesPerRow) * size_t(image.height), 0xFF);
    for (int row = 0; row < image.height; ++row) {
        // With a negative pitch the pointer walks backwards from the last row in the buffer.
        const unsigned char* src = topRow + ptrdiff_t(row) * pitch;
        // Bottom-up: the glyph's last row is stored first.
        uint8_t* dst = image.pixels.data() + size_t(image.height - 1 - row) * image.bytesPerRow;
        if (antiAliased && gray) {
            for (int x = 0; x < image.width && size_t(x) < rowBytes; ++x)
                dst[x] = uint8_t(~src[x]);
        } else if (!antiAliased && mono) {
            const size_t n = std::min(rowBytes, size_t(image.width + 7) / 8);
            // Inverting each byte turns FreeType's 1 bits of ink into the 0 bits GlyphImage uses.
            for (size_t i = 0; i < n; ++i)
                dst[i] = uint8_t(~src[i]);
        } else if (antiAliased) {  // a monochrome bitmap asked for in grey
            for (int x = 0; x < image.width && size_t(x / 8) < rowBytes; ++x)
                dst[x] = (src[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
        } else {  // a grey bitmap asked for in monochrome
            for (int x = 0; x < image.width && size_t(x) < rowBytes; ++x)
                if (src[x] >= 128)
                    dst[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
        }
    }
}

}  // namespace quire::preview
