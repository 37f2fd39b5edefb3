#pragma once
// A zlib stream for page images (PNG rows, each with its filter byte): runs of one byte, rows
// like the row above, repeated pieces of glyphs and literals, coded with Huffman tables made
// for the page in one block. Much faster than a general compressor on pages, which are mostly
// long runs of white, and no larger.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quire::preview {

/// The zlib stream (header, one deflate block, Adler-32) of size bytes laid out in rows of
/// rowBytes + 1 bytes.
std::string DeflatePage(const uint8_t* data, size_t size, size_t rowBytes);

}  // namespace quire::preview
