/*
 * Reads the font definitions of DVI postambles and virtual font preambles into FontRecords and
 * gives each font its metrics and a way to draw. ReadFontDefinition appends the record and loads
 * its TFM, falling back to the metrics of cmr10. It then calls LoadVf, which reads a VF preamble
 * by calling back into ReadFontDefinition and indexes the packets by file offset. A font that is
 * not virtual goes to OpenOutline, which opens the font map's outline file or falls back to a PK
 * bitmap font. Nesting depth and the count of nested definitions live in g_vfNesting, while parsed
 * PK fonts and encoding vectors are kept per thread and shared between fonts.
 */
#include "preview/core/font_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <string_view>

#include "platform/paths.h"
#include "preview/core/pk_font.h"

namespace quire::preview {

namespace {

// lf counts 4-byte words in 16 bits.
constexpr size_t kMaxTfmFileSize = 4 * 65535;
// Encoding (.enc) files larger than 1 MiB are not read, so such a map line draws with the default
// glyph mapping.
constexpr size_t kMaxEncodingFileSize = 1u << 20;

// The nesting of virtual fonts being read, across all documents.
struct VfNesting {
    // The number of NestingLevel objects alive, so 1 while the outermost VF's preamble is read.
    int depth = 0;
    // Reset by LoadVf only when depth is 0, so the limit covers the whole tree under one outermost
    // definition.
    int fontsDefined = 0;  // inside the virtual fonts of the outermost one
};
VfNesting g_vfNesting;

// Scoped guard: the depth drops again on every return out of LoadVf's preamble block, including
// the early ones.
class NestingLevel {
public:
    NestingLevel() { ++g_vfNesting.depth; }
    ~NestingLevel() { --g_vfNesting.depth; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
};

void Write(const FontSources& sources, const std::string& text) {
    if (sources.console)
        sources.console->Write(text);
}

// Formats with a single %s argument: the first snprintf only measures, the second writes into the
// string, with size()+1 leaving room for the terminator. A negative count (encoding error) yields
// "".
std::string Format(const char* format, const std::string& arg) {
    int n = std::snprintf(nullptr, 0, format, arg.c_str());
    std::string out(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0)
        std::snprintf(out.data(), out.size() + 1, format, arg.c_str());
    return out;
}

// A name read from a file reaches the lookup program's line protocol only when it
// cannot break a line or end a string early.
bool IsSafeName(const std::string& name) {
    // An empty name is refused as well, so Find never asks the lookup for "".
    if (name.empty())
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// Returns "" both when there is no lookup and when the name is refused, so callers treat either
// case as not found.
std::string Find(const FontSources& sources, const std::string& file, bool install) {
    if (!sources.lookup || !IsSafeName(file))
        return {};
    return sources.lookup(file, install);
}

// Truncates toward zero and saturates: 3.9 gives 3, -3.9 gives -3, 3e9 gives INT32_MAX, and NaN or
// infinity gives 0.
int32_t ToInt32(long double value) {
    if (!std::isfinite(value))
        return 0;
    value = std::trunc(value);
    if (value >= 2147483647.0L)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0L)
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// The metrics are cleared first so that a missing or unreadable TFM leaves zeros. Passing true
// lets the lookup install a package that has the file.
bool LoadTfm(FontRecord& font, const FontSources& sources) {
    font.metrics.fill(CharMetrics{});
    std::string path = Find(sources, font.name + ".tfm", true);
    std::vector<uint8_t> bytes;
    if (path.empty() || !ReadFileBytes(path, kMaxTfmFileSize, bytes))
        return false;
    return ParseTfm(bytes, font);
}

// No VF file means a real font and returns true, so only a VF that is found can fail.
bool LoadVf(FontRecord& font, FontList& fonts, const FontSources& sources) {
    std::string path = Find(sources, font.name + ".vf", false);
    if (path.empty())
        return true;  // a real font
    // Created before the file is read, so the font counts as virtual even if reading fails, and
    // ReadFontDefinition then opens no outline for it.
    font.virtualFont = std::make_unique<VirtualFont>();
    VirtualFont& vf = *font.virtualFont;
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, kMaxVfFileSize, bytes))
        return false;

