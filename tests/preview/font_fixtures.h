#pragma once
// TFM and VF files and font definitions built in code, a folder of font files
// with a lookup over it, and a console that records what it is told.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/console_sink.h"
#include "preview/core/font_loader.h"
#include "scripted_prompter.h"
#include "recording_console.h"

namespace quire::testing {

using Bytes = std::vector<uint8_t>;

inline void PutBE(Bytes& out, uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

constexpr int32_t kPoint = 1 << 16;  // DVI units (scaled points) of one point
constexpr int32_t kUnity = 1 << 20;  // 1.0 as a fix_word

/// A TFM file given by its tables; the sizes in the header are made to fit unless set.
struct TfmTables {
    uint32_t checksum = 0;
    int32_t designSize = 10 * kUnity;
    int bc = 0;
    int ec = -1;
    /// (width index, height index << 4 | depth index) per code bc..ec.
    std::vector<std::array<uint8_t, 2>> charInfo;
    std::vector<int32_t> widths{0}, heights{0}, depths{0};
    int headerWords = 2;
    /// Overrides of the header's sizes (-1: computed).
    int lf = -1, nw = -1, nh = -1, nd = -1;

    /// Adds a character with its own width, height and depth (fix_words of the design size).
    TfmTables& Char(int code, int32_t w, int32_t h, int32_t d) {
        if (ec < bc) {
            bc = ec = code;
            charInfo.push_back({0, 0});
        } else {
            while (code > ec) {
                charInfo.push_back({0, 0});
                ++ec;
            }
        }
        widths.push_back(w);
        heights.push_back(h);
        depths.push_back(d);
        charInfo[code - bc] = {uint8_t(widths.size() - 1),
                               uint8_t((heights.size() - 1) << 4 | (depths.size() - 1))};
        return *this;
    }

    Bytes Build() const {
        const int nc = ec >= bc ? ec - bc + 1 : 0;
        const int words =
            6 + headerWords + nc + int(widths.size() + heights.size() + depths.size());
        Bytes out;
        const int header[12] = {lf >= 0 ? lf : words,
                                headerWords,
                                ec >= bc ? bc : 1,
                                ec >= bc ? ec : 0,
                                nw >= 0 ? nw : int(widths.size()),
                                nh >= 0 ? nh : int(heights.size()),
                                nd >= 0 ? nd : int(depths.size()),
                                0,
                                0,
                                0,
                                0,
                                0};
        for (int v : header)
            PutBE(out, uint32_t(v), 2);
        PutBE(out, checksum, 4);
        if (headerWords >= 2)
            PutBE(out, uint32_t(designSize), 4);
        for (int i = 2; i < headerWords; ++i)
            PutBE(out, 0, 4);
        for (const auto& ci : charInfo) {
            out.push_back(ci[0]);
            out.push_back(ci[1]);
            out.push_back(0);
            out.push_back(0);
        }
        for (const auto* table : {&widths, &heights, &depths})
            for (int32_t v : *table)
                PutBE(out, uint32_t(v), 4);
        return out;
    }
};

/// The bytes of a font definition (fnt_def1..4 chosen by op).
inline Bytes FontDef(int32_t number, uint32_t checksum, int32_t scaled, int32_t design,
                     const std::string& name, int op = 243, const std::string& area = "") {
    Bytes out{uint8_t(op)};
    PutBE(out, uint32_t(number), op == 246 ? 4 : op - 242);
    PutBE(out, checksum, 4);
    PutBE(out, uint32_t(scaled), 4);
    PutBE(out, uint32_t(design), 4);
    out.push_back(uint8_t(area.size()));
    out.push_back(uint8_t(name.size()));
    out.insert(out.end(), area.begin(), area.end());
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

/// A VF file: preamble, font definitions, packets (short form unless long), post.
struct VfContents {
    uint32_t checksum = 0;
    int32_t designSize = 10 * kUnity;
    std::vector<Bytes> fontDefs;
    struct Packet {
        uint32_t code;
        Bytes dvi;
        bool longForm = false;
    };
    std::vector<Packet> packets;
    /// Offsets of the packets' commands in the built file, in packet order.
    mutable std::vector<uint32_t> offsets;

    Bytes Build() const {
        Bytes out{247, 202, 3, 'f', 'i', 'x'};
        PutBE(out, checksum, 4);
        PutBE(out, uint32_t(designSize), 4);
        for (const Bytes& def : fontDefs)
            out.insert(out.end(), def.begin(), def.end());
        offsets.clear();
        for (const Packet& p : packets) {
            if (p.longForm) {
                out.push_back(242);
                PutBE(out, uint32_t(p.dvi.size()), 4);
                PutBE(out, p.code, 4);
                PutBE(out, uint32_t(kUnity / 2), 4);
            } else {
                out.push_back(uint8_t(p.dvi.size()));
                out.push_back(uint8_t(p.code));
                PutBE(out, uint32_t(kUnity / 2), 3);
            }
            offsets.push_back(uint32_t(out.size()));
            out.insert(out.end(), p.dvi.begin(), p.dvi.end());
        }
        out.push_back(248);
        while (out.size() % 4)
            out.push_back(248);
        return out;
    }
};

/// Every text written, in one string.
/// A folder of font files; the lookup finds the files in it by name.
class FontFolder {
public:
    std::string Put(const std::string& name, const Bytes& bytes) {
        std::string path = dir_.str() + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    std::string Path(const std::string& name) const { return dir_.str() + "/" + name; }

    preview::FontSources Sources() {
        preview::FontSources s;
        s.lookup = [this](const std::string& name, bool install) {
            lookups.push_back(name + (install ? " (install)" : ""));
            std::string path = Path(name);
            return std::ifstream(path) ? path : std::string();
        };
        s.fontMap = &fontMap;
        s.console = &console;
        return s;
    }

    packages::FontMapTable fontMap;
    RecordingConsole console;
    std::vector<std::string> lookups;

private:
    TempDir dir_;
};

}  // namespace quire::testing
