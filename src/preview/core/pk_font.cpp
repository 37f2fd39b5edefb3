/*
 * Reads PK font files into per-character bitmaps and resamples one glyph for another resolution.
 * ParsePk walks the commands after the preamble and skips specials and no-ops. For each character
 * packet it decodes either a plain bitmap or a run-length raster. The run-length path pulls
 * nybbles through Nybbles, turns them into run lengths with PackedNumber, and lays those runs into
 * rows in DecodeRunLength. Both decoders write into a bits buffer that ParsePk has already sized
 * and zeroed. ScalePkGlyph works on a decoded glyph and box-filters it into a bottom-up grey or
 * 1-bit image.
 */
#include "preview/core/pk_font.h"

#include <algorithm>
#include <cmath>

#include "preview/core/byte_reader.h"

namespace quire::preview {

namespace {

// Command bytes between the character packets.
constexpr uint8_t kXxx1 = 240, kXxx4 = 243, kYyy = 244, kPost = 245, kNoOp = 246, kPre = 247;
// dyn_f of a raster stored as a plain bitmap.
constexpr int kBitmapRaster = 14;
// Decoded glyph bitmaps of one file together stay below this many bytes.
constexpr size_t kMaxDecodedBytes = 64u << 20;

// Sets reason only when an error string was given, then returns false, so a caller can report and
// fail in one statement.
bool Fail(std::string* error, const char* reason) {
    if (error)
        *error = reason;
    return false;
}

// The nybbles of a run-length raster, high nybble of each byte first.
class Nybbles {
public:
    explicit Nybbles(std::span<const uint8_t> data) : m_data(data) {}
    bool Ok() const { return m_ok; }
    // Reading past the end clears Ok and yields 0. The position does not advance, so every later
    // read fails too, and callers check Ok after reading.
    int Get() {
        if (m_pos / 2 >= m_data.size()) {
            m_ok = false;
            return 0;
        }
        const uint8_t byte = m_data[m_pos / 2];
        const int n = (m_pos % 2 == 0) ? byte >> 4 : byte & 15;
        ++m_pos;
        return n;
    }

private:
    std::span<const uint8_t> m_data;
    size_t m_pos = 0;
    bool m_ok = true;
};

// One packed number; nybbles 14 and 15 announce a repeat count for the current row, stored
// in repeat. -1 for a damaged raster.
int64_t PackedNumber(Nybbles& in, int dynF, int64_t& repeat, bool repeatAllowed = true) {
    // Example with dynF 8: nybble 5 is the run 5 itself. Nybble 10 followed by 3 gives (10 - 8 -
    // 1) * 16 + 3 + 8 + 1 = 28. Nybble 0 starts the long form below.
    int i = in.Get();
    if (!in.Ok())
        return -1;
    if (i == 0) {
        // k zero nybbles, then k + 1 nybbles of value.
        int zeros = 0;
        int j;
        // zeros counts the leading zero as well, so one zero and a nonzero j read one more nybble
        // after j. If the zeros do not end within eight further nybbles, the raster counts as
        // damaged, which keeps value within int64.
        do {
            j = in.Get();
            ++zeros;
        } while (j == 0 && in.Ok() && zeros < 8);
        if (j == 0 || !in.Ok())
            return -1;
        int64_t value = j;
        for (; zeros > 0; --zeros)
            value = value * 16 + in.Get();
        return in.Ok() ? value - 15 + (13 - dynF) * 16 + dynF : -1;
    }
    if (i <= dynF)
        return i;
    if (i < 14) {
        const int low = in.Get();
        return in.Ok() ? int64_t(i - dynF - 1) * 16 + low + dynF + 1 : -1;
    }
    // A repeat count may not itself carry one, and a row has at most one.
    if (!repeatAllowed || repeat != 0)
        return -1;
    // Nybble 14 brings an explicit repeat count as the next packed number, and 15 means repeat
    // once. In both cases the run length still follows, read with repeatAllowed false.
    if (i == 14) {
        int64_t unused = 0;
        repeat = PackedNumber(in, dynF, unused, false);
        if (repeat < 0)
            return -1;
    } else {
        repeat = 1;
    }
    return PackedNumber(in, dynF, repeat, false);
}

bool DecodeRunLength(std::span<const uint8_t> raster, int dynF, bool black, PkGlyph& glyph,
                     std::string* error) {
    const int w = glyph.width, h = glyph.height;
    const size_t stride = size_t(w + 7) / 8;
    std::vector<uint8_t> row(stride, 0);
    Nybbles in(raster);
    int rowsDone = 0;
    int x = 0;  // pixels of the current row filled so far
    int64_t repeat = 0;
    while (rowsDone < h) {
        int64_t count = PackedNumber(in, dynF, repeat);
        if (count < 0)
            return Fail(error, "damaged run-length raster");
        while (count > 0) {
            const int64_t n = std::min<int64_t>(count, w - x);
            if (black)
                for (int64_t p = x; p < x + n; ++p)
                    row[size_t(p >> 3)] |= uint8_t(0x80 >> (p & 7));
            x += int(n);
            count -= n;
            if (x == w) {
                // The repeat + 1 copies must fit in the rows left. With h 10, 8 rows done and
                // repeat 2, three rows would be needed but only two remain.
                if (repeat >= h - rowsDone)
                    return Fail(error, "row repeated past the character's height");
                for (int64_t r = 0; r <= repeat; ++r) {
                    std::copy(row.begin(), row.end(),
                              glyph.bits.begin() + ptrdiff_t(size_t(rowsDone) * stride));
                    ++rowsDone;
                }
                repeat = 0;
                x = 0;
                std::fill(row.begin(), row.end(), uint8_t(0));
                if (rowsDone == h && count > 0)
                    return Fail(error, "character larger than its declared box");
            }
        }
        black = !black;
    }
    return true;
}

// This form packs pixels without padding at row ends, while glyph.bits pads every row to whole
// bytes, so bit counts the position across rows. Example: width 3, height 3 needs 9 bits, two
// raster bytes; source bit 3 lands at row 1, column 0. Only sets bits, relying on the zeroed
// buffer.
bool DecodeBitmap(std::span<const uint8_t> raster, PkGlyph& glyph, std::string* error) {
    const uint64_t bitsTotal = uint64_t(glyph.width) * uint64_t(glyph.height);
    if (raster.size() < (bitsTotal + 7) / 8)
        return Fail(error, "bitmap raster shorter than the character");
    const size_t stride = size_t(glyph.width + 7) / 8;
    uint64_t bit = 0;
    for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x, ++bit)
            if ((raster[bit / 8] >> (7 - bit % 8)) & 1)
                glyph.bits[size_t(y) * stride + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
    return true;
}

}  // namespace

std::optional<PkFont> ParsePk(std::span<const uint8_t> bytes, std::string* error) {
    if (bytes.size() > kMaxPkFileSize) {
        Fail(error, "file too large");
        return std::nullopt;
    }
    ByteReader in(bytes);
    if (in.Byte() != kPre || in.Byte() != 89) {
        Fail(error, "not a PK file");
        return std::nullopt;
    }
    PkFont font;
    // Skips the comment, whose length byte comes first. The design size is a fix_word with 20
    // fraction bits; pixels per point have 16.
    in.Skip(in.Byte());
    font.designSize = int32_t(in.Unsigned(4)) / 1048576.0;
    font.checksum = in.Unsigned(4);
    font.hppp = int32_t(in.Unsigned(4)) / 65536.0;
    font.vppp = int32_t(in.Unsigned(4)) / 65536.0;
    if (!in.Ok() || !(font.designSize > 0) || !(font.hppp > 0) || !(font.vppp > 0)) {
        Fail(error, "damaged preamble");
        return std::nullopt;
    }

    size_t decoded = 0;
    while (true) {
        const uint8_t flag = in.Byte();
        if (!in.Ok()) {
            Fail(error, "file ends before its postamble");
            return std::nullopt;
        }
        if (flag == kPost)
            return font;
        if (flag == kNoOp)
            continue;
        // Flag 240 carries a one-byte length before its data and 243 a four-byte length; yyy
        // carries four bytes of data.
        if (flag >= kXxx1 && flag <= kXxx4) {
            in.Skip(in.Unsigned(flag - kXxx1 + 1));
            continue;
        }
        if (flag == kYyy) {
            in.Skip(4);
            continue;
        }
        if (flag >= kPre) {
            Fail(error, "unknown command");
            return std::nullopt;
        }

        // A character: the low three bits choose the short, extended short or long header.
        const int dynF = flag >> 4;
        // A dyn_f of 14 means a plain bitmap. Bit 8 gives the colour of the first run.
        const bool black = (flag & 8) != 0;
        uint32_t length, code;
        int32_t tfm, w, h, hoff, voff;
        size_t headerRest;  // header bytes after the length field
        if ((flag & 7) == 7) {
            length = in.Unsigned(4);
            code = in.Unsigned(4);
            tfm = in.Signed(4);
            in.Skip(8);  // dx, dy
            w = in.Signed(4);
            h = in.Signed(4);
            hoff = in.Signed(4);
            voff = in.Signed(4);
            headerRest = 32;
        } else if ((flag & 7) >= 4) {
            // Here the low two flag bits extend the two-byte length past 16 bits; in the short
            // form they extend the one-byte length.
            length = (uint32_t(flag & 3) << 16) + in.Unsigned(2);
            code = in.Byte();
            tfm = int32_t(in.Unsigned(3));
            in.Skip(2);  // dm
            w = int32_t(in.Unsigned(2));
            h = int32_t(in.Unsigned(2));
            hoff = in.Signed(2);
            voff = in.Signed(2);
            headerRest = 13;
        } else {
            length = (uint32_t(flag & 3) << 8) + in.Byte();
            code = in.Byte();
            tfm = int32_t(in.Unsigned(3));
            in.Skip(1);  // dm
            w = in.Byte();
            h = in.Byte();
            hoff = in.Signed(1);
            voff = in.Signed(1);
            headerRest = 8;
        }
        // length < headerRest is tested first so the unsigned subtraction cannot wrap. The rest of
        // the packet is the raster and must fit in the bytes left.
        if (!in.Ok() || length < headerRest || length - headerRest > in.Remaining()) {
            Fail(error, "character packet cut short");
            return std::nullopt;
        }
        const auto raster = in.Bytes(length - headerRest);
        if (w < 0 || h < 0 || w > kMaxPkGlyphSide || h > kMaxPkGlyphSide || dynF == 15 ||
            hoff < -kMaxPkGlyphSide * 4 || hoff > kMaxPkGlyphSide * 4 ||
            voff < -kMaxPkGlyphSide * 4 || voff > kMaxPkGlyphSide * 4) {
            Fail(error, "character with impossible dimensions");
            return std::nullopt;
        }
        // Example: w 10, h 3 gives 2 bytes per row, 6 bytes. The running total counts every
        // character, including codes above 255 that are not kept.
        const size_t size = size_t(w + 7) / 8 * size_t(h);
        decoded += size;
        if (decoded > kMaxDecodedBytes) {
            Fail(error, "characters too large");
            return std::nullopt;
        }
        PkGlyph glyph;
        glyph.present = true;
        glyph.tfmWidth = tfm;
        glyph.width = w;
        glyph.height = h;
        glyph.hoff = hoff;
        glyph.voff = voff;
        glyph.bits.assign(size, 0);
        // A character with zero width or height stays present with an empty bitmap.
        if (w > 0 && h > 0) {
            const bool ok = dynF == kBitmapRaster
                                ? DecodeBitmap(raster, glyph, error)
                                : DecodeRunLength(raster, dynF, black, glyph, error);
            if (!ok)
                return std::nullopt;
        }
        // A later packet with the same code replaces the earlier one.
        if (code < 256)
            font.glyphs[code] = std::move(glyph);
    }
}

// Treats each inked source pixel as a square of side ratio. A target pixel's coverage is the ink
// area falling in it. That area factors into a length across times a length down, so spans are
// built once per source column and once per source row. Each inked row is summed across, then
// spread down. An invalid glyph or ratio, or a result larger than kMaxPkGlyphSide, gives an empty
// image.
GlyphImage ScalePkGlyph(const PkGlyph& glyph, double ratio, bool antiAliased) {
    GlyphImage image;
    if (!glyph.present || glyph.width <= 0 || glyph.height <= 0 || !(ratio > 0) ||
        !std::isfinite(ratio))
        return image;
    // Source pixel (sx, sy) covers [(sx - hoff) r, (sx - hoff + 1) r) across and likewise down
    // from the reference point; target pixel t covers [t, t + 1).
    constexpr double kEpsilon = 1e-9;
    const double r = ratio;
    // The epsilon stops rounding error from adding a pixel when an edge lands on a pixel boundary.
    // Example: width 10, hoff 2, ratio 0.5 gives tx0 = -1 and tx1 = 4, so tw = 5.
    const int tx0 = int(std::floor(-glyph.hoff * r + kEpsilon));
    const int tx1 = int(std::ceil((glyph.width - glyph.hoff) * r - kEpsilon));
    const int ty0 = int(std::floor(-glyph.voff * r + kEpsilon));
    const int ty1 = int(std::ceil((glyph.height - glyph.voff) * r - kEpsilon));
    const int tw = std::max(tx1 - tx0, 1), th = std::max(ty1 - ty0, 1);
    if (tw > kMaxPkGlyphSide || th > kMaxPkGlyphSide)
        return image;

    // The target cells each source cell overlaps along one axis, with the overlap's length.
    struct Span {
        int first = 0;
        std::vector<float> weights;
    };
    auto spans = [&](int count, int offset, int t0, int tn) {
        std::vector<Span> out(static_cast<size_t>(count));
        for (int s = 0; s < count; ++s) {
            // a and b are the cell's edges measured from the first target pixel. first and last
            // are clamped into the image, so weights never index outside it. In the example,
            // column 0 spans [0, 0.5) and gives target 0 a weight of 0.5.
            const double a = (s - offset) * r - t0, b = (s - offset + 1) * r - t0;
            const int first = std::clamp(int(std::floor(a + kEpsilon)), 0, tn - 1);
            const int last = std::clamp(int(std::ceil(b - kEpsilon)) - 1, first, tn - 1);
            out[size_t(s)].first = first;
            for (int t = first; t <= last; ++t)
                out[size_t(s)].weights.push_back(
                    float(std::max(0.0, std::min<double>(b, t + 1) - std::max<double>(a, t))));
        }
        return out;
    };
    const std::vector<Span> across = spans(glyph.width, glyph.hoff, tx0, tw);
    const std::vector<Span> down = spans(glyph.height, glyph.voff, ty0, th);

    std::vector<float> coverage(size_t(tw) * size_t(th), 0.0f);
    std::vector<float> row(static_cast<size_t>(tw));
    for (int sy = 0; sy < glyph.height; ++sy) {
        std::fill(row.begin(), row.end(), 0.0f);
        bool any = false;
        for (int sx = 0; sx < glyph.width; ++sx) {
            if (!glyph.Ink(sx, sy))
                continue;
            any = true;
            const Span& s = across[size_t(sx)];
            for (size_t k = 0; k < s.weights.size(); ++k)
                row[size_t(s.first) + k] += s.weights[k];
        }
        if (!any)
            continue;
        const Span& d = down[size_t(sy)];
        for (size_t k = 0; k < d.weights.size(); ++k) {
            float* dst = coverage.data() + (size_t(d.first) + k) * size_t(tw);
            for (int tx = 0; tx < tw; ++tx)
                dst[tx] += d.weights[k] * row[size_t(tx)];
        }
    }

    const int bitsPerPixel = antiAliased ? 8 : 1;
    image.width = tw;
    image.height = th;
    // Rows are padded to a multiple of four bytes: 5 pixels take 4 bytes in 1-bit form and 8 in
    // grey.
    image.bytesPerRow = ((tw * bitsPerPixel + 7) / 8 + 3) / 4 * 4;
    image.left = tx0;
    // top is the distance from the reference point up to the top row: voff 3 at ratio 1 gives ty0
    // -3, so top is 3.
    image.top = -ty0;
    image.pixels.assign(size_t(image.bytesPerRow) * size_t(th), 0xFF);
    for (int ty = 0; ty < th; ++ty) {
        // Bottom-up, as outline glyphs are stored.
        uint8_t* dst = image.pixels.data() + size_t(th - 1 - ty) * size_t(image.bytesPerRow);
        const float* src = coverage.data() + size_t(ty) * size_t(tw);
        for (int tx = 0; tx < tw; ++tx) {
            // Rounding can push sums slightly above 1, so coverage is capped. In grey, 255 is
            // blank. In 1-bit, a set bit is blank and ink clears it, which matches the 0xFF fill.
            const float c = std::min(src[tx], 1.0f);
            if (antiAliased)
                dst[tx] = uint8_t(255 - std::lround(c * 255.0f));
            else if (c >= 0.5f)
                dst[tx >> 3] &= uint8_t(~(0x80 >> (tx & 7)));
        }
    }
    return image;
}

}  // namespace quire::preview
