// The pages a print sends, the entries of the "Postscript as:" list, the job name and the
// pieces a PostScript job is passed on in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/core/print_list.h"
#include "output/core/print_routes.h"

using namespace quire::output;

namespace {

// Builds options for an explicit page range; from and to are 1-based here, since Pages(1, 5) on a
// five-page document is expected to give pages 1 to 5.
PrintOptions Pages(int from, int to) {
    PrintOptions o;
    o.range = PrintRange::kPages;
    o.from = from;
    o.to = to;
    return o;
}

}  // namespace

TEST(BuildPrintList, RangesSubsetsOrderCopiesAndCollation) {
    struct Case {
        const char* what;
        PrintOptions options;
        // current is 0-based: the "current page" case passes 3 on five pages and expects page 4.
        int pageCount, current;
        std::vector<int> pages;  // 1-based
    };
    std::vector<Case> cases;
    {
        PrintOptions o = Pages(1, 5);
        o.subset = PageSubset::kEvenOnly;
        o.reverse = true;
        // The even pages of 1..5 are 2 and 4; reversing the order gives 4, 2.
        cases.push_back({"even only, reversed", o, 5, 0, {4, 2}});
    }
    {
        PrintOptions o = Pages(1, 5);
        o.subset = PageSubset::kOddOnly;
        cases.push_back({"odd only", o, 5, 0, {1, 3, 5}});
    }
    {
        PrintOptions o = Pages(1, 3);
        o.copies = 2;
        o.collate = true;
        // Collated copies repeat the whole range, while uncollated copies repeat each page in
        // place.
        cases.push_back({"two copies collated", o, 3, 0, {1, 2, 3, 1, 2, 3}});
        o.collate = false;
        cases.push_back({"two copies not collated", o, 3, 0, {1, 1, 2, 2, 3, 3}});
        o.bitmap = true;
        // copies stays 2 but only one pass is expected, so with bitmaps the list leaves the copies
        // to the printer.
        cases.push_back({"bitmaps: the printer makes the copies", o, 3, 0, {1, 2, 3}});
    }
    {
        PrintOptions o = Pages(2, 3);
        o.copies = 2;
        o.collate = true;
        o.reverse = true;
        // Range 2..3 of five pages is reversed to 3, 2 and then repeated once for each collated
        // copy.
        cases.push_back({"collated and reversed", o, 5, 0, {3, 2, 3, 2}});
    }
    // A from that is past to gives the same list as Pages(2, 4).
    cases.push_back({"from past to is ordered", Pages(4, 2), 5, 0, {2, 3, 4}});
    // 0 and 99 both lie outside a three-page document and are cut to its first and last page.
    cases.push_back({"clamped to the document", Pages(0, 99), 3, 0, {1, 2, 3}});
    cases.push_back({"all", PrintOptions{}, 3, 0, {1, 2, 3}});
    {
        PrintOptions o;
        o.range = PrintRange::kCurrentPage;
        cases.push_back({"current page", o, 5, 3, {4}});
        o.subset = PageSubset::kOddOnly;
        // Current page 4 is even, so odd-only prints nothing rather than falling back to another
        // page.
        cases.push_back({"current page that the subset leaves out", o, 5, 3, {}});
    }
    cases.push_back({"no pages prints nothing", PrintOptions{}, 0, 0, {}});
    {
        PrintOptions o = Pages(1, 1);
        o.copies = 100000;
        // The expected list holds kMaxCopies entries of page 1, so any larger count prints exactly
        // kMaxCopies times.
        cases.push_back({"copies clamped", o, 1, 0, std::vector<int>(kMaxCopies, 1)});
        o.copies = -3;
        cases.push_back({"at least one copy", o, 1, 0, {1}});
    }
    for (const Case& c : cases) {
        std::vector<int> got = BuildPrintList(c.options, c.pageCount, c.current);
        // BuildPrintList is expected to return 0-based indices, so each is raised by one to
        // compare with the 1-based expectations.
        for (int& p : got)
            ++p;
        EXPECT_EQ(got, c.pages) << c.what;
    }
}

