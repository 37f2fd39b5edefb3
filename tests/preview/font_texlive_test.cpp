// Fonts against the TeX Live of this machine: metrics compared with what tftopl and vftovp
// report, glyphs drawn through FreeType from the outline files the maps name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "font_fixtures.h"
#include "packages/core/font_maps.h"
#include "preview/core/font_files.h"
#include "shell_tools.h"

using namespace quire::preview;
using namespace quire::testing;
namespace fs = std::filesystem;
namespace packages = quire::packages;

namespace {

// Path of DejaVu Sans in the system font folders; every test that uses it skips that part when the
// file is absent.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A property-list real as the fix_word it stands for (tftopl prints the shortest
// decimal that reads back as the same fix_word).
int32_t FixWord(const std::string& real) {
    // The real is read as a long double and rounded to the nearest unit rather than truncated, so
    // a printed value maps back to its exact fix_word: "R 0.5" gives 0.5 × 2^20 = 524288.
    return int32_t(std::llround(std::stold(real) * kUnity));
}

// What tftopl (or vftovp) says about a font.
struct PropertyList {
    // Parsed from "(CHECKSUM O n)", so the digits are octal.
    uint32_t checksum = 0;
    int32_t designSize = 0;            // fix_word
    // Holds an entry for every CHARACTER seen, even one with no CHARWD, CHARHT or CHARDP lines, so
    // chars.count(code) tells whether the font has the code at all.
    std::map<int, CharMetrics> chars;  // fix_words
    struct MapFont {
        std::string name;
        int32_t at = 0, dsize = 0;
    };
    // Keyed by the number after MAPFONT D, which is the same number the VF gives its inner font.
    std::map<int, MapFont> mapFonts;
    std::map<int, std::vector<std::string>> packets;  // code -> commands of its MAP
};

// Reads tftopl or vftovp output line by line as a small state machine: code is the character being
// read (-1 before the first one), mapFont the MAPFONT whose properties follow, and inMap whether
// the lines are inside a character's (MAP ...) block. Only the lines the regexes below recognise
// are kept; all others are ignored.
PropertyList Parse(const std::string& pl) {
    PropertyList out;
    std::istringstream in(pl);
    std::string line;
    std::smatch m;
    // Both start at -1, so metric lines before any CHARACTER and FONTNAME lines before any MAPFONT
    // are dropped.
    int code = -1, mapFont = -1;
    bool inMap = false;
    // Only CHARACTER lines given in octal match, which is why every caller runs the tools with
    // -charcode-format=octal.
    static const std::regex kCharacter(R"(^\(CHARACTER O (\d+))"),
        kMetric(R"(^\s+\(CHAR(WD|HT|DP) R (\S+)\))"), kChecksum(R"(^\(CHECKSUM O (\d+)\))"),
        kDesign(R"(^\(DESIGNSIZE R (\S+)\))"), kMapFont(R"(^\(MAPFONT D (\d+))"),
        kFontName(R"(^\s+\(FONTNAME (\S+)\))"), kFontAt(R"(^\s+\(FONTAT R (\S+)\))"),
        kFontDsize(R"(^\s+\(FONTDSIZE R (\S+)\))"), kMapItem(R"(^\s+\((\w+)(?: (.*))?\)$)");
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, kCharacter)) {
            code = std::stoi(m[1], nullptr, 8);
            // Creates the entry before any metric line, so a character with all-zero metrics is
            // still counted.
            out.chars[code];
            inMap = false;
            // MAPFONT blocks come before the characters, so clearing mapFont here keeps indented
            // lines in the character section from being read as properties of the last inner font.
            mapFont = -1;
        } else if (std::regex_search(line, m, kMetric) && code >= 0 && !inMap) {
            int32_t value = FixWord(m[2]);
            CharMetrics& c = out.chars[code];
            (m[1] == "WD" ? c.width : m[1] == "HT" ? c.height : c.depth) = value;
        } else if (std::regex_search(line, m, kChecksum)) {
            out.checksum = uint32_t(std::stoul(m[1], nullptr, 8));
        } else if (std::regex_search(line, m, kDesign)) {
            out.designSize = FixWord(m[1]);
        } else if (std::regex_search(line, m, kMapFont)) {
            mapFont = std::stoi(m[1]);
        } else if (mapFont >= 0 && std::regex_search(line, m, kFontName)) {
            out.mapFonts[mapFont].name = m[1];
        } else if (mapFont >= 0 && std::regex_search(line, m, kFontAt)) {
            out.mapFonts[mapFont].at = FixWord(m[1]);
        } else if (mapFont >= 0 && std::regex_search(line, m, kFontDsize)) {
            out.mapFonts[mapFont].dsize = FixWord(m[1]);
        } else if (line == "   (MAP") {
            inMap = true;
            // Creates the packet even if it has no commands, so the packet count matches vftovp's.
            out.packets[code];
        } else if (inMap && line == "      )") {
            inMap = false;
        } else if (inMap && std::regex_search(line, m, kMapItem)) {
            // The rest of the line is reduced to the same strings Decode produces: "SETCHAR O 101"
            // becomes "SETCHAR 65" (substr(2) drops "O " and the digits are read as octal).
            // SPECIAL and SELECTFONT keep their argument text, and every other command keeps only
            // its name.
            const std::string op = m[1];
            if (op == "SETCHAR")
                out.packets[code].push_back(
                    "SETCHAR " + std::to_string(std::stoi(m[2].str().substr(2), nullptr, 8)));
            else if (op == "SPECIAL" || op == "SELECTFONT")
                out.packets[code].push_back(op + " " + m[2].str());
            else if (op != "PUSH" && op != "POP")
                out.packets[code].push_back(op);
        }
    }
    return out;
}

