#pragma once
// Page images read from and written to PNG files as 8-bit greys, for comparing our pages
// with those of other renderers.

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace quire::testing {

struct GreyImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint8_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    /// Ink is a pixel at least half covered.
    bool Ink(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && At(x, y) < 128;
    }
};

/// The image of a PNG file as greys; empty when it cannot be read.
inline GreyImage ReadPng(const std::string& path) {
    GreyImage out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return out;
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return out;
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels = std::move(pixels);
    return out;
}

inline bool WritePng(const std::string& path, const GreyImage& image) {
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = png_uint_32(image.width);
    out.height = png_uint_32(image.height);
    out.format = PNG_FORMAT_GRAY;
    return png_image_write_to_file(&out, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

/// The share of a's ink inside [x0, x1) x [y0, y1) that has ink of b within one pixel (1 when
/// there is none); inked, when given, receives the number of a's inked pixels there.
inline double CoveredShare(const GreyImage& a, const GreyImage& b, int x0, int y0, int x1, int y1,
                           long* inked = nullptr) {
    long ink = 0, near = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (!a.Ink(x, y))
                continue;
            ++ink;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx)
                    found = b.Ink(x + dx, y + dy);
            near += found;
        }
    if (inked)
        *inked = ink;
    return ink ? double(near) / double(ink) : 1.0;
}

/// The same over the whole of a.
inline double CoveredShare(const GreyImage& a, const GreyImage& b, long* inked = nullptr) {
    return CoveredShare(a, b, 0, 0, a.width, a.height, inked);
}

/// Two images next to each other on grey, for looking at.
inline GreyImage SideBySide(const GreyImage& left, const GreyImage& right) {
    const int gap = 8;
    GreyImage out;
    out.width = left.width + gap + right.width;
    out.height = std::max(left.height, right.height);
    out.pixels.assign(size_t(out.width) * size_t(out.height), 0x80);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < left.width && y < left.height; ++x)
            out.pixels[size_t(y) * out.width + x] = left.At(x, y);
        for (int x = 0; x < right.width && y < right.height; ++x)
            out.pixels[size_t(y) * out.width + left.width + gap + x] = right.At(x, y);
    }
    return out;
}

}  // namespace quire::testing
