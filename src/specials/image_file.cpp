/*
 * Reads an image file into ImageData through the GraphicsMagick C API. ReadImageFile loads the
 * whole file (at most 1 GiB), picks a decoder from its first bytes with FormatOf and starts the
 * library once with StartImaging. For metafiles it first pings the drawing at 100 dpi to choose a
 * resolution. Decode then reads either the header alone (ping) or the full image, and RAII
 * wrappers free the library's ImageInfo, Image and ExceptionInfo. ResolutionOf and CopyPixels turn
 * the result into dpi values and packed rows: 1, 4 or 8 bits per pixel for palettes of up to 256
 * colours, 24-bit RGB otherwise.
 */
#include "specials/image_file.h"

#include <magick/api.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string_view>

namespace quire::specials {

namespace {

// Metafiles are drawn at this many pixels per inch, brought down for drawings that would
// otherwise need more than kMaxMetafilePixels.
constexpr double kMetafileDpi = 1000;
// Worked example: a letter-size drawing of 93.5 square inches would need 93.5e6 pixels at 1000
// dpi, so ReadImageFile lowers it to 517 dpi.
constexpr double kMaxMetafilePixels = 25e6;
// Any image larger than this is refused before its pixels are decoded.
constexpr int64_t kMaxPixels = 100'000'000;
// Also the width and height limits given to the library, and the largest row count or column count
// Decode keeps.
constexpr int64_t kMaxSide = 100'000;
constexpr size_t kMaxFileBytes = size_t(1) << 30;

// Deny the decoders anything but reading: no programs started, no URLs fetched.
MagickPassFail ConfirmAccess(const ConfirmAccessMode mode, const char*, ExceptionInfo*) {
    // Only file-read requests pass; every other access mode, such as writing, is refused.
    return mode == FileReadConfirmAccessMode ? MagickPass : MagickFail;
}

// call_once makes the library start and these limits get set exactly once, even when two threads
// read images at the same time.
void StartImaging() {
    static std::once_flag once;
    std::call_once(once, [] {
        InitializeMagick(nullptr);
        MagickSetConfirmAccessHandler(ConfirmAccess);
        SetMagickResourceLimit(PixelsResource, kMaxPixels);
        SetMagickResourceLimit(WidthResource, kMaxSide);
        SetMagickResourceLimit(HeightResource, kMaxSide);
    });
}

// The decoder for the file's first bytes, or null for formats that are not read.
const char* FormatOf(const std::vector<uint8_t>& b) {
    auto starts = [&](std::initializer_list<uint8_t> magic) {
        return b.size() >= magic.size() && std::equal(magic.begin(), magic.end(), b.begin());
    };
    if (starts({'B', 'M'}))
        return "BMP";
    // Placeable metafile, or a plain one: type 1 or 2, a header of 9 words, version 1 or 3.
    if (starts({0xD7, 0xCD, 0xC6, 0x9A}))
        return "WMF";
    if (b.size() >= 6 && (b[0] == 1 || b[0] == 2) && b[1] == 0 && b[2] == 9 && b[3] == 0 &&
        b[4] == 0 && (b[5] == 1 || b[5] == 3))
        return "WMF";
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}))
        return "PNG";
    if (starts({0xFF, 0xD8, 0xFF}))
        return "JPEG";
    if (starts({'G', 'I', 'F', '8'}))
        return "GIF";
    if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42}))
        return "TIFF";
    return nullptr;
}

// The deleters let unique_ptr release library objects through their own destroy functions;
// DestroyImageList frees every frame of a multi-frame image, not just the first.
struct ImageInfoDeleter {
    void operator()(ImageInfo* info) const { DestroyImageInfo(info); }
};
struct ImageDeleter {
    void operator()(Image* image) const { DestroyImageList(image); }
};
using InfoPtr = std::unique_ptr<ImageInfo, ImageInfoDeleter>;
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;

