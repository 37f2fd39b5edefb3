#pragma once
// One entry point for the PostScript page index, the dvips page filter and the bitmap
// reader, shared by the libFuzzer target and the test that replays the committed corpus.

#include <cstddef>
#include <cstdint>

namespace quire::preview::fuzz {

/// Indexes data as a PostScript file, streams every page (whole and graphics only) and
/// reads data as an interpreter's bitmap. False when a result breaks an invariant.
bool RunPostScript(const uint8_t* data, size_t size);

}  // namespace quire::preview::fuzz
