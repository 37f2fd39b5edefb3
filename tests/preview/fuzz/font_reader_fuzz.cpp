/*
 * Runs the TFM, VF and PK readers on fuzz input, choosing one by the first two bytes: 247 then 202
 * is a VF preamble and 247 then 89 a PK preamble; anything else is treated as TFM. Each runner
 * returns false only when a reader accepts input yet leaves a result that breaks one of the
 * invariants checked here. VF input is written to a workspace file and reached through a font
 * definition named "v", so it goes through the same lookup as a real font.
 */
#include "fuzz/font_reader_fuzz.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_workspace.h"
#include "platform/console_sink.h"
#include "preview/core/font_loader.h"
#include "preview/core/pk_font.h"

namespace quire::preview::fuzz {

namespace {

bool RunTfm(const uint8_t* data, size_t size) {
    // Each file is parsed twice, once with checksum 0 and once with a checksum it is unlikely to
    // match.
    for (uint32_t checksum : {0u, 0x12345678u}) {
        FontRecord font;
        font.checksum = checksum;
        font.scaledSize = 12 << 16;
        font.designSize = 10 << 16;
        if (!ParseTfm({data, size}, font)) {
            for (const CharMetrics& m : font.metrics)
                if (m.width || m.height || m.depth)
                    return false;  // a refused file leaves no metrics behind
        }
    }
    return true;
}

// The fuzz data becomes the file v.vf; every TFM the VF names resolves to the workspace's one TFM,
// and any other lookup fails.
bool RunVf(const uint8_t* data, size_t size) {
    static Workspace workspace(65, 65);
    Workspace::Write(workspace.Path("v.vf"), data, size);
    platform::NullConsole console;
    FontSources sources;
    sources.console = &console;
    sources.lookup = [&](const std::string& name, bool) -> std::string {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tfm") == 0)
            return workspace.TfmPath();
        if (name.size() > 3 && name[0] == 'v' && name.compare(name.size() - 3, 3, ".vf") == 0)
            return workspace.Path("v.vf");
        return {};
    };
    // A fnt_def1 for font 0 with checksum 0, scaled and design sizes of 10 pt, no area and the
    // one-letter name "v".
    std::vector<uint8_t> def{243, 0};
    PutBE(def, 0, 4);
    PutBE(def, 10 << 16, 4);
    PutBE(def, 10 << 16, 4);
    for (int b : {0, 1, int('v')})
        def.push_back(uint8_t(b));
    ByteReader in(def);
    FontList fonts;
    FontNumberMap numbers;
    // This definition must be accepted whatever the VF holds, so a refusal counts as a failure.
    if (!ReadFontDefinition(in, numbers, fonts, nullptr, sources))
        return false;

    // Every packet lies in the file, every font a virtual font names is in the list, and the
    // virtual fonts define no more fonts than the limit allows.
    if (fonts.size() > size_t(1 + kMaxFontsInVirtualFonts))
        return false;
    auto listed = [&](const FontRecord* f) {
        for (const auto& owned : fonts)
            if (owned.get() == f)
                return true;
        return false;
    };
    for (const auto& f : fonts) {
        if (!f->virtualFont)
            continue;
        const VirtualFont& vf = *f->virtualFont;
        for (const auto& [code, packet] : vf.packets)
            if (uint64_t(packet.offset) + packet.length > size)
                return false;
        if (vf.defaultFont && !listed(vf.defaultFont))
            return false;
        for (const auto& [number, font] : vf.fonts)
            if (!listed(font))
                return false;
    }
    return true;
}

// Every glyph of a PK file that was read holds the bits its box needs, and scales to images
// whose buffers fit their sizes.
bool RunPk(const uint8_t* data, size_t size) {
    std::optional<PkFont> font = ParsePk({data, size});
    if (!font)
        return true;
    for (const PkGlyph& g : font->glyphs) {
        if (!g.present)
            continue;
        // Rows are packed to whole bytes: a glyph 10 wide and 3 high needs 2 × 3 = 6 bytes.
        if (g.bits.size() != size_t(g.width + 7) / 8 * size_t(g.height))
            return false;
        // Each glyph is scaled both down and up, in both modes.
        for (double ratio : {0.25, 1.7}) {
            for (bool aa : {true, false}) {
                const GlyphImage image = ScalePkGlyph(g, ratio, aa);
                if (image.pixels.empty())
                    continue;
                // Each row must hold at least its pixels (one byte each anti-aliased, one bit each
                // monochrome), and the buffer exactly height rows.
                if (image.bytesPerRow < (image.width * (aa ? 8 : 1) + 7) / 8 ||
                    image.pixels.size() != size_t(image.bytesPerRow) * size_t(image.height))
                    return false;
            }
        }
    }
    return true;
}

}  // namespace

bool RunFontReaders(const uint8_t* data, size_t size) {
    if (size >= 2 && data[0] == 247 && data[1] == 202)
        return RunVf(data, size);
    if (size >= 2 && data[0] == 247 && data[1] == 89)
        return RunPk(data, size);
    return RunTfm(data, size);
}

}  // namespace quire::preview::fuzz
