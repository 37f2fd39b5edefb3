// The page compressor: what zlib inflates is what went in, for page-like and hostile images,
// and pages come out no larger than zlib's fast run-length setting makes them.

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "preview/core/page_deflate.h"

using quire::preview::DeflatePage;

namespace {

// Rows of rowBytes + 1 bytes, each starting with its (zero) filter byte.
std::vector<uint8_t> Page(size_t rowBytes, size_t rows, uint8_t background) {
    // For example, rowBytes 2 and rows 2 give six bytes, with the filter bytes at offsets 0 and 3
    // and the background everywhere else.
    std::vector<uint8_t> page((rowBytes + 1) * rows, background);
    for (size_t r = 0; r < rows; ++r)
        page[r * (rowBytes + 1)] = 0;
    return page;
}

std::vector<uint8_t> Inflate(const std::string& stream, size_t size) {
    // The 16 spare bytes let a stream that inflates slightly too long still decompress and fail on
    // its contents. Any zlib error returns an empty vector, which never equals a non-empty page.
    std::vector<uint8_t> out(size + 16);
    uLongf n = out.size();
    if (uncompress(out.data(), &n, reinterpret_cast<const Bytef*>(stream.data()),
                   uLong(stream.size())) != Z_OK)
        return {};
    out.resize(n);
    return out;
}

size_t ZlibRleSize(const std::vector<uint8_t>& data) {
    z_stream z{};
    // Level 1 with the Z_RLE strategy, a 32 KiB window and memLevel 8 is the size the page
    // compressor must not exceed.
    deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE);
    // deflateBound leaves room for the whole stream, so the single Z_FINISH call completes and
    // total_out is the full size.
    std::vector<uint8_t> out(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    const size_t n = z.total_out;
    deflateEnd(&z);
    return n;
}

// A page of "text": the same anti-aliased glyph shapes along lines, white around them.
std::vector<uint8_t> TextPage(size_t rowBytes, size_t rows) {
    std::vector<uint8_t> page = Page(rowBytes, rows, 255);
    // The fixed seed makes every text page the same from run to run.
    std::mt19937 random(7);
    std::vector<std::vector<uint8_t>> glyphs(20, std::vector<uint8_t>(12 * 16));
    for (auto& g : glyphs)
        for (auto& v : g)
            v = uint8_t(random() % 3 == 0 ? random() % 256 : 255);
    // Lines start every 30 rows from row 40, and glyphs sit 13 bytes apart from x = 100 while
    // keeping 100 bytes clear of the right edge. The + 1 in the index skips each row's filter
    // byte.
    for (size_t line = 40; line + 16 < rows; line += 30)
        for (size_t x = 100; x + 12 < rowBytes - 100; x += 13) {
            const auto& g = glyphs[random() % glyphs.size()];
            for (size_t y = 0; y < 16; ++y)
                for (size_t i = 0; i < 12; ++i)
                    page[(line + y) * (rowBytes + 1) + 1 + x + i] = g[y * 12 + i];
        }
    return page;
}

}  // namespace

TEST(PageDeflate, WhatGoesInComesBack) {
    std::mt19937 random(1);
    struct Case {
        const char* what;
        size_t rowBytes, rows;
        std::vector<uint8_t> data;
    };
    std::vector<Case> cases;
    cases.push_back({"blank page", 1275, 1650, Page(1275, 1650, 255)});
    cases.push_back({"black page", 1275, 40, Page(1275, 40, 0)});
    cases.push_back({"text page", 1275, 1650, TextPage(1275, 1650)});
    cases.push_back({"one pixel", 1, 1, Page(1, 1, 128)});
    cases.push_back({"one column", 1, 300, Page(1, 300, 255)});
    cases.push_back({"two short rows", 2, 2, Page(2, 2, 9)});
    std::vector<uint8_t> noise = Page(999, 200, 0);
    for (auto& v : noise)
        v = uint8_t(random());
    // The random fill also overwrote the filter bytes, and each row here is 999 + 1 = 1000 bytes
    // long.
    for (size_t r = 0; r < 200; ++r)
        noise[r * 1000] = 0;  // the filter bytes
    cases.push_back({"noise", 999, 200, noise});
    // Rows too long to be reached by a match a row back (colour at 300 dpi and more).
    std::vector<uint8_t> wide = Page(40000, 6, 255);
    // Each row is 40001 bytes, longer than zlib's 32 KiB window. Every seventh byte gets a varying
    // value except where i is a multiple of 40001, which is a filter byte.
    for (size_t i = 0; i < wide.size(); i += 7)
        if (i % 40001 != 0)
            wide[i] = uint8_t(i);
    cases.push_back({"rows longer than the window", 40000, 6, wide});
    std::vector<uint8_t> stripes = Page(300, 500, 255);
    for (size_t r = 0; r < 500; ++r)
        for (size_t x = 1; x <= 300; ++x)
            if ((x / 7 + r / 3) % 2)
                stripes[r * 301 + x] = uint8_t(r);
    cases.push_back({"stripes", 300, 500, stripes});
    for (const Case& c : cases) {
        const std::string stream = DeflatePage(c.data.data(), c.data.size(), c.rowBytes);
        EXPECT_EQ(Inflate(stream, c.data.size()), c.data) << c.what;
    }
}

TEST(PageDeflate, PagesAreNoLargerThanWithZlibsRunLengthSetting) {
    for (const auto& page : {Page(1275, 1650, 255), TextPage(1275, 1650), TextPage(2550, 3300)}) {
        // Both 1275-wide pages are 1276 * 1650 bytes. The 2550-wide page is 2551 * 3300 bytes, so
        // its size / 3300 - 1 gives 2550.
        const size_t rowBytes = page.size() == 1276 * 1650 ? 1275 : page.size() / 3300 - 1;
        EXPECT_LE(DeflatePage(page.data(), page.size(), rowBytes).size(), ZlibRleSize(page));
    }
}
