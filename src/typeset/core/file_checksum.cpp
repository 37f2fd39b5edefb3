/*
 * Computes a 16-bit add-and-XOR checksum of a file, taking its bytes as little-endian words in
 * 1024-byte blocks.
 */
#include "typeset/core/file_checksum.h"

#include <fstream>

namespace quire::typeset {

uint16_t StreamChecksum(std::istream& in) {
    uint16_t sum = 0;
    // One spare byte holds the zero padding of an odd block.
    unsigned char block[1024 + 1];
    while (in) {
        in.read(reinterpret_cast<char*>(block), 1024);
        size_t n = size_t(in.gcount());
        if (n == 0)
            break;
        if (n % 2)
            block[n++] = 0;  // only a shorter last block can be odd
        for (size_t i = 0; i < n; i += 2) {
            uint16_t w = uint16_t(block[i] | (block[i + 1] << 8));
            sum = uint16_t(sum + w);
            // Example: bytes 01 02 give w = 0x0201; sum 0x0201 XOR 0x0102 is 0x0303.
            sum ^= uint16_t((w >> 8) | (w << 8));
        }
    }
    return sum;
}

uint16_t FileChecksum(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // An unopenable file gives 0, the same as an empty one.
    if (!in)
        return 0;
    return StreamChecksum(in);
}

}  // namespace quire::typeset
