#pragma once
// A zlib stream for page images (PNG rows, each with its filter byte): runs of one byte, rows
// like the row above, repeated pieces of glyphs and literals, coded with Huffman tables made
// for the page in one block. Much faster than a general compressor on pages, which are mostly
// long runs of white, and no larger.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quire::preview {

/// The zlib stream (header, one deflate block, Adler-32) of the PNG rows of an image: each row
/// is its filter byte 0 and then the rowBytes bytes rows[i] points at.
std::string DeflateRows(const uint8_t* const* rows, size_t rowCount, size_t rowBytes);
/// The same for rows laid out one after another in data, each rowBytes + 1 bytes long and
/// starting with its filter byte, which must be 0.
std::string DeflatePage(const uint8_t* data, size_t size, size_t rowBytes);

}  // namespace quire::preview
