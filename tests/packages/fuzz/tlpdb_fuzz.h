#pragma once
// One entry point for the package database reader, shared by the libFuzzer target and the
// test that replays the committed corpus.

#include <cstddef>
#include <cstdint>

namespace quire::packages::fuzz {

/// Reads data as a package database and checks the result: on success every package is
/// found by its name and by each of its run files, on failure the database is empty and an
/// error is given. False when an invariant is broken.
bool RunTlpdb(const uint8_t* data, size_t size);

}  // namespace quire::packages::fuzz
