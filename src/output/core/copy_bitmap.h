#pragma once
// The bitmap a copy of a page area makes: its size at the copy resolution and
// the colours Advanced Copy puts in place of black and white.

#include <utility>

#include "preview/core/raster_target.h"

namespace quire::output {

/// The pixel size of an area given in 1/1000 inch at a resolution (at least 1 x 1).
std::pair<int, int> CopyPixelSize(double widthMils, double heightMils, int resolution);

/// The left and top pixel of an area's corner at a resolution.
std::pair<int, int> CopyPixelOrigin(double leftMils, double topMils, int resolution);

/// Every pure black pixel becomes foreground unless that is black; every pure white pixel
/// becomes background unless that is white. The image is a 24-bit one.
void MapCopyColours(preview::RasterTarget& image, preview::Colour foreground,
                    preview::Colour background);

}  // namespace quire::output
