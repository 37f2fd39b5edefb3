// The PostScript side of the previewer on small inputs built in code: the page index, the
// interpreter's command line, the bitmaps it writes, the render cache and the streaming of
// dvips pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dvi_writer.h"
#include "font_fixtures.h"
#include "fuzz/postscript_fuzz.h"
#include "platform/temp_files.h"
#include "preview/core/dvi_document.h"
#include "preview/core/postscript_renderer.h"
#include "scripted_prompter.h"

using namespace quire::preview;
using namespace quire::testing;

namespace {

using Ranges = std::vector<std::pair<int64_t, int64_t>>;

std::optional<PostScriptIndex> Index(const std::string& text) {
    std::istringstream in(text);
    return IndexPostScript(in);
}

TEST(PostScriptIndex, PagesComeFromTopLevelPageComments) {
    // Lines start at 0, 10, 22, 24, 36 and 38.
    const std::string twoPages = "%!PS-Adob\n%%Page: 1 1\nA\n%%Page: 2 2\nB\n%%Trailer\nT\n";
    auto index = Index(twoPages);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->pages, (Ranges{{10, 24}, {24, 38}}));
    EXPECT_EQ(index->trailerEnd, int64_t(twoPages.size()));

    // A page inside an included document is part of the page that includes it, and only the
    // first end-of-pages comment counts.
    const std::string nested =
        "%!PS\n%%Page: 1 1\n%%BeginDocument: a.eps\n%%Page: 1 1\n%%Trailer\n%%EndDocument\n"
        "%%EOF\n%%Page: 9 9\n%%EOF\n";
    index = Index(nested);
    ASSERT_TRUE(index);
    // The single page ends at the first %%EOF, which comes after the included document closes. The
    // included %%Page and %%Trailer neither start nor end a page, and the %%Page: 9 9 after the
    // EOF is not indexed.
    EXPECT_EQ(index->pages, (Ranges{{5, int64_t(nested.find("%%EOF"))}}));

    // Without an end comment the last page runs to the end of the file; a stray end of an
    // included document does not hide the pages after it.
    index = Index("%!\n%%EndDocument\n%%Page: 1 1\nX");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->pages, (Ranges{{17, 30}}));
    EXPECT_EQ(index->trailerEnd, 30);
}

TEST(PostScriptIndex, FilesThatAreNotPagedPostScriptFail) {
    // In order: empty, no "%!" header, no page comment, a page only after the trailer, and a page
    // only inside an included document that never closes.
    for (const char* text :
         {"", "no header\n%%Page: 1 1\n", "%!PS\nshowpage\n", "%!PS\n%%Trailer\n%%Page: 1 1\n",
          "%!PS\n%%BeginDocument: x\n%%Page: 1 1\n"})
        EXPECT_FALSE(Index(text)) << text;
}

