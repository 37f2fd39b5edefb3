/*
 * Checks where PlaceMainWindow puts the main window, given an optional stored rectangle and the
 * work areas of the displays. As the expected values show, rectangles read as left, top, width and
 * height.
 */
#include <gtest/gtest.h>

#include "app/core/window_placement.h"

using quire::app::PlaceMainWindow;
using quire::app::ScreenRect;

// On first start the window takes 80% of the area, truncated and centred: 1280 × 0.8 = 1024 and
// 1024 × 0.8 = 819.2 → 819, so top = (1024 − 819) / 2 = 102. With no area known, the results match
// a 1024 by 768 area at the origin.
TEST(WindowPlacement, FirstStartStoredAndLostDisplays) {
    const std::vector<ScreenRect> one{{0, 0, 1280, 1024}};
    const std::vector<ScreenRect> two{{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};
    struct Case {
        const char* what;
        std::optional<ScreenRect> stored;
        std::vector<ScreenRect> areas;
        ScreenRect want;
    } cases[] = {
        {"first start: 80% centred", std::nullopt, one, {128, 102, 1024, 819}},
        {"first start with a panel", std::nullopt, {{0, 32, 1280, 992}}, {128, 131, 1024, 793}},
        {"stored and visible", ScreenRect{10, 20, 700, 500}, one, {10, 20, 700, 500}},
        {"partly visible stays", ScreenRect{1200, 900, 700, 500}, one, {1200, 900, 700, 500}},
        {"on the second display", ScreenRect{1400, 100, 800, 600}, two, {1400, 100, 800, 600}},
        {"second display gone", ScreenRect{1400, 100, 800, 600}, one, {240, 212, 800, 600}},
        {"far off and too big", ScreenRect{-5000, -5000, 3000, 2000}, one, {0, 0, 1280, 1024}},
        {"too small to use", ScreenRect{50, 60, 120, 90}, one, {50, 60, 1024, 819}},
        {"no display known", std::nullopt, {}, {102, 77, 819, 614}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceMainWindow(c.stored, c.areas), c.want) << c.what;
}
