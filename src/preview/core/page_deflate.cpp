/*
 * Compresses PNG page rows into a zlib stream holding a single dynamic-Huffman deflate block,
 * built in three passes. First, DeflateRows turns the rows into tokens, literals and
 * length/distance matches, while keeping a running Adler-32. At each position it chooses among a
 * run of the previous byte, a copy of the row above, a repeat found through a 4-byte hash within
 * the same row, or a literal. Next, it counts the token symbols, derives length-limited Huffman
 * lengths with Lengths and canonical codes with Codes, and run-length codes the length tables.
 * Finally, it writes everything least significant bit first through Bits. The thread-local token
 * and hash buffers are reused by later calls on the same thread, and each call clears them first.
 */
#include "preview/core/page_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <queue>

namespace quire::preview {

namespace {

// A literal (len 0) or a match of len bytes dist back.
struct Token {
    // Match length 3..258, or 0 for a literal; only literals use lit.
    uint16_t len;
    // Match distance: 1 repeats the previous byte, and rowBytes + 1 reaches the same column of the
    // row above.
    uint16_t dist;
    uint8_t lit;
};

// The length and distance codes of deflate: their first values and extra bits.
constexpr int kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// Entry c covers lengths kLenBase[c] through kLenBase[c] + 2^kLenExtra[c] - 1; code 28 is 258
// alone, with no extra bits.
constexpr int kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
// Distance code c covers 2^kDistExtra[c] distances starting at kDistBase[c]. From code 16 on, each
// base minus one is a multiple of 128, which the bucketed distance table relies on.
constexpr int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The code of every length and distance, looked up.
struct CodeTables {
    // Indexed by the match length itself, 3..258; entries 0..2 are never set or read.
    uint8_t len[259];
    uint8_t dist[512];  // distances 1..256 by d - 1, larger ones by 256 + ((d - 1) >> 7)
    // Each length's code is found by scanning down from the top code to the last base not above
    // the value. Length 20 stops at base 19, code 12, which is symbol 269 with 2 extra bits
    // holding 1.
    CodeTables() {
        for (int l = 3; l <= 258; ++l) {
            int c = 28;
            while (kLenBase[c] > l)
                --c;
            len[l] = uint8_t(c);
        }
        // Distances above 256 share one slot per 128. For d = 300 the slot is 256 + (299 >> 7) =
        // 258, which holds code 16. That code's range, 257..384, is exactly one such bucket, so
        // every bucket maps to a single code. The largest distance, 32768, uses slot 511.
        for (int d = 1; d <= 32768; ++d) {
            int c = 29;
            while (kDistBase[c] > d)
                --c;
            if (d <= 256)
                dist[d - 1] = uint8_t(c);
            else
                dist[256 + ((d - 1) >> 7)] = uint8_t(c);
        }
    }
};
// Built once, on first use.
const CodeTables& Tab() {
    static const CodeTables t;
    return t;
}
inline int LenCode(int len) {
    return Tab().len[len];
}
inline int DistCode(int d) {
    return d <= 256 ? Tab().dist[d - 1] : Tab().dist[256 + ((d - 1) >> 7)];
}
// Huffman code lengths limited to maxBits (frequencies halved until they fit).
std::vector<uint8_t> Lengths(std::vector<uint32_t> freq, int maxBits) {
    // freq is taken by value because the halving below changes it.
    const size_t n = freq.size();
    std::vector<uint8_t> len(n, 0);
    for (;;) {
        struct Node {
            uint64_t w;
            int left, right, sym;
        };
        std::vector<Node> nodes;
        using Item = std::pair<uint64_t, int>;
        // A min-heap of (weight, node index): equal weights fall back to the lower index, so the
        // tree and the lengths come out the same on every run.
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
        for (size_t i = 0; i < n; ++i)
            if (freq[i]) {
                nodes.push_back({freq[i], -1, -1, int(i)});
                q.push({freq[i], int(nodes.size()) - 1});
            }
        std::fill(len.begin(), len.end(), 0);
        // With no used symbols every length stays 0.
        if (nodes.empty())
            return len;
        // A single used symbol gets length 1 on its own, which leaves the code incomplete; callers
        // add a second length where deflate needs one.
        if (nodes.size() == 1) {
            len[size_t(nodes[0].sym)] = 1;
            return len;
        }
        // Repeatedly merge the two lightest nodes into a parent until only the root remains in the
        // heap.
        while (q.size() > 1) {
            auto x = q.top();
            q.pop();
            auto y = q.top();
            q.pop();
            nodes.push_back({x.first + y.first, x.second, y.second, -1});
            q.push({x.first + y.first, int(nodes.size()) - 1});
        }
        int maxLen = 0;
        // Walk from the root with an explicit stack; each leaf's depth becomes its code length.
        std::vector<std::pair<int, int>> stack{{q.top().second, 0}};
        while (!stack.empty()) {
            auto [i, d] = stack.back();
            stack.pop_back();
            const Node& nd = nodes[size_t(i)];
            if (nd.sym >= 0) {
                len[size_t(nd.sym)] = uint8_t(d);
                maxLen = std::max(maxLen, d);
                continue;
            }
            stack.push_back({nd.left, d + 1});
            stack.push_back({nd.right, d + 1});
        }
        if (maxLen <= maxBits)
            return len;
        // Halve the frequencies and rebuild, rounding up so a used symbol never drops to 0. The
        // frequencies shrink toward 1, where the tree is nearly balanced: 286 symbols then need at
        // most 9 bits and 19 symbols need 5, so the loop ends for both limits used here.
        for (auto& f : freq)
            if (f)
                f = (f + 1) / 2;
    }
}
// Builds canonical deflate codes: count the lengths, find the first code of each length, then
// number the symbols in index order. Lengths {2,1,3,3} give first codes 0, 2 and 6, and the codes
// 10, 0, 110 and 111.
std::vector<uint16_t> Codes(const std::vector<uint8_t>& len) {
    int count[16] = {0};
    for (uint8_t l : len)
        if (l)
            ++count[l];
    int next[16] = {0};
    int code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        // count[0] stays 0 because zero lengths are skipped, so unused symbols never shift the
        // first codes.
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<uint16_t> out(len.size(), 0);
    for (size_t i = 0; i < len.size(); ++i)
        if (len[i]) {
            uint32_t c = uint32_t(next[len[i]]++), r = 0;
            // Reverse the bits: deflate sends Huffman codes most significant bit first while Bits
            // packs from the low end, so the code 10 is stored as 01.
            for (int k = 0; k < len[i]; ++k) {
                r = (r << 1) | (c & 1);
                c >>= 1;
            }
            out[i] = uint16_t(r);
        }
    return out;
}
// The Adler-32 of two pieces from the sums of each (len2 the second's length).
uint32_t AdlerCombine(uint32_t a1, uint32_t a2, size_t len2) {
    // Adler-32's modulus.
    constexpr uint32_t kBase = 65521;
    const uint32_t rem = uint32_t(len2 % kBase);
    uint32_t sum1 = a1 & 0xffff;
    // The high sum of the second piece lacks len2 copies of the first piece's low sum, which are
    // added here. The kBase - 1 below removes the second piece's starting value of 1, and kBase -
    // rem subtracts the len2 times that start was counted without going below zero.
    uint32_t sum2 = uint32_t((uint64_t(rem) * sum1) % kBase);
    sum1 += (a2 & 0xffff) + kBase - 1;
    sum2 += ((a1 >> 16) & 0xffff) + ((a2 >> 16) & 0xffff) + kBase - rem;
    // At this point sum1 is below three times kBase and sum2 below four times kBase; the
    // conditional subtractions bring both into 0..kBase - 1.
    if (sum1 >= kBase)
        sum1 -= kBase;
    if (sum1 >= kBase)
        sum1 -= kBase;
    if (sum2 >= (kBase << 1))
        sum2 -= (kBase << 1);
    if (sum2 >= kBase)
        sum2 -= kBase;
    return sum1 | (sum2 << 16);
}

// Collects bits least significant first, as deflate requires, with n counting the bits pending in
// acc. Nothing masks v, so each Put must pass a v that fits in bits, and bits must not exceed 32.
struct Bits {
    std::string out;
    uint64_t acc = 0;
    int n = 0;
    void Put(uint32_t v, int bits) {
        acc |= uint64_t(v) << n;
        n += bits;
        // Once 32 bits are pending they are written as four bytes, low byte first. Because n stays
        // below 32 between calls, acc never overflows.
        if (n >= 32) {
            const char w[4] = {char(acc), char(acc >> 8), char(acc >> 16), char(acc >> 24)};
            out.append(w, 4);
            acc >>= 32;
            n -= 32;
        }
    }
    // Writes the pending bits, padded with zeros to a whole byte; n can go negative in the loop,
    // so it is reset afterwards.
    void Flush() {
        while (n > 0) {
            out += char(acc & 0xFF);
            acc >>= 8;
            n -= 8;
        }
        n = 0;
        acc = 0;
    }
};
}  // namespace

std::string DeflateRows(const uint8_t* const* rows, size_t rowCount, size_t rowBytes) {
    // Each row takes rowBytes + 1 bytes of the uncompressed stream, counting its filter byte.
    const size_t stride = rowBytes + 1;
    thread_local std::vector<Token> tokens;
    tokens.clear();
    tokens.reserve(rowCount * 8 + 1024);
    auto emitMatch = [](std::vector<Token>& out, size_t len, uint16_t dist, uint8_t byte) {
        while (len > 0) {
            // Pieces are at most 258 long, and the last one must be at least 3: 260 splits as 257
            // + 3, 259 as 256 + 3, and 600 as 258 + 258 + 84.
            size_t take = len > 258 ? (len - 258 < 3 ? len - 3 : 258) : len;
            if (take < 3) {
                // Too short for a match: the same bytes as literals (only a run's tail).
                for (size_t k = 0; k < take; ++k)
                    out.push_back({0, 0, byte});
                break;
            }
            out.push_back({uint16_t(take), dist, 0});
            len -= take;
        }
    };
    // Deflate distances reach at most 32768 back, so copies from the row above are possible only
    // when the stride fits within that.
    const bool vertical = stride <= 32768;
    // Ink: repeated pieces of the same glyphs along a row, found through a hash of 4 bytes.
    constexpr int kHashBits = 15;
    thread_local std::vector<int64_t> head;
    // head maps a 4-byte hash to the stream offset of the latest position with that hash, with -1
    // meaning empty. It is reset on every call, so offsets from an earlier image never appear.
    head.assign(size_t(1) << kHashBits, -1);
    auto hashOf = [](const uint8_t* at) {
        uint32_t v;
        std::memcpy(&v, at, 4);
        // The top kHashBits bits of the product index head; a collision only costs a failed byte
        // comparison below.
        return (v * 2654435761u) >> (32 - kHashBits);
    };
    // How many bytes of row from i on equal c (eight at a time).
    auto runOf = [rowBytes](const uint8_t* row, size_t i, uint8_t c) {
        const uint64_t pattern = 0x0101010101010101ull * c;
        size_t n = i;
        while (n + 8 <= rowBytes) {
            uint64_t v;
            std::memcpy(&v, row + n, 8);
            if (v != pattern)
                break;
            n += 8;
        }
        while (n < rowBytes && row[n] == c)
            ++n;
        return n - i;
    };
    // How many bytes of row from i on equal those of the row above.
    auto upOf = [rowBytes](const uint8_t* row, const uint8_t* above, size_t i) {
        size_t n = i;
        while (n + 8 <= rowBytes) {
            uint64_t here, there;
            std::memcpy(&here, row + n, 8);
            std::memcpy(&there, above + n, 8);
            if (here != there)
                break;
            n += 8;
        }
        while (n < rowBytes && row[n] == above[n])
            ++n;
        return n - i;
    };
    // The Adler-32 of the stream, row by row: a row like the one before it is combined from
    // that row's sum instead of being summed again.
    thread_local std::vector<Token> rowTokens;
    rowTokens.clear();
    const uint8_t zero = 0;
    // Adler-32 sums start at 1.
    uint32_t adler = 1, rowAdler = 1;
    for (size_t r = 0; r < rowCount; ++r) {
        const uint8_t* row = rows[r];
        const uint8_t* above = r > 0 ? rows[r - 1] : nullptr;
        // A row of one byte repeated, like the row before it (a blank row): its tokens once
        // more, without looking at it byte by byte.
        if (above && !rowTokens.empty() && std::memcmp(row, above, rowBytes) == 0) {
            tokens.insert(tokens.end(), rowTokens.begin(), rowTokens.end());
            adler = AdlerCombine(adler, rowAdler, stride);
            continue;
        }
        // Sums this row's filter byte 0 and its data from a fresh start of 1, so the sum can be
        // combined now and reused for an identical next row.
        rowAdler = libdeflate_adler32(libdeflate_adler32(1, &zero, 1), row, rowBytes);
        adler = AdlerCombine(adler, rowAdler, stride);
        rowTokens.clear();
        // runOf from index 1 equals rowBytes - 1 exactly when every byte matches row[0].
        if (runOf(row, 1, row[0]) == rowBytes - 1) {
            // Filter byte, the byte, a run of it to the row's end.
            rowTokens.push_back({0, 0, 0});
            rowTokens.push_back({0, 0, row[0]});
            // The distance-1 match right after the literal copies that byte to the row's end; a
            // one-byte row needs no match at all.
            emitMatch(rowTokens, rowBytes - 1, 1, row[0]);
            tokens.insert(tokens.end(), rowTokens.begin(), rowTokens.end());
            continue;
        }
        tokens.push_back({0, 0, 0});                   // the filter byte
        const int64_t base = int64_t(r * stride + 1);  // stream offset of row[0]
        size_t i = 0;
        while (i < rowBytes) {
            // At i = 0 the byte before is the filter byte, which is 0, so a distance-1 match on
            // zeros there copies correctly.
            const uint8_t previous = i == 0 ? 0 : row[i - 1];
            const size_t run = runOf(row, i, previous);
            // A run that reaches the row's end, or is at least 32 long, is taken at once without
            // any search.
            if (run >= 3 && (run == rowBytes - i || run >= 32)) {
                emitMatch(tokens, run, 1, previous);
                i += run;
                continue;
            }
            // A literal here that starts a long run is cheaper than any match.
            if (run < 3 && i + 1 < rowBytes && runOf(row, i + 1, row[i]) >= 16) {
                tokens.push_back({0, 0, row[i]});
                ++i;
                continue;
            }
            // up counts the bytes from i that equal the row above. It is 0 on the first row, or
            // when the stride lies beyond the window.
            const size_t up = vertical && above ? upOf(row, above, i) : 0;
            size_t found = 0, at = 0;
            // The hash is tried only when neither run nor up is already 8 or longer, and only when
            // 4 bytes remain to hash.
            if (run < 8 && up < 8 && i + 4 <= rowBytes) {
                const uint32_t h = hashOf(row + i);
                const int64_t candidate = head[h];
                // The current position is recorded even when no match follows, so later positions
                // in the row can find it.
                head[h] = base + int64_t(i);
                // Only pieces earlier in this row, within the window.
                if (candidate >= base && base + int64_t(i) - candidate <= 32768) {
                    const size_t from = size_t(candidate - base);
                    const size_t limit = std::min<size_t>(rowBytes - i, 258);
                    // The hash only suggests a candidate; the length comes from comparing bytes,
                    // capped at the row's end and at 258.
                    while (found < limit && row[from + found] == row[i + found])
                        ++found;
                    at = i - from;
                }
            }
            // Preference order: a hash match of 4 or more that beats both alternatives, then a run
            // unless up is more than 8 longer, then up, then a literal. With run 5 and up 12 the
            // run wins (5 + 8 ≥ 12), but with up 14 the copy from above would win.
            if (found >= 4 && found > run && found > up) {
                emitMatch(tokens, found, uint16_t(at), 0);
                // Hash the positions the match skips over, so later positions can still find them.
                for (size_t k = 1; k < found && i + k + 4 <= rowBytes; ++k)
                    head[hashOf(row + i + k)] = base + int64_t(i + k);
                i += found;
            } else if (run >= 3 && run + 8 >= up) {
                emitMatch(tokens, run, 1, previous);
                i += run;
            } else if (up >= 3) {
                emitMatch(tokens, up, uint16_t(stride), 0);
                i += up;
            } else {
                tokens.push_back({0, 0, row[i]});
                ++i;
            }
        }
    }
    // 286 literal/length symbols (bytes 0..255, end of block 256, lengths 257..285) and 30
    // distance symbols.
    std::vector<uint32_t> lf(286, 0), df(30, 0);
    for (const Token& t : tokens) {
        if (t.len == 0)
            ++lf[t.lit];
        else {
            ++lf[257 + LenCode(t.len)];
            ++df[DistCode(t.dist)];
        }
    }
    // The end-of-block symbol is written exactly once, at the very end.
    lf[256] = 1;
    // With no matches at all there would be no distance code, so one symbol is given a count and
    // the block still declares a distance table.
    if (std::all_of(df.begin(), df.end(), [](uint32_t f) { return f == 0; }))
        df[0] = 1;
    auto ll = Lengths(lf, 15), dl = Lengths(df, 15);
    // A lone distance code of length 1 is completed by giving the first unused symbol length 1 as
    // well; that symbol is never written.
    if (std::count_if(dl.begin(), dl.end(), [](uint8_t l) { return l; }) == 1) {
        for (size_t i = 0; i < dl.size(); ++i)
            if (!dl[i]) {
                dl[i] = 1;
                break;
            }
    }
    auto lc = Codes(ll), dc = Codes(dl);
    int hlit = 286;
    // Drop trailing unused literal/length and distance symbols, keeping the minimum of 257 and 1
    // that the deflate header requires.
    while (hlit > 257 && ll[size_t(hlit - 1)] == 0)
        --hlit;
    int hdist = 30;
    while (hdist > 1 && dl[size_t(hdist - 1)] == 0)
        --hdist;
    // The lengths of both tables are run-length coded as one sequence.
    std::vector<uint8_t> all(ll.begin(), ll.begin() + hlit);
    all.insert(all.end(), dl.begin(), dl.begin() + hdist);
    // Code lengths, runs of zeros with 17/18 and repeats with 16.
    struct CL {
        uint8_t sym, extra, bits;
    };
    std::vector<CL> cls;
    for (size_t i = 0; i < all.size();) {
        size_t j = i;
        while (j < all.size() && all[j] == all[i])
            ++j;
        size_t n = j - i;
        // Runs of zeros: 18 covers 11..138 zeros (7 extra bits), 17 covers 3..10 (3 extra bits),
        // and shorter runs stay plain zeros. 150 zeros give 18+127 then 18+1, while 140 give
        // 18+127 and two plain zeros.
        if (all[i] == 0) {
            while (n >= 11) {
                size_t k = std::min<size_t>(n, 138);
                cls.push_back({18, uint8_t(k - 11), 7});
                n -= k;
            }
            if (n >= 3) {
                cls.push_back({17, uint8_t(n - 3), 3});
                n = 0;
            }
            while (n--)
                cls.push_back({0, 0, 0});
        } else {
            // Other values are written once, after which 16 repeats the value 3..6 times (2 extra
            // bits). Eight 5s give 5, then 16+3, then one more 5.
            cls.push_back({all[i], 0, 0});
            --n;
            while (n >= 3) {
                size_t k = std::min<size_t>(n, 6);
                cls.push_back({16, uint8_t(k - 3), 2});
                n -= k;
            }
            while (n--)
                cls.push_back({all[i], 0, 0});
        }
        i = j;
    }
    std::vector<uint32_t> cf(19, 0);
    for (auto& c : cls)
        ++cf[c.sym];
    // Code-length code lengths are sent in 3-bit fields, hence the limit of 7.
    auto cll = Lengths(cf, 7);
    if (std::count_if(cll.begin(), cll.end(), [](uint8_t l) { return l; }) == 1) {
        for (size_t i = 0; i < cll.size(); ++i)
            if (!cll[i]) {
                cll[i] = 1;
                break;
            }
    }
    auto clc = Codes(cll);
    // Deflate's fixed order for the code-length code lengths. Trailing unused entries in this
    // order are trimmed, keeping at least 4.
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int hclen = 19;
    while (hclen > 4 && cll[size_t(order[hclen - 1])] == 0)
        --hclen;
    Bits b;
    b.out.reserve(rowCount * stride / 32 + 4096);
    // zlib header for deflate with a 32K window and no preset dictionary; the two bytes form
    // 0x7801, a multiple of 31 as zlib requires.
    b.out += char(0x78);
    b.out += char(0x01);
    // BFINAL = 1: this is the only block.
    b.Put(1, 1);
    // BTYPE = 2, dynamic Huffman tables.
    b.Put(2, 2);
    b.Put(uint32_t(hlit - 257), 5);
    b.Put(uint32_t(hdist - 1), 5);
    b.Put(uint32_t(hclen - 4), 4);
    for (int i = 0; i < hclen; ++i)
        b.Put(cll[size_t(order[i])], 3);
    // Each code-length symbol, followed by its extra bits for 16, 17 and 18.
    for (auto& c : cls) {
        b.Put(clc[c.sym], cll[c.sym]);
        if (c.bits)
            b.Put(c.extra, c.bits);
    }
    for (const Token& t : tokens) {
        if (t.len == 0) {
            b.Put(lc[t.lit], ll[t.lit]);
            continue;
        }
        const int c = LenCode(t.len);
        b.Put(lc[size_t(257 + c)], ll[size_t(257 + c)]);
        // Length extra bits hold the offset from the code's base, for example 20 - 19 = 1 in 2
        // bits.
        if (kLenExtra[c])
            b.Put(uint32_t(t.len - kLenBase[c]), kLenExtra[c]);
        const int d = DistCode(t.dist);
        b.Put(dc[size_t(d)], dl[size_t(d)]);
        if (kDistExtra[d])
            b.Put(uint32_t(t.dist - kDistBase[d]), kDistExtra[d]);
    }
    b.Put(lc[256], ll[256]);
    b.Flush();
    const uint32_t a = adler;
    // The Adler-32 of the uncompressed stream, most significant byte first, as zlib's trailer is
    // laid out.
    for (int s = 24; s >= 0; s -= 8)
        b.out += char((a >> s) & 0xFF);
    return b.out;
}

std::string DeflatePage(const uint8_t* data, size_t size, size_t rowBytes) {
    const size_t stride = rowBytes + 1;
    std::vector<const uint8_t*> rows;
    // One pointer per complete row, placed just past its filter byte. A trailing partial row is
    // dropped, and the filter bytes in data are never read because DeflateRows writes 0 for each.
    for (size_t at = 0; at + stride <= size; at += stride)
        rows.push_back(data + at + 1);
    return DeflateRows(rows.data(), rows.size(), rowBytes);
}

}  // namespace quire::preview
