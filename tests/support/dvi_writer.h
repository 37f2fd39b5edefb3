#pragma once
// Builds DVI files in tests: a preamble, pages of raw commands, a postamble
// with font definitions, with every field open to being made wrong.

#include <cstdint>
#include <string>
#include <vector>

namespace quire::testing {

class DviWriter {
public:
    using Bytes = std::vector<uint8_t>;

    int32_t num = 25400000, den = 473628672, mag = 1000;
    /// Overrides of the postamble (-1: as in the preamble / computed).
    int64_t postMag = -1;
    int32_t maxHeightDepth = 43725786, maxWidth = 26847080;
    /// The last back pointer of the chain (-1 is correct).
    int32_t firstBackPointer = -1;
    /// Bytes of font definitions placed in the postamble.
    Bytes postFonts;
    int padding = 4;
    /// Set to change the identification byte after post_post.
    uint8_t trailerId = 2;

    /// Starts a page with \count0 = count0.
    DviWriter& Page(int32_t count0) {
        m_pages.push_back(int32_t(m_page.size()));
        m_counts.push_back(count0);
        m_bodies.emplace_back();
        return *this;
    }
    /// Appends raw bytes to the current page.
    DviWriter& Raw(const Bytes& bytes) {
        m_bodies.back().insert(m_bodies.back().end(), bytes.begin(), bytes.end());
        return *this;
    }
    DviWriter& Op(uint8_t op, int64_t value, int n) {
        Bytes b{op};
        Put(b, uint32_t(value), n);
        return Raw(b);
    }
    DviWriter& Special(const std::string& text) {
        Bytes b{239, uint8_t(text.size())};
        if (text.size() > 255) {
            b = {242};
            Put(b, uint32_t(text.size()), 4);
        }
        b.insert(b.end(), text.begin(), text.end());
        return Raw(b);
    }
    DviWriter& Font(int n) { return Raw({uint8_t(171 + n)}); }
    DviWriter& Right(int32_t d) { return Op(146, d, 4); }
    DviWriter& Down(int32_t d) { return Op(160, d, 4); }
    DviWriter& Rule(int32_t h, int32_t w, bool set = true) {
        Bytes b{uint8_t(set ? 132 : 137)};
        Put(b, uint32_t(h), 4);
        Put(b, uint32_t(w), 4);
        return Raw(b);
    }

    Bytes Build() const {
        Bytes out{247, 2};
        Put(out, uint32_t(num), 4);
        Put(out, uint32_t(den), 4);
        Put(out, uint32_t(mag), 4);
        out.push_back(0);
        int64_t previous = firstBackPointer;
        for (size_t i = 0; i < m_bodies.size(); ++i) {
            int64_t bop = int64_t(out.size());
            out.push_back(139);
            Put(out, uint32_t(m_counts[i]), 4);
            for (int c = 0; c < 9; ++c)
                Put(out, 0, 4);
            Put(out, uint32_t(previous), 4);
            out.insert(out.end(), m_bodies[i].begin(), m_bodies[i].end());
            out.push_back(140);
            previous = bop;
        }
        uint32_t post = uint32_t(out.size());
        out.push_back(248);
        Put(out, uint32_t(previous), 4);
        Put(out, uint32_t(num), 4);
        Put(out, uint32_t(den), 4);
        Put(out, uint32_t(postMag >= 0 ? postMag : mag), 4);
        Put(out, uint32_t(maxHeightDepth), 4);
        Put(out, uint32_t(maxWidth), 4);
        Put(out, 10, 2);
        Put(out, uint32_t(m_bodies.size()), 2);
        out.insert(out.end(), postFonts.begin(), postFonts.end());
        out.push_back(249);
        Put(out, post, 4);
        out.push_back(trailerId);
        for (int i = 0; i < padding; ++i)
            out.push_back(223);
        return out;
    }

    static void Put(Bytes& out, uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i)
            out.push_back(uint8_t(value >> (8 * i)));
    }

private:
    Bytes m_page;
    std::vector<int32_t> m_pages, m_counts;
    std::vector<Bytes> m_bodies;
};

}  // namespace quire::testing
