#pragma once
// Font definitions of DVI files and virtual fonts: reading the definition,
// the TFM metrics, the virtual font's packet index and the outline font that
// draws the glyphs.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "packages/core/font_maps.h"
#include "platform/console_sink.h"
#include "preview/core/byte_reader.h"
#include "preview/core/font_record.h"

namespace quire::preview {

/// Virtual fonts nested deeper than this are refused.
inline constexpr int kMaxVfNesting = 10;
/// At most this many fonts are defined inside the virtual fonts of one definition, so that
/// virtual fonts that define each other many times over cannot multiply without bound.
inline constexpr int kMaxFontsInVirtualFonts = 1000;
/// A VF file larger than this is refused.
inline constexpr size_t kMaxVfFileSize = 16u << 20;

/// What font loading works with.
struct FontSources {
    /// Finds a TeX file by name ("" when not found), first installing a package that has it
    /// when installIfMissing is set.
    std::function<std::string(const std::string& name, bool installIfMissing)> lookup;
    /// The font map; nullptr: no font has an entry.
    const packages::FontMapTable* fontMap = nullptr;
    /// The typeset console; nullptr: messages are dropped.
    platform::ConsoleSink* console = nullptr;
    /// Finds the bitmap font (PK file) of a TeX font at a resolution, "" when there is none;
    /// with make set, one is first made from the font's METAFONT source, which takes a while.
    /// Unset: fonts without an outline draw nothing.
    std::function<std::string(const std::string& name, int dpi, bool make)> findBitmapFont;
    /// When set, a bitmap font that has to be made is asked for here, to be made elsewhere
    /// while the fonts that need it draw nothing; AttachBitmapFont gives it to them later.
    /// Unset: it is made at once through findBitmapFont.
    std::function<void(const std::string& name, int dpi)> makeBitmapFontLater;
    /// The document's magnification (1000: none); bitmap fonts are made for it.
    int32_t magnification = 1000;
};

/// Bitmap fonts are made and found for this printer resolution and METAFONT mode, the ones
/// dvips works with, so that both share one cache of made fonts.
inline constexpr int kBitmapFontDpi = 600;
inline constexpr const char* kBitmapFontMode = "ljfour";

/// The resolution of a font's bitmap font: the base resolution scaled by the font's size
/// against its design size and by the document's magnification.
int BitmapFontResolution(const FontRecord& font, int32_t magnification);

/// Reads one command. A font definition is appended to fonts (with the fonts of its virtual
/// font after it), loaded, and stored under its number in target; a nop defines nothing.
/// Both return true. Any other command byte is pushed back and false is returned; false is
/// also returned, with the reader failed, when the definition is cut short. parent is the
/// virtual font whose preamble is read (nullptr in a DVI postamble); defined, when given,
/// receives the new record (nullptr for a nop).
bool ReadFontDefinition(ByteReader& in, FontNumberMap& target, FontList& fonts,
                        const FontRecord* parent, const FontSources& sources,
                        FontRecord** defined = nullptr);

/// Fills the metrics of a font from the bytes of its TFM file, scaled to the font's scaled
/// and design size; false (metrics cleared) for a bad file or a checksum that differs from
/// the font's non-zero checksum.
bool ParseTfm(std::span<const uint8_t> tfm, FontRecord& font);

/// The glyph image of a code at a pixel size, made on first use; nullptr when the font has no
/// outline or the code is above 255.
const GlyphImage* GetGlyph(FontRecord& font, uint32_t code, int pixelSize, bool antiAliased);

/// Gives the bitmap font made at path ("" when it could not be made) to every font of the
/// list named name that awaits it at that resolution; returns how many now draw with it.
/// A font left without glyphs gets the message it would have had without bitmap fonts.
int AttachBitmapFont(FontList& fonts, const std::string& name, int dpi, const std::string& path,
                     const FontSources& sources);

/// The DVI commands of one virtual character, read from the VF file; nothing when the code
/// has no packet or the file no longer holds it.
std::optional<std::vector<uint8_t>> ReadVfPacket(const VirtualFont& vf, uint32_t code);

/// Reads at most limit bytes of a file; false when it cannot be opened or is longer.
bool ReadFileBytes(const std::string& path, size_t limit, std::vector<uint8_t>& bytes);

}  // namespace quire::preview
