// The size of a copied area and the colours Advanced Copy puts in place of black and white.
#include <gtest/gtest.h>

#include "output/core/copy_bitmap.h"

using namespace quire::output;
using quire::preview::Colour;
using quire::preview::RasterTarget;

TEST(CopyBitmap, AnAreaInThousandthsOfAnInchAtTheCopyResolution) {
    EXPECT_EQ(CopyPixelSize(1000, 500, 300), std::make_pair(300, 150));
    EXPECT_EQ(CopyPixelSize(1000, 500, 90), std::make_pair(90, 45));
    EXPECT_EQ(CopyPixelSize(1, 1, 30), std::make_pair(1, 1));
    EXPECT_EQ(CopyPixelOrigin(1000, 2500, 300), std::make_pair(300, 750));
}

TEST(CopyBitmap, PureBlackAndPureWhiteTakeTheChosenColours) {
    constexpr Colour kRed = 0x0000FF, kBlue = 0xFF0000, kGrey = 0x808080;
    auto image = [&] {
        RasterTarget t(3, 1, 24);
        t.FillRect(0, 0, 1, 1, 0);  // black
        t.FillRect(1, 0, 1, 1, kGrey);
        return t;  // the third pixel stays white
    };
    struct Case {
        Colour fore, back;
        Colour expected[3];
    } cases[] = {
        {kRed, kBlue, {kRed, kGrey, kBlue}},
        {0, kBlue, {0, kGrey, kBlue}},              // black foreground: black stays
        {kRed, 0xFFFFFF, {kRed, kGrey, 0xFFFFFF}},  // white background: white stays
        {0, 0xFFFFFF, {0, kGrey, 0xFFFFFF}},
    };
    for (const Case& c : cases) {
        RasterTarget t = image();
        MapCopyColours(t, c.fore, c.back);
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(t.Pixel(x, 0), c.expected[x])
                << std::hex << c.fore << " " << c.back << " " << x;
    }
}