TEST(PrintModes, ListEntriesAndWhatTheirTextsMean) {
    auto texts = [](const std::vector<PrintModeEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.text);
        return out;
    };
    // The PostScript entry appears only when the first argument is true, with its level in
    // parentheses only when the level is nonzero; the resolution goes into both the B&W and Color
    // texts.
    EXPECT_EQ(texts(PrintModeEntries(true, 3, 600, true)),
              (std::vector<std::string>{"Postscript (Level 3)", "B&W 600dpi", "Color 600dpi"}));
    EXPECT_EQ(texts(PrintModeEntries(true, 0, 300, true)),
              (std::vector<std::string>{"Postscript", "B&W 300dpi", "Color 300dpi"}));
    EXPECT_EQ(texts(PrintModeEntries(false, 3, 1200, true)),
              (std::vector<std::string>{"B&W 1200dpi", "Color 1200dpi"}));
    // With the last argument false, the list is a single empty entry.
    EXPECT_EQ(texts(PrintModeEntries(true, 3, 600, false)), (std::vector<std::string>{""}));

    // Mapping each entry's text back through ModeOfText must give the same bitmap and colour flags
    // as the entry.
    for (const auto& e : PrintModeEntries(true, 2, 600, true)) {
        const PrintModeEntry m = ModeOfText(e.text);
        EXPECT_EQ(m.bitmap, e.bitmap) << e.text;
        EXPECT_EQ(m.colour, e.colour) << e.text;
    }
    EXPECT_EQ(SubsetOfText("Odd & Even"), PageSubset::kOddAndEven);
    // An empty text counts as odd and even pages.
    EXPECT_EQ(SubsetOfText(""), PageSubset::kOddAndEven);
    EXPECT_EQ(SubsetOfText("Odd Only"), PageSubset::kOddOnly);
    EXPECT_EQ(SubsetOfText("Even Only"), PageSubset::kEvenOnly);
}

TEST(PrintJobs, NameCutAtACharacterBoundaryAndBitmapResolutionCapped) {
    EXPECT_EQ(JobName("short.dvi"), "short.dvi");
    // Names longer than 31 bytes are cut to 31.
    EXPECT_EQ(JobName(std::string(40, 'a')), std::string(31, 'a'));
    // "é" is two bytes; the 31st byte would be its first one.
    const std::string title = std::string(30, 'a') + "\xC3\xA9" + "tude.dvi";
    // Rather than split "é", the name stops before it, at 30 bytes.
    EXPECT_EQ(JobName(title), std::string(30, 'a'));
    // When the two-byte "é" ends exactly at byte 31, it is kept whole.
    EXPECT_EQ(JobName(std::string(29, 'a') + "\xC3\xA9" + "x"), std::string(29, 'a') + "\xC3\xA9");

    // 600 and 1200 give 1200, 2400 is capped at 1200, the third argument set gives 300, and zeros
    // fall back to 300.
    EXPECT_EQ(BitmapResolution(600, 1200, false), 1200);
    EXPECT_EQ(BitmapResolution(2400, 2400, false), 1200);
    EXPECT_EQ(BitmapResolution(1200, 1200, true), 300);
    EXPECT_EQ(BitmapResolution(0, 0, false), 300);
    // A page wider than it is tall prints landscape; a tall page does so only when the third
    // argument is set.
    EXPECT_TRUE(PrintLandscape(1100, 850, false));
    EXPECT_TRUE(PrintLandscape(850, 1100, true));
    EXPECT_FALSE(PrintLandscape(850, 1100, false));
}

namespace {

// Records the size of each Write so the chunk boundaries can be checked, and appends the bytes so
// the joined output can be compared with what was sent.
class RecordingSink : public PrintSink {
public:
    bool Write(std::string_view bytes) override {
        pieces.push_back(bytes.size());
        data.append(bytes);
        return true;
    }
    bool Finish() override { return true; }
    void Abort() override {}
    std::vector<size_t> pieces;
    std::string data;
};

}  // namespace

TEST(PrintJobs, PostScriptGoesOutInPiecesOfAtMost65534Bytes) {
    RecordingSink sink;
    ChunkedWriter out(sink);
    std::string sent;
    for (int i = 0; i < 3000; ++i) {
        // Lines of varying length (i % 97 extra bytes) make the writes rarely line up with chunk
        // boundaries.
        const std::string line = "line " + std::to_string(i) + std::string(size_t(i % 97), 'x');
        sent += line;
        ASSERT_TRUE(out.Write(line));
    }
    ASSERT_TRUE(out.Flush());
    EXPECT_EQ(sink.data, sent);
    // More than two pieces means at least two full pieces come before the last one.
    ASSERT_GT(sink.pieces.size(), 2u);
    // Every piece except the last is exactly kChunk bytes; the last piece holds what Flush sent.
    for (size_t i = 0; i + 1 < sink.pieces.size(); ++i)
        EXPECT_EQ(sink.pieces[i], ChunkedWriter::kChunk);
    EXPECT_LE(sink.pieces.back(), ChunkedWriter::kChunk);
}