// The commands of a packet in vftovp's terms (push and pop left out).
std::vector<std::string> Decode(const Bytes& dvi) {
    // Walks the packet's DVI bytes and stops at the end or as soon as the reader reports a short
    // read.
    std::vector<std::string> out;
    ByteReader in(dvi);
    while (in.Remaining() > 0 && in.Ok()) {
        const int op = in.Byte();
        if (op < 128) {
            // set_char_0 to set_char_127 carry the character code in the opcode itself.
            out.push_back("SETCHAR " + std::to_string(op));
        } else if (op <= 131 || (op >= 133 && op <= 136)) {
            // set1 to set4 (128–131) and put1 to put4 (133–136) are followed by a code of 1 to 4
            // bytes: op 130 reads 3 bytes and op 134 reads 2. Both families are reported as
            // SETCHAR.
            out.push_back("SETCHAR " +
                          std::to_string(in.Unsigned(op <= 131 ? op - 127 : op - 132)));
        } else if (op == 132 || op == 137) {
            // set_rule and put_rule carry a height and a width of 4 bytes each; only the command
            // name is kept.
            in.Skip(8);
            out.push_back("SETRULE");
        } else if (op == 141 || op == 142 || op == 138) {
        } else if (op >= 143 && op <= 156) {
            // right1–4, w0–4 and x0–4 take 1 to 4 argument bytes; w0 (147) and x0 (152) take none.
            // For example, op 150 (w3) skips 150 − 147 = 3 bytes.
            if (op != 147 && op != 152)
                in.Skip(op <= 146 ? op - 142 : op <= 151 ? op - 147 : op - 152);
            out.push_back("MOVERIGHT");
        } else if (op >= 157 && op <= 170) {
            // The same layout one block higher for down, y and z; y0 (161) and z0 (166) take no
            // bytes.
            if (op != 161 && op != 166)
                in.Skip(op <= 160 ? op - 156 : op <= 165 ? op - 161 : op - 166);
            out.push_back("MOVEDOWN");
        } else if (op >= 171 && op <= 234) {
            // fnt_num_0 to fnt_num_63 select the font numbered op − 171, written in the "D n" form
            // vftovp prints.
            out.push_back("SELECTFONT D " + std::to_string(op - 171));
        } else if (op >= 235 && op <= 238) {
            out.push_back("SELECTFONT D " + std::to_string(in.Unsigned(op - 234)));
        } else if (op >= 239 && op <= 242) {
            // xxx1 to xxx4 give the length of the special in 1 to 4 bytes, then its text.
            auto text = in.Bytes(in.Unsigned(op - 238));
            out.push_back("SPECIAL " + std::string(text.begin(), text.end()));
        } else {
            // Any other opcode, such as bop, eop or fnt_def, is not allowed in a packet and shows
            // up as a mismatch against vftovp's list.
            out.push_back("BAD " + std::to_string(op));
        }
    }
    return out;
}

