/*
 * Writes an ImageData out in three forms: PostScript drawing commands with ASCII85-encoded rows
 * sent to a text sink, a nearest-neighbour paint onto a caller's raster of 1, 8 or 24 bits, and a
 * packed device-independent bitmap in one calloc block, which the caller releases with free. Each
 * reads rows through Row or Pixel, so all three depend on the row layout ImageData documents.
 */
#include "specials/image_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "specials/ascii85.h"
#include "specials/text_scan.h"

namespace quire::specials {

namespace {

void PutLE(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

}  // namespace

bool WriteImagePostScript(const ImageData& image, double widthPoints, double heightPoints,
                          const TextSink& out) {
    const bool palette = image.bitsPerPixel <= 8;
    std::string head =
        FormatFixed(widthPoints, 2) + " " + FormatFixed(heightPoints, 2) + " scale\n";
    if (palette) {
        // The Indexed colour space takes the highest index, the palette size minus one, followed
        // by each colour as six hex digits.
        head += "[ /Indexed /DeviceRGB " + std::to_string(int(image.palette.size()) - 1) + " <\n";
        char hex[8];
        for (size_t i = 0; i < image.palette.size(); ++i) {
            const Rgb& c = image.palette[i];
            std::snprintf(hex, sizeof hex, "%02x%02x%02x ", c.red, c.green, c.blue);
            head += hex;
            // A line break after every tenth colour keeps lines at about 70 characters.
            if (i % 10 == 9)
                head += '\n';
        }
        head += "> ] setcolorspace\n";
    } else {
        head += "/DeviceRGB setcolorspace\n";
    }
    const int bits = palette ? image.bitsPerPixel : 8;
    head += "<< /ImageType 1\n";
    head += "/Width " + std::to_string(image.width) + "\n";
    head += "/Height " + std::to_string(image.height) + "\n";
    head += "/BitsPerComponent " + std::to_string(bits) + "\n";
    if (palette)
        head += "/Decode [ 0 " + std::to_string((1 << bits) - 1) + " ]\n";
    else
        head += "/Decode [ 0 1 0 1 0 1]\n";
    // The rows come top row first, so image space runs downwards from the top of the unit
    // square; rows stored bottom-up would use [ w 0 0 h 0 0 ] instead.
    head += "/ImageMatrix [ " + std::to_string(image.width) + " 0 0 " +
            std::to_string(-image.height) + " 0 " + std::to_string(image.height) + "]\n";
    head += "/DataSource currentfile\n";
    head += "/ASCII85Decode filter\n";
    head += ">> image\n";
    if (!out(head))
        return false;
    // Every row is sent with bytesPerRow bytes and no padding, which matches the packed rows the
    // image dictionary describes.
    Ascii85Encoder encoder(out);
    for (int y = 0; y < image.height; ++y)
        if (!encoder.Add(image.Row(y), image.bytesPerRow))
            return false;
    return encoder.Finish();
}

bool PaintImage(const ImageData& image, int widthPixels, int heightPixels, WynRaster& raster) {
    if (!raster.pixels || raster.width <= 0 || raster.height <= 0 ||
        (raster.depth != 1 && raster.depth != 8 && raster.depth != 24))
        return false;
    // Worked example: a 100-pixel raster at depth 1 needs at least 13 bytes per row.
    const int64_t needed = (int64_t(raster.width) * raster.depth + 7) / 8;
    if (raster.bytesPerRow < needed || widthPixels <= 0 || heightPixels <= 0)
        return false;
    // Only the part of the scaled image that falls on the raster is visited.
    const int64_t left = std::max<int64_t>(0, raster.x);
    const int64_t top = std::max<int64_t>(0, raster.y);
    // The 64-bit sums keep raster.x + widthPixels from overflowing int.
    const int64_t right = std::min<int64_t>(raster.width, int64_t(raster.x) + widthPixels);
    const int64_t bottom = std::min<int64_t>(raster.height, int64_t(raster.y) + heightPixels);
    for (int64_t ty = top; ty < bottom; ++ty) {
        // Nearest-neighbour sampling: with raster.x at -5, widthPixels 20 and an image 10 wide,
        // target column 0 reads source column (0 + 5) * 10 / 20 = 2.
        const int sy = int((ty - raster.y) * image.height / heightPixels);
        uint8_t* row = raster.pixels + ty * int64_t(raster.bytesPerRow);
        for (int64_t tx = left; tx < right; ++tx) {
            const int sx = int((tx - raster.x) * image.width / widthPixels);
            const Rgb c = image.Pixel(sx, sy);
            if (raster.depth == 24) {
                row[3 * tx] = c.red;
                row[3 * tx + 1] = c.green;
                row[3 * tx + 2] = c.blue;
                continue;
            }
            // These are integer versions of the 0.299, 0.587 and 0.114 luma weights; white gives
            // (299 + 587 + 114) * 255 / 1000 = 255.
            const int grey = (299 * c.red + 587 * c.green + 114 * c.blue) / 1000;
            if (raster.depth == 8) {
                row[tx] = uint8_t(grey);
            } else {
                // At depth 1 pixels are packed from the high bit down; only this pixel's bit is
                // changed, so neighbouring pixels in the same byte stay intact.
                const uint8_t bit = uint8_t(0x80 >> (tx % 8));
                if (grey >= 128)
                    row[tx / 8] |= bit;
                else
                    row[tx / 8] &= uint8_t(~bit);
            }
        }
    }
    return true;
}

void* MakePackedDib(const ImageData& image) {
    // BITMAPINFOHEADER (40 bytes, little-endian), the palette as blue, green, red, 0 quads,
    // then the rows bottom-up, each padded to a multiple of 4 bytes.
    const int bits = image.bitsPerPixel;
    if (image.width <= 0 || image.height <= 0 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return nullptr;
    const size_t colours = bits == 24 ? 0 : image.palette.size();
    // Bitmap rows are padded to 4 bytes: 10 pixels at 24 bits take 30 bytes and a stride of 32.
    const size_t stride = (size_t(image.width) * size_t(bits) + 31) / 32 * 4;
    const size_t imageBytes = stride * size_t(image.height);
    // The division catches a product that wrapped; the cap keeps the total within the 32-bit size
    // fields, with room for the header and 256 colour quads.
    if (imageBytes / stride != size_t(image.height) || imageBytes > UINT32_MAX - 40 - 1024)
        return nullptr;
    const size_t total = 40 + 4 * colours + imageBytes;
    auto* dib = static_cast<uint8_t*>(std::calloc(1, total));
    if (!dib)
        return nullptr;
    PutLE(dib, 40, 4);
    PutLE(dib + 4, uint32_t(image.width), 4);
    PutLE(dib + 8, uint32_t(image.height), 4);
    PutLE(dib + 12, 1, 2);
    PutLE(dib + 14, uint32_t(bits), 2);
    PutLE(dib + 20, uint32_t(imageBytes), 4);
    // Dots per inch become pixels per metre: 72 dpi gives 2835.
    PutLE(dib + 24, uint32_t(std::lround(image.xDpi / 0.0254)), 4);
    PutLE(dib + 28, uint32_t(std::lround(image.yDpi / 0.0254)), 4);
    PutLE(dib + 32, uint32_t(colours), 4);
    uint8_t* quad = dib + 40;
    for (size_t i = 0; i < colours; ++i, quad += 4) {
        quad[0] = image.palette[i].blue;
        quad[1] = image.palette[i].green;
        quad[2] = image.palette[i].red;
    }
    uint8_t* rows = dib + 40 + 4 * colours;
    for (int y = 0; y < image.height; ++y) {
        uint8_t* target = rows + size_t(image.height - 1 - y) * stride;
        const uint8_t* source = image.Row(y);
        if (bits != 24) {
            // Palette rows already use the bitmap's bit order. Padding bytes stay zero from
            // calloc.
            std::memcpy(target, source, image.bytesPerRow);
            continue;
        }
        for (int x = 0; x < image.width; ++x) {
            // The bitmap stores blue, green, red, so the first and third bytes are swapped.
            target[3 * x] = source[3 * x + 2];
            target[3 * x + 1] = source[3 * x + 1];
            target[3 * x + 2] = source[3 * x];
        }
    }
    return dib;
}

}  // namespace quire::specials
