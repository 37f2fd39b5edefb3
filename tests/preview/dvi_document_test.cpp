// The DVI model, interpreter and specials on files built in code.
#include <gtest/gtest.h>

#include <fstream>

#include "dvi_writer.h"
#include "font_fixtures.h"
#include "preview/core/dvi_document.h"

using namespace quire::preview;
using namespace quire::testing;

namespace {

// A folder with font "r" (code 'A': width 5 pt) and the DVI file under test.
class DviFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TfmTables tfm;
        tfm.Char('A', kUnity / 2, kUnity / 2, 0);
        folder.Put("r.tfm", tfm.Build());
    }
    Bytes RFont(int number = 0, int32_t scaled = 10 * kPoint) {
        return FontDef(number, 0, scaled, 10 * kPoint, "r");
    }
    std::unique_ptr<CDVIDoc> Open(const DviWriter& w, bool expectOk = true) {
        path = folder.Put("doc.dvi", w.Build());
        DviEnvironment env;
        env.fonts = folder.Sources();
        auto doc = std::make_unique<CDVIDoc>(std::move(env));
        EXPECT_EQ(doc->Open(path), expectOk);
        return doc;
    }
    FontFolder folder;
    std::string path;
};

TEST_F(DviFixture, StructuralChecksDecideTheLoad) {
    struct Case {
        const char* what;
        void (*change)(DviWriter&);
        bool opens;
    } cases[] = {
        {"valid", [](DviWriter&) {}, true},
        {"much padding", [](DviWriter& w) { w.padding = 1000; }, true},
        {"no padding", [](DviWriter& w) { w.padding = 0; }, true},
        {"trailer id not 2", [](DviWriter& w) { w.trailerId = 3; }, false},
        {"postamble mag differs", [](DviWriter& w) { w.postMag = 2000; }, false},
        {"chain does not end in -1", [](DviWriter& w) { w.firstBackPointer = -2; }, false},
        {"chain points forward", [](DviWriter& w) { w.firstBackPointer = 200; }, false},
        {"chain points at itself", [](DviWriter& w) { w.firstBackPointer = 15; }, false},
        {"zero denominator", [](DviWriter& w) { w.den = 0; }, false},
    };
    for (const Case& c : cases) {
        DviWriter w;
        w.postFonts = RFont();
        w.Page(1).Font(0).Raw({'A'});
        w.Page(2);
        c.change(w);
        folder.console.Clear();
        auto doc = Open(w, c.opens);
        EXPECT_EQ(doc->PageCount(), c.opens ? 2 : 0) << c.what;
        // The font has no outline; that message aside, a failed load writes one line.
        std::string text = folder.console.Text();
        const std::string fontNote = "No font mapping entry for font: r\n";
        if (text.rfind(fontNote, 0) == 0)
            text.erase(0, fontNote.size());
        EXPECT_EQ(text, c.opens ? "" : "Bad/missing DVI file " + path + "\n") << c.what;
    }
    // A cut file never opens, wherever it is cut.
    DviWriter w;
    w.postFonts = RFont();
    w.Page(1).Font(0).Raw({'A'});
    Bytes whole = w.Build();
    for (size_t n = 0; n + 5 < whole.size(); n += 3) {
        folder.Put("cut.dvi", Bytes(whole.begin(), whole.begin() + long(n)));
        CDVIDoc doc(DviEnvironment{folder.Sources(), {}, {}, {}, {}});
        EXPECT_FALSE(doc.Load(folder.Path("cut.dvi"))) << n;
    }
}

TEST_F(DviFixture, DefaultPaperTurnsForWidePagesAndTheLandscapeSetting) {
    for (auto [wide, landscape] : {std::pair{false, false}, {true, false}, {false, true}}) {
        DviWriter w;
        w.Page(1);
        if (wide)
            w.maxWidth = w.maxHeightDepth + 1;
        path = folder.Put("doc.dvi", w.Build());
        DviEnvironment env;
        env.paper.landscape = landscape;
        CDVIDoc doc(std::move(env));
        ASSERT_TRUE(doc.Load(path));
        bool turned = wide || landscape;
        EXPECT_EQ(doc.PaperWidth(), turned ? 11000 : 8500);
        EXPECT_EQ(doc.PageSizeInPixels(100), (std::pair{turned ? 1100 : 850, turned ? 850 : 1100}));
    }
}

