#pragma once
// The PostScript part of an encapsulated PostScript file: the section a binary header points
// at (or the whole file), its bounding box, and the copy that keeps binary data intact.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace quire::specials {

/// The bounding box of a file, each corner truncated to whole points.
struct BoundingBox {
    int llx = 0;
    int lly = 0;
    int urx = 0;
    int ury = 0;
};

/// Receives a piece of the copied PostScript; false stops the copy.
using ByteSink = std::function<bool(std::string_view)>;

/// The PostScript section of the file: for a file with the binary header (C5 D0 D3 C6) the
/// range its offset and length give, otherwise the whole file. None when the range does not
/// lie inside the file.
std::optional<std::span<const uint8_t>> PostScriptSection(std::span<const uint8_t> file);

/// The first "%%BoundingBox: llx lly urx ury" among the first 32 lines of the section.
std::optional<BoundingBox> FindBoundingBox(std::span<const uint8_t> section);

/// Copies the section line by line to sink; after a line "%%BeginBinary: n" the next n bytes
/// go out unchanged in blocks of at most 4096 bytes. False when sink refused a piece.
bool CopyPostScript(std::span<const uint8_t> section, const ByteSink& sink);

}  // namespace quire::specials
