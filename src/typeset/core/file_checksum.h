#pragma once
// The 16-bit checksum of a file that tells whether a run changed the
// contents files (".toc", ".lot", ".lof") and LaTeX must run again.

#include <cstdint>
#include <istream>
#include <string>

namespace quire::typeset {

/// The checksum of a byte stream, read in blocks of 1024 bytes: a shorter last block of odd
/// length gets a zero byte; each little-endian word w is added (mod 65536), then the sum is
/// XORed with w byte-swapped.
uint16_t StreamChecksum(std::istream& in);
/// The checksum of a file; 0 when it cannot be opened.
uint16_t FileChecksum(const std::string& path);

}  // namespace quire::typeset
