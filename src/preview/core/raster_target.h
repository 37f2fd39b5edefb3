#pragma once
// An in-memory page image that pages are drawn into: white paper, ink combined
// with a bitwise AND.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quire::preview {

/// A colour: red in bits 0-7, green in 8-15, blue in 16-23; 0 is black.
using Colour = uint32_t;
inline constexpr Colour kWhite = 0xFFFFFF;

class RasterTarget {
public:
    /// depth is 1, 8 or 24 bits per pixel; the image starts white.
    RasterTarget(int width, int height, int depth);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Depth() const { return m_depth; }
    /// Bytes of one row; rows are stored top-down, 1-bit rows with the leftmost pixel in the
    /// high bit and 1 meaning white.
    int BytesPerRow() const { return m_bytesPerRow; }
    const uint8_t* Row(int y) const { return m_pixels.data() + size_t(y) * size_t(m_bytesPerRow); }
    uint8_t* Row(int y) { return m_pixels.data() + size_t(y) * size_t(m_bytesPerRow); }

    /// Makes every pixel white.
    void Clear();
    /// ANDs a colour into the pixels of a rectangle (clipped to the image).
    void FillRect(int left, int top, int width, int height, Colour colour);
    /// ANDs the grey g (255 white) into one pixel; no bounds check.
    void AndGrey(int x, int y, uint8_t grey);
    /// ANDs a colour into one pixel; no bounds check.
    void AndColour(int x, int y, Colour colour);
    /// The pixel as a colour (1- and 8-bit pixels as greys).
    Colour Pixel(int x, int y) const;
    /// True when the pixel is not white.
    bool Inked(int x, int y) const { return Pixel(x, y) != kWhite; }

private:
    int m_width;
    int m_height;
    int m_depth;
    int m_bytesPerRow;
    std::vector<uint8_t> m_pixels;
};

/// The grey a colour shows as on a grey or monochrome image.
uint8_t GreyOf(Colour colour);

}  // namespace quire::preview
