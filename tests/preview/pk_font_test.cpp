// PK files built byte by byte: the run-length and bitmap rasters, the three header forms, damaged
// files, and the scaling of bitmaps to the resolution a page is drawn at.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "font_fixtures.h"
#include "preview/core/pk_font.h"

using namespace quire::preview;
using namespace quire::testing;

namespace {

// A glyph's rows as text, '#' for ink.
std::vector<std::string> Rows(const PkGlyph& g) {
    std::vector<std::string> rows;
    for (int y = 0; y < g.height; ++y) {
        std::string row;
        for (int x = 0; x < g.width; ++x)
            row += g.Ink(x, y) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

Bytes Nybbles(std::initializer_list<int> nybbles) {
    Bytes out;
    bool high = true;
    for (int n : nybbles) {
        if (high)
            out.push_back(uint8_t(n << 4));
        else
            out.back() |= uint8_t(n);
        high = !high;
    }
    return out;
}

// The preamble of a 10 pt font made at 600 dpi.
Bytes Preamble() {
    Bytes pk{247, 89, 2, 'h', 'i'};
    PutBE(pk, 10 * kUnity, 4);
    PutBE(pk, 0x1234, 4);
    const uint32_t hppp = uint32_t(600.0 / 72.27 * 65536 + 0.5);
    PutBE(pk, hppp, 4);
    PutBE(pk, hppp, 4);
    return pk;
}

enum class Form { Short, ExtendedShort, Long };

// A character packet; the flag carries dyn_f and the colour of the first run.
void AddChar(Bytes& pk, Form form, int dynF, bool black, uint32_t code, int w, int h, int hoff,
             int voff, const Bytes& raster) {
    const uint8_t flag = uint8_t(dynF << 4 | (black ? 8 : 0));
    if (form == Form::Short) {
        pk.push_back(flag);
        pk.push_back(uint8_t(8 + raster.size()));
        pk.push_back(uint8_t(code));
        PutBE(pk, kUnity / 2, 3);
        pk.push_back(uint8_t(w));  // dm
        pk.push_back(uint8_t(w));
        pk.push_back(uint8_t(h));
        pk.push_back(uint8_t(int8_t(hoff)));
        pk.push_back(uint8_t(int8_t(voff)));
    } else if (form == Form::ExtendedShort) {
        pk.push_back(flag | 4);
        PutBE(pk, uint32_t(13 + raster.size()), 2);
        pk.push_back(uint8_t(code));
        PutBE(pk, kUnity / 2, 3);
        PutBE(pk, uint32_t(w), 2);
        PutBE(pk, uint32_t(w), 2);
        PutBE(pk, uint32_t(h), 2);
        PutBE(pk, uint32_t(int16_t(hoff)) & 0xFFFF, 2);
        PutBE(pk, uint32_t(int16_t(voff)) & 0xFFFF, 2);
    } else {
        pk.push_back(flag | 7);
        PutBE(pk, uint32_t(32 + raster.size()), 4);
        PutBE(pk, code, 4);
        PutBE(pk, kUnity / 2, 4);
        PutBE(pk, uint32_t(w) << 16, 4);
        PutBE(pk, 0, 4);
        PutBE(pk, uint32_t(w), 4);
        PutBE(pk, uint32_t(h), 4);
        PutBE(pk, uint32_t(hoff), 4);
        PutBE(pk, uint32_t(voff), 4);
    }
    pk.insert(pk.end(), raster.begin(), raster.end());
}

Bytes WithPost(Bytes pk) {
    pk.push_back(246);  // no_op
    pk.push_back(245);  // post
    return pk;
}

TEST(PkFont, RastersDecodeInEveryHeaderForm) {
    struct Case {
        const char* what;
        Form form;
        int dynF;
        bool black;
        int w, h;
        Bytes raster;
        std::vector<std::string> rows;
    } cases[] = {
        // white 1, black 2 with the row repeated once (nybble 15), white 1, black 4
        {"one-nybble runs with a repeated row",
         Form::Short,
         4,
         false,
         4,
         3,
         Nybbles({1, 15, 2, 1, 4}),
         {".##.", ".##.", "####"}},
        // black 20, white 20: two-nybble numbers (3, 2 is 20 for dyn_f 1)
        {"two-nybble runs",
         Form::ExtendedShort,
         1,
         true,
         20,
         2,
         Nybbles({3, 2, 3, 2}),
         {std::string(20, '#'), std::string(20, '.')}},
        // repeat count 1 given as a packed number after 14; black 200 and white 200 in the
        // long form (0, 1, 6 is 200 for dyn_f 1)
        {"long runs with a counted repeat",
         Form::Long,
         1,
         true,
         200,
         3,
         Nybbles({14, 1, 0, 1, 6, 0, 1, 6}),
         {std::string(200, '#'), std::string(200, '#'), std::string(200, '.')}},
        // a run that goes on across rows: black 6 over a 4-wide box, then white 2
        {"a run across rows", Form::Short, 8, true, 4, 2, Nybbles({6, 2}), {"####", "##.."}},
        // dyn_f 14: plain bits, no padding between rows
        {"bitmap",
         Form::Short,
         14,
         false,
         3,
         3,
         Bytes{0b10101010, 0b00000000},
         {"#.#", ".#.", "#.."}},
    };
    for (const Case& c : cases) {
        Bytes pk = Preamble();
        AddChar(pk, c.form, c.dynF, c.black, 65, c.w, c.h, 1, c.h - 1, c.raster);
        std::string error;
        auto font = ParsePk(WithPost(pk), &error);
        ASSERT_TRUE(font) << c.what << ": " << error;
        const PkGlyph& g = font->glyphs[65];
        ASSERT_TRUE(g.present) << c.what;
        EXPECT_EQ(Rows(g), c.rows) << c.what;
        EXPECT_EQ(g.hoff, 1) << c.what;
        EXPECT_EQ(g.voff, c.h - 1) << c.what;
        EXPECT_EQ(g.tfmWidth, kUnity / 2) << c.what;
        EXPECT_NEAR(font->PixelsPerEm(), 10 * 600 / 72.27, 1e-3) << c.what;
        EXPECT_EQ(font->checksum, 0x1234u);
        EXPECT_FALSE(font->glyphs[66].present);
    }
}

TEST(PkFont, DamagedFilesAreRefused) {
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"not a PK file", Bytes{247, 90, 0}},
        {"no postamble",
         [] {
             Bytes pk = Preamble();
             AddChar(pk, Form::Short, 4, false, 65, 4, 1, 0, 0, Nybbles({4}));
             return pk;
         }()},
        {"packet longer than the file",
         [] {
             Bytes pk = Preamble();
             const size_t packet = pk.size();
             AddChar(pk, Form::Short, 4, false, 65, 4, 1, 0, 0, Nybbles({4}));
             pk[packet + 1] = 200;  // the packet length
             return WithPost(pk);
         }()},
        // white 6 in a 4 x 1 box (5, 1 is 6 for dyn_f 4)
        {"character larger than its declared box",
         [] {
             Bytes pk = Preamble();
             AddChar(pk, Form::Short, 4, false, 65, 4, 1, 0, 0, Nybbles({5, 1}));
             return WithPost(pk);
         }()},
        {"row repeated past the height",
         [] {
             Bytes pk = Preamble();
             AddChar(pk, Form::Short, 4, true, 65, 4, 1, 0, 0, Nybbles({15, 4}));
             return WithPost(pk);
         }()},
        {"runs end before the box is full",
         [] {
             Bytes pk = Preamble();
             AddChar(pk, Form::Short, 4, true, 65, 4, 3, 0, 0, Nybbles({4}));
             return WithPost(pk);
         }()},
        {"bitmap shorter than the box",
         [] {
             Bytes pk = Preamble();
             AddChar(pk, Form::Short, 14, true, 65, 8, 3, 0, 0, Bytes{0xFF, 0xFF});
             return WithPost(pk);
         }()},
        {"absurd size",
         [] {
             Bytes pk = Preamble();
             AddChar(pk, Form::Long, 14, true, 65, 100000, 100000, 0, 0, Bytes{});
             return WithPost(pk);
         }()},
        {"unknown command",
         [] {
             Bytes pk = Preamble();
             pk.push_back(250);
             return WithPost(pk);
         }()},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParsePk(c.file, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // Every cut of a good file is refused without reading past its end.
    Bytes good = Preamble();
    AddChar(good, Form::Long, 1, true, 65, 200, 3, 0, 0, Nybbles({14, 1, 0, 1, 6, 0, 1, 6}));
    good = WithPost(good);
    ASSERT_TRUE(ParsePk(good));
    for (size_t n = 0; n + 1 < good.size(); ++n)
        EXPECT_FALSE(ParsePk(Bytes(good.begin(), good.begin() + ptrdiff_t(n)))) << n;
}

TEST(PkFont, SpecialsBetweenCharactersAndCodesAbove255AreSkipped) {
    Bytes pk = Preamble();
    pk.insert(pk.end(), {240, 3, 'a', 'b', 'c', 244, 0, 0, 0, 1});  // xxx1, yyy
    AddChar(pk, Form::Long, 4, true, 300, 4, 1, 0, 0, Nybbles({4}));
    AddChar(pk, Form::Short, 4, true, 7, 4, 1, 0, 0, Nybbles({4}));
    auto font = ParsePk(WithPost(pk));
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->glyphs[7].present);
    EXPECT_EQ(Rows(font->glyphs[7]), std::vector<std::string>{"####"});
}

TEST(PkFont, ScalingAveragesAreasAndKeepsTheReferencePoint) {
    // A 4 x 4 glyph whose left half is ink; the reference point is 2 pixels right of the top
    // left pixel and 3 down (on the bottom row).
    PkGlyph g;
    g.present = true;
    g.width = g.height = 4;
    g.hoff = 2;
    g.voff = 3;
    g.bits.assign(4, 0b11000000);

    // Unscaled: ink is 0, paper 255, rows stored bottom-up.
    GlyphImage same = ScalePkGlyph(g, 1.0, true);
    EXPECT_EQ(same.width, 4);
    EXPECT_EQ(same.height, 4);
    EXPECT_EQ(same.left, -2);
    EXPECT_EQ(same.top, 3);
    EXPECT_EQ(same.pixels[0], 0);
    EXPECT_EQ(same.pixels[2], 255);

    // Half size: each target pixel averages a 2 x 2 block.
    GlyphImage half = ScalePkGlyph(g, 0.5, true);
    EXPECT_EQ(half.width, 2);
    EXPECT_EQ(half.height, 3);  // from 1.5 above the baseline to 0.5 below: rows -2 .. 0
    EXPECT_EQ(half.left, -1);
    EXPECT_EQ(half.top, 2);
    // The top row (stored last) is half covered by the glyph's first row.
    EXPECT_NEAR(half.pixels[size_t(2 * half.bytesPerRow)], 128, 1);
    EXPECT_EQ(half.pixels[size_t(2 * half.bytesPerRow) + 1], 255);

    // A quarter: one column of 4 x 4 blocks; the ink covers half of each block in a column
    // of the grey image, and the monochrome one inks at half coverage.
    PkGlyph wide = g;
    wide.width = 8;
    wide.hoff = 0;
    wide.voff = 0;
    wide.bits.assign(4, 0b00110000);  // columns 2, 3 of the first block
    GlyphImage quarterGrey = ScalePkGlyph(wide, 0.25, true);
    ASSERT_EQ(quarterGrey.width, 2);
    ASSERT_EQ(quarterGrey.height, 1);
    EXPECT_NEAR(quarterGrey.pixels[0], 128, 1);
    EXPECT_EQ(quarterGrey.pixels[1], 255);
    GlyphImage quarterMono = ScalePkGlyph(wide, 0.25, false);
    EXPECT_EQ(quarterMono.pixels[0] & 0xC0, 0x40);  // first pixel inked, second not
    wide.bits.assign(4, 0b00100000);                // a quarter of the block: no ink
    EXPECT_EQ(ScalePkGlyph(wide, 0.25, false).pixels[0] & 0x80, 0x80);

    // Twice the size: four target pixels per source pixel, ink stays solid.
    GlyphImage twice = ScalePkGlyph(g, 2.0, false);
    EXPECT_EQ(twice.width, 8);
    EXPECT_EQ(twice.height, 8);
    EXPECT_EQ(twice.left, -4);
    EXPECT_EQ(twice.top, 6);
    EXPECT_EQ(twice.bytesPerRow, 4);
    EXPECT_EQ(twice.pixels[0], 0x0F);  // bottom row: four pixels of ink, then paper

    EXPECT_TRUE(ScalePkGlyph(PkGlyph{}, 1.0, true).pixels.empty());
}

}  // namespace
