#pragma once
// The folder the fuzz entries write their inputs to, with a small valid TFM that every font
// of a fuzzed file is given.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quire::preview::fuzz {

/// Appends value as n big-endian bytes.
inline void PutBE(std::vector<uint8_t>& out, uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

class Workspace {
public:
    /// A TFM of design size 10pt whose characters firstChar..lastChar all have one width,
    /// height and depth, written as font.tfm into a new temporary folder.
    Workspace(int firstChar, int lastChar) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quirefuzzXXXXXX").string();
        if (mkdtemp(tmpl.data()))
            m_dir = tmpl;
        const int chars = lastChar - firstChar + 1;
        std::vector<uint8_t> tfm;
        // lf, lh, bc, ec, nw, nh, nd, ni, nl, nk, ne, np
        for (int v : {6 + 2 + chars + 2 + 2 + 2, 2, firstChar, lastChar, 2, 2, 2, 0, 0, 0, 0, 0})
            PutBE(tfm, uint32_t(v), 2);
        PutBE(tfm, 0, 4);
        PutBE(tfm, 10u << 20, 4);
        for (int c = 0; c < chars; ++c)
            for (uint8_t b : {1, 0x11, 0, 0})
                tfm.push_back(b);
        for (int table = 0; table < 3; ++table) {
            PutBE(tfm, 0, 4);
            PutBE(tfm, 1u << 19, 4);
        }
        Write(TfmPath(), tfm.data(), tfm.size());
    }
    ~Workspace() {
        std::error_code ec;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ec);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    std::string TfmPath() const { return Path("font.tfm"); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    static void Write(const std::string& path, const uint8_t* data, size_t size) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }

private:
    std::string m_dir;
};

}  // namespace quire::preview::fuzz