// The template quotes every path built from the program directory, so a directory with a space
// stays one argument. %DEVICE, %OUTPUT, %DPI, %WIDTH and %HEIGHT are left for GhostscriptCommand
// to fill.
TEST(GhostscriptCommandLine, TemplatesAreFilledAndAlwaysSafe) {
    PostScriptEnvironment env;
    env.programDirectory = "/opt/q dir";
    const std::string own = GhostscriptTemplate(env);
    EXPECT_EQ(own,
              "\"/opt/q dir/GS/bin/gs\" \"-I/opt/q dir/GS/lib\" "
              "\"-I/opt/q dir/texmf-wyn/fonts/pfb/Quire/PS35\" -q -dSAFER -dBATCH -dNOPAUSE "
              "-sDEVICE=%DEVICE -sOutputFile=\"%OUTPUT\" -r%DPIx%DPI -g%WIDTHx%HEIGHT");
    // The command splits the template at spaces outside quotes, drops the quotes and fills the
    // placeholders. Depth 8 selects bmpgray, the true argument adds the two alpha-bits options,
    // and the final "-" makes the interpreter read the page from its standard input.
    EXPECT_EQ(GhostscriptCommand(own, 100, 850, 1100, 8, true, "/tmp/o.bmp"),
              (std::vector<std::string>{"/opt/q dir/GS/bin/gs", "-I/opt/q dir/GS/lib",
                                        "-I/opt/q dir/texmf-wyn/fonts/pfb/Quire/PS35", "-q",
                                        "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bmpgray",
                                        "-sOutputFile=/tmp/o.bmp", "-r100x100", "-g850x1100",
                                        "-dTextAlphaBits=4", "-dGraphicsAlphaBits=2", "-"}));

    struct Case {
        int depth;
        const char* device;
    } devices[] = {{1, "-sDEVICE=bmpmono"}, {8, "-sDEVICE=bmpgray"}, {24, "-sDEVICE=bmp16m"}};
    for (const Case& c : devices) {
        // A template without -dSAFER gets it right after the program name; with the false argument
        // no alpha-bits options are added.
        auto argv = GhostscriptCommand("gs -sDEVICE=%DEVICE", 72, 1, 1, c.depth, false, "o");
        EXPECT_EQ(argv, (std::vector<std::string>{"gs", "-dSAFER", c.device, "-"}));
    }

    // The user's own command gets -dSAFER even when it asks for the opposite.
    env.psRender = 3;
    // Mode 3 takes the user's command as the template. Its -dNOSAFER does not survive, and -dSAFER
    // is inserted as for any template.
    env.psRenderCmd = "mygs -dNOSAFER -sDEVICE=%DEVICE -sOutputFile=%OUTPUT";
    EXPECT_EQ(
        GhostscriptCommand(GhostscriptTemplate(env), 72, 1, 1, 24, false, "out"),
        (std::vector<std::string>{"mygs", "-dSAFER", "-sDEVICE=bmp16m", "-sOutputFile=out", "-"}));
    // An empty template gives no command at all.
    EXPECT_TRUE(GhostscriptCommand("", 72, 1, 1, 8, false, "o").empty());
}

TEST(GhostscriptCommandLine, MissingInstalledGhostscriptIsAnnounced) {
    // Pointing PATH at an empty temporary folder means no installed interpreter can be found. With
    // psRender 2 this must give an empty template and the one expected prompt.
    const char* saved = std::getenv("PATH");
    const std::string path = saved ? saved : "";
    TempDir empty;
    setenv("PATH", empty.str().c_str(), 1);
    ScriptedPrompter prompter;
    prompter.Expect("AFPL Ghostscript installation not detected");
    PostScriptEnvironment env;
    env.psRender = 2;
    env.prompter = &prompter;
    EXPECT_EQ(GhostscriptTemplate(env), "");
    // PATH is put back before the prompter check so that later tests run with the real PATH.
    setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(prompter.AllAnswered());
}

