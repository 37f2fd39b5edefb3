// Font definitions, TFM metrics and virtual fonts over files built in code.
#include <gtest/gtest.h>

#include <chrono>

#include "font_fixtures.h"

using namespace quire::preview;
using namespace quire::testing;

namespace {

// 10 * 65536 = 655360 scaled points.
constexpr int32_t kTenPoints = 10 * kPoint;

// What the cmr10 substitute gives; distinct from every other fixture.
TfmTables Cmr10Tfm() {
    // At ten points, code 65's 3/4 width gives 7.5pt and code 66's 1/8 depth gives 1.25pt. These
    // are the values the substitution cases look for. The nonzero checksum keeps these metrics
    // apart from BaseTfm's.
    TfmTables t;
    t.checksum = 0x4BF16079;
    t.Char(65, 3 * kUnity / 4, kUnity / 2, 0).Char(66, kUnity / 2, kUnity / 2, kUnity / 8);
    return t;
}

// One character, code 65, with checksum 0. At ten points its width is 5pt, its height 2.5pt and
// its depth 1.25pt.
TfmTables BaseTfm() {
    TfmTables t;
    t.Char(65, kUnity / 2, kUnity / 4, kUnity / 8);
    return t;
}

// What one ReadFontDefinition call returned, with the font list and number map it filled.
struct Loaded {
    bool result = false;
    FontList fonts;
    FontNumberMap numbers;
};

// Reads a single definition from the bytes into a fresh list and map, using the folder's lookup,
// font map and console. The parent is passed on unchanged.
Loaded Define(FontFolder& folder, const Bytes& bytes, const FontRecord* parent = nullptr) {
    Loaded l;
    ByteReader in(bytes);
    l.result = ReadFontDefinition(in, l.numbers, l.fonts, parent, folder.Sources());
    return l;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// A '%' starts a comment to the end of the line. That is why "/notme" is skipped and code 3 is the
// explicit .notdef. Names after '[' fill codes from 0, and the vector is padded with ".notdef" to
// 256.
TEST(EncodingVector, NamesCommentsAndShortVectors) {
    auto names = ParseEncodingVector("% T1 \n/T1Encoding [ % codes\n/grave/acute /fi\n"
                                     "% /notme\n/.notdef ] def\n");
    ASSERT_EQ(names.size(), 256u);
    EXPECT_EQ(names[0], "grave");
    EXPECT_EQ(names[1], "acute");
    EXPECT_EQ(names[2], "fi");
    EXPECT_EQ(names[3], ".notdef");
    EXPECT_EQ(names[255], ".notdef");
    // Without a '[' there is no vector, and the result is empty rather than 256 .notdef names.
    EXPECT_TRUE(ParseEncodingVector("no vector here /a /b").empty());
    EXPECT_TRUE(ParseEncodingVector("").empty());
}

}  // namespace

// Signed(1) reads FF as -1. Signed(3) then reads FE 80 00, sign-extended to 0xFFFE8000.
// Unsigned(2) reads 01 7F. After Seek(2), Unsigned(4) reads 80 00 01 7F, and the next Byte() past
// the end gives 0 and fails the reader.
TEST(ByteReader, ReadsBigEndianValuesAndFailsForGoodPastTheEnd) {
    const Bytes data{0xFF, 0xFE, 0x80, 0x00, 0x01, 0x7F};
    ByteReader in(data);
    EXPECT_EQ(in.Signed(1), -1);
    EXPECT_EQ(in.Signed(3), int32_t(0xFFFE8000));
    EXPECT_EQ(in.Unsigned(2), 0x017Fu);
    EXPECT_TRUE(in.Ok());
    in.Seek(2);
    EXPECT_EQ(in.Unsigned(4), 0x8000017Fu);
    EXPECT_EQ(in.Byte(), 0);
    EXPECT_FALSE(in.Ok());
    EXPECT_EQ(in.Position(), data.size());
    in.Unread();  // a failed reader stays at the end
    EXPECT_EQ(in.Position(), data.size());

    // Only three bytes are left after Skip(3), so Unsigned(4) gives 0 and fails. After that, even
    // Bytes(1) comes back empty.
    ByteReader shortRead(data);
    EXPECT_TRUE(shortRead.Skip(3));
    EXPECT_EQ(shortRead.Unsigned(4), 0u);
    EXPECT_TRUE(shortRead.Bytes(1).empty());
    EXPECT_FALSE(shortRead.Ok());
}

// 139 is not a definition, so the call returns false. 138, a nop, is used up and returns true with
// no font added.
TEST(FontDefinition, OtherCommandsArePushedBackAndCutDefinitionsFail) {
    FontFolder folder;
    Loaded other = Define(folder, {139, 0});
    EXPECT_FALSE(other.result);
    Loaded nop = Define(folder, {138});
    EXPECT_TRUE(nop.result);
    EXPECT_TRUE(nop.fonts.empty());

    Bytes pushedBack{139};
    ByteReader in(pushedBack);
    FontList fonts;
    FontNumberMap numbers;
    EXPECT_FALSE(ReadFontDefinition(in, numbers, fonts, nullptr, folder.Sources()));
    // The unread command is pushed back: the position is still 0 and the reader is not failed, so
    // the caller can read 139 itself.
    EXPECT_EQ(in.Position(), 0u);
    EXPECT_TRUE(in.Ok());

    // The definition with its last name byte removed fails before any font is added or any lookup
    // prints to the console.
    Bytes cut = FontDef(1, 0, kTenPoints, kTenPoints, "base");
    cut.pop_back();
    ByteReader cutIn(cut);
    EXPECT_FALSE(ReadFontDefinition(cutIn, numbers, fonts, nullptr, folder.Sources()));
    EXPECT_FALSE(cutIn.Ok());
    EXPECT_TRUE(fonts.empty());
    EXPECT_TRUE(folder.console.Text().empty());
}

// The four definition commands carry 1 to 4 byte numbers, and -5 is read as a signed 4-byte value.
// Number 200 is defined twice. The second record replaces the first in the map, but both stay in
// the list: 5 fonts, 4 numbers.
TEST(FontDefinition, NumbersOfEveryWidthNamesAndReplacement) {
    FontFolder folder;
    folder.Put("base.tfm", BaseTfm().Build());
    Bytes all;
    for (const Bytes& def : {FontDef(200, 0, kTenPoints, kTenPoints, "BASE", 243),
                             FontDef(0x1234, 0, kTenPoints, kTenPoints, "Base", 244),
                             FontDef(0x123456, 0, kTenPoints, kTenPoints, "base", 245),
                             FontDef(-5, 0, kTenPoints, kTenPoints, "base", 246),
                             FontDef(200, 0, 2 * kTenPoints, kTenPoints, "base", 243)})
        all.insert(all.end(), def.begin(), def.end());
    all.push_back(249);
    ByteReader in(all);
    FontList fonts;
    FontNumberMap numbers;
    // The loop ends at the 249, which is pushed back, so the next Byte() reads it.
    while (ReadFontDefinition(in, numbers, fonts, nullptr, folder.Sources())) {
    }
    EXPECT_EQ(in.Byte(), 249);
    ASSERT_EQ(fonts.size(), 5u);
    EXPECT_EQ(numbers.size(), 4u);
    EXPECT_EQ(numbers.at(200), fonts[4].get());
    EXPECT_EQ(numbers.at(0x1234), fonts[1].get());
    EXPECT_EQ(numbers.at(0x123456), fonts[2].get());
    EXPECT_EQ(numbers.at(-5), fonts[3].get());
    // Names are lower-cased, so "BASE" and "Base" both become "base".
    for (const auto& f : fonts)
        EXPECT_EQ(f->name, "base");
    // The TFM is looked up first, with the install flag, and then the VF without it.
    EXPECT_EQ(folder.lookups[0], "base.tfm (install)");
    EXPECT_EQ(folder.lookups[1], "base.vf");

    // An area is part of the name.
    Loaded withArea = Define(folder, FontDef(1, 0, kTenPoints, kTenPoints, "CMR10", 243, "Fonts/"));
    // The area is put before the name and lower-cased with it.
    EXPECT_EQ(withArea.fonts[0]->name, "fonts/cmr10");
}

// Each fix_word is scaled by the 20pt scaled size and divided by 2^20. Width 1/2 gives 10pt,
// height 1/4 gives 5pt and depth 1/8 gives 2.5pt.
TEST(FontDefinition, MetricsAreTheTfmsScaledToTheFontsSize) {
    FontFolder folder;
    TfmTables tfm;
    tfm.checksum = 0xABCD;
    tfm.Char(65, kUnity / 2, kUnity / 4, kUnity / 8)
        .Char(67, kUnity / 3, kUnity / 3, -kUnity / 3);  // 66 has no character
    folder.Put("base.tfm", tfm.Build());
    // Used at twice its design size.
    Loaded l = Define(folder, FontDef(0, 0xABCD, 2 * kTenPoints, kTenPoints, "base"));
    ASSERT_TRUE(l.result);
    const FontRecord& f = *l.fonts[0];
    EXPECT_EQ(folder.console.Text(), "No font mapping entry for font: base\n");
    EXPECT_EQ(f.checksum, 0xABCDu);
    EXPECT_EQ(f.scaledSize, 2 * kTenPoints);
    EXPECT_EQ(f.designSize, kTenPoints);
    EXPECT_EQ(f.metrics[65].width, 10 * kPoint);
    EXPECT_EQ(f.metrics[65].height, 5 * kPoint);
    EXPECT_EQ(f.metrics[65].depth, 5 * kPoint / 2);
    // 349525 / 16 * 20 = 436906.25, truncated towards zero.
    EXPECT_EQ(f.metrics[67].width, 436906);
    EXPECT_EQ(f.metrics[67].depth, -436906);
    // Codes outside 65..67, and 66 (a gap filled with index 0), take entry 0 of the width table,
    // which is 0.
    for (int code : {0, 64, 66, 68, 255})
        EXPECT_EQ(f.metrics[code].width, 0) << code;
}

// Each case gives the font either its own TFM, keeping the definition's checksum, or cmr10's
// metrics with checksum 0 and a console line. A checksum that is 0 on either side is not compared.
TEST(FontDefinition, ABadTfmIsReplacedByCmr10) {
    struct Case {
        const char* what;
        std::function<Bytes()> tfm;  // empty result: no file
        uint32_t defChecksum;
        bool substituted;
    };
    auto with = [](std::function<void(TfmTables&)> change) {
        return [change] {
            TfmTables t = BaseTfm();
            change(t);
            return t.Build();
        };
    };
    const std::vector<Case> cases = {
        {"accepted", with([](TfmTables&) {}), 0, false},
        {"checksum only in the definition", with([](TfmTables&) {}), 77, false},
        {"checksum only in the file", with([](TfmTables& t) { t.checksum = 77; }), 0, false},
        {"no characters (bc = ec + 1)", with([](TfmTables& t) { t = TfmTables(); }), 0, false},
        {"missing file", [] { return Bytes(); }, 0, true},
        {"checksums differ", with([](TfmTables& t) { t.checksum = 77; }), 78, true},
        {"nh = 17", with([](TfmTables& t) { t.heights.resize(17, kUnity); }), 0, true},
        {"nd = 17", with([](TfmTables& t) { t.depths.resize(17, kUnity); }), 0, true},
        {"nw = 257", with([](TfmTables& t) { t.widths.resize(257, kUnity); }), 0, true},
        {"ec = 256", with([](TfmTables& t) {
             t.bc = 0;
             t.ec = 256;
             t.charInfo.resize(257, {0, 0});
         }),
         0, true},
        {"bc above ec + 1",
         [] {
             Bytes b = BaseTfm().Build();
             // Bytes 4 and 5 hold bc. Setting its low byte to 67 while ec is 65 puts bc two above
             // ec.
             b[5] = 67;  // bc; ec is 65
             return b;
         },
         0, true},
        {"lf beyond the file", with([](TfmTables& t) { t.lf = 100; }), 0, true},
        {"sizes do not add up to lf", with([](TfmTables& t) { t.lf = 10; }), 0, true},
        {"width index beyond nw", with([](TfmTables& t) { t.charInfo[0][0] = 2; }), 0, true},
        {"height index beyond nh", with([](TfmTables& t) { t.charInfo[0][1] = 0x21; }), 0, true},
        {"depth index beyond nd", with([](TfmTables& t) { t.charInfo[0][1] = 0x12; }), 0, true},
        {"no design size in the header", with([](TfmTables& t) { t.headerWords = 1; }), 0, true},
        {"cut in the header",
         [] {
             Bytes b = BaseTfm().Build();
             // Ten bytes end inside the first six words of sizes.
             b.resize(10);
             return b;
         },
         0, true},
        {"cut in the tables",
         [] {
             Bytes b = BaseTfm().Build();
             // Removing 4 bytes drops the last depth word.
             b.resize(b.size() - 4);
             return b;
         },
         0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FontFolder folder;
        folder.Put("cmr10.tfm", Cmr10Tfm().Build());
        Bytes tfm = c.tfm();
        if (!tfm.empty())
            folder.Put("bad.tfm", tfm);
        Loaded l = Define(folder, FontDef(3, c.defChecksum, kTenPoints, kTenPoints, "bad"));
        ASSERT_TRUE(l.result);
        const FontRecord& f = *l.fonts[0];
        EXPECT_EQ(f.name, "bad");
        // cmr10's metrics at ten points: 65 is 3/4 of 10pt, which is 7.5pt, and 66 has depth 1/8
        // of 10pt, which is 1.25pt.
        if (c.substituted) {
            EXPECT_EQ(folder.console.Text(),
                      "Bad or missing TFM file bad (substituting with cmr10)\n"
                      "No font mapping entry for font: bad\n");
            EXPECT_EQ(f.checksum, 0u);
            EXPECT_EQ(f.metrics[65].width, 15 * kPoint / 2);
            EXPECT_EQ(f.metrics[66].depth, 5 * kPoint / 4);
        } else {
            EXPECT_EQ(folder.console.Text(), "No font mapping entry for font: bad\n");
            // The record keeps the definition's checksum, so it is 0 even when only the file has
            // 77.
            EXPECT_EQ(f.checksum, c.defChecksum);
            // BaseTfm has no code 66, so its depth is 0 when the file is used.
            EXPECT_EQ(f.metrics[66].depth, 0);
        }
    }
}

// For every font-map outcome, no glyph cache exists and GetGlyph gives nothing. Only a corrupt
// file that was found sets outlinePath.
TEST(FontDefinition, OutlineLookupThroughTheFontMap) {
    struct Case {
        const char* outline;  // nullptr: no entry
        uint32_t tfmChecksum;
        std::string console;  // "@" stands for the folder
        bool outlineFound;
    };
    const std::string badTfm = "Bad or missing TFM file f (substituting with cmr10)\n";
    const std::vector<Case> cases = {
        {nullptr, 0, "No font mapping entry for font: f\n", false},
        {"!PS Times-Roman", 0,
         "Warning: PostScript only font 'Times-Roman' will not display in non-PS mode\n", false},
        {"missing.pfb", 0, "Could not find font outline file: missing.pfb\n", false},
        {"broken.pfb", 0, "Corrupt font file: @/broken.pfb\n", true},
        // A checksum mismatch gives cmr10's metrics, but the font keeps its own outline.
        {"broken.pfb", 9, badTfm + "Corrupt font file: @/broken.pfb\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.console);
        FontFolder folder;
        folder.Put("cmr10.tfm", Cmr10Tfm().Build());
        TfmTables tfm = BaseTfm();
        tfm.checksum = c.tfmChecksum;
        folder.Put("f.tfm", tfm.Build());
        folder.Put("broken.pfb", Bytes(600, 'x'));
        if (c.outline)
            folder.fontMap.Set({"f", "F", c.outline, false, ""});
        Loaded l = Define(folder, FontDef(1, 10, kTenPoints, kTenPoints, "f"));
        FontRecord& f = *l.fonts[0];
        std::string expected = c.console;
        // Path("") ends in '/', which is dropped before the '@' is replaced.
        if (auto at = expected.find('@'); at != std::string::npos)
            expected.replace(at, 1, folder.Path("").substr(0, folder.Path("").size() - 1));
        EXPECT_EQ(folder.console.Text(), expected);
        EXPECT_EQ(f.outlinePath, c.outlineFound ? folder.Path("broken.pfb") : "");
        EXPECT_EQ(f.glyphCache, nullptr);
        EXPECT_EQ(GetGlyph(f, 65, 10, true), nullptr);
        // A missing outline is asked for with the install flag.
        if (c.outline && std::string(c.outline) == "missing.pfb") {
            EXPECT_EQ(folder.lookups.back(), "missing.pfb (install)");
        }
    }
}

// Packet 65 sets character 65, packet 66 is empty, and packet 300 needs the long form, as its code
// does not fit in a byte. Its bytes 128, 66 are set1 66.
TEST(VirtualFont, PreambleFontsScaledByTheParentAndThePacketIndex) {
    FontFolder folder;
    folder.Put("base.tfm", BaseTfm().Build());
    folder.Put("vf.tfm", BaseTfm().Build());
    VfContents vf;
    vf.fontDefs = {FontDef(5, 0, kUnity / 2, 10 * kUnity, "base"),
                   FontDef(7, 0, kUnity, 10 * kUnity, "base", 246)};
    vf.packets = {{65, {65}}, {66, {}}, {300, {128, 66}, true}};
    const Bytes vfBytes = vf.Build();
    folder.Put("vf.vf", vfBytes);

    // The virtual font used at twice its design size.
    Loaded l = Define(folder, FontDef(9, 0, 2 * kTenPoints, kTenPoints, "vf"));
    ASSERT_TRUE(l.result);
    ASSERT_EQ(l.fonts.size(), 3u);
    FontRecord& v = *l.fonts[0];
    ASSERT_NE(v.virtualFont, nullptr);
    const VirtualFont& vfData = *v.virtualFont;
    // Only the DVI's number 9 is in the map; the local numbers 5 and 7 live in vfData.fonts.
    EXPECT_EQ(l.numbers.size(), 1u);
    EXPECT_EQ(l.numbers.at(9), &v);
    EXPECT_EQ(vfData.path, folder.Path("vf.vf"));
    EXPECT_EQ(vfData.defaultFont, l.fonts[1].get());
    ASSERT_EQ(vfData.fonts.size(), 2u);
    EXPECT_EQ(vfData.fonts.at(5), l.fonts[1].get());
    EXPECT_EQ(vfData.fonts.at(7), l.fonts[2].get());

    // s / 2^20 * parent's scaled size; d is a fix_word of points.
    EXPECT_EQ(l.fonts[1]->scaledSize, kTenPoints);
    EXPECT_EQ(l.fonts[2]->scaledSize, 2 * kTenPoints);
    EXPECT_EQ(l.fonts[1]->designSize, kTenPoints);
    EXPECT_EQ(l.fonts[1]->metrics[65].width, 5 * kPoint);
    EXPECT_EQ(l.fonts[2]->metrics[65].width, 10 * kPoint);
    // The virtual font's own metrics come from vf.tfm at 20pt, so width 1/2 gives 10pt.
    EXPECT_EQ(v.metrics[65].width, 10 * kPoint);

    ASSERT_EQ(vfData.packets.size(), 3u);
    // Offsets point just past each packet's header, at its first command byte.
    EXPECT_EQ(vfData.packets.at(65).offset, vf.offsets[0]);
    EXPECT_EQ(vfData.packets.at(65).length, 1u);
    EXPECT_EQ(vfData.packets.at(66).offset, vf.offsets[1]);
    EXPECT_EQ(vfData.packets.at(66).length, 0u);
    EXPECT_EQ(vfData.packets.at(300).offset, vf.offsets[2]);
    // The packet's bytes are read back from the file. Code 67 has no packet, so the result is
    // empty.
    EXPECT_EQ(ReadVfPacket(vfData, 300), (Bytes{128, 66}));
    EXPECT_FALSE(ReadVfPacket(vfData, 67).has_value());

    // Only the real fonts look for an outline.
    EXPECT_EQ(folder.console.Text(), Repeat("No font mapping entry for font: base\n", 2));
}

// In every case a damaged VF still gives a font with virtualFont set and "Corrupt VF file v". As a
// virtual font, v never asks for an outline.
TEST(VirtualFont, DamagedFilesAreCorrupt) {
    VfContents good;
    good.fontDefs = {FontDef(0, 0, kUnity, 10 * kUnity, "base")};
    good.packets = {{65, {65, 66}}};
    const Bytes valid = good.Build();
    // A short packet's header is 5 bytes: length, code and a 3-byte width. firstPacket is
    // therefore its length byte.
    const size_t firstPacket = good.offsets[0] - 5;
    struct Case {
        const char* what;
        Bytes vf;
        uint32_t defChecksum = 0;
    };
    auto edit = [&](std::function<void(Bytes&)> change) {
        Bytes b = valid;
        change(b);
        return b;
    };
    VfContents withChecksum = good;
    withChecksum.checksum = 5;
    VfContents longPacket = good;
    longPacket.packets[0].longForm = true;
    const Bytes longBytes = longPacket.Build();
    // A long header is 13 bytes: 242, then 4-byte length, code and width. Offset minus 12 is the
    // length's top byte, and 0x7F there makes it run far past the end.
    const size_t longLength = longPacket.offsets[0] - 12;
    const std::vector<Case> cases = {
        {"wrong identification", edit([](Bytes& b) { b[1] = 201; })},
        {"checksums differ", withChecksum.Build(), 6},
        {"comment past the end", Bytes{247, 202, 200, 'x'}},
        {"short packet past the end", edit([&](Bytes& b) { b[firstPacket] = 200; })},
        {"long packet past the end",
         [&] {
             Bytes b = longBytes;
             b[longLength] = 0x7F;
             return b;
         }()},
        {"command above 242 among the packets",
         edit([&](Bytes& b) { b.insert(b.begin() + long(firstPacket), 250); })},
        {"no post", edit([&](Bytes& b) { b.resize(good.offsets[0] + 2); })},
        {"definition cut short", edit([&](Bytes& b) { b.resize(firstPacket - 2); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FontFolder folder;
        folder.Put("base.tfm", BaseTfm().Build());
        folder.Put("v.tfm", BaseTfm().Build());
        folder.Put("v.vf", c.vf);
        Loaded l = Define(folder, FontDef(0, c.defChecksum, kTenPoints, kTenPoints, "v"));
        ASSERT_TRUE(l.result);
        ASSERT_NE(l.fonts[0]->virtualFont, nullptr);
        const std::string text = folder.console.Text();
        EXPECT_NE(text.find("Corrupt VF file v\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("font: v\n"), std::string::npos) << "a virtual font has no outline";
    }
    // The same file undamaged.
    FontFolder folder;
    folder.Put("base.tfm", BaseTfm().Build());
    folder.Put("v.tfm", BaseTfm().Build());
    folder.Put("v.vf", valid);
    Define(folder, FontDef(0, 0, kTenPoints, kTenPoints, "v"));
    EXPECT_EQ(folder.console.Text(), "No font mapping entry for font: base\n");
}

TEST(VirtualFont, NestingDeeperThanTenLevelsIsRefused) {
    // Builds v1 → v2 → … → base, each level a VF with one local font.
    auto chain = [](FontFolder& folder, int levels) {
        folder.Put("base.tfm", BaseTfm().Build());
        for (int i = 1; i <= levels; ++i) {
            const std::string name = "v" + std::to_string(i);
            const std::string inner = i < levels ? "v" + std::to_string(i + 1) : "base";
            VfContents vf;
            vf.fontDefs = {FontDef(0, 0, kUnity, 10 * kUnity, inner)};
            vf.packets = {{65, {65}}};
            folder.Put(name + ".tfm", BaseTfm().Build());
            folder.Put(name + ".vf", vf.Build());
        }
        return Define(folder, FontDef(0, 0, kTenPoints, kTenPoints, "v1"));
    };
    FontFolder ten;
    Loaded l10 = chain(ten, 10);
    // Ten levels load all eleven fonts. An eleventh level is refused: v11 gets no local fonts, so
    // base is never reached.
    EXPECT_EQ(l10.fonts.size(), 11u);
    EXPECT_EQ(ten.console.Text(), "No font mapping entry for font: base\n");
    EXPECT_NE(l10.fonts[9]->virtualFont->defaultFont, nullptr);

    FontFolder eleven;
    Loaded l11 = chain(eleven, 11);
    EXPECT_EQ(l11.fonts.size(), 11u);
    EXPECT_EQ(eleven.console.Text(), "VF recursion found in font v11!Corrupt VF file v11\n");
    EXPECT_TRUE(l11.fonts[10]->virtualFont->fonts.empty());

    // The depth is back at zero for the next definition.
    FontFolder again;
    chain(again, 10);
    EXPECT_EQ(again.console.Text(), "No font mapping entry for font: base\n");
}

// loop.vf defines itself 40 times, and each copy would define 40 more. The test asks only that
// loading finish within 20 seconds, with the font count at most 1 + kMaxFontsInVirtualFonts and a
// recursion message.
TEST(VirtualFont, FontsDefiningThemselvesManyTimesStayWithinTheLimits) {
    FontFolder folder;
    folder.Put("loop.tfm", BaseTfm().Build());
    VfContents vf;
    for (int i = 0; i < 40; ++i)
        vf.fontDefs.push_back(FontDef(i, 0, kUnity, 10 * kUnity, "loop"));
    folder.Put("loop.vf", vf.Build());
    const auto start = std::chrono::steady_clock::now();
    Loaded l = Define(folder, FontDef(0, 0, kTenPoints, kTenPoints, "loop"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(l.result);
    EXPECT_LE(l.fonts.size(), size_t(1 + kMaxFontsInVirtualFonts));
    EXPECT_NE(folder.console.Text().find("VF recursion found in font loop!"), std::string::npos);
    EXPECT_NE(folder.console.Text().find("Corrupt VF file loop\n"), std::string::npos);
}
