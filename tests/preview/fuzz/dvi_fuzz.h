#pragma once
// One entry point for the DVI loader, page decoder and page drawing, shared by the
// libFuzzer target and the test that replays the committed corpus.

#include <cstddef>
#include <cstdint>

namespace quire::preview::fuzz {

/// Loads data as a DVI file whose fonts all get one small valid TFM (and no outline), decodes
/// every page both with and without virtual fonts expanded, draws the first page small and
/// looks up source positions. False when a result breaks an invariant of the document.
bool RunDviDocument(const uint8_t* data, size_t size);

}  // namespace quire::preview::fuzz