// The entry of a TeX font in one of TeX Live's map files.
packages::FontMapEntry MapEntry(const std::string& mapFile, const std::string& font) {
    // A map file that kpsewhich cannot find leaves the stream failed, and the loop below then
    // returns an empty entry.
    std::ifstream in(Kpsewhich(mapFile));
    std::string line;
    packages::FontMapEntry entry;
    while (std::getline(in, line))
        if (packages::FontMaps::ParseMapLine(line, entry) && entry.texName == font)
            return entry;
    // An empty entry, which callers detect through its empty outline.
    return {};
}

// One font environment resolved through kpsewhich. Its map starts empty, so a font gets an outline
// only from entries a test Sets. sources keeps pointers to fontMap and console, so a copy would
// still point into the original object.
struct TexLive {
    TexLive() {
        sources.lookup = [](const std::string& name, bool) { return Kpsewhich(name); };
        sources.fontMap = &fontMap;
        sources.console = &console;
    }
    FontRecord& Define(const std::string& name, uint32_t checksum, int32_t scaled,
                       int32_t design = 10 * kPoint) {
        // Encodes a fnt_def numbered by the current list size and reads it back as a DVI file
        // would be read.
        Bytes def = FontDef(int32_t(fonts.size()), checksum, scaled, design, name);
        ByteReader in(def);
        const size_t first = fonts.size();
        EXPECT_TRUE(ReadFontDefinition(in, numbers, fonts, nullptr, sources));
        // Index first is the record for this definition; inner fonts of a virtual font are
        // appended after it.
        return *fonts.at(first);
    }
    packages::FontMapTable fontMap;
    RecordingConsole console;
    FontSources sources;
    FontList fonts;
    FontNumberMap numbers;
};

// TeX's width of a fix_word at a scaled size: w * s / 2^20, truncated.
int32_t Scaled(int32_t fixWord, int32_t size) {
    // Multiplies in 64 bits so the product cannot overflow. A width of 0.5 (524288) at 10 pt
    // (655360 sp) gives 524288 × 655360 / 2^20 = 327680.
    return int32_t(int64_t(fixWord) * size / kUnity);
}

void ExpectMetrics(const FontRecord& font, const PropertyList& pl, int32_t size) {
    // All 256 codes are checked; a code the property list lacks must have width, height and depth
    // of zero.
    for (int code = 0; code < 256; ++code) {
        auto it = pl.chars.find(code);
        const CharMetrics want = it == pl.chars.end() ? CharMetrics{} : it->second;
        EXPECT_EQ(font.metrics[code].width, Scaled(want.width, size)) << font.name << " " << code;
        EXPECT_EQ(font.metrics[code].height, Scaled(want.height, size)) << font.name << " " << code;
        EXPECT_EQ(font.metrics[code].depth, Scaled(want.depth, size)) << font.name << " " << code;
    }
}

std::string GlyphName(FT_Face face, FT_UInt index) {
    // The buffer starts as an empty string, which is what is returned if FreeType writes nothing.
    char name[128] = "";
    FT_Get_Glyph_Name(face, index, name, sizeof name);
    return name;
}

// Ink in a stored row of a glyph image.
int Ink(const GlyphImage& g, int storedRow, bool antiAliased) {
    // Rows are bytesPerRow apart, padding included.
    const uint8_t* row = g.pixels.data() + size_t(storedRow) * g.bytesPerRow;
    int ink = 0;
    for (int x = 0; x < g.width; ++x)
        ink += antiAliased ? row[x] < 128 : !(row[x / 8] & (0x80 >> (x % 8)));
    return ink;
}

}  // namespace

