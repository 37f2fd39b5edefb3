#include "fuzz/eps_fuzz.h"

#include <string>
#include <string_view>

#include "specials/eps_section.h"

namespace quire::specials::fuzz {

bool RunEpsReader(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    const auto section = PostScriptSection(file);
    const bool header =
        size >= 4 && data[0] == 0xC5 && data[1] == 0xD0 && data[2] == 0xD3 && data[3] == 0xC6;
    if (!section)
        return header;  // only a binary header can be refused
    if (section->data() < data || section->data() + section->size() > data + size)
        return false;
    if (!header && section->size() != size)
        return false;
    FindBoundingBox(*section);

    // The copy gives back the section byte for byte, in pieces no longer than a binary block.
    std::string copy;
    bool pieceTooLong = false;
    const bool copied = CopyPostScript(*section, [&](std::string_view piece) {
        pieceTooLong |= piece.size() > 4096 || piece.empty();
        copy.append(piece);
        return true;
    });
    if (!copied || pieceTooLong || copy.size() != section->size() ||
        copy.compare(0, copy.size(), reinterpret_cast<const char*>(section->data()),
                     section->size()) != 0)
        return false;
    // A sink that refuses stops the copy at once.
    int calls = 0;
    const bool finished = CopyPostScript(*section, [&](std::string_view) {
        ++calls;
        return false;
    });
    return section->empty() ? finished && calls == 0 : !finished && calls == 1;
}

}  // namespace quire::specials::fuzz
