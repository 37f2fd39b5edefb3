/*
 * Implements the page image: a top-down pixel buffer of 1, 8 or 24 bits per pixel that starts
 * white. Every drawing call ANDs ink into it, so overlapping marks can only darken. FillRect clips
 * the rectangle, then uses an 8-bit fast path or hands each pixel to AndColour, which goes through
 * GreyOf for images that are not 24-bit. Pixel reads a pixel back as a colour.
 */
#include "preview/core/raster_target.h"

#include <algorithm>

namespace quire::preview {

uint8_t GreyOf(Colour colour) {
    unsigned r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    // Weights of 299, 587 and 114 thousandths, rounded to the nearest value: pure red 255 gives
    // (76245 + 500) / 1000 = 76.
    return uint8_t((r * 299 + g * 587 + b * 114 + 500) / 1000);
}

RasterTarget::RasterTarget(int width, int height, int depth)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_depth(depth == 1 || depth == 8 ? depth : 24) {
    // Bits are rounded up to whole bytes with no further row padding: width 10 takes 2 bytes at 1
    // bit and 30 bytes at 24 bits.
    m_bytesPerRow = (m_width * m_depth + 7) / 8;
    m_pixels.assign(size_t(m_bytesPerRow) * size_t(m_height), 0xFF);
}

void RasterTarget::Clear() { std::fill(m_pixels.begin(), m_pixels.end(), uint8_t(0xFF)); }

void RasterTarget::AndGrey(int x, int y, uint8_t grey) {
    uint8_t* row = Row(y);
    switch (m_depth) {
    case 1:
        // Greys below 128 clear the bit to black; lighter greys leave the pixel unchanged.
        if (grey < 128)
            row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
        break;
    case 8:
        row[x] &= grey;
        break;
    default:
        row[3 * x] &= grey;
        row[3 * x + 1] &= grey;
        row[3 * x + 2] &= grey;
    }
}

void RasterTarget::AndColour(int x, int y, Colour colour) {
    if (m_depth != 24) {
        AndGrey(x, y, GreyOf(colour));
        return;
    }
    uint8_t* p = Row(y) + 3 * x;
    p[0] &= uint8_t(colour);
    p[1] &= uint8_t(colour >> 8);
    p[2] &= uint8_t(colour >> 16);
}

void RasterTarget::FillRect(int left, int top, int width, int height, Colour colour) {
    long x0 = std::max<long>(left, 0), y0 = std::max<long>(top, 0);
    // The sums are taken in long so that left + width cannot overflow int.
    long x1 = std::min<long>(long(left) + width, m_width);
    long y1 = std::min<long>(long(top) + height, m_height);
    if (x0 >= x1)
        return;
    if (m_depth == 8) {
        const uint8_t grey = GreyOf(colour);
        for (long y = y0; y < y1; ++y)
            for (uint8_t *p = Row(int(y)) + x0, *end = Row(int(y)) + x1; p != end; ++p)
                *p &= grey;
        return;
    }
    for (long y = y0; y < y1; ++y)
        for (long x = x0; x < x1; ++x)
            AndColour(int(x), int(y), colour);
}

Colour RasterTarget::Pixel(int x, int y) const {
    const uint8_t* row = Row(y);
    switch (m_depth) {
    case 1:
        return (row[x >> 3] & (0x80 >> (x & 7))) ? kWhite : 0;
    case 8:
        // The grey is copied into all three channels: 0x80 reads as 0x808080.
        return Colour(row[x]) * 0x010101u;
    default:
        return Colour(row[3 * x]) | Colour(row[3 * x + 1]) << 8 | Colour(row[3 * x + 2]) << 16;
    }
}

}  // namespace quire::preview