TEST(TexLiveFonts, MetricsEqualWhatTftoplReports) {
    int checked = 0;
    // At least five of the six fonts must be installed; any one may be missing.
    for (const char* name : {"cmr10", "cmmi10", "cmsy10", "cmex10", "ecrm1000", "ptmr8r"}) {
        const std::string tfm = Kpsewhich(std::string(name) + ".tfm");
        if (tfm.empty())
            continue;  // ecrm1000 needs the EC fonts
        SCOPED_TRACE(name);
        const PropertyList pl = Parse(Shell("tftopl -charcode-format=octal '" + tfm + "'"));
        ASSERT_GT(pl.chars.size(), 100u);
        // DESIGNSIZE is a fix_word (2^20 per point); shifting by 4 gives scaled points (2^16 per
        // point). A design size of 10.0 is 10 × 2^20, which becomes 655360.
        const int32_t design = pl.designSize >> 4;
        // The design size, 6/5 of it and twice it. For 655360 these are 786432 and 1310720, so any
        // rounding in scaling would show.
        for (int32_t scaled : {design, design * 6 / 5, 2 * design}) {
            TexLive tex;
            const FontRecord& font = tex.Define(name, pl.checksum, scaled, design);
            // A missing or mismatched TFM would be replaced, and the metrics below would then be
            // cmr10's.
            EXPECT_EQ(tex.console.Text().find("Bad or missing"), std::string::npos);
            ExpectMetrics(font, pl, scaled);
        }
        ++checked;
    }
    EXPECT_GE(checked, 5);
}

TEST(TexLiveFonts, VirtualFontPacketsMatchVftovp) {
    const std::string vf = Kpsewhich("ptmr7t.vf");
    if (vf.empty())
        GTEST_SKIP() << "no ptmr7t.vf";
    // vftovp reads the VF together with its TFM, so the property list has both the metrics and the
    // MAP packets.
    const PropertyList vpl = Parse(
        Shell("vftovp -charcode-format=octal '" + vf + "' '" + Kpsewhich("ptmr7t.tfm") + "'"));
    ASSERT_GT(vpl.packets.size(), 100u);
    TexLive tex;
    const int32_t twelve = 12 * kPoint;
    FontRecord& font = tex.Define("ptmr7t", vpl.checksum, twelve);
    // Any message mentioning VF means the virtual font was not read as it stands.
    EXPECT_EQ(tex.console.Text().find("VF"), std::string::npos) << tex.console.Text();
    ASSERT_NE(font.virtualFont, nullptr);
    const VirtualFont& v = *font.virtualFont;
    ExpectMetrics(font, vpl, twelve);

    // The fonts of the VF, scaled by the parent.
    ASSERT_EQ(v.fonts.size(), vpl.mapFonts.size());
    for (const auto& [number, mapFont] : vpl.mapFonts) {
        SCOPED_TRACE(mapFont.name);
        const FontRecord* inner = v.fonts.at(number);
        EXPECT_EQ(inner->name, mapFont.name);
        // The size an inner font is used at is its FONTAT fix_word scaled by the parent's 12 pt.
        EXPECT_EQ(inner->scaledSize, Scaled(mapFont.at, twelve));
        EXPECT_EQ(inner->designSize, mapFont.dsize >> 4);
        const PropertyList innerPl = Parse(
            Shell("tftopl -charcode-format=octal '" + Kpsewhich(mapFont.name + ".tfm") + "'"));
        ExpectMetrics(*inner, innerPl, inner->scaledSize);
    }
    // The first entry of the VF's font table is its default font.
    EXPECT_EQ(v.defaultFont, v.fonts.begin()->second);

    // Every packet vftovp shows, at the place it was read from.
    ASSERT_EQ(v.packets.size(), vpl.packets.size());
    for (const auto& [code, commands] : vpl.packets) {
        SCOPED_TRACE(code);
        // Reads back the packet's bytes for the character code; its commands must match vftovp's
        // list one for one.
        auto bytes = ReadVfPacket(v, uint32_t(code));
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(Decode(*bytes), commands);
    }
}

