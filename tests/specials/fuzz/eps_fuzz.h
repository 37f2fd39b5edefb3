#pragma once
// One entry point for the EPS section reader, bounding-box reader and PostScript copy, shared
// by the libFuzzer target and the test that replays the committed corpus.

#include <cstddef>
#include <cstdint>

namespace quire::specials::fuzz {

/// Reads data as an EPS file: finds its PostScript section and bounding box and copies the
/// section. False when a result breaks an invariant of the readers (a section outside the
/// file, a copy that differs from the section).
bool RunEpsReader(const uint8_t* data, size_t size);

}  // namespace quire::specials::fuzz
