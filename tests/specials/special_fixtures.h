#pragma once
// Test helpers for the specials library: image and EPS files made in code, a temporary folder,
// and capture of what the library writes and reports.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "specials/wynspecial.h"
#include "temp_dir.h"

namespace quire::testing {

struct Colour {
    uint8_t r, g, b;
};

/// An uncompressed BMP: palette (bits 1, 4, 8) or 24-bit. pixels holds palette indexes (or
/// colours) of the rows top row first; the file stores them bottom-up unless topDown is set.
inline std::vector<uint8_t> MakeBmp(int width, int height, int bits,
                                    const std::vector<Colour>& palette,
                                    const std::vector<uint32_t>& pixels, bool topDown = false) {
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    const uint32_t stride = (uint32_t(width) * uint32_t(bits) + 31) / 32 * 4;
    const uint32_t colours = bits == 24 ? 0 : uint32_t(palette.size());
    const uint32_t offset = 14 + 40 + 4 * colours;
    out.push_back('B');
    out.push_back('M');
    put(offset + stride * uint32_t(height), 4);
    put(0, 4);
    put(offset, 4);
    put(40, 4);
    put(uint32_t(width), 4);
    put(uint32_t(topDown ? -height : height), 4);
    put(1, 2);
    put(uint32_t(bits), 2);
    put(0, 4);
    put(stride * uint32_t(height), 4);
    put(2835, 4);  // 72 per inch
    put(2835, 4);
    put(colours, 4);
    put(0, 4);
    for (uint32_t i = 0; i < colours; ++i) {
        out.push_back(palette[i].b);
        out.push_back(palette[i].g);
        out.push_back(palette[i].r);
        out.push_back(0);
    }
    for (int k = 0; k < height; ++k) {
        const int y = topDown ? k : height - 1 - k;
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            if (bits == 24) {
                row[3 * x] = uint8_t(p);
                row[3 * x + 1] = uint8_t(p >> 8);
                row[3 * x + 2] = uint8_t(p >> 16);
            } else {
                const int perByte = 8 / bits;
                row[x / perByte] |= uint8_t(p << (8 - bits * (x % perByte + 1)));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

/// A placeable Windows metafile of width x height units at unitsPerInch: two filled
/// rectangles, the left half in one colour and the right half in the other.
inline std::vector<uint8_t> MakeWmf(int width, int height, int unitsPerInch, Colour left,
                                    Colour right) {
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    // Placeable header: key, handle, box (left, top, right, bottom), units per inch,
    // reserved, checksum (the XOR of the ten words before it).
    put(0x9AC6CDD7u, 4);
    put(0, 2);
    for (int v : {0, 0, width, height})
        put(uint32_t(v), 2);
    put(uint32_t(unitsPerInch), 2);
    put(0, 4);
    uint16_t checksum = 0;
    for (size_t i = 0; i < 20; i += 2)
        checksum ^= uint16_t(out[i] | out[i + 1] << 8);
    put(checksum, 2);
    // Records: function and parameters (16-bit words, in the order of the file).
    auto brush = [](Colour c) -> std::vector<uint16_t> {
        return {0x02FC, 0, uint16_t(c.r | c.g << 8), c.b, 0};  // CreateBrushIndirect, solid
    };
    const uint16_t w = uint16_t(width), h = uint16_t(height), half = uint16_t(width / 2);
    const std::vector<std::vector<uint16_t>> records = {
        {0x020B, 0, 0},  // SetWindowOrg y, x
        {0x020C, h, w},  // SetWindowExt y, x
        brush(left),
        {0x012D, 0},              // SelectObject 0
        {0x041B, h, half, 0, 0},  // Rectangle bottom, right, top, left
        brush(right),
        {0x012D, 1},  // SelectObject 1
        {0x041B, h, w, 0, half},
        {0x0000},  // end of file
    };
    uint32_t words = 9, largest = 0;
    for (const auto& r : records) {
        words += uint32_t(r.size()) + 2;
        largest = std::max<uint32_t>(largest, uint32_t(r.size()) + 2);
    }
    // Standard header: type, header words, version, file words, objects, largest record,
    // unused.
    for (uint32_t v : {1u, 9u, 0x0300u})
        put(v, 2);
    put(words, 4);
    put(2, 2);
    put(largest, 4);
    put(0, 2);
    for (const auto& r : records) {
        put(uint32_t(r.size()) + 2, 4);
        for (uint16_t v : r)
            put(v, 2);
    }
    return out;
}

inline uint32_t Rgb24(Colour c) {
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

/// A temporary folder to write the files of specials into.
class TempFolder : public TempDir {
public:
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string file = (path() / name).string();
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return file;
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        return Write(name, std::string(bytes.begin(), bytes.end()));
    }
    const std::filesystem::path& Path() const { return path(); }
};

/// What the library wrote and reported during one call.
struct Captured {
    static inline std::string output;
    static inline std::vector<std::string> messages;
    static inline bool refuseWrites = false;

    static int Write(const char* text, int length) {
        if (refuseWrites)
            return 0;
        output.append(text, length < 0 ? std::char_traits<char>::length(text) : size_t(length));
        return 1;
    }
    static void Console(const char* text) { messages.emplace_back(text); }
    static void Clear() {
        output.clear();
        messages.clear();
        refuseWrites = false;
    }
};

/// Runs one special with the captured write function (when withWrite) and console.
inline int RunSpecial(const std::string& special, bool withWrite = true, int magnification = 1000,
                      WynRaster* raster = nullptr, int resolution = 72) {
    Captured::Clear();
    SetConsole(&Captured::Console);
    WynSpecialRequest request{};
    request.size = sizeof request;
    request.special = special.c_str();
    request.raster = raster;
    request.write = withWrite ? &Captured::Write : nullptr;
    request.resolution = resolution;
    request.magnification = magnification;
    return DoWYNSpecial(&request);
}

/// Decodes ASCII85 text up to "~>" (white space skipped); false on a malformed encoding.
inline bool DecodeAscii85(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    uint64_t value = 0;
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        if (c == '~')
            break;
        if (c == 'z' && count == 0) {
            out.insert(out.end(), 4, 0);
            continue;
        }
        if (c < '!' || c > 'u')
            return false;
        value = value * 85 + uint64_t(c - '!');
        if (++count == 5) {
            if (value > 0xFFFFFFFFu)
                return false;
            for (int s = 24; s >= 0; s -= 8)
                out.push_back(uint8_t(value >> s));
            value = 0;
            count = 0;
        }
    }
    if (count == 1)
        return false;
    if (count > 1) {
        for (int k = count; k < 5; ++k)
            value = value * 85 + 84;
        for (int k = 0; k < count - 1; ++k)
            out.push_back(uint8_t(value >> (24 - 8 * k)));
    }
    return true;
}

}  // namespace quire::testing
