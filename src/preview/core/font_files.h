#pragma once
// Outline font files as the font installer sees them: their names for the
// font list, and TeX metric files made from their outlines.

#include <optional>
#include <string>

#include "platform/console_sink.h"

namespace quire::preview {

struct FontFileInfo {
    /// Type 1: the full name; otherwise the family name. The program's copies of the standard
    /// PostScript fonts are named by their file name.
    std::string name;
    /// Type 1: the family name; otherwise "(TrueType)"; "Builtin Postscript" for the copies.
    std::string style;
    /// The face's own style name ("Regular", "Bold Italic", ...).
    std::string styleName;
};

/// Names an outline font file; nothing when it is no font. Answers are kept per path for the
/// program's lifetime, failures included.
std::optional<FontFileInfo> GetFontFileInfo(const std::string& path);

/// Writes a TeX metric file for an outline font through a property list and pltotf (found in
/// programDirectory, or on the search path when that is empty). The codes reach the glyphs
/// through the text-font layout when textEncoding is set, otherwise through the TeXBase1
/// glyph names. False when the font cannot be read or pltotf fails.
bool MakeTfmFromOutline(const std::string& outline, const std::string& tfmPath, bool textEncoding,
                        const std::string& programDirectory, platform::ConsoleSink& console);

}  // namespace quire::preview
