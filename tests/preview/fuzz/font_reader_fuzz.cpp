#include "fuzz/font_reader_fuzz.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/console_sink.h"
#include "preview/core/font_loader.h"

namespace quire::preview::fuzz {

namespace {

void PutBE(std::vector<uint8_t>& out, uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// A folder with a small valid TFM that every font of a fuzzed VF gets, and the file
// the fuzzed VF bytes are written to.
class Workspace {
public:
    Workspace() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quirefuzzXXXXXX").string();
        if (mkdtemp(tmpl.data()))
            m_dir = tmpl;
        // lf = 6 + lh 2 + one character + widths, heights, depths of 2 entries each.
        std::vector<uint8_t> tfm;
        for (int v : {15, 2, 65, 65, 2, 2, 2, 0, 0, 0, 0, 0})
            PutBE(tfm, uint32_t(v), 2);
        PutBE(tfm, 0, 4);
        PutBE(tfm, 10u << 20, 4);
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
    std::string TfmPath() const { return m_dir + "/font.tfm"; }
    std::string VfPath() const { return m_dir + "/v.vf"; }
    static void Write(const std::string& path, const uint8_t* data, size_t size) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }

private:
    std::string m_dir;
};

bool RunTfm(const uint8_t* data, size_t size) {
    for (uint32_t checksum : {0u, 0x12345678u}) {
        FontRecord font;
        font.checksum = checksum;
        font.scaledSize = 12 << 16;
        font.designSize = 10 << 16;
        if (!ParseTfm({data, size}, font)) {
            for (const CharMetrics& m : font.metrics)
                if (m.width || m.height || m.depth)
                    return false;  // a refused file leaves no metrics behind
        }
    }
    return true;
}

bool RunVf(const uint8_t* data, size_t size) {
    static Workspace workspace;
    Workspace::Write(workspace.VfPath(), data, size);
    platform::NullConsole console;
    FontSources sources;
    sources.console = &console;
    sources.lookup = [&](const std::string& name, bool) -> std::string {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tfm") == 0)
            return workspace.TfmPath();
        if (name.size() > 3 && name[0] == 'v' && name.compare(name.size() - 3, 3, ".vf") == 0)
            return workspace.VfPath();
        return {};
    };
    std::vector<uint8_t> def{243, 0};
    PutBE(def, 0, 4);
    PutBE(def, 10 << 16, 4);
    PutBE(def, 10 << 16, 4);
    for (int b : {0, 1, int('v')})
        def.push_back(uint8_t(b));
    ByteReader in(def);
    FontList fonts;
    FontNumberMap numbers;
    if (!ReadFontDefinition(in, numbers, fonts, nullptr, sources))
        return false;

    // Every packet lies in the file, every font a virtual font names is in the list, and the
    // virtual fonts define no more fonts than the limit allows.
    if (fonts.size() > size_t(1 + kMaxFontsInVirtualFonts))
        return false;
    auto listed = [&](const FontRecord* f) {
        for (const auto& owned : fonts)
            if (owned.get() == f)
                return true;
        return false;
    };
    for (const auto& f : fonts) {
        if (!f->virtualFont)
            continue;
        const VirtualFont& vf = *f->virtualFont;
        for (const auto& [code, packet] : vf.packets)
            if (uint64_t(packet.offset) + packet.length > size)
                return false;
        if (vf.defaultFont && !listed(vf.defaultFont))
            return false;
        for (const auto& [number, font] : vf.fonts)
            if (!listed(font))
                return false;
    }
    return true;
}

}  // namespace

bool RunFontReaders(const uint8_t* data, size_t size) {
    if (size >= 2 && data[0] == 247 && data[1] == 202)
        return RunVf(data, size);
    return RunTfm(data, size);
}

}  // namespace quire::preview::fuzz