TEST_F(DviFixture, CommandsBuildThePageShiftedByOneInch) {
    DviWriter w;
    w.postFonts = RFont(3);
    w.Page(7)
        .Raw({174, 'A'})            // fnt_num 3, set_char: h += 5pt
        .Rule(0, 2 * kPoint)        // zero height: not recorded, h still moves
        .Rule(kPoint, -5)           // negative width: not recorded
        .Op(133, 'A', 1)            // put1
        .Rule(1, kPoint, false)     // put_rule, one unit high
        .Raw({141})                 // push
        .Down(100)
        .Special("src:12 a.tex")
        .Raw({142, 142, 'A'});      // pop, pop on one record ends the page
    auto doc = Open(w);
    EXPECT_EQ(doc->GetTeXPageNumber(0), 7);
    const PageContent& page = doc->GetPageContent(0, true);
    const int32_t inch = doc->OneInch();
    EXPECT_EQ(inch, 4736286);
    ASSERT_EQ(page.characters.size(), 2u);
    EXPECT_EQ(page.characters[0].h, inch);
    EXPECT_EQ(page.characters[1].h, inch + 7 * kPoint - 5);
    ASSERT_EQ(page.rules.size(), 1u);
    EXPECT_EQ(page.rules[0].height, 1);
    ASSERT_EQ(page.specials.size(), 1u);
    EXPECT_EQ(page.specials[0].v, inch + 100);

    // Drawing: a rule one unit high is still one pixel high; h, v is its lower left corner.
    RasterTarget image(100, 100, 8);
    DrawRequest request;
    request.resolution = 72;
    request.clipLeft = 70;
    request.clipTop = 60;
    request.clipWidth = 100;
    request.clipHeight = 100;
    doc->DrawPage(request, image);
    const double f = doc->PixelFactor(72);
    int left = int(page.rules[0].h * f + 0.5) - 70, top = int(page.rules[0].v * f + 0.5) - 1 - 60;
    EXPECT_TRUE(image.Inked(left, top));
    EXPECT_FALSE(image.Inked(left, top + 1));
    EXPECT_FALSE(image.Inked(left, top - 1));
    // A 10 pt font at 72 dpi is drawn at pixel size 10.
    EXPECT_EQ(int(655360 * f + 0.5), 10);
}

TEST_F(DviFixture, CharacterBeforeAnyFontEndsThePage) {
    DviWriter w;
    w.postFonts = RFont();
    w.Page(1).Rule(kPoint, kPoint).Raw({'A'}).Font(0).Raw({'A'});
    auto doc = Open(w);
    EXPECT_EQ(doc->GetPageContent(0, true).rules.size(), 1u);
    EXPECT_TRUE(doc->GetPageContent(0, true).characters.empty());
}

TEST_F(DviFixture, SpecialLongerThanTheFileEndsThePage) {
    DviWriter w;
    w.Page(1).Rule(kPoint, kPoint).Op(242, 0x7FFFFFF0, 4).Rule(kPoint, kPoint);
    auto doc = Open(w);
    EXPECT_EQ(doc->GetPageContent(0, true).rules.size(), 1u);
}

