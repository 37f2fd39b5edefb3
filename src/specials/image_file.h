#pragma once
// Bitmap and metafile images read into one simple form: a palette image of 1, 4 or 8 bits per
// pixel or a 24-bit red-green-blue image, rows top-down.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quire::specials {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

struct ImageData {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;         ///< 1, 4 or 8 with a palette; 24 for red, green, blue bytes
    std::vector<Rgb> palette;     ///< at most 2^bitsPerPixel entries
    size_t bytesPerRow = 0;       ///< (width * bitsPerPixel + 7) / 8, no padding
    std::vector<uint8_t> pixels;  ///< height rows, the top row first; palette rows pack the
                                  ///< leftmost pixel into the high bits
    double xDpi = 0;              ///< the file's resolution, 0 when it names none
    double yDpi = 0;

    /// The palette index or the first byte of the pixel at (x, y).
    const uint8_t* Row(int y) const { return pixels.data() + size_t(y) * bytesPerRow; }
    /// The colour of the pixel at (x, y).
    Rgb Pixel(int x, int y) const;
};

enum class ImageStatus { kOk, kCannotOpen, kUnrecognized };

/// Reads the file's size (withPixels false) or the whole image. Metafiles are drawn at 1000
/// pixels per inch (less for very large ones). Only bitmap, metafile, PNG, JPEG, GIF and TIFF
/// files are read: the format is told by the file's first bytes, never by its name.
ImageStatus ReadImageFile(const std::string& path, bool withPixels, ImageData& image);

}  // namespace quire::specials
