#include "specials/ascii85.h"

namespace quire::specials {

namespace {
constexpr int kLineWidth = 75;
constexpr size_t kBufferSize = 8192;
}  // namespace

void Ascii85Encoder::Put(char c) {
    if (m_column == kLineWidth) {
        m_buffer += '\n';
        m_column = 0;
    }
    // The decoder skips white space; a blank keeps a line from looking like a "%%" comment to
    // programs that scan the PostScript by lines (page splitting, excluded specials).
    if (m_column == 0 && c == '%') {
        m_buffer += ' ';
        ++m_column;
    }
    m_buffer += c;
    ++m_column;
}

void Ascii85Encoder::PutGroup(uint32_t value, int characters) {
    char digits[5];
    for (int i = 4; i >= 0; --i) {
        digits[i] = char('!' + value % 85);
        value /= 85;
    }
    for (int i = 0; i < characters; ++i)
        Put(digits[i]);
}

bool Ascii85Encoder::Flush() {
    if (m_ok && !m_buffer.empty())
        m_ok = m_out(m_buffer);
    m_buffer.clear();
    return m_ok;
}

bool Ascii85Encoder::Add(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size && m_ok; ++i) {
        m_group[m_filled++] = data[i];
        if (m_filled < 4)
            continue;
        const uint32_t value = uint32_t(m_group[0]) << 24 | uint32_t(m_group[1]) << 16 |
                               uint32_t(m_group[2]) << 8 | m_group[3];
        if (value == 0)
            Put('z');
        else
            PutGroup(value, 5);
        m_filled = 0;
        if (m_buffer.size() >= kBufferSize)
            Flush();
    }
    return m_ok;
}

bool Ascii85Encoder::Finish() {
    if (m_filled > 0) {
        // A final group of n bytes is padded with zeros and written as n + 1 characters
        // ("z" is never used for it).
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | (i < m_filled ? m_group[i] : 0);
        PutGroup(value, m_filled + 1);
        m_filled = 0;
    }
    if (m_column + 2 > kLineWidth) {
        m_buffer += '\n';
        m_column = 0;
    }
    m_buffer += "~>\n";
    m_column = 0;
    return Flush();
}

}  // namespace quire::specials
