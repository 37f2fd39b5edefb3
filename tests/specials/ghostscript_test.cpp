// The library's PostScript rendered by Ghostscript: bitmaps and EPS files come out at the size
// the special asks for, right side up and in their colours.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "special_fixtures.h"
#include "specials/wynspecial.h"

using quire::platform::PipeProcess;
using quire::testing::Captured;
using quire::testing::Colour;
using quire::testing::MakeBmp;
using quire::testing::Rgb24;
using quire::testing::RunSpecial;
using quire::testing::TempFolder;

namespace {

// Just enough of the special-inclusion procedures for the library's EPS output: the box and
// the wanted width and height (tenths of a point) scale the file's coordinates, the box's
// lower-left corner goes to the current origin; a width alone scales both ways.
const char* kSpecialProcedures = R"(
/@beginspecial { gsave /SpLlx 0 def /SpLly 0 def /SpUrx 0 def /SpUry 0 def
                 /SpRwi 0 def /SpRhi 0 def } def
/@llx { /SpLlx exch def } def  /@lly { /SpLly exch def } def
/@urx { /SpUrx exch def } def  /@ury { /SpUry exch def } def
/@rwi { /SpRwi exch def } def  /@rhi { /SpRhi exch def } def
/@clip { } def
/@setspecial {
  SpRwi 0 ne { SpRwi 10 div SpUrx SpLlx sub div }
             { SpRhi 0 ne { SpRhi 10 div SpUry SpLly sub div } { 1 } ifelse } ifelse
  SpRhi 0 ne { SpRhi 10 div SpUry SpLly sub div } { dup } ifelse
  scale SpLlx neg SpLly neg translate } def
/@endspecial { grestore } def
)";

std::string WithoutMarkers(std::string ps) {
    for (const std::string marker : {"\aSTART", "\aEND"}) {
        for (size_t at; (at = ps.find(marker)) != std::string::npos;)
            ps.erase(at, marker.size());
    }
    return ps;
}

// Runs Ghostscript on the file; its output lines (standard output and error together).
std::vector<std::string> Ghostscript(const std::string& folder,
                                     const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    PipeProcess gs;
    std::vector<std::string> lines;
    if (!gs.StartArgs(argv, folder)) {
        ADD_FAILURE() << "gs does not start";
        return lines;
    }
    std::string line;
    while (gs.ReadLine(line, 60000))
        lines.push_back(line);
    return lines;
}

