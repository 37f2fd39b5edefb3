/*
 * Composes an off-screen 24-bit RGB wxImage by writing straight into its pixel bytes. Reset sizes
 * and clears it; FillRect, FrameRect and XorFrame draw rectangles; Put copies a RasterTarget of
 * depth 24, 8 or 1 into it. DrawPageArea has the document draw the request's clip area into a
 * fresh RasterTarget and then puts that target at the given place. The drawing steps clip to the
 * image bounds first, so a rectangle may lie partly or wholly outside the image.
 */
#include "preview/ui/page_painter.h"

#include <algorithm>
#include <cstring>

namespace quire::preview::ui {

void PaintBuffer::Reset(int width, int height, const wxColour& background) {
    // Sizes below 1 become 1, so the image is never empty. It is recreated only when its size
    // changes, which lets repeated paints at one size reuse its memory; FillRect then overwrites
    // every pixel, so the old contents never show.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (!m_image.IsOk() || m_image.GetWidth() != width || m_image.GetHeight() != height)
        m_image.Create(width, height, false);
    FillRect(wxRect(0, 0, width, height), background);
}

void PaintBuffer::FillRect(const wxRect& r, const wxColour& colour) {
    const wxRect clip = r.Intersect(wxRect(0, 0, m_image.GetWidth(), m_image.GetHeight()));
    if (clip.IsEmpty())
        return;
    unsigned char* data = m_image.GetData();
    const size_t stride = size_t(m_image.GetWidth()) * 3;
    unsigned char* first = data + size_t(clip.y) * stride + size_t(clip.x) * 3;
    const unsigned char rgb[3] = {colour.Red(), colour.Green(), colour.Blue()};
    // A grey (all three channels equal) lets each row be a single memset. Any other colour fills
    // the first row pixel by pixel and copies it to the rows below. For example, (128,128,128)
    // takes the memset path and (255,0,0) the copy path.
    if (rgb[0] == rgb[1] && rgb[1] == rgb[2]) {
        for (int y = 0; y < clip.height; ++y)
            std::memset(first + size_t(y) * stride, rgb[0], size_t(clip.width) * 3);
        return;
    }
    for (int x = 0; x < clip.width; ++x)
        std::memcpy(first + size_t(x) * 3, rgb, 3);
    for (int y = 1; y < clip.height; ++y)
        std::memcpy(first + size_t(y) * stride, first, size_t(clip.width) * 3);
}

void PaintBuffer::FrameRect(const wxRect& r, const wxColour& colour) {
    // The bottom and right edges use GetBottom and GetRight (x + width - 1), so the whole outline
    // lies inside r.
    FillRect(wxRect(r.x, r.y, r.width, 1), colour);
    FillRect(wxRect(r.x, r.GetBottom(), r.width, 1), colour);
    FillRect(wxRect(r.x, r.y, 1, r.height), colour);
    FillRect(wxRect(r.GetRight(), r.y, 1, r.height), colour);
}

void PaintBuffer::Put(const RasterTarget& area, int x0, int y0) {
    const wxRect clip = wxRect(x0, y0, area.Width(), area.Height())
                            .Intersect(wxRect(0, 0, m_image.GetWidth(), m_image.GetHeight()));
    if (clip.IsEmpty())
        return;
    unsigned char* data = m_image.GetData();
    const size_t stride = size_t(m_image.GetWidth()) * 3;
    // Rows of the area are indexed from y0, and from/to are column offsets into the area. Depth 24
    // is copied as is; depth 8 repeats the byte in all three channels; any other depth is read as
    // 1 bit per pixel, most significant bit first, with a set bit giving white. For example, x =
    // 10 reads byte 1 with mask 0x80 >> 2 = 0x20.
    for (int y = clip.y; y < clip.GetBottom() + 1; ++y) {
        const uint8_t* row = area.Row(y - y0);
        unsigned char* out = data + size_t(y) * stride + size_t(clip.x) * 3;
        const int from = clip.x - x0, to = from + clip.width;
        switch (area.Depth()) {
            case 24:
                std::memcpy(out, row + size_t(from) * 3, size_t(clip.width) * 3);
                break;
            case 8:
                for (int x = from; x < to; ++x, out += 3)
                    out[0] = out[1] = out[2] = row[x];
                break;
            default:
                for (int x = from; x < to; ++x, out += 3)
                    out[0] = out[1] = out[2] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                break;
        }
    }
}

void PaintBuffer::XorFrame(const wxRect& r, int thickness, const wxColour& colour) {
    const wxRect clip = r.Intersect(wxRect(0, 0, m_image.GetWidth(), m_image.GetHeight()));
    if (clip.IsEmpty())
        return;
    unsigned char* data = m_image.GetData();
    const size_t stride = size_t(m_image.GetWidth()) * 3;
    // Pixels inside r shrunk by thickness on every side are skipped, so only a band thickness
    // pixels wide is XORed. XORing again with the same colour restores the original pixels.
    const wxRect inner = wxRect(r).Deflate(thickness);
    for (int y = clip.y; y <= clip.GetBottom(); ++y)
        for (int x = clip.x; x <= clip.GetRight(); ++x) {
            if (inner.Contains(x, y))
                continue;
            unsigned char* p = data + size_t(y) * stride + size_t(x) * 3;
            p[0] ^= colour.Red();
            p[1] ^= colour.Green();
            p[2] ^= colour.Blue();
        }
}

void PaintBuffer::DrawPageArea(CBaseDoc& doc, const DrawRequest& request, int x, int y) {
    // An empty clip draws nothing; the document is not asked to draw.
    if (request.clipWidth <= 0 || request.clipHeight <= 0)
        return;
    RasterTarget target(request.clipWidth, request.clipHeight, request.depth);
    doc.DrawPage(request, target);
    Put(target, x, y);
}

}  // namespace quire::preview::ui