TEST_F(DviFixture, PageKindFollowsTheSpecials) {
    std::ofstream(folder.Path("fig.eps")) << "%!PS\n";
    struct Case {
        std::vector<std::string> specials;
        int kind;
        bool missingMessage;
    } cases[] = {
        {{"src:3 a.tex", "color push Red", "color pop", "html:<a>", "papersize=1in,1in"}, 0, false},
        {{"psfile=\"fig.eps\" llx=0"}, 1, false},
        {{"psfile=\"missing.eps\""}, 0, true},
        {{"psfile=fig.eps"}, 2, false},
        {{"bmp:fig.eps x=1in"}, 1, false},
        {{"bmp:\"fig.eps\" x=1in y=2in"}, 1, false},
        {{"ps: 1 0 0 setrgbcolor"}, 2, false},
        {{"ps: x", "psfile=\"fig.eps\""}, 2, false},
    };
    for (const Case& c : cases) {
        DviWriter w;
        w.Page(1);
        for (const auto& s : c.specials)
            w.Special(s);
        auto doc = Open(w);
        folder.console.Clear();
        EXPECT_EQ(doc->PageKind(0), c.kind) << c.specials[0];
        EXPECT_EQ(folder.console.Text() == "Cannot find file: missing.eps\"\n",
                  c.missingMessage)
            << folder.console.Text();
    }
}

TEST_F(DviFixture, ColourStackAndPageStartState) {
    DviWriter w;
    w.postFonts = RFont();
    const Colour red = 0x0000FF;
    // Page 1: push Red, A (red), pop, pop (empty), A (black), set Blue (stack emptied), A.
    w.Page(1).Font(0).Special("color push Red").Raw({'A'}).Special("color pop")
        .Special("color pop").Raw({'A'}).Special("color rgb 0 0 1").Raw({'A'})
        .Special("color push rgb 1.5 0 0").Raw({'A'})  // rejected, not kept
        .Special("color push red").Raw({'A'});         // wrong case, rejected
    // Page 2: set Red (the stack holds black), pop back to black.
    w.Page(2).Font(0).Raw({'A'}).Special("color Red").Raw({'A'}).Special("color pop").Raw({'A'});
    auto doc = Open(w);

    // Decoding page 2 first must see the state page 1 leaves, not the document start.
    const PageContent& second = doc->GetPageContent(1, true);
    ASSERT_EQ(second.characters.size(), 3u);
    EXPECT_EQ(second.characters[0].colour, 0xFF0000u);
    EXPECT_EQ(second.characters[1].colour, red);
    EXPECT_EQ(second.characters[2].colour, 0u);

    folder.console.Clear();
    const PageContent& first = doc->GetPageContent(0, true);
    ASSERT_EQ(first.characters.size(), 5u);
    EXPECT_EQ(first.characters[0].colour, red);
    EXPECT_EQ(first.characters[1].colour, 0u);
    EXPECT_EQ(first.characters[2].colour, 0xFF0000u);
    EXPECT_EQ(first.characters[4].colour, 0xFF0000u);
    EXPECT_EQ(folder.console.Text(),
              "color pop: color stack is empty\n"
              "Invalid color triple: 1.5 0 0\n"
              "unknown color name: red\n");
    EXPECT_EQ(first.specials.size(), 4u);  // the two rejected colours are not kept
}

TEST(ColourSpecials, ModelsAndNames) {
    struct Case {
        const char* text;
        Colour expected;
    } cases[] = {
        {"color Red", 0x0000FF},         {"color White", 0xFFFFFF},
        {"color Black", 0x000000},       {"color Gray", 0x7F7F7F},
        {"color gray 0.5", 0x7F7F7F},    {"color rgb 1 0.5 0", 0x007FFF},
        {"color cmyk 0 1 1 0", 0x0000FF}, {"color hsb 0 1 1", 0x0000FF},
        {"color hsb 0.5 0 0.5", 0x7F7F7F}, {"color  Apricot", CmykToColour(0, 0.32, 0.52, 0)},
    };
    for (const Case& c : cases) {
        ColourState state;
        ASSERT_TRUE(ApplyColourSpecial(c.text, state, nullptr)) << c.text;
        EXPECT_EQ(state.current, c.expected) << c.text;
        EXPECT_EQ(state.stack, std::vector<Colour>{0}) << c.text;
    }
    RecordingConsole console;
    ColourState state;
    for (const char* bad : {"color", "color 12", "color gray 2", "color cmyk 0 0 0",
                            "color hsb 0 0", "color Nocolour"})
        EXPECT_FALSE(ApplyColourSpecial(bad, state, &console)) << bad;
    EXPECT_EQ(console.Text(),
              "Invalid color name: 12\ninvalid gray value: 2\nInvalid cmyk quadruple: 0 0 0\n"
              "Invalid color triple: 0 0\nunknown color name: Nocolour\n");
    EXPECT_EQ(state, ColourState{});
}

