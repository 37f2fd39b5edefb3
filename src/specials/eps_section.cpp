#include "specials/eps_section.h"

#include <algorithm>
#include <string_view>

#include "specials/text_scan.h"

namespace quire::specials {

namespace {

// A line is read like a C stream reads it into a 1024-byte buffer: it ends after a line feed, a
// carriage return (with the line feed that may follow it) or when 1023 bytes were read.
constexpr size_t kLineLimit = 1023;
constexpr size_t kBinaryBlock = 4096;
constexpr int kBoundingBoxLines = 32;

size_t LineLength(std::span<const uint8_t> bytes, size_t pos) {
    const size_t limit = std::min(bytes.size(), pos + kLineLimit);
    for (size_t i = pos; i < limit; ++i) {
        if (bytes[i] == '\n')
            return i + 1 - pos;
        if (bytes[i] == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                return i + 2 - pos;
            return i + 1 - pos;
        }
    }
    return limit - pos;
}

std::string_view AsText(std::span<const uint8_t> bytes, size_t pos, size_t length) {
    return {reinterpret_cast<const char*>(bytes.data()) + pos, length};
}

uint32_t LittleEndian32(std::span<const uint8_t> bytes, size_t pos) {
    return uint32_t(bytes[pos]) | uint32_t(bytes[pos + 1]) << 8 | uint32_t(bytes[pos + 2]) << 16 |
           uint32_t(bytes[pos + 3]) << 24;
}

// The byte count of a "%%BeginBinary: n" line.
std::optional<uint64_t> BinaryCount(std::string_view line) {
    constexpr std::string_view kKeyword = "%%BeginBinary:";
    if (line.substr(0, kKeyword.size()) != kKeyword)
        return std::nullopt;
    line.remove_prefix(kKeyword.size());
    SkipBlanks(line);
    if (line.empty() || line[0] < '0' || line[0] > '9')
        return std::nullopt;
    uint64_t count = 0;
    for (size_t i = 0; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        count = std::min<uint64_t>(count * 10 + uint64_t(line[i] - '0'), UINT32_MAX);
    return count;
}

}  // namespace

std::optional<std::span<const uint8_t>> PostScriptSection(std::span<const uint8_t> file) {
    static constexpr uint8_t kMagic[4] = {0xC5, 0xD0, 0xD3, 0xC6};
    if (file.size() < 4 || !std::equal(kMagic, kMagic + 4, file.begin()))
        return file;
    // Header: magic, PostScript offset, PostScript length (little-endian), then the optional
    // metafile and TIFF previews, which are not used here.
    if (file.size() < 12)
        return std::nullopt;
    const uint64_t offset = LittleEndian32(file, 4);
    const uint64_t length = LittleEndian32(file, 8);
    if (offset < 12 || offset > file.size() || length > file.size() - offset)
        return std::nullopt;
    return file.subspan(size_t(offset), size_t(length));
}

std::optional<BoundingBox> FindBoundingBox(std::span<const uint8_t> section) {
    constexpr std::string_view kKeyword = "%%BoundingBox:";
    size_t pos = 0;
    for (int line = 0; line < kBoundingBoxLines && pos < section.size(); ++line) {
        const size_t length = LineLength(section, pos);
        std::string_view text = AsText(section, pos, length);
        pos += length;
        if (text.substr(0, kKeyword.size()) != kKeyword)
            continue;
        text.remove_prefix(kKeyword.size());
        double v[4];
        if (ReadNumber(text, v[0]) && ReadNumber(text, v[1]) && ReadNumber(text, v[2]) &&
            ReadNumber(text, v[3]))
            return BoundingBox{TruncateToInt(v[0]), TruncateToInt(v[1]), TruncateToInt(v[2]),
                               TruncateToInt(v[3])};
    }
    return std::nullopt;
}

bool CopyPostScript(std::span<const uint8_t> section, const ByteSink& sink) {
    size_t pos = 0;
    while (pos < section.size()) {
        const size_t length = LineLength(section, pos);
        const std::string_view line = AsText(section, pos, length);
        pos += length;
        if (!sink(line))
            return false;
        if (auto count = BinaryCount(line)) {
            // The binary data may hold anything, line ends and NUL bytes included; a count
            // beyond the end of the section copies what is there.
            uint64_t left = std::min<uint64_t>(*count, section.size() - pos);
            while (left > 0) {
                const size_t block = size_t(std::min<uint64_t>(left, kBinaryBlock));
                if (!sink(AsText(section, pos, block)))
                    return false;
                pos += block;
                left -= block;
            }
        }
    }
    return true;
}

}  // namespace quire::specials
