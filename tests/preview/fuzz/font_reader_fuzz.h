#pragma once
// One entry point for the TFM and VF readers, shared by the libFuzzer target
// and the test that replays the committed corpus.

#include <cstddef>
#include <cstdint>

namespace quire::preview::fuzz {

/// Reads data as a TFM file, or as a VF file when it starts like one (247, 202); the virtual
/// font is defined as font "v", and every font it defines whose name starts with "v" is that
/// same file again. False when a result breaks an invariant of the readers.
bool RunFontReaders(const uint8_t* data, size_t size);

}  // namespace quire::preview::fuzz
