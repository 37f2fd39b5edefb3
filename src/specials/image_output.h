#pragma once
// What the library makes of a loaded image: PostScript, a painted page image, a packed
// device-independent bitmap.

#include <functional>
#include <string_view>

#include "specials/image_file.h"
#include "specials/wynspecial.h"

namespace quire::specials {

/// Receives PostScript text; false stops the output.
using TextSink = std::function<bool(std::string_view)>;

/// Writes the image scaled to widthPoints x heightPoints with its lower-left corner at the
/// origin: the scale, the colour space, the image dictionary and the rows in ASCII85.
bool WriteImagePostScript(const ImageData& image, double widthPoints, double heightPoints,
                          const TextSink& out);

/// Paints the image scaled to widthPixels x heightPixels into the raster, its top-left corner
/// at (raster.x, raster.y), clipped to the raster. False when the raster cannot be painted.
bool PaintImage(const ImageData& image, int widthPixels, int heightPixels, WynRaster& raster);

/// The image as a packed device-independent bitmap in memory from malloc(), or null.
void* MakePackedDib(const ImageData& image);

}  // namespace quire::specials
