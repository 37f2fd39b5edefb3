/*
 * Converts an area measured in thousandths of an inch into a pixel size and a pixel origin at a
 * resolution, and recolours a 24-bit copy so that pure black and pure white take chosen colours.
 * Size and origin round the same way, so an area and its corner scale alike.
 */
#include "output/core/copy_bitmap.h"

#include <algorithm>
#include <cmath>

namespace quire::output {

std::pair<int, int> CopyPixelSize(double widthMils, double heightMils, int resolution) {
    const int w = int(std::lround(widthMils * resolution / 1000.0));
    const int h = int(std::lround(heightMils * resolution / 1000.0));
    // A tiny area, e.g. 0.4 mil at 1000 dpi, rounds to 0 and is raised to 1, so the bitmap is
    // never empty.
    return {std::max(w, 1), std::max(h, 1)};
}

std::pair<int, int> CopyPixelOrigin(double leftMils, double topMils, int resolution) {
    return {int(std::lround(leftMils * resolution / 1000.0)),
            int(std::lround(topMils * resolution / 1000.0))};
}

void MapCopyColours(preview::RasterTarget& image, preview::Colour foreground,
                    preview::Colour background) {
    if (image.Depth() != 24)
        return;
    // Only the low 24 bits count; a black foreground or a white background leaves those pixels
    // alone, and when neither maps, the scan is skipped.
    const bool mapBlack = (foreground & 0xFFFFFF) != 0;
    const bool mapWhite = (background & 0xFFFFFF) != preview::kWhite;
    if (!mapBlack && !mapWhite)
        return;
    auto put = [](uint8_t* p, preview::Colour c) {
        p[0] = uint8_t(c & 0xFF);
        p[1] = uint8_t((c >> 8) & 0xFF);
        p[2] = uint8_t((c >> 16) & 0xFF);
    };
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* row = image.Row(y);
        for (int x = 0; x < image.Width(); ++x) {
            // Three bytes per pixel, with the colour's low byte first, matching how put writes
            // them back.
            uint8_t* p = row + 3 * x;
            const preview::Colour c =
                preview::Colour(p[0]) | preview::Colour(p[1]) << 8 | preview::Colour(p[2]) << 16;
            // Only exact matches change, so grey pixels keep their values.
            if (c == 0 && mapBlack)
                put(p, foreground);
            else if (c == preview::kWhite && mapWhite)
                put(p, background);
        }
    }
}

}  // namespace quire::output
