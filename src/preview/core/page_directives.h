#pragma once
// The \special texts the previewer understands: colours, source positions,
// graphics inclusions; everything else is kept for the PostScript renderer.

#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_sink.h"
#include "preview/core/raster_target.h"

namespace quire::preview {

/// The colour in force and the colours saved by "color push".
struct ColourState {
    Colour current = 0;
    std::vector<Colour> stack;
    void Reset() {
        current = 0;
        stack.clear();
    }
    bool operator==(const ColourState&) const = default;
};

/// A colour name of the named-colour table ("Red"), as a colour; nothing for other words.
std::optional<Colour> NamedColour(std::string_view name);
/// CMYK (each 0..1) to a colour in the fixed point the colour specials use.
Colour CmykToColour(double c, double m, double y, double k);
/// HSB (each 0..1) to a colour in the same fixed point.
Colour HsbToColour(double h, double s, double b);

/// Applies a special beginning with "color" to the state; false (state unchanged, the error
/// written to console when given) when it does not parse.
bool ApplyColourSpecial(std::string_view text, ColourState& state,
                        platform::ConsoleSink* console);

/// True for the graphics-inclusion specials ("psfile=", "bmp", "wmf", "eps" before the first
/// colon or double quote).
bool IsGraphicsInclusion(std::string_view text);

/// Where the file name of a graphics inclusion stands in its text: [first, second). After the
/// first colon the name runs to a blank (or, when quoted, to its closing quote); after a first
/// double quote to the next one. Nothing for a text with neither.
std::optional<std::pair<size_t, size_t>> GraphicsFileName(std::string_view text);

/// Where FilterSpecial looks for the files of graphics inclusions.
struct SpecialFolders {
    /// Relative names resolve against this folder first ("" : the current folder).
    std::string documentFolder;
    std::vector<std::string> figurePath;
    std::vector<std::string> extraTexInputPath;
};

/// Checks the file of a graphics inclusion and may rewrite its name to the folder that has it;
/// false (with "Cannot find file: ..." on the console) when the file is missing.
bool FilterSpecial(std::string& text, const SpecialFolders& folders,
                   platform::ConsoleSink* console);

/// Updates the colour state for a colour special; false when the special is to be dropped.
bool InterpretSpecial(std::string_view text, ColourState& state, platform::ConsoleSink* console);

/// A parsed "src:" special.
struct SourcePosition {
    int line = 0;
    std::string file;
};
/// Parses "src:" + line + an optional blank + file name; nothing for other specials.
std::optional<SourcePosition> ParseSourceSpecial(std::string_view text);

}  // namespace quire::preview