// Pairs GetExceptionInfo with DestroyExceptionInfo for one scope; the overloaded operator& makes
// "&exception" yield the ExceptionInfo* that the library calls expect.
class Exception {
public:
    Exception() { GetExceptionInfo(&m_info); }
    ~Exception() { DestroyExceptionInfo(&m_info); }
    ExceptionInfo* operator&() { return &m_info; }

private:
    ExceptionInfo m_info;
};

InfoPtr MakeInfo(const char* format, double dpi) {
    InfoPtr info(CloneImageInfo(nullptr));
    // snprintf truncates to the fixed-size fields. The "FORMAT:image" filename and affirm make the
    // library use the decoder FormatOf chose rather than guess one.
    std::snprintf(info->magick, sizeof info->magick, "%s", format);
    std::snprintf(info->filename, sizeof info->filename, "%s:image", format);
    info->affirm = MagickTrue;
    if (dpi > 0) {
        char density[64];
        // The density is passed as whole numbers, so 517.0 becomes "517x517"; it is set only for
        // metafile drawing, where dpi is above 0.
        std::snprintf(density, sizeof density, "%dx%d", int(dpi), int(dpi));
        CloneString(&info->density, density);
        info->units = PixelsPerInchResolution;
    }
    return info;
}

ImagePtr Decode(const std::vector<uint8_t>& bytes, const char* format, double dpi, bool ping) {
    InfoPtr info = MakeInfo(format, dpi);
    Exception exception;
    // A ping reads only the header and its dimensions. Its size is not checked against kMaxSide or
    // kMaxPixels here; those checks apply only after a full decode.
    Image* image = ping ? PingBlob(info.get(), bytes.data(), bytes.size(), &exception)
                        : BlobToImage(info.get(), bytes.data(), bytes.size(), &exception);
    ImagePtr owned(image);
    // An image with zero columns or rows counts as a failed decode, so callers never see an empty
    // image.
    if (owned && (owned->columns == 0 || owned->rows == 0))
        owned.reset();
    if (owned && !ping &&
        (owned->columns > kMaxSide || owned->rows > kMaxSide ||
         int64_t(owned->columns) * int64_t(owned->rows) > kMaxPixels))
        owned.reset();
    return owned;
}

void ResolutionOf(const Image& image, ImageData& out) {
    double factor = 0;
    if (image.units == PixelsPerInchResolution)
        factor = 1;
    else if (image.units == PixelsPerCentimeterResolution)
        factor = 2.54;
    // A resolution without units leaves the factor at 0 and so reports 0 dpi, the same as a file
    // that names no resolution.
    out.xDpi = image.x_resolution > 0 ? image.x_resolution * factor : 0;
    out.yDpi = image.y_resolution > 0 ? image.y_resolution * factor : 0;
}

