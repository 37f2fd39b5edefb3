#pragma once
// One entry point for the package description scanner, shared by the libFuzzer target and
// the test that replays the committed corpus.

#include <cstddef>
#include <cstdint>

namespace quire::packages::fuzz {

/// Scans data as a package description and checks the result: a text without the document
/// type gives nothing, the file list and documentation list follow their element texts, and
/// the description written back reads back the same. False when an invariant is broken.
bool RunTpm(const uint8_t* data, size_t size);

}  // namespace quire::packages::fuzz
