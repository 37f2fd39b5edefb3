#pragma once
// Reading the big-endian integers of DVI, TFM and VF files from a byte span.
// A read past the end yields 0 and leaves the reader failed for good, so a
// parser can read a whole record and check Ok() once before using it.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quire::preview {

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data) : m_data(data) {}

    /// The offset of the next byte.
    size_t Position() const { return m_pos; }
    size_t Size() const { return m_data.size(); }
    size_t Remaining() const { return m_data.size() - m_pos; }
    /// False once a read or seek went past the end.
    bool Ok() const { return m_ok; }
    /// Moves to an offset; past the end fails the reader.
    bool Seek(size_t position);
    /// Skips n bytes; fails the reader (and moves to the end) when fewer remain.
    bool Skip(size_t n);

    uint8_t Byte();
    /// An n-byte unsigned value (n in 1..4).
    uint32_t Unsigned(int n);
    /// An n-byte signed value (n in 1..4), sign-extended from its width.
    int32_t Signed(int n);
    /// The next n bytes; an empty span (and a failed reader) when fewer remain.
    std::span<const uint8_t> Bytes(size_t n);
    /// Steps back over the byte just read.
    void Unread();

private:
    bool Fail();

    std::span<const uint8_t> m_data;
    size_t m_pos = 0;
    bool m_ok = true;
};

}  // namespace quire::preview