TEST(TexLiveFonts, Cmr10GlyphsInBothModesAtTwoSizes) {
    TexLive tex;
    // Only cmr10 is given a map entry, and it comes from TeX Live's own cm.map.
    tex.fontMap.Set(MapEntry("cm.map", "cmr10"));
    FontRecord& font = tex.Define("cmr10", 0, 10 * kPoint);
    // An empty console means the TFM matched and the outline was found.
    EXPECT_EQ(tex.console.Text(), "");
    ASSERT_NE(font.glyphCache, nullptr);
    GlyphCache& cache = *font.glyphCache;
    EXPECT_EQ(cache.CharMap(), FT_ENCODING_ADOBE_CUSTOM);
    // The font's own encoding puts its glyphs at their TeX codes.
    const std::map<int, std::string> names = {{0, "Gamma"}, {11, "ff"},      {60, "exclamdown"},
                                              {65, "A"},    {123, "endash"}, {127, "dieresis"}};
    for (const auto& [code, name] : names)
        EXPECT_EQ(GlyphName(cache.Face(), cache.GlyphIndex(uint8_t(code))), name) << code;

    // Sizes are in pixels per em: 10 is small enough that the bounds below are tight, and 100 is
    // large enough to tell rows apart.
    for (int size : {10, 100}) {
        for (bool aa : {true, false}) {
            SCOPED_TRACE(::testing::Message() << size << (aa ? " anti-aliased" : " monochrome"));
            const GlyphImage* t = GetGlyph(font, 'T', size, aa);
            ASSERT_NE(t, nullptr);
            ASSERT_FALSE(t->pixels.empty());
            EXPECT_EQ(cache.PixelSize(), size);
            // Rows are padded to a multiple of 4 bytes. A monochrome glyph 7 pixels wide needs 1
            // byte per row, padded to 4; anti-aliased it needs 7 bytes, padded to 8.
            EXPECT_EQ(t->bytesPerRow, ((t->width * (aa ? 8 : 1) + 7) / 8 + 3) / 4 * 4);
            EXPECT_EQ(t->pixels.size(), size_t(t->bytesPerRow) * t->height);
            // 'T' is 0.722 em wide and 0.683 em high and stands on the baseline.
            EXPECT_GE(t->width, size * 6 / 10);
            // At 100 pixels the width must lie between 60 and 80, around the 72 the em width
            // gives.
            EXPECT_LE(t->width, size * 8 / 10);
            EXPECT_GE(t->top, size * 6 / 10);
            EXPECT_LE(t->top, size * 7 / 10 + 1);
            EXPECT_GE(t->left, -1);
            EXPECT_LE(t->left, size / 10 + 1);
            // With no descender, the image may reach at most one row below the baseline.
            EXPECT_LE(t->height, t->top + 1);
            if (size == 100) {
                // Bottom-up rows: the bar of the T is the last stored row, the foot the first.
                EXPECT_GT(Ink(*t, t->height - 1, aa), t->width * 8 / 10);
                EXPECT_LT(Ink(*t, 0, aa), t->width * 6 / 10);
            }
            // Made once: the same image comes back.
            const uint8_t* pixels = t->pixels.data();
            // A second request with the same code, size and mode gives back the same image object,
            // and its buffer has not been rebuilt.
            EXPECT_EQ(GetGlyph(font, 'T', size, aa), t);
            EXPECT_EQ(t->pixels.data(), pixels);
        }
        // Each mode has its own image.
        EXPECT_NE(GetGlyph(font, 'T', size, true)->bytesPerRow,
                  GetGlyph(font, 'T', size, false)->bytesPerRow);
    }
    // Codes above 255 are out of range and give no image.
    EXPECT_EQ(GetGlyph(font, 256 + 'T', 100, true), nullptr);
    // Back at the first size the image is made again for it.
    EXPECT_LE(GetGlyph(font, 'T', 10, true)->width, 8);
}

