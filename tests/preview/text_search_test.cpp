// Text search over decoded pages: ligatures, case, direction and wrap-around.
#include <gtest/gtest.h>

#include "dvi_writer.h"
#include "font_fixtures.h"
#include "preview/core/dvi_document.h"
#include "preview/core/text_search.h"

using namespace quire::preview;
using namespace quire::testing;

namespace {

class SearchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TfmTables tfm;
        for (int code :
             {12, 14, int('c'), int('d'), int('e'), int('f'), int('i'), int('n'), int('o')})
            tfm.Char(code, kUnity / 2, kUnity / 2, kUnity / 10);
        folder.Put("r.tfm", tfm.Build());
        DviWriter w;
        w.postFonts = FontDef(0, 0, 10 * kPoint, 10 * kPoint, "r");
        // Page 1: "find" with the fi ligature, then "office" with ffi; page 2: "fine".
        w.Page(1).Font(0).Raw({12, 'n', 'd'}).Right(3 * kPoint).Raw({'o', 14, 'c', 'e'});
        w.Page(2).Font(0).Raw({'f', 'i', 'n', 'e'});
        DviEnvironment env;
        env.fonts = folder.Sources();
        doc = std::make_unique<CDVIDoc>(std::move(env));
        ASSERT_TRUE(doc->Open(folder.Put("doc.dvi", w.Build())));
    }
    SearchOutcome Search(const std::string& text, int page, bool down = true,
                         bool matchCase = false, std::optional<TextMatch> previous = {}) {
        return SearchText(
            [this](int p) -> const PageContent& { return doc->GetPageContent(p, true); },
            doc->PageCount(), page, text, down, matchCase, previous);
    }
    FontFolder folder;
    std::unique_ptr<CDVIDoc> doc;
};

TEST_F(SearchFixture, LigaturesCaseAndWordGaps) {
    struct Case {
        const char* text;
        bool matchCase;
        std::optional<TextMatch> match;
    };
    const Case cases[] = {
        {"find", false, TextMatch{0, 0, 2}},
        {"FIND", false, TextMatch{0, 0, 2}},
        {"FIND", true, std::nullopt},
        {"fic", false, TextMatch{0, 4, 5}},  // starts inside the ffi ligature's text
        {"office", false, TextMatch{0, 3, 6}},
        {"fine", false, TextMatch{1, 0, 3}},   // letters typeset one by one on page 2
        {"find office", false, std::nullopt},  // the space is not on the page
        {"x", false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Search(c.text, 0, true, c.matchCase).match, c.match) << c.text;
}

TEST_F(SearchFixture, GoesOnAfterThePreviousMatchAndWraps) {
    // "fi" on page 1 (the ligature), in "office", then on page 2, then around to page 1.
    std::optional<TextMatch> last;
    std::vector<TextMatch> found;
    std::vector<SearchWrap> wraps;
    int page = 0;
    for (int i = 0; i < 4; ++i) {
        SearchOutcome o = Search("fi", page, true, false, last);
        ASSERT_TRUE(o.match) << i;
        found.push_back(*o.match);
        wraps.push_back(o.wrap);
        last = o.match;
        page = o.match->page;
    }
    EXPECT_EQ(found, (std::vector<TextMatch>{{0, 0, 0}, {0, 4, 4}, {1, 0, 1}, {0, 0, 0}}));
    EXPECT_EQ(wraps, (std::vector<SearchWrap>{SearchWrap::None, SearchWrap::None, SearchWrap::None,
                                              SearchWrap::PastEnd}));
    // Upwards from the first match on page 1: around the beginning to page 2.
    SearchOutcome up = Search("fi", 0, false, false, TextMatch{0, 0, 0});
    EXPECT_EQ(up.match, (TextMatch{1, 0, 1}));
    EXPECT_EQ(up.wrap, SearchWrap::PastBeginning);
    // A text that occurs once is found again from its own match, after a full round.
    SearchOutcome again = Search("office", 0, true, false, TextMatch{0, 3, 6});
    EXPECT_EQ(again.match, (TextMatch{0, 3, 6}));
}

TEST_F(SearchFixture, SelectionIsTheUnionOfTheMatchedBoxesGrown) {
    const PageContent& page = doc->GetPageContent(0, true);
    const DviRect box = MatchBox(page, TextMatch{0, 0, 2}, 40);
    const int64_t h = page.characters[0].h, v = page.characters[0].v;
    EXPECT_EQ(box.left, h - 40);
    EXPECT_EQ(box.right, h + 15 * kPoint + 40);  // three characters 5 pt wide
    const CharMetrics& m = page.characters[0].font->metrics[12];
    EXPECT_EQ(box.top, v - m.height - 40);
    EXPECT_EQ(box.bottom, v + m.depth + 40);
    EXPECT_GT(m.depth, 0);
}

}  // namespace
