// The Auto anti-aliasing threshold on glyphs drawn from TeX Live's cmr10.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>

#include "dvi_writer.h"
#include "font_fixtures.h"
#include "packages/core/font_maps.h"
#include "preview/core/dvi_document.h"
#include "preview/core/view_texts.h"
#include "shell_tools.h"

using namespace quire::preview;
using namespace quire::testing;

namespace {

// Sets "Waves" in cmr10 and draws it with threshold 100 at two resolutions, then compares the sets
// of byte values in an 8-bit raster: many levels at 100 dpi, but only 0 and 255 at 110 dpi.
TEST(ViewAntiAliasing, AutoDrawsGreyUpToTheThresholdAndMonochromeAbove) {
    quire::packages::FontMapTable fontMap;
    // Only the cm.map entry for cmr10 is kept, and lines that fail to parse are skipped.
    std::ifstream map(Kpsewhich("cm.map"));
    std::string line;
    quire::packages::FontMapEntry entry;
    while (std::getline(map, line))
        if (quire::packages::FontMaps::ParseMapLine(line, entry) && entry.texName == "cmr10")
            fontMap.Set(entry);
    TempDir dir;
    DviWriter w;
    w.postFonts = FontDef(0, 0, 10 * kPoint, 10 * kPoint, "cmr10");
    // Page 1 selects font 0 and sets five character codes directly.
    w.Page(1).Font(0).Raw({'W', 'a', 'v', 'e', 's'});
    const std::string path = dir.str() + "/aa.dvi";
    const auto bytes = w.Build();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    RecordingConsole console;
    DviEnvironment env;
    // Font files are found through kpsewhich, ignoring the flag. Font messages go to the console,
    // which must be empty at the end.
    env.fonts.lookup = [](const std::string& n, bool) { return Kpsewhich(n); };
    env.fonts.fontMap = &fontMap;
    env.fonts.console = &console;
    CDVIDoc doc(std::move(env));
    ASSERT_TRUE(doc.Open(path)) << console.Text();

    // The greys a page drawn as the view draws it with threshold 100 (Auto) contains.
    auto greys = [&](int dpi) {
        DrawRequest request;
        request.resolution = dpi;
        request.antiAliased = AntiAliased(dpi, 100);
        request.depth = 8;
        // The raster is dpi * 2 pixels each way: 200 x 200 at 100 dpi and 220 x 220 at 110 dpi.
        RasterTarget image(dpi * 2, dpi * 2, 8);
        doc.DrawPage(request, image);
        std::set<int> seen;
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x)
                seen.insert(image.Row(y)[x]);
        return seen;
    };
    const std::set<int> at100 = greys(100), at110 = greys(110);
    EXPECT_GT(at100.size(), 10u) << "no grey levels at 100 dpi";
    EXPECT_EQ(at110, (std::set<int>{0, 255}));
    // At 110 dpi anti-aliasing is off, and DrawDepth with a false first argument then gives 1.
    EXPECT_EQ(DrawDepth(false, AntiAliased(110, 100)), 1);
    EXPECT_EQ(console.Text(), "");
}

}  // namespace