TEST(TexLiveFonts, ChecksumMismatchGivesCmr10MetricsButTheFontsOwnOutline) {
    TexLive tex;
    tex.fontMap.Set(MapEntry("cm.map", "cmmi10"));
    // The checksum 12345 does not match cmmi10.tfm, so the TFM is refused and cmr10 replaces it.
    FontRecord& font = tex.Define("cmmi10", 12345, 10 * kPoint);
    FontRecord& cmr10 = tex.Define("cmr10", 0, 10 * kPoint);
    // The second line appears because the map holds only cmmi10, so cmr10 has no outline entry.
    EXPECT_EQ(tex.console.Text(),
              "Bad or missing TFM file cmmi10 (substituting with cmr10)\n"
              "No font mapping entry for font: cmr10\n");
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(font.metrics[code].width, cmr10.metrics[code].width) << code;
    ASSERT_NE(font.glyphCache, nullptr);
    // The outline still comes from cmmi10's own map entry, so its glyphs are drawn even though its
    // metrics are cmr10's.
    EXPECT_EQ(fs::path(font.outlinePath).filename(), "cmmi10.pfb");
    EXPECT_EQ(GlyphName(font.glyphCache->Face(), font.glyphCache->GlyphIndex(11)), "alpha");
    const GlyphImage* alpha = GetGlyph(font, 11, 20, true);
    ASSERT_NE(alpha, nullptr);
    EXPECT_FALSE(alpha->pixels.empty());
}

TEST(TexLiveFonts, ReencodedTimesDrawsTheTeXBase1Glyphs) {
    // The map that names TeX Live's URW copy of Times for the standard fonts.
    packages::FontMapEntry entry = MapEntry("download35.map", "ptmr8r");
    if (entry.outline.empty())
        entry = MapEntry("ps2pk35.map", "ptmr8r");
    if (entry.outline.empty() || Kpsewhich(entry.outline).empty())
        GTEST_SKIP() << "no outline for ptmr8r";
    ASSERT_TRUE(entry.reencoded);
    // The encoding vector, read from TeX Live's own 8r.enc.
    std::ifstream encFile(Kpsewhich("8r.enc"));
    std::string enc, line;
    // Everything from a % to the end of its line is a comment and is dropped before the names are
    // collected.
    while (std::getline(encFile, line))
        enc += line.substr(0, line.find('%')) + "\n";
    // Names are taken only from after the opening bracket of the vector, so the /name that labels
    // the encoding itself is not counted.
    enc = enc.substr(enc.find('[') + 1);
    std::vector<std::string> vector;
    static const std::regex kName(R"(/([^\s/\]]+))");
    // Collects each /name until whitespace, a slash or the closing bracket; the vector must hold
    // exactly 256 of them.
    for (std::sregex_iterator it(enc.begin(), enc.end(), kName), end; it != end; ++it)
        vector.push_back((*it)[1]);
    ASSERT_EQ(vector.size(), 256u);

    TexLive tex;
    tex.fontMap.Set(entry);
    FontRecord& font = tex.Define("ptmr8r", 0, 10 * kPoint);
    ASSERT_NE(font.glyphCache, nullptr) << tex.console.Text();
    FT_Face face = font.glyphCache->Face();
    int drawn = 0;
    for (int code = 0; code < 256; ++code) {
        // Codes named .notdef, and names the URW font has no glyph for (index 0), are not checked.
        if (vector[code] == ".notdef" || FT_Get_Name_Index(face, vector[code].c_str()) == 0)
            continue;
        EXPECT_EQ(GlyphName(face, font.glyphCache->GlyphIndex(uint8_t(code))), vector[code])
            << code;
        ++drawn;
    }
    EXPECT_GT(drawn, 200);
    // Codes the font's standard encoding leaves empty.
    EXPECT_EQ(GlyphName(face, font.glyphCache->GlyphIndex(1)), "dotaccent");
    EXPECT_EQ(GlyphName(face, font.glyphCache->GlyphIndex(39)), "quoteright");
    // Drawing code 2 in monochrome must give a non-empty image.
    const GlyphImage* fi = GetGlyph(font, 2, 30, false);
    ASSERT_NE(fi, nullptr);
    EXPECT_FALSE(fi->pixels.empty());
}