bool CopyPixels(Image& image, ImageData& out) {
    // Only palettes of 1 to 256 colours are kept as indexes; any other image is expanded to 24-bit
    // RGB.
    const bool palette = image.storage_class == PseudoClass && image.colormap && image.colors > 0 &&
                         image.colors <= 256;
    const int width = int(image.columns);
    const int height = int(image.rows);
    if (palette) {
        // Worked example: 2 colours give 1 bit, 3 to 16 give 4 bits and 17 to 256 give 8 bits.
        out.bitsPerPixel = image.colors <= 2 ? 1 : image.colors <= 16 ? 4 : 8;
        out.palette.resize(image.colors);
        for (unsigned i = 0; i < image.colors; ++i)
            out.palette[i] = {ScaleQuantumToChar(image.colormap[i].red),
                              ScaleQuantumToChar(image.colormap[i].green),
                              ScaleQuantumToChar(image.colormap[i].blue)};
    } else {
        out.bitsPerPixel = 24;
    }
    out.bytesPerRow = (size_t(width) * size_t(out.bitsPerPixel) + 7) / 8;
    // The rows start zeroed because palette indexes are OR-ed into place below.
    out.pixels.assign(out.bytesPerRow * size_t(height), 0);
    Exception exception;
    for (int y = 0; y < height; ++y) {
        const PixelPacket* p = AcquireImagePixels(&image, 0, y, image.columns, 1, &exception);
        if (!p)
            return false;
        uint8_t* row = out.pixels.data() + size_t(y) * out.bytesPerRow;
        if (!palette) {
            for (int x = 0; x < width; ++x) {
                row[3 * x] = ScaleQuantumToChar(p[x].red);
                row[3 * x + 1] = ScaleQuantumToChar(p[x].green);
                row[3 * x + 2] = ScaleQuantumToChar(p[x].blue);
            }
            continue;
        }
        // The indexes belong to the row just fetched by AcquireImagePixels, so they must be read
        // after that call, once per row.
        const IndexPacket* indexes = AccessImmutableIndexes(&image);
        if (!indexes)
            return false;
        const int bits = out.bitsPerPixel;
        const int perByte = 8 / bits;
        for (int x = 0; x < width; ++x) {
            // Clamping keeps each stored index inside the palette, so Pixel never needs its black
            // fallback for these images.
            unsigned index = std::min<unsigned>(indexes[x], image.colors - 1);
            // The leftmost pixel goes into the high bits. At 4 bits, pixel 2 goes to byte 1 with a
            // shift of 4, and pixel 3 goes to byte 1 with a shift of 0.
            const int shift = 8 - bits * (x % perByte + 1);
            row[x / perByte] |= uint8_t(index << shift);
        }
    }
    return true;
}

}  // namespace

// There is no bounds check, so x and y must lie within width and height.
Rgb ImageData::Pixel(int x, int y) const {
    const uint8_t* row = Row(y);
    if (bitsPerPixel == 24)
        return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    const int perByte = 8 / bitsPerPixel;
    const int shift = 8 - bitsPerPixel * (x % perByte + 1);
    const unsigned index = (row[x / perByte] >> shift) & ((1u << bitsPerPixel) - 1);
    return index < palette.size() ? palette[index] : Rgb{};
}

ImageStatus ReadImageFile(const std::string& path, bool withPixels, ImageData& image) {
    // The output is reset first, so every failing return leaves an empty ImageData.
    image = ImageData{};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ImageStatus::kCannotOpen;
    std::vector<uint8_t> bytes;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 when the size is unknown; such files and those over 1 GiB are reported as
    // unrecognized, not unopenable.
    if (size < 0 || uint64_t(size) > kMaxFileBytes)
        return ImageStatus::kUnrecognized;
    in.seekg(0);
    bytes.resize(size_t(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return ImageStatus::kCannotOpen;

    const char* format = FormatOf(bytes);
    if (!format)
        return ImageStatus::kUnrecognized;
    StartImaging();
    double dpi = 0;
    if (std::strcmp(format, "WMF") == 0) {
        // The drawing's size in inches, measured at a low resolution, tells how far the full
        // resolution must come down.
        constexpr double kProbeDpi = 100;
        ImagePtr probe = Decode(bytes, format, kProbeDpi, true);
        if (!probe)
            return ImageStatus::kUnrecognized;
        const double squareInches =
            double(probe->columns) * double(probe->rows) / (kProbeDpi * kProbeDpi);
        dpi = kMetafileDpi;
        if (squareInches * dpi * dpi > kMaxMetafilePixels)
            dpi = std::max(1.0, std::floor(std::sqrt(kMaxMetafilePixels / squareInches)));
    }
    ImagePtr decoded = Decode(bytes, format, dpi, !withPixels);
    if (!decoded)
        return ImageStatus::kUnrecognized;
    image.width = int(decoded->columns);
    image.height = int(decoded->rows);
    ResolutionOf(*decoded, image);
    // A metafile reports the resolution it was drawn at, so its pixel size divided by dpi gives
    // the drawing's size in inches.
    if (dpi > 0)
        image.xDpi = image.yDpi = dpi;
    if (withPixels && !CopyPixels(*decoded, image))
        return ImageStatus::kUnrecognized;
    return ImageStatus::kOk;
}

}  // namespace quire::specials