    // pre, id 202, comment, checksum, design size
    ByteReader in(bytes);
    // pre (247) followed by the VF identification byte 202.
    if (in.Byte() != 247 || in.Byte() != 202)
        return false;
    // Skips the comment, whose length is the byte just read.
    in.Skip(in.Byte());
    uint32_t checksum = in.Unsigned(4);
    // The VF's design size is skipped; the sizes come from the definition that named the font.
    in.Skip(4);
    // A zero checksum on either side skips the comparison.
    if (!in.Ok() || (checksum != 0 && font.checksum != 0 && checksum != font.checksum))
        return false;

    {
        if (g_vfNesting.depth == 0)
            g_vfNesting.fontsDefined = 0;
        NestingLevel level;
        // The depth is already incremented here, so the outermost VF is at 1 and an eleventh
        // nested level is refused.
        if (g_vfNesting.depth > kMaxVfNesting) {
            Write(sources, Format("VF recursion found in font %s!", font.name));
            return false;
        }
        // ReadFontDefinition returns false at the first byte that is not a definition and pushes
        // it back, ending the preamble; a nop keeps the loop going.
        while (true) {
            // Checked before every definition, and the counter is shared by every VF nested under
            // the outermost one.
            if (g_vfNesting.fontsDefined >= kMaxFontsInVirtualFonts)
                return false;
            FontRecord* defined = nullptr;
            if (!ReadFontDefinition(in, vf.fonts, fonts, &font, sources, &defined))
                break;
            // Only the first font actually defined becomes the default; nops leave defined null.
            if (defined && !vf.defaultFont)
                vf.defaultFont = defined;
        }
    }
    // Set only after the preamble was read, because ReadVfPacket refuses a VirtualFont whose path
    // is empty.
    vf.path = path;