TEST(TexLiveFonts, TextFontsReencodedByTheirOwnEncodingFileDrawLigaturesAndQuotes) {
    // The T1 text fonts: an outline whose built-in encoding differs from the TeX codes.
    packages::FontMapEntry entry = MapEntry("cm-super-t1.map", "ecrm1000");
    // The full cm-super map is tried first, then the minimal one.
    if (entry.outline.empty())
        entry = MapEntry("cm-super-minimal-t1.map", "ecrm1000");
    if (entry.outline.empty() || Kpsewhich(entry.outline).empty())
        GTEST_SKIP() << "no outline for ecrm1000";
    // A T1 font needs its own encoding file, named in the map entry.
    ASSERT_FALSE(entry.encoding.empty());
    TexLive tex;
    tex.fontMap.Set(entry);
    FontRecord& font = tex.Define("ecrm1000", 0, 10 * kPoint);
    ASSERT_NE(font.glyphCache, nullptr) << tex.console.Text();
    FT_Face face = font.glyphCache->Face();
    // T1 codes for ligatures and quotes, which lie where the Type 1 font's built-in encoding has
    // other glyphs.
    const std::pair<int, const char*> expected[] = {
        {0x1C, "fi"}, {0x1B, "ff"}, {0x10, "quotedblleft"}, {0x11, "quotedblright"},
        {'A', "A"},   {0xE9, "eacute"}};
    for (auto [code, name] : expected)
        EXPECT_EQ(GlyphName(face, font.glyphCache->GlyphIndex(uint8_t(code))), name) << code;
}

TEST(TexLiveFonts, TrueTypeTextFontsGoThroughTheTextFontTable) {
    if (!fs::exists(kDejaVu))
        GTEST_SKIP() << "no " << kDejaVu;
    TexLive tex;
    // With no TFM for dejavu, cmr10's metrics are used, but this map entry still supplies the
    // TrueType outline.
    tex.fontMap.Set({"dejavu", "DejaVuSans", kDejaVu, false, ""});
    FontRecord& font = tex.Define("dejavu", 0, 10 * kPoint);
    // Only the substitution is reported; the map entry is found, so no mapping message follows.
    EXPECT_EQ(tex.console.Text(), "Bad or missing TFM file dejavu (substituting with cmr10)\n");
    ASSERT_NE(font.glyphCache, nullptr);
    const GlyphCache& cache = *font.glyphCache;
    EXPECT_EQ(cache.CharMap(), FT_ENCODING_UNICODE);
    const std::map<int, std::string> names = {
        {60, "exclamdown"}, {161, "less"},         {62, "questiondown"}, {191, "greater"},
        {65, "A"},          {34, "quotedblright"}, {123, "endash"},      {26, "ae"}};
    for (const auto& [code, name] : names)
        EXPECT_EQ(GlyphName(cache.Face(), cache.GlyphIndex(uint8_t(code))), name) << code;
    // These codes give glyph index 0, meaning no glyph.
    for (int code : {0, 17, 128, 158})
        EXPECT_EQ(cache.GlyphIndex(uint8_t(code)), 0u) << code;
    const GlyphImage* exclamdown = GetGlyph(font, 60, 24, true);
    ASSERT_NE(exclamdown, nullptr);
    EXPECT_FALSE(exclamdown->pixels.empty());
}

