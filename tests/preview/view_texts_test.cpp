// The preview's status-bar texts, units and drawing decisions.
#include <gtest/gtest.h>

#include "preview/core/view_texts.h"

using namespace quire::preview;

namespace {

TEST(ViewTexts, StatusPanes) {
    EXPECT_EQ(TeXPageText(3, 0, false), "TeXPage 3");
    EXPECT_EQ(TeXPageText(-1, 4, true), "TeXPages -1,4");
    EXPECT_EQ(PagesText(0, 0, false, 12), "Page 1 of 12");
    EXPECT_EQ(PagesText(3, 4, true, 12), "Pages 4-5 of 12");
    // DVIUsePercent 1 shows dots per inch; 0 a percentage of 75 dpi.
    EXPECT_EQ(ResolutionText(100, 1), "100 DPI");
    EXPECT_EQ(ResolutionText(100, 0), "133%");
    EXPECT_EQ(ResolutionText(30, 0), "40%");
    EXPECT_EQ(ScreenZoomText(96, 96), "100%");
    EXPECT_EQ(ScreenZoomText(300, 120), "250%");
}

TEST(ViewTexts, ToolTextsInTheChosenUnit) {
    // One inch right, three down, in each unit.
    const char* expected[] = {"(x,y) (1.00in,3.00in)", "(x,y) (2.54cm,7.62cm)",
                              "(x,y) (6.02pc,18.07pc)", "(x,y) (72.27pt,216.81pt)",
                              "(x,y) (72.00bp,216.00bp)"};
    for (int unit = 0; unit < 5; ++unit)
        EXPECT_EQ(PointerText(1000, 3000, unit), expected[unit]);
    EXPECT_EQ(DragText(1000, 500, 3000, 1500, 0),
              "(x,y) (1.00in,0.50in) to (3.00in,1.50in) Size: 2.00in x 1.00in");
    EXPECT_EQ(FontInfoText(500, 1000, 0, "cmr10", 'A', 10.0, 120),
              "(x,y) (0.50in,1.00in)  Font: cmr10  CharCode: 65 ('A')  designsize: 10.0pt scaled "
              "120%");
    EXPECT_EQ(FontInfoText(0, 0, 3, "cmmi10", 12, 10.0, 100),
              "(x,y) (0.00pt,0.00pt)  Font: cmmi10  CharCode: 12  designsize: 10.0pt scaled 100%");
    // The stored ruler choice (0 bp, 1 cm, 2 in, 3 pc, 4 pt) and back.
    for (int stored = 0; stored < 5; ++stored)
        EXPECT_EQ(RulerSettingFromUnit(UnitFromRulerSetting(stored)), stored);
    EXPECT_STREQ(kRulerUnits[size_t(UnitFromRulerSetting(0))].name, "bp");
}

TEST(ViewTexts, AntiAliasingAndDepthFollowTheSettings) {
    EXPECT_TRUE(AntiAliased(100, 100));  // Auto: at and below the threshold
    EXPECT_FALSE(AntiAliased(110, 100));
    EXPECT_TRUE(AntiAliased(300, 10000));  // Always
    EXPECT_FALSE(AntiAliased(30, 0));      // Never
    EXPECT_EQ(DrawDepth(true, false), 24);
    EXPECT_EQ(DrawDepth(false, true), 8);
    EXPECT_EQ(DrawDepth(false, false), 1);
}

}  // namespace
