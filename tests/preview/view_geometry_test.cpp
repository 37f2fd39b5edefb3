// Page layouts, page stepping and the zoom arithmetic of the preview.
#include <gtest/gtest.h>

#include "preview/core/view_geometry.h"

using namespace quire::preview;

namespace {

// Letter paper at 100 dpi, every page alike.
PageSizeFn Letter() {
    return [](int) { return std::pair{850, 1100}; };
}

TEST(ViewZoom, StepsFollowTheThirtyDpiRule) {
    // Zoom down from 100: 90, 60, 30, and 30 stays.
    std::vector<int> down{100};
    for (int i = 0; i < 4; ++i)
        down.push_back(ZoomDown(down.back()));
    EXPECT_EQ(down, (std::vector<int>{100, 90, 60, 30, 30}));
    EXPECT_EQ(ZoomUp(90), 120);
    EXPECT_EQ(ZoomUp(100), 110);
    EXPECT_EQ(ZoomUp(300), 300);
    EXPECT_EQ(ZoomUp(290), 300);  // 310 is clamped
}

TEST(ViewZoom, FitsClampAndHalveTheWidthForTwoPages) {
    FitInput in{1000, 800, 850, 1100, Layout::Continuous};
    EXPECT_EQ(FitPageWidth(in), (1000 - 40) * 100 / 850);
    EXPECT_EQ(FitWholePage(in), (800 - 40) * 100 / 1100);
    in.layout = Layout::Book;
    EXPECT_EQ(FitPageWidth(in), (1000 - 60) * 100 / 1700);
    // Visible width is page width in the two-page layouts.
    EXPECT_EQ(FitVisibleWidth(in, 5000), FitPageWidth(in));
    in.layout = Layout::SinglePage;
    EXPECT_EQ(FitVisibleWidth(in, 0), 30);
    EXPECT_EQ(FitVisibleWidth(in, 6350), 1000 * 1000 / 6500);
    // Tiny windows and huge ones stay within 30..300.
    EXPECT_EQ(FitPageWidth({10, 10, 850, 1100, Layout::Continuous}), 30);
    EXPECT_EQ(FitWholePage({9000, 9000, 850, 1100, Layout::Continuous}), 300);
    // A selection of 400 x 300 pixels at 100 dpi in a 1000 x 800 window: the width decides.
    EXPECT_EQ(FitSelection({1000, 800, 850, 1100}, 100, 400, 300), (1000 - 40) * 100 / 400);
    EXPECT_EQ(FitSelection({1000, 800, 850, 1100}, 100, 400, 380), (800 - 40) * 100 / 380);
    EXPECT_EQ(FitSelection({1000, 800, 850, 1100}, 100, 0, 0), 100);
}

TEST(ViewPages, SelectPageClampsTheTypedNumber) {
    struct Case {
        long typed;
        int page;
    };
    for (Case c : {Case{0, 0}, Case{-5, 0}, Case{1, 0}, Case{3, 2}, Case{5, 4}, Case{6, 4},
                   Case{2147483647L, 4}, Case{-2147483647L - 1, 0}})
        EXPECT_EQ(PageFromTypedNumber(c.typed, 5), c.page) << c.typed;
    EXPECT_EQ(PageFromTypedNumber(3, 0), 0);
}

TEST(ViewPages, BookLayoutOfFivePages) {
    // Page 0 alone on the right, then (1, 2), (3, 4); Next Page steps by two.
    std::vector<std::vector<PagePlace>> seen;
    int current = 0;
    for (int i = 0; i < 4; ++i) {
        seen.push_back(LayoutPages(Layout::Book, current, 5, Letter()));
        current = NextPage(Layout::Book, current, 5);
    }
    const PixelRect left{20, 20, 850, 1100}, right{890, 20, 850, 1100};
    EXPECT_EQ(seen[0], (std::vector<PagePlace>{{0, right}}));
    EXPECT_EQ(seen[1], (std::vector<PagePlace>{{1, left}, {2, right}}));
    EXPECT_EQ(seen[2], (std::vector<PagePlace>{{3, left}, {4, right}}));
    EXPECT_EQ(seen[3], seen[2]);  // at the last page Next Page stays
    EXPECT_EQ(ScrollSize(seen[1]), (std::pair{890 + 850 + 20, 1120 + 20}));
    EXPECT_EQ(PreviousPage(Layout::Book, 4, 5), 2);
    EXPECT_EQ(PreviousPage(Layout::Book, 1, 5), 0);
    // An odd page is its own left slot; a slot past the end is empty.
    EXPECT_EQ(ShownSlots(Layout::Book, 3, 4), (std::pair{3, -1}));
    EXPECT_EQ(ShownSlots(Layout::TwoPages, 3, 4), (std::pair{3, -1}));
}

TEST(ViewPages, ContinuousSingleAndTwoPageRectangles) {
    auto sizes = [](int page) { return page == 1 ? std::pair{1100, 850} : std::pair{850, 1100}; };
    auto all = LayoutPages(Layout::Continuous, 2, 3, sizes);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].rect, (PixelRect{20, 1140, 1100, 850}));
    EXPECT_EQ(all[2].rect, (PixelRect{20, 2010, 850, 1100}));
    EXPECT_EQ(ScrollSize(all), (std::pair{1140, 3130}));
    EXPECT_EQ(LayoutPages(Layout::SinglePage, 9, 3, sizes),
              (std::vector<PagePlace>{{2, {20, 20, 850, 1100}}}));
    EXPECT_EQ(LayoutPages(Layout::TwoPages, 0, 3, sizes),
              (std::vector<PagePlace>{{0, {20, 20, 850, 1100}}, {1, {890, 20, 1100, 850}}}));
    EXPECT_TRUE(LayoutPages(Layout::Continuous, 0, 0, sizes).empty());
}

TEST(ViewZoom, TopLeftPointKeepsItsPlaceOnThePage) {
    auto at = [](int dpi) {
        return LayoutPages(Layout::Continuous, 0, 3, [dpi](int) {
            return std::pair{850 * dpi / 100, 1100 * dpi / 100};
        });
    };
    // A point 100 pixels into page 1 at 100 dpi is 200 pixels into it at 200 dpi.
    PagePoint p = PointOnPage(at(100), 120, 1140 + 100);
    EXPECT_EQ(p.page, 1);
    EXPECT_EQ(ScaledViewPoint(at(200), p, 100, 200), (std::pair{20 + 200, 20 + 2200 + 20 + 200}));
    // In the gap below page 0 the point belongs to page 0.
    EXPECT_EQ(PointOnPage(at(100), 5, 1125).page, 0);
}

}  // namespace