// The %%HiResBoundingBox that the bbox device finds for the page.
std::vector<double> MarkedBox(const std::string& folder, const std::string& file) {
    for (const auto& line : Ghostscript(folder, {"-sDEVICE=bbox", file})) {
        if (line.rfind("%%HiResBoundingBox:", 0) == 0) {
            std::istringstream in(line.substr(19));
            std::vector<double> box(4);
            in >> box[0] >> box[1] >> box[2] >> box[3];
            return box;
        }
    }
    ADD_FAILURE() << "no bounding box from gs";
    return {0, 0, 0, 0};
}

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Colour At(int x, int y) const {
        const size_t i = 3 * (size_t(y) * size_t(width) + size_t(x));
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// The page rendered at 72 dots per inch on a 200 x 200 point page.
Pixels Render(const std::string& folder, const std::string& file) {
    Ghostscript(folder, {"-sDEVICE=ppmraw", "-r72", "-g200x200", "-sOutputFile=page.ppm", file});
    std::ifstream in(folder + "/page.ppm", std::ios::binary);
    Pixels page;
    std::string magic;
    int maxValue = 0;
    // "P6", a comment line from Ghostscript, width, height, maximum value, one blank.
    in >> magic >> std::ws;
    while (in.peek() == '#') {
        std::string comment;
        std::getline(in, comment);
    }
    in >> page.width >> page.height >> maxValue;
    in.get();
    page.rgb.resize(size_t(page.width) * size_t(page.height) * 3);
    in.read(reinterpret_cast<char*>(page.rgb.data()), std::streamsize(page.rgb.size()));
    if (magic != "P6" || !in)
        ADD_FAILURE() << "no page image from gs";
    return page;
}

bool Near(Colour a, Colour b) {
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

const Colour kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 200, 0}, kWhite{255, 255, 255},
    kYellow{255, 255, 0};

TEST(SpecialsGhostscript, BitmapsRenderAtTheirSizeRightSideUp) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    // 3 x 2 pixels: top row red, blue, green; bottom row yellow, red, blue.
    const std::vector<Colour> palette{kRed, kBlue, kGreen, kYellow};
    const std::vector<uint32_t> indexes{0, 1, 2, 3, 0, 1};
    std::vector<uint32_t> colours;
    for (uint32_t i : indexes)
        colours.push_back(Rgb24(palette[i]));
    const std::string paletteBmp = folder.Write("pal.bmp", MakeBmp(3, 2, 4, palette, indexes));
    const std::string rgbBmp = folder.Write("rgb.bmp", MakeBmp(3, 2, 24, {}, colours));

    for (const std::string& bmp : {paletteBmp, rgbBmp}) {
        SCOPED_TRACE(bmp);
        // 1.5 x 1 inch: 108 x 72 points with the lower-left corner at (50, 40).
        ASSERT_EQ(RunSpecial("bmp:" + bmp + " x=1.5in y=1in"), 1);
        folder.Write("page.ps",
                     "%!PS\n50 40 translate\n" + WithoutMarkers(Captured::output) + "\nshowpage\n");
        const auto box = MarkedBox(dir, "page.ps");
        EXPECT_NEAR(box[0], 50, 0.5);
        EXPECT_NEAR(box[1], 40, 0.5);
        EXPECT_NEAR(box[2], 158, 0.5);
        EXPECT_NEAR(box[3], 112, 0.5);

        // Each pixel is a 36-point square; raster rows count from the top of the page.
        const Pixels page = Render(dir, "page.ps");
        ASSERT_EQ(page.width, 200);
        const Colour top[] = {kRed, kBlue, kGreen}, bottom[] = {kYellow, kRed, kBlue};
        for (int column = 0; column < 3; ++column) {
            const int x = 50 + 18 + 36 * column;
            EXPECT_TRUE(Near(page.At(x, 200 - 112 + 18), top[column])) << "top " << column;
            EXPECT_TRUE(Near(page.At(x, 200 - 112 + 54), bottom[column])) << "bottom " << column;
        }
        EXPECT_TRUE(Near(page.At(20, 20), kWhite));
        EXPECT_TRUE(Near(page.At(170, 100), kWhite));
    }
}

TEST(SpecialsGhostscript, EpsGraphicsRenderAtTheWantedSize) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string eps =
        folder.Write("fig.eps",
                     "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 82 56\n%%EndComments\n"
                     "1 0 0 setrgbcolor 10 20 72 36 rectfill\n%%EOF\n");
    struct Case {
        std::string special;
        bool insertion;
        double width, height;  // points
    } cases[] = {
        {"eps:" + eps + " x=2in y=1cm", false, 144, 28.3465},
        {"eps:" + eps + " x=1in", false, 72, 36},
        {"eps:" + eps, false, 72, 36},
        {"psfile=" + eps + " llx=10 lly=20 urx=82 ury=56 rwi=1440", true, 144, 72},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.special);
        SetInsertionMode(c.insertion ? 1 : 0);
        ASSERT_EQ(RunSpecial(c.special), 1);
        SetInsertionMode(0);
        folder.Write("page.ps", std::string("%!PS\n") + kSpecialProcedures +
                                    "30 40 translate\n@beginspecial\n" +
                                    WithoutMarkers(Captured::output) + "@endspecial\nshowpage\n");
        const auto box = MarkedBox(dir, "page.ps");
        EXPECT_NEAR(box[0], 30, 0.5);
        EXPECT_NEAR(box[1], 40, 0.5);
        EXPECT_NEAR(box[2], 30 + c.width, 0.5);
        EXPECT_NEAR(box[3], 40 + c.height, 0.5);
        const Pixels page = Render(dir, "page.ps");
        ASSERT_EQ(page.width, 200);
        EXPECT_TRUE(Near(page.At(30 + int(c.width / 2), 160 - int(c.height / 2)), kRed));
    }
}

}  // namespace