    // Packets up to post (248): long form 242 with length, code and width in 4 bytes each,
    // short form with the length in the command byte, a 1-byte code and a 3-byte width.
    while (true) {
        const uint8_t op = in.Byte();
        // Any byte above 242 ends the packets; only post (248) with the reader intact counts as
        // success.
        if (!in.Ok() || op > 242)
            return op == 248 && in.Ok();
        uint32_t length, code;
        if (op == 242) {
            length = in.Unsigned(4);
            code = in.Unsigned(4);
            in.Skip(4);
        } else {
            // Short form: for op 5, the length is 5, one code byte follows, the 3-byte width is
            // skipped, and the 5 packet bytes start at the current position.
            length = op;
            code = in.Byte();
            in.Skip(3);
        }
        // Bounds the length by the bytes left, so every recorded offset and length lies inside the
        // file ReadVfPacket reopens.
        if (!in.Ok() || length > in.Remaining())
            return false;
        // A code that appears twice keeps the later packet.
        vf.packets[code] = VfPacket{uint32_t(in.Position()), length};
        in.Skip(length);
    }
}

// The message of a font that has neither an outline nor a bitmap font.
void ReportNoGlyphs(const FontRecord& font, const FontSources& sources) {
    const packages::FontMapEntry* entry =
        sources.fontMap ? sources.fontMap->Find(font.name) : nullptr;
    if (!entry || entry->outline.empty())
        Write(sources, Format("No font mapping entry for font: %s\n", font.name));
    else
        Write(sources, Format("Could not find font outline file: %s\n", entry->outline));
}

// Gives a font the glyphs of a PK file; a damaged file is reported. Fonts of one file share
// its glyphs.
void LoadBitmapFont(FontRecord& font, const std::string& path, const FontSources& sources) {
    // Holds weak references, so a PK file is parsed once while any font's GlyphCache holds it and
    // is parsed again after all have let it go. Entries are never erased.
    static thread_local std::map<std::string, std::weak_ptr<const PkFont>> loaded;
    std::shared_ptr<const PkFont> pk = loaded[path].lock();
    if (!pk) {
        std::vector<uint8_t> bytes;
        std::optional<PkFont> parsed;
        if (ReadFileBytes(path, kMaxPkFileSize, bytes))
            parsed = ParsePk(bytes);
        // Failures are not remembered, so a damaged file is read and reported again on each call.
        if (!parsed) {
            Write(sources, Format("Corrupt font file: %s\n", path));
            return;
        }
        pk = std::make_shared<const PkFont>(std::move(*parsed));
        loaded[path] = pk;
    }
    // bitmapPath and glyphCache are set only once glyphs were obtained.
    font.bitmapPath = path;
    font.glyphCache = std::make_unique<GlyphCache>(std::move(pk));
}

// A font without an outline draws from its bitmap font, found or made through kpathsea from
// the font's METAFONT source. False when there is none to be had.
bool OpenBitmapFont(FontRecord& font, const FontSources& sources) {
    if (!sources.findBitmapFont || !IsSafeName(font.name))
        return false;
    // With magnification 1000 and scaled size equal to design size this is 600 dpi.
    const int dpi = BitmapFontResolution(font, sources.magnification);
    std::string path = sources.findBitmapFont(font.name, dpi, false);
    if (path.empty()) {
        // A bitmap font is made only for a name that has a METAFONT source.
        if (Find(sources, font.name + ".mf", false).empty())
            return false;
        // Deferred: the font draws nothing for now, and awaitedBitmapDpi lets AttachBitmapFont
        // find it later. Returning true keeps the no-glyphs message from being reported yet.
        if (sources.makeBitmapFontLater) {
            font.awaitedBitmapDpi = dpi;
            sources.makeBitmapFontLater(font.name, dpi);
            return true;
        }
        // Without a deferring callback the bitmap font is made here and the call waits for it.
        path = sources.findBitmapFont(font.name, dpi, true);
        if (path.empty())
            return false;
    }
    LoadBitmapFont(font, path, sources);
    return true;
}

void OpenOutline(FontRecord& font, const FontSources& sources) {
    const packages::FontMapEntry* entry =
        sources.fontMap ? sources.fontMap->Find(font.name) : nullptr;
    if (!entry || entry->outline.empty()) {
        if (!OpenBitmapFont(font, sources))
            ReportNoGlyphs(font, sources);
        return;
    }
    // A map entry starting with "!PS " is PostScript only: it gets a warning and neither an
    // outline nor a bitmap fallback.
    if (entry->outline.rfind("!PS ", 0) == 0) {
        Write(sources,
              Format("Warning: PostScript only font '%s' will not display in non-PS mode\n",
                     entry->outline.substr(4)));
        return;
    }
    // The map names the program's own copies of the standard fonts by their full path.
    std::string path =
        platform::IsAbsolutePath(entry->outline) && platform::PathExists(entry->outline)
            ? entry->outline
            : Find(sources, entry->outline, true);
    // An outline named by the map but not found falls back to a bitmap font, as a missing map
    // entry does.
    if (path.empty()) {
        if (!OpenBitmapFont(font, sources))
            ReportNoGlyphs(font, sources);
        return;
    }
    // Set before the face is opened, so it stays set for a file FreeType cannot open.
    font.outlinePath = path;
    FacePtr face = OpenFace(path);
    // Without a glyph cache GetGlyph returns nullptr, so the font draws nothing.
    if (!face) {
        Write(sources, Format("Corrupt font file: %s\n", path));
        return;
    }
    // Encodings other than 8r (the T1 text fonts, for one) come from their own file; one read
    // serves every font that names it.
    const std::vector<std::string>* encoding = nullptr;
    // 8r entries get the TeXBase1 glyph names inside GlyphCache, so only other encodings are read
    // here.
    if (!entry->reencoded && !entry->encoding.empty()) {
        // Keyed by the encoding file's name; an unreadable or unparsable file is stored as an
        // empty vector and not retried.
        static thread_local std::map<std::string, std::vector<std::string>> vectors;
        auto it = vectors.find(entry->encoding);
        if (it == vectors.end()) {
            std::vector<uint8_t> bytes;
            std::string encPath = Find(sources, entry->encoding, false);
            std::vector<std::string> names;
            if (!encPath.empty() && ReadFileBytes(encPath, kMaxEncodingFileSize, bytes))
                names = ParseEncodingVector(
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            it = vectors.emplace(entry->encoding, std::move(names)).first;
        }
        // An empty vector passes nullptr, leaving GlyphCache with its default mapping.
        if (!it->second.empty())
            encoding = &it->second;
    }
    font.glyphCache =
        std::make_unique<GlyphCache>(std::move(face), path, entry->reencoded, encoding);
}

}  // namespace

// Opens at the end to learn the size, refuses a file over the limit before reading, and clears the
// bytes after a short read.
bool ReadFileBytes(const std::string& path, size_t limit, std::vector<uint8_t>& bytes) {
    bytes.clear();
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || uint64_t(size) > limit)
        return false;
    bytes.resize(size_t(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    if (size_t(in.gcount()) != bytes.size()) {
        bytes.clear();
        return false;
    }
    return true;
}

bool ParseTfm(std::span<const uint8_t> tfm, FontRecord& font) {
    font.metrics.fill(CharMetrics{});
    ByteReader in(tfm);
    const uint32_t lf = in.Unsigned(2), lh = in.Unsigned(2), bc = in.Unsigned(2),
                   ec = in.Unsigned(2), nw = in.Unsigned(2), nh = in.Unsigned(2),
                   nd = in.Unsigned(2), ni = in.Unsigned(2), nl = in.Unsigned(2),
                   nk = in.Unsigned(2), ne = in.Unsigned(2), np = in.Unsigned(2);
    // Height and depth indices are 4-bit fields of char_info, so those tables hold at most 16
    // entries, and width indices are a byte, so at most 256.
    if (!in.Ok() || nw > 256 || nh > 16 || nd > 16 || bc > 255 || ec > 255)
        return false;
    // The sizes must describe the file: bc = ec + 1 is a font without characters.
    if (bc > ec + 1 || lh < 2 || size_t(lf) * 4 > tfm.size())
        return false;
    const uint32_t nc = ec + 1 - bc;
    // The 6 words holding the twelve 16-bit lengths, plus the header and every table, must add up
    // to lf exactly.
    if (6 + lh + nc + nw + nh + nd + ni + nl + nk + ne + np != lf)
        return false;

    // Header word 0 is the checksum and word 1 the design size as a fix_word.
    const uint32_t checksum = in.Unsigned(4);
    if (checksum != 0 && font.checksum != 0 && checksum != font.checksum)
        return false;
    const int32_t designSize = in.Signed(4);

    // Offsets in words: header at 6, char_info after it, then the width, height and depth tables.
    const size_t charInfo = 6 + lh;
    // For lh = 18, bc = 0 and ec = 127: char_info starts at word 24 and the widths at word 152.
    const size_t widths = charInfo + nc, heights = widths + nw, depths = heights + nh;
    auto fixWord = [&](size_t word) {
        return int32_t(uint32_t(tfm[4 * word]) << 24 | uint32_t(tfm[4 * word + 1]) << 16 |
                       uint32_t(tfm[4 * word + 2]) << 8 | uint32_t(tfm[4 * word + 3]));
    };

    // A definition without a design size is taken at the TFM's own (fix_word / 16 is in
    // DVI units of 2^-16 pt).
    const long double design = font.designSize != 0 ? font.designSize : designSize / 16.0L;
    // For a 10 pt TFM (fix_word 10 * 2^20) at its own size, factor is 10. A width of 0.5 (2^19)
    // becomes 2^19 / 16 * 10 = 327680, that is 5 pt in units of 2^-16 pt. A design size of 0 makes
    // every metric 0.
    const long double factor =
        design != 0 ? designSize / 1048576.0L * font.scaledSize / design : 0.0L;
    auto scale = [&](int32_t w) { return ToInt32(w / 16.0L * factor); };

    std::array<CharMetrics, 256> metrics{};
    for (uint32_t code = bc; code <= ec; ++code) {
        const size_t word = 4 * (charInfo + code - bc);
        // Byte 0 of char_info is the width index, and byte 1 holds the height index in its high
        // nibble and the depth index in its low nibble.
        const uint32_t wi = tfm[word], hi = tfm[word + 1] >> 4, di = tfm[word + 1] & 15;
        if (wi == 0)
            continue;  // no such character
        // One bad index rejects the whole file; font.metrics stays cleared because the local table
        // is not copied.
        if (wi >= nw || hi >= nh || di >= nd)
            return false;
        metrics[code] = {scale(fixWord(widths + wi)), scale(fixWord(heights + hi)),
                         scale(fixWord(depths + di))};
    }
    font.metrics = metrics;
    return true;
}

bool ReadFontDefinition(ByteReader& in, FontNumberMap& target, FontList& fonts,
                        const FontRecord* parent, const FontSources& sources,
                        FontRecord** defined) {
    if (defined)
        *defined = nullptr;
    // Always consumes one byte; only a command that is not a definition is handed back with
    // Unread.
    const uint8_t op = in.Byte();
    if (!in.Ok())
        return false;
    if (op == 138)
        return true;
    if (op < 243 || op > 246) {
        in.Unread();
        return false;
    }
    // fnt_def1 to fnt_def3 (243 to 245) carry an unsigned number of op - 242 bytes, and fnt_def4
    // (246) a signed 4-byte one.
    const int32_t number = op == 246 ? in.Signed(4) : int32_t(in.Unsigned(op - 242));
    const uint32_t checksum = in.Unsigned(4);
    const int32_t scaled = in.Signed(4);
    const int32_t design = in.Signed(4);
    const size_t areaLength = in.Byte();
    const size_t nameLength = in.Byte();
    // Area and name are read as one string, so the record's name is their concatenation.
    const auto nameBytes = in.Bytes(areaLength + nameLength);
    if (!in.Ok())
        return false;

    // Appended before loading, so the record precedes the fonts of its own VF in the list. Its
    // address stays valid as the list grows because the list holds unique_ptrs.
    fonts.push_back(std::make_unique<FontRecord>());
    FontRecord& font = *fonts.back();
    font.checksum = checksum;
    font.name = platform::ToLowerAscii(std::string(nameBytes.begin(), nameBytes.end()));
    if (parent) {
        ++g_vfNesting.fontsDefined;
        // s is relative to the virtual font's design size, d a fix_word in units of 2^-20 pt.
        const long double ratio =
            parent->designSize != 0
                ? parent->designSize *
                      (static_cast<long double>(parent->scaledSize) / parent->designSize)
                : static_cast<long double>(parent->scaledSize);
        font.scaledSize = ToInt32(scaled / 1048576.0L * ratio);
        // d >> 4 turns units of 2^-20 pt into DVI units: d = 10 * 2^20 gives 655360.
        font.designSize = design >> 4;
    } else {
        font.scaledSize = scaled;
        font.designSize = design;
    }

    // The cmr10 metrics are loaded with checksum 0 so that cmr10's own checksum is not compared.
    // The name is restored so that the outline or bitmap lookup uses the font's own name, and no
    // VF is read on this path.
    if (!LoadTfm(font, sources)) {
        Write(sources, Format("Bad or missing TFM file %s (substituting with cmr10)\n", font.name));
        const std::string own = std::move(font.name);
        font.name = "cmr10";
        font.checksum = 0;
        LoadTfm(font, sources);
        font.name = own;
    } else if (!LoadVf(font, fonts, sources)) {
        Write(sources, Format("Corrupt VF file %s\n", font.name));
    }
    if (!font.virtualFont)
        OpenOutline(font, sources);

    // A number defined again points to the new record; the old one stays in the list.
    target[number] = &font;
    if (defined)
        *defined = &font;
    return true;
}

const GlyphImage* GetGlyph(FontRecord& font, uint32_t code, int pixelSize, bool antiAliased) {
    if (!font.glyphCache || !font.glyphCache->HasGlyphs())
        return nullptr;
    return font.glyphCache->Get(code, pixelSize, antiAliased);
}

int BitmapFontResolution(const FontRecord& font, int32_t magnification) {
    // A magnification of 0 or less counts as 1000. For magnification 1200 and a font at twice its
    // design size this is 600 * 1.2 * 2 = 1440, clamped to 1..65535.
    double dpi = kBitmapFontDpi * (magnification > 0 ? magnification / 1000.0 : 1.0);
    if (font.designSize > 0 && font.scaledSize > 0)
        dpi *= double(font.scaledSize) / font.designSize;
    return int(std::clamp(std::lround(dpi), 1L, 65535L));
}

int AttachBitmapFont(FontList& fonts, const std::string& name, int dpi, const std::string& path,
                     const FontSources& sources) {
    int attached = 0;
    bool reported = false;
    for (auto& font : fonts) {
        // Skips fonts that already have a glyph cache or await another resolution, so a second
        // call for the same font changes nothing.
        if (font->name != name || font->awaitedBitmapDpi != dpi || font->glyphCache)
            continue;
        font->awaitedBitmapDpi = 0;
        if (!path.empty())
            LoadBitmapFont(*font, path, sources);
        if (font->glyphCache) {
            ++attached;
        } else if (!reported && path.empty()) {
            ReportNoGlyphs(*font, sources);
            reported = true;
        }
    }
    return attached;
}

std::optional<std::vector<uint8_t>> ReadVfPacket(const VirtualFont& vf, uint32_t code) {
    auto it = vf.packets.find(code);
    if (it == vf.packets.end() || vf.path.empty())
        return std::nullopt;
    // The file is opened again on every call; offsets come from LoadVf.
    std::ifstream in(vf.path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes(it->second.length);
    in.seekg(std::streamoff(it->second.offset));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!in || size_t(in.gcount()) != bytes.size())
        return std::nullopt;
    return bytes;
}

}  // namespace quire::preview