TEST(TexLiveFonts, FontFileInfoNamesFacesAndKeepsItsAnswers) {
    TempDir dir;
    // Type 1 files report their font name, and "Computer Modern" as the style.
    auto cmr10 = GetFontFileInfo(Kpsewhich("cmr10.pfb"));
    ASSERT_TRUE(cmr10.has_value());
    EXPECT_EQ(cmr10->name, "CMR10");
    EXPECT_EQ(cmr10->style, "Computer Modern");

    // The same Times outline, copied into a Quire/PS35 folder, must report its file's base name,
    // the style "Builtin Postscript" and the style name "Regular".
    const std::string copy = dir.str() + "/Quire/PS35/NimbusRomNo9L-Regu.pfb";
    fs::create_directories(fs::path(copy).parent_path());
    fs::copy_file(Kpsewhich("utmr8a.pfb"), copy);
    auto builtin = GetFontFileInfo(copy);
    ASSERT_TRUE(builtin.has_value());
    EXPECT_EQ(builtin->name, "NimbusRomNo9L-Regu");
    EXPECT_EQ(builtin->style, "Builtin Postscript");
    EXPECT_EQ(builtin->styleName, "Regular");

    const std::string notAFont = dir.str() + "/not.ttf";
    // A file with a font extension but no font data gives no info.
    std::ofstream(notAFont) << "no font";
    EXPECT_FALSE(GetFontFileInfo(notAFont).has_value());
    if (fs::exists(kDejaVu)) {
        auto dejavu = GetFontFileInfo(kDejaVu);
        ASSERT_TRUE(dejavu.has_value());
        EXPECT_EQ(dejavu->name, "DejaVu Sans");
        EXPECT_EQ(dejavu->style, "(TrueType)");
        EXPECT_EQ(dejavu->styleName, "Book");
        // The failure is remembered even when a font appears at the path.
        fs::copy_file(kDejaVu, notAFont, fs::copy_options::overwrite_existing);
        // The earlier answer for this path is kept, so overwriting the file with a real font still
        // gives no info.
        EXPECT_FALSE(GetFontFileInfo(notAFont).has_value());
    }
}

TEST(TexLiveFonts, MakeTfmFromOutlineWritesMetricsThroughPltotf) {
    const std::string stage = QUIRE_STAGE_DIR;
    // Uses pltotf from the stage folder when it was built there; otherwise an empty directory is
    // passed.
    const std::string programDirectory = fs::exists(stage + "/pltotf") ? stage + "/" : "";
    TempDir dir;
    RecordingConsole console;

    // A Type 1 font through the TeXBase1 names.
    const std::string type1 = dir.str() + "/times.tfm";
    ASSERT_TRUE(
        MakeTfmFromOutline(Kpsewhich("utmr8a.pfb"), type1, false, programDirectory, console))
        << console.Text();
    PropertyList times = Parse(Shell("tftopl -charcode-format=octal '" + type1 + "'"));
    EXPECT_TRUE(times.chars.count(1));    // dotaccent
    EXPECT_EQ(times.chars.count(0), 0u);  // .notdef has no glyph of its own
    // The tolerance of 0.0006 allows for a 722-unit advance on a 1000-unit em being rounded to a
    // fix_word.
    EXPECT_NEAR(times.chars[65].width / double(kUnity), 0.722, 0.0006);  // A: 722 units
    // The generated TFM has a design size of 10 points, written as a fix_word.
    EXPECT_EQ(times.designSize, 10 * kUnity);

    if (fs::exists(kDejaVu)) {
        const std::string tt = dir.str() + "/dejavu.tfm";
        // The true argument here marks the outline as TrueType, so its glyphs are placed by
        // Unicode, as in the text font test above.
        ASSERT_TRUE(MakeTfmFromOutline(kDejaVu, tt, true, programDirectory, console));
        PropertyList dejavu = Parse(Shell("tftopl -charcode-format=octal '" + tt + "'"));
        FacePtr face = OpenFace(kDejaVu);
        // U+00A1 is inverted exclamation; its advance in font units over units per em must equal
        // the width stored at TeX code 60.
        FT_Load_Glyph(face.get(), FT_Get_Char_Index(face.get(), 0xA1), FT_LOAD_NO_SCALE);
        const double advance = face->glyph->metrics.horiAdvance / double(face->units_per_EM);
        EXPECT_NEAR(dejavu.chars[60].width / double(kUnity), advance, 0.0006);
        EXPECT_EQ(dejavu.chars.count(0), 0u);
    }
    // Neither conversion may report a failed command.
    EXPECT_EQ(console.Text().find("failed"), std::string::npos) << console.Text();

    RecordingConsole failure;
    EXPECT_FALSE(MakeTfmFromOutline(Kpsewhich("utmr8a.pfb"), dir.str() + "/x.tfm", false,
                                    "/nonexistent/", failure));
    // When pltotf cannot be started from the directory given, MakeTfmFromOutline returns false and
    // writes exactly this line.
    EXPECT_EQ(failure.Text(), "PLtoTF command failed:");
}
