/*
 * A cursor over a borrowed byte span that reads big-endian integers. Any read that runs out of
 * bytes goes through Fail, which clears the ok flag and moves to the end, so every later read also
 * fails and returns 0 or an empty span.
 */
#include "preview/core/byte_reader.h"

namespace quire::preview {

bool ByteReader::Fail() {
    m_ok = false;
    // Moving to the end makes Remaining() 0, so later reads fail too.
    m_pos = m_data.size();
    return false;
}

bool ByteReader::Seek(size_t position) {
    if (position > m_data.size())
        return Fail();
    m_pos = position;
    return true;
}

bool ByteReader::Skip(size_t n) {
    if (n > Remaining())
        return Fail();
    m_pos += n;
    return true;
}

uint8_t ByteReader::Byte() {
    if (m_pos >= m_data.size()) {
        Fail();
        return 0;
    }
    return m_data[m_pos++];
}

uint32_t ByteReader::Unsigned(int n) {
    if (n < 1 || n > 4 || size_t(n) > Remaining()) {
        Fail();
        return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < n; ++i)
        value = (value << 8) | m_data[m_pos++];
    return value;
}

int32_t ByteReader::Signed(int n) {
    uint32_t value = Unsigned(n);
    // For n=2 the value 0xFFFE has bit 15 set, so the upper bits are filled and the result is -2.
    // For n=4 the cast alone is enough.
    if (n < 4 && n >= 1 && (value & (uint32_t(1) << (8 * n - 1))))
        value |= ~uint32_t(0) << (8 * n);
    return int32_t(value);
}

std::span<const uint8_t> ByteReader::Bytes(size_t n) {
    if (n > Remaining()) {
        Fail();
        return {};
    }
    auto bytes = m_data.subspan(m_pos, n);
    m_pos += n;
    return bytes;
}

void ByteReader::Unread() {
    // A failed reader stays at the end, so Unread does nothing there.
    if (m_ok && m_pos > 0)
        --m_pos;
}

}  // namespace quire::preview
