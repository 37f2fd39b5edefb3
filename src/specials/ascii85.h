#pragma once
// The ASCII base-85 encoding as PostScript's ASCII85Decode filter reads it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quire::specials {

/// Encodes a stream of bytes given in any number of pieces: groups of four bytes become five
/// characters "!".."u" (four zero bytes "z"), lines are at most 75 characters, and Finish()
/// writes the last partial group and the end marker "~>".
class Ascii85Encoder {
public:
    /// out receives the encoded text as it fills; false from it is kept and reported.
    explicit Ascii85Encoder(std::function<bool(std::string_view)> out) : m_out(std::move(out)) {}

    /// Encodes more bytes; false once out refused text.
    bool Add(const uint8_t* data, size_t size);
    /// Writes the last group and "~>\n"; false once out refused text.
    bool Finish();

private:
    void PutGroup(uint32_t value, int characters);
    void Put(char c);
    bool Flush();

    std::function<bool(std::string_view)> m_out;
    uint8_t m_group[4] = {};
    int m_filled = 0;
    int m_column = 0;
    std::string m_buffer;
    bool m_ok = true;
};

}  // namespace quire::specials