TEST_F(DviFixture, SourceLookupsWeighVerticalDistanceDouble) {
    DviWriter w;
    // Specials at (0, 0) and (22, 10) relative to the page's one-inch origin.
    w.Page(1).Special("src:1 a.tex").Raw({141}).Right(22).Down(10).Special("src:2 a.tex")
        .Raw({142});
    w.Page(2).Special("src:10 A.TEX").Special("src:30 a.tex");
    w.Page(3).Special("src:20 a.tex");
    w.Page(4).Special("src:25 a.tex");
    auto doc = Open(w);
    // The point (10, -10): 10 units above... of the second: dx 12, dy 0 against dy 10, dx 10.
    // Use a resolution where one pixel is one DVI unit.
    const double perUnit = 1.0 / doc->PixelFactor(1.0);
    int inch = doc->OneInch();
    auto at = [&](int h, int v) {
        return doc->FindSourcePosition(0, int(h), int(v), int(perUnit));
    };
    (void)at;
    // One pixel per DVI unit needs resolution = 1/f(1); check the weighting on units directly.
    const int dpi = int(perUnit + 0.5);
    const double f = doc->PixelFactor(dpi);
    auto pixel = [&](double units) { return int(units * f); };
    // 10 units below the first special's row and 12 units left of the second: second wins
    // (2 * 10^2 = 200 against 12^2 = 144).
    EXPECT_EQ(doc->FindSourcePosition(0, pixel(inch + 10), pixel(inch + 10), dpi), "src:2 a.tex");
    EXPECT_EQ(doc->FindSourcePosition(0, pixel(inch), pixel(inch), dpi), "src:1 a.tex");

    // Line 25: the candidate on page 2 (line 10) is limited by line 30 to page 3, whose
    // line 20 becomes the candidate; page 4's exact match is beyond the limit.
    auto found = doc->FindPageForSource("/x/y/a.tex", 25, 100);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->page, 2);
    found = doc->FindPageForSource("C:\\doc\\a.tex", 2, 100);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->page, 0);
    EXPECT_FALSE(doc->FindPageForSource("b.tex", 2, 100));
}

TEST_F(DviFixture, VirtualFontMovesScaleWithTheFontSize) {
    TfmTables vtfm;
    vtfm.Char('B', kUnity, kUnity / 2, 0);
    folder.Put("v.tfm", vtfm.Build());
    VfContents vf;
    vf.fontDefs.push_back(FontDef(0, 0, 10 * kPoint, 10 * kPoint, "r"));
    Bytes packet{146};
    DviWriter::Put(packet, 1 << 20, 4);  // right4 by one design size
    packet.push_back('A');
    vf.packets.push_back({'B', packet});
    folder.Put("v.vf", vf.Build());

    for (int size : {10, 20}) {
        DviWriter w;
        w.postFonts = FontDef(1, 0, size * kPoint, 10 * kPoint, "v");
        w.Page(1).Font(1).Raw({'B', 'B'});
        auto doc = Open(w);
        const PageContent& expanded = doc->GetPageContent(0, true);
        ASSERT_EQ(expanded.characters.size(), 2u) << size;
        EXPECT_EQ(expanded.characters[0].h - doc->OneInch(), size * kPoint) << size;
        // The second starts after the virtual character's width (one design size, scaled).
        EXPECT_EQ(expanded.characters[1].h - doc->OneInch(), 2 * size * kPoint) << size;
        EXPECT_EQ(doc->GetPageContent(0, false).characters.size(), 2u);
        EXPECT_EQ(doc->GetPageContent(0, false).characters[0].font->name, "v");
    }
}

}  // namespace