// A bottom-up bitmap file as the interpreter writes it.
std::string Bitmap(int width, int height, int bits, const std::vector<uint32_t>& palette,
                   const std::vector<std::vector<uint8_t>>& rowsTopDown) {
    // Rows are padded to whole 32-bit words; for example, 3 pixels at 1 bit give (3 + 31) / 32 * 4
    // = 4 bytes. The pixels start after the 14-byte file header, the 40-byte info header and 4
    // bytes per palette entry.
    const int stride = (width * bits + 31) / 32 * 4;
    const uint32_t offset = 54 + 4 * uint32_t(palette.size());
    std::string b(offset + size_t(stride) * size_t(height), '\0');
    auto put = [&b](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    // Little-endian BMP header fields: file size, pixel offset, header size 40, width, height, one
    // plane, bits per pixel and the number of palette colours.
    put(2, uint32_t(b.size()), 4);
    put(10, offset, 4);
    put(14, 40, 4);
    put(18, uint32_t(width), 4);
    put(22, uint32_t(height), 4);
    put(26, 1, 2);
    put(28, uint32_t(bits), 2);
    put(46, uint32_t(palette.size()), 4);
    for (size_t i = 0; i < palette.size(); ++i)
        put(54 + 4 * i, palette[i], 4);
    for (int y = 0; y < height; ++y)
        for (size_t i = 0; i < rowsTopDown[size_t(y)].size(); ++i)
            b[offset + size_t(height - 1 - y) * size_t(stride) + i] =
                char(rowsTopDown[size_t(y)][i]);
    return b;
}

TEST(InterpreterBitmap, PixelsLandAtTheOriginAndBadFilesAreRefused) {
    // 1 bit, palette black/white; row 0: pixel 0 black, row 1: pixel 2 black.
    const std::string mono = Bitmap(3, 2, 1, {0x000000, 0xFFFFFF}, {{0x7F}, {0xDF}});
    RasterTarget grey(4, 3, 8);
    ASSERT_TRUE(DrawBitmapFile(mono, grey, 1, 1));
    EXPECT_TRUE(grey.Inked(1, 1));
    EXPECT_TRUE(grey.Inked(3, 2));
    EXPECT_FALSE(grey.Inked(2, 1));
    EXPECT_FALSE(grey.Inked(0, 0));

    // 24 bits (blue, green, red bytes); drawn partly outside the target on the left and top.
    const std::string colour = Bitmap(
        2, 2, 24, {}, {{0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x00}});
    RasterTarget rgb(2, 2, 24);
    ASSERT_TRUE(DrawBitmapFile(colour, rgb, -1, -1));
    // At offset -1, -1, file pixel (x, y) lands on target (x - 1, y - 1), so only the file's
    // bottom-right pixel reaches the target. Target (1, 1) gets nothing and stays white.
    EXPECT_EQ(rgb.Pixel(0, 0), 0x00FF00u);  // the file's bottom-right pixel: green
    EXPECT_EQ(rgb.Pixel(1, 1), kWhite);

    // Truncated rows, a palette index past the palette, a bitmap claiming a huge size.
    RasterTarget any(4, 4, 8);
    // Dropping the last byte leaves the top row one byte short, and the file is refused.
    EXPECT_FALSE(DrawBitmapFile(mono.substr(0, mono.size() - 1), any, 0, 0));
    EXPECT_FALSE(DrawBitmapFile(std::string("BM") + std::string(60, '\0'), any, 0, 0));
    std::string huge = mono;
    // Bytes 18 and 19 are the low bytes of the width, which turns 3 into 65535. That asks for far
    // more row bytes than the file holds.
    huge[18] = char(0xFF);
    huge[19] = char(0xFF);
    EXPECT_FALSE(DrawBitmapFile(huge, any, 0, 0));
    // Index 7 in a one-entry palette is not refused: the file draws and that pixel comes out
    // inked.
    const std::string shortPalette = Bitmap(3, 1, 8, {0x000000}, {{0, 7, 0}});
    ASSERT_TRUE(DrawBitmapFile(shortPalette, any, 0, 0));
    EXPECT_TRUE(any.Inked(1, 0));
}

// The cache keeps 20 entries. Adding the 21st drops key 0 and deletes its file, and Clear deletes
// the files of the rest.
TEST(RenderCacheTest, TheTwentyFirstEntryDropsTheOldest) {
    RenderCache cache;
    std::vector<std::string> files;
    for (int i = 0; i < 21; ++i) {
        files.push_back(quire::platform::MakeTempFile());
        cache.Add(RenderCache::Key{i}, files.back());
    }
    EXPECT_EQ(cache.Size(), 20u);
    EXPECT_EQ(cache.Find(RenderCache::Key{0}), nullptr);
    EXPECT_NE(cache.Find(RenderCache::Key{1}), nullptr);
    EXPECT_FALSE(std::filesystem::exists(files[0]));
    EXPECT_TRUE(std::filesystem::exists(files[20]));
    cache.Clear();
    EXPECT_FALSE(std::filesystem::exists(files[20]));
}

// One page as dvips writes it: text, an included EPS file with its set-up, more text.
const std::string kDvipsPage =
    "%%Page: 1 1\n"
    "TeXDict begin 1 0 bop 320 262 a Fa(Hello)13 b(w)o(orld.)320\n"
    "566 y @beginspecial 0 @llx 0 @lly 72 @urx 36 @ury 1440\n"
    "@rwi @setspecial\n"
    "%%BeginDocument: box.eps\n"
    "%!PS-Adobe-3.0 EPSF-3.0\n"
    "%%BeginDocument: inner.eps\n"
    "inner\n"
    "%%EndDocument\n"
    "0 0 72 36 rectfill\n"
    "%%EndDocument\n"
    " @endspecial 49 x(More)h(text)513 615 y\n"
    "eop end\n";

// The context is taken by value so each call can attach its own console. A false from
// StreamDviPage fails the calling test.
std::string Stream(const std::string& page, bool graphicsOnly, RecordingConsole* console = nullptr,
                   PageStreamContext context = {}) {
    std::string out;
    context.console = console;
    EXPECT_TRUE(StreamDviPage(page, graphicsOnly, context, [&out](std::string_view s) {
        out += s;
        return true;
    }));
    return out;
}

TEST(DviPageStream, GraphicsOnlyKeepsThePageFrameAndTheInclusions) {
    // Graphics only keeps the page comment and the bop with its numbers, and drops the text.
    // "320\n566 y" before the special becomes the absolute "320 566 a", and every line of the
    // inclusion, nested documents too, is copied as it stands.
    EXPECT_EQ(Stream(kDvipsPage, true),
              "%%Page: 1 1\n"
              "TeXDict begin 1 0 bop\n"
              "320 566 a\n"
              "@beginspecial 0 @llx 0 @lly 72 @urx 36 @ury 1440\n"
              "@rwi @setspecial\n"
              "%%BeginDocument: box.eps\n"
              "%!PS-Adobe-3.0 EPSF-3.0\n"
              "%%BeginDocument: inner.eps\n"
              "inner\n"
              "%%EndDocument\n"
              "0 0 72 36 rectfill\n"
              "%%EndDocument\n"
              "\n@endspecial\n"
              "eop end\n");

    // The whole page: every line but the comments.
    const std::string whole = Stream(kDvipsPage, false);
    // The whole page loses every %% comment line, including those of the inclusion, but keeps the
    // text and the drawing. The " @endspecial" line follows the rectfill directly.
    EXPECT_EQ(whole.find("%%"), std::string::npos);
    EXPECT_NE(whole.find("(Hello)"), std::string::npos);
    EXPECT_NE(whole.find("0 0 72 36 rectfill\n @endspecial"), std::string::npos);
}

TEST(DviPageStream, PositionsBeforeTheSpecial) {
    struct Case {
        const char* before;
        const char* position;  // nullptr: the page is written whole
    } cases[] = {
        {"(text)320\n566 y @beginspecial @setspecial\n", "320 566 a\n"},
        {"1 0 bop 10 20 a @beginspecial @setspecial\n", "10 20 a\n"},
        {"(x)-42 x @beginspecial @setspecial\n", "-42 x\n"},
        {"(x)7 w @beginspecial @setspecial\n", "7 w\n"},
        {"(x)7 p @beginspecial @setspecial\n", "7 w\n"},
        {"(x)7 z @beginspecial @setspecial\n", nullptr},
        {"no special start here\n", "257 1257 a\n"},
    };
    for (const Case& c : cases) {
        const std::string page = std::string("%%Page: 3 2\n") + c.before +
                                 "%%BeginDocument: QUIREInclusion\nG\n%%EndDocument\neop\n";
        const std::string out = Stream(page, true);
        if (!c.position) {
            EXPECT_EQ(out.find("bop\n"), std::string::npos) << c.before;
            EXPECT_NE(out.find("G\n"), std::string::npos) << c.before;
            continue;
        }
        // "%%Page: 3 2" gives "3 1 bop", the page number and then the ordinal minus one, as
        // "%%Page: 1 1" gave "1 0 bop" above.
        EXPECT_EQ(
            out.substr(0, out.find("%%BeginDocument")),
            std::string("%%Page: 3 2\n3 1 bop\n") + c.position + "@beginspecial @setspecial\n")
            << c.before;
    }
}

TEST(DviPageStream, BitmapSpecialsThatDvipsDroppedAreRestoredBeforeTheEop) {
    PageContent content;
    const int32_t inch = 4736286;  // one inch in DVI units at num/den 25400000/473628672
    // Only the bmp and WMF specials are restored; color and psfile are left out. bmp sits inch / 3
    // and inch / 2 past the one-inch margins, which at 300 an inch is 100, 150. WMF is one inch
    // right at the top margin, 300, 0. The newline inside the bmp special becomes a space.
    content.specials = {{inch + inch / 3, inch + inch / 2, "bmp:a.bmp x=1in\ny=2in"},
                        {inch, inch, "color push Red"},
                        {2 * inch, inch, "WMF:\"b c.wmf\""},
                        {inch, inch, "psfile=\"d.eps\""}};
    const std::string page = "%%Page: 1 1\nTeXDict begin 1 0 bop Black 100 200 a (x)p eop end\n";
    // Positions in dvips's pixels at 300 an inch, counted from the one-inch margins.
    const std::string restored = RestoreBitmapSpecials(page, content, inch, 300.0 / inch);
    EXPECT_EQ(restored,
              "%%Page: 1 1\nTeXDict begin 1 0 bop Black 100 200 a (x)p \n"
              "100 150 a @beginspecial @setspecial\n"
              "%%QuireSpecialExcluded: bmp:a.bmp x=1in y=2in\n@endspecial\n"
              "\n300 0 a @beginspecial @setspecial\n"
              "%%QuireSpecialExcluded: WMF:\"b c.wmf\"\n@endspecial\neop end\n");
    // A dvips that marks them itself, and a page without its eop, are left as they are.
    const std::string marked = "%%Page: 1 1\n%%QuireSpecialExcluded: bmp:a.bmp\neop\n";
    // A page that already holds a QuireSpecialExcluded comment, and a page without "eop", come
    // back unchanged.
    EXPECT_EQ(RestoreBitmapSpecials(marked, content, inch, 300.0 / inch), marked);
    EXPECT_EQ(RestoreBitmapSpecials("%%Page: 1 1\nbop\n", content, inch, 300.0 / inch),
              "%%Page: 1 1\nbop\n");
}

TEST(DviPageStream, UnmatchedEndOfDocumentIsReported) {
    RecordingConsole console;
    // An %%EndDocument with no open document is reported on the console.
    Stream("%%Page: 1 1\n%%EndDocument\neop\n", true, &console);
    EXPECT_EQ(console.Text(), "Stack underflow scanning PS graphics\n");
}

// A specials library that records its calls and answers with a small inclusion.
struct FakeLibrary {
    std::vector<std::string> calls;
    // Each special is recorded with the resolution and magnification it was given, and answered
    // with a fixed inclusion; its return value is 1.
    SpecialsLibrary Library() {
        SpecialsLibrary lib;
        lib.doSpecial = [this](const std::string& special, int resolution, int mag,
                               const PsWriteFunction& write) {
            calls.push_back("do " + special + " " + std::to_string(resolution) + " " +
                            std::to_string(mag));
            write(
                " @endspecial @beginspecial 0 @llx @setspecial\nIMAGE\n"
                "@endspecial @beginspecial @setspecial\n");
            return 1;
        };
        lib.setInsertionMode = [this](bool on) { calls.push_back(on ? "insert 1" : "insert 0"); };
        return lib;
    }
};

class DviStreamFixture : public ::testing::Test {
protected:
    // Writes the given PostScript as doc.ps next to pic.eps and builds a DVI of the given number
    // of pages at magnification 2000. The makePostScript hook records whether specials were to be
    // excluded and counts its calls, and returns the path of doc.ps without making anything.
    std::unique_ptr<CDVIDoc> Open(const std::string& postScript, int pages = 2) {
        psPath = folder.Path("doc.ps");
        std::ofstream(psPath, std::ios::binary) << postScript;
        folder.Put("pic.eps", Bytes{'%', '!'});
        DviWriter w;
        w.mag = 2000;
        w.postMag = 2000;
        for (int i = 0; i < pages; ++i)
            w.Page(i + 1);
        DviEnvironment env;
        env.fonts = folder.Sources();
        env.postScript.specials = library.Library();
        env.postScript.console = &folder.console;
        const std::string made = psPath;
        env.postScript.makePostScript = [this, made](const std::string&, const std::string&,
                                                     bool exclude, int, int, int) {
            excluded = exclude;
            ++made_;
            return made;
        };
        auto doc = std::make_unique<CDVIDoc>(std::move(env));
        EXPECT_TRUE(doc->Open(folder.Put("doc.dvi", w.Build())));
        return doc;
    }
    // The page numbers are zero-based, and the pages are streamed at 150 dpi.
    std::string StreamAll(CDVIDoc& doc, const std::vector<int>& pages, bool graphicsOnly) {
        std::string out;
        EXPECT_TRUE(doc.StreamPages(
            pages,
            [&out](std::string_view s) {
                out += s;
                return true;
            },
            graphicsOnly, 150));
        return out;
    }
    FontFolder folder;
    FakeLibrary library;
    std::string psPath;
    bool excluded = false;
    int made_ = 0;
};

TEST_F(DviStreamFixture, PagesAreFramedByHeaderTrailerAndInsertionMode) {
    auto doc = Open(
        "%!PS\nHEAD\n%%Page: 1 1\nP1 5 6 a @beginspecial @setspecial\n"
        "%%QuireSpecialExcluded: psfile=\"pic.eps\"\n @endspecial\n"
        "%%Page: 2 2\nP2\n%%Trailer\nTAIL\n");
    // Pages come out in the order asked, page 2 before page 1, between the header and the trailer.
    // The excluded psfile special is replaced by the library's inclusion.
    const std::string out = StreamAll(*doc, {1, 0}, false);
    EXPECT_TRUE(excluded);
    EXPECT_EQ(made_, 1);
    EXPECT_EQ(out,
              "%!PS\nHEAD\nP2\nP1 5 6 a @beginspecial @setspecial\n"
              " @endspecial @beginspecial 0 @llx @setspecial\nIMAGE\n"
              "@endspecial @beginspecial @setspecial\n @endspecial\n%%Trailer\nTAIL\n");
    const std::string eps = folder.Path("pic.eps");
    // Each page is framed by insertion mode on and off. doSpecial gets pic.eps resolved to its
    // path in the font folder, with resolution 150 and magnification 2000.
    EXPECT_EQ(library.calls,
              (std::vector<std::string>{"insert 1", "insert 0", "insert 1",
                                        "do psfile=\"" + eps + "\" 150 2000", "insert 0"}));

    // Graphics only: the library's inclusion is what the page draws.
    library.calls.clear();
    // Graphics only wraps the library's output in a QUIREInclusion document after the special's
    // position.
    EXPECT_EQ(StreamAll(*doc, {0}, true),
              "%!PS\nHEAD\n%%Page: 1 1\n1 0 bop\n5 6 a\n@beginspecial @setspecial\n"
              "%%BeginDocument: QUIREInclusion\n @endspecial @beginspecial 0 @llx @setspecial\n"
              "IMAGE\n@endspecial @beginspecial @setspecial\n%%EndDocument\n\n@endspecial\neop\n"
              "%%Trailer\nTAIL\n");
    EXPECT_EQ(made_, 1);  // the PostScript is made once per load

    // Reloading discards the PostScript file with the index.
    ASSERT_TRUE(doc->Reload());
    // The file that makePostScript returned is deleted by the reload.
    EXPECT_FALSE(std::filesystem::exists(psPath));
}

TEST_F(DviStreamFixture, MissingGraphicsFileIsDroppedWithItsMessage) {
    auto doc = Open("%!PS\n%%Page: 1 1\n%%QuireSpecialExcluded: psfile=\"gone.eps\"\nP\n%%EOF\n");
    // A special whose file cannot be found is dropped with its comment line, and the console names
    // it.
    EXPECT_EQ(StreamAll(*doc, {0}, false), "%!PS\nP\n%%EOF\n");
    EXPECT_EQ(folder.console.Text(), "Cannot find file: gone.eps\"\n");
    EXPECT_EQ(library.calls, (std::vector<std::string>{"insert 1", "insert 0"}));
}

TEST_F(DviStreamFixture, PostScriptWithoutPageCommentsIsOnePage) {
    auto doc = Open("%!PS\nshowpage\n", 1);
    EXPECT_EQ(StreamAll(*doc, {0}, false), "%!PS\nshowpage\n");
    EXPECT_EQ(folder.console.Text(),
              psPath + ": Missing DSC comments, Assuming 1 page in length\n");
    // The whole file counts as one page, with the range 0, 0, and the trailer end is the 14-byte
    // length of "%!PS\nshowpage\n".
    EXPECT_EQ(doc->PageRanges(), (Ranges{{0, 0}}));
    EXPECT_EQ(doc->TrailerEnd(), 14);
}

TEST(PostScriptCorpus, EveryInputKeepsTheInvariants) {
    const std::filesystem::path corpus =
        std::filesystem::path(QUIRE_TEST_DATA) / "preview/ps_corpus";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        EXPECT_TRUE(quire::preview::fuzz::RunPostScript(bytes.data(), bytes.size()))
            << entry.path();
        // Every prefix of a seed is indexed, streamed and read without breaking an invariant.
        const size_t step = std::max<size_t>(1, bytes.size() / 400);
        for (size_t cut = 0; cut < bytes.size(); cut += step)
            EXPECT_TRUE(quire::preview::fuzz::RunPostScript(bytes.data(), cut))
                << entry.path() << " cut at " << cut;
        ++inputs;
    }
    // At least five seeds must have been replayed, so an empty or misplaced corpus folder fails.
    EXPECT_GE(inputs, 5);
}

}  // namespace
