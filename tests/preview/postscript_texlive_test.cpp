// Pages drawn through TeX Live's dvips and Ghostscript: graphics inclusions under the
// previewer's own characters, pages of raw PostScript, the render cache, the renderer
// choices and the interpreter's confinement.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

#include "font_fixtures.h"
#include "output/core/make_postscript.h"
#include "preview/core/dvi_document.h"
#include "scripted_prompter.h"
#ifdef QUIRE_HAVE_WYNSPECIAL
#include "specials/wynspecial.h"
#include "grey_image.h"
#include "shell_tools.h"
#endif

using namespace quire::preview;
using namespace quire::testing;

namespace {

class PostScriptPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        // A black disc of one inch in a box of one inch.
        std::ofstream(Path("disc.eps")) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n"
                                           "newpath 36 36 36 0 360 arc 0 setgray fill\n";
        std::ofstream(Path("figure.tex")) << R"(\documentclass{article}
\usepackage[dvips]{graphicx}
\pagestyle{empty}
\begin{document}
Text above the figure.

\includegraphics[width=1in]{disc.eps}

Text below the figure.
\end{document}
)";
        // Raw PostScript: a disc of radius 60 dvips units (at 300 units per inch) around the
        // current point, drawn after two attempts on files next to the document.
        std::ofstream(Path("raw.tex")) << R"(\nopagenumbers
\hbox{}\vskip 2in\hskip 2in
\special{ps: mark {(victim.txt) deletefile} stopped cleartomark
  mark {(made.txt) (w) file (x) writestring} stopped cleartomark
  currentpoint newpath 60 0 360 arc fill}
\bye
)";
        std::ofstream(Path("victim.txt")) << "keep me\n";
        // A job that prints far more than a pipe holds before it draws.
        std::ofstream(Path("chatty.tex"))
            << "\\nopagenumbers\\hbox{}\\vskip 2in\\hskip 2in\n"
               "\\special{ps: 0 1 40000 {=} for currentpoint newpath 60 0 360 arc fill}\n\\bye\n";
        const std::string cd = "cd '" + dir->str() + "' && ";
        RunQuietly(cd + "latex -interaction=batchmode figure.tex");
        RunQuietly(cd + "dvips -q -o figure.ps figure.dvi");
        RunQuietly(cd + "tex -interaction=batchmode raw.tex");
        RunQuietly(cd + "tex -interaction=batchmode chatty.tex");
    }
    static void TearDownTestSuite() { delete dir; }
    static std::string Path(const std::string& name) { return dir->str() + "/" + name; }

    std::unique_ptr<CDVIDoc> Open(const std::string& name, int psRender = 1,
                                  const std::string& command = {}) {
        DviEnvironment env;
        env.fonts.lookup = [](const std::string& n, bool) { return Kpsewhich(n); };
        env.fonts.console = &console;
        PostScriptEnvironment& ps = env.postScript;
        ps.psRender = psRender;
        ps.psRenderCmd = command;
        ps.programDirectory = QUIRE_STAGE_DIR;
        ps.console = &console;
        ps.prompter = &prompter;
        ps.makePostScript = [this](const std::string& dvi, const std::string& options, bool exclude,
                                   int width, int height, int pages) {
            quire::output::PostScriptRequest r;
            r.dviPath = dvi;
            r.extraOptions = options;
            r.excludeGraphics = exclude;
            r.widthHundredths = width;
            r.heightHundredths = height;
            r.pageCount = pages;
            r.programDirectory = QUIRE_STAGE_DIR;
            r.console = &console;
            return quire::output::MakePostScript(r);
        };
        auto doc = std::make_unique<CDVIDoc>(std::move(env));
        EXPECT_TRUE(doc->Open(Path(name))) << console.Text();
        return doc;
    }

    // The pixel of the first page at 100 dpi where its drawing special stands.
    static std::pair<int, int> SpecialPixel(CDVIDoc& doc) {
        const double f = doc.PixelFactor(100);
        for (const SpecialItem& s : doc.GetPageContent(0, false).specials)
            if (s.text.rfind("ps:", 0) == 0 || s.text.rfind("PSfile=", 0) == 0)
                return {int(s.h * f + 0.5), int(s.v * f + 0.5)};
        ADD_FAILURE() << "no drawing special";
        return {0, 0};
    }

    RecordingConsole console;
    ScriptedPrompter prompter;
    static inline TempDir* dir = nullptr;
};

TEST_F(PostScriptPages, FigureSitsUnderTheCharactersAsGhostscriptDrawsIt) {
    auto doc = Open("figure.dvi");
    ASSERT_EQ(doc->PageKind(0), 1);
    const auto [sx, sy] = SpecialPixel(*doc);

    // The figure is streamed alone: the page frame and the inclusion, none of the text.
    std::string stream;
    ASSERT_TRUE(doc->StreamPages(
        {0},
        [&stream](std::string_view s) {
            stream += s;
            return true;
        },
        true, 100));
    const std::string page = stream.substr(stream.find("%%Page: 1 1\n"));
    EXPECT_TRUE(std::regex_search(page, std::regex("^%%Page: 1 1\nTeXDict begin 1 0 bop\n"
                                                   "-?\\d+ -?\\d+ a\n@beginspecial [^\n]*\n"
                                                   "[^\n]*@setspecial\n%%BeginDocument: "
                                                   "disc.eps\n")))
        << page.substr(0, 300);
    EXPECT_NE(page.find("%%EndDocument\n\n@endspecial\neop end\n%%Trailer"), std::string::npos);
    EXPECT_EQ(page.find("(T"), std::string::npos);

    // The staged dvirender against Ghostscript's drawing of dvips's own output.
    ASSERT_EQ(RunQuietly("QUIRE_CONFIG_HOME='" + Path("config") +
                         "' '" QUIRE_STAGE_DIR "/dvirender' --dpi 100 --aa -o '" +
                         Path("ours-%d.png") + "' '" + Path("figure.dvi") + "'"),
              0);
    ASSERT_EQ(RunQuietly("cd '" + dir->str() +
                         "' && gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r100 -g850x1100 "
                         "-dTextAlphaBits=4 -dGraphicsAlphaBits=2 -sOutputFile=theirs.png "
                         "figure.ps"),
              0);
    const GreyImage ours = ReadPng(Path("ours-1.png"));
    const GreyImage theirs = ReadPng(Path("theirs.png"));
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    // The disc: one inch square, its lower left corner at the special.
    long discInk = 0;
    EXPECT_GE(CoveredShare(ours, theirs, sx - 2, sy - 102, sx + 102, sy + 2, &discInk), 0.99);
    EXPECT_GE(CoveredShare(theirs, ours, sx - 2, sy - 102, sx + 102, sy + 2), 0.99);
    EXPECT_GT(discInk, 7000);  // pi * 50 * 50 is 7854 pixels
    EXPECT_TRUE(ours.Ink(sx + 50, sy - 50));
    EXPECT_FALSE(ours.Ink(sx + 2, sy - 2));
    // The text, drawn by the previewer itself, above and below.
    long textInk = 0;
    EXPECT_GE(CoveredShare(ours, theirs, 0, 0, ours.width, sy - 104, &textInk), 0.95);
    EXPECT_GT(textInk, 100);
    EXPECT_GE(CoveredShare(theirs, ours, 0, sy + 4, ours.width, ours.height), 0.95);
}

#ifdef QUIRE_HAVE_WYNSPECIAL
TEST_F(PostScriptPages, BitmapSpecialThatDvipsDropsIsDrawnWhereItStands) {
    // TeX Live's dvips ignores bmp: specials; the preview puts them back from the page list.
    const std::string cd = "cd '" + dir->str() + "' && ";
    ASSERT_EQ(RunQuietly(cd + "convert -size 20x10 xc:'#0000ff' -type truecolor BMP3:blue.bmp"), 0);
    std::ofstream(Path("bitmap.tex")) << "\\nopagenumbers\\hbox{}\\vskip 2in\\hskip 2in"
                                         "\\special{bmp:\"blue.bmp\" x=1in y=0.5in}\\bye\n";
    RunQuietly(cd + "tex -interaction=batchmode bitmap.tex");
    auto doc = Open("bitmap.dvi");
    doc->Environment().postScript.specials = CSpecialsLibrary(&DoWYNSpecial, &SetInsertionMode);
    ASSERT_EQ(doc->PageKind(0), 1) << console.Text();
    const double f = doc->PixelFactor(100);
    const SpecialItem& special = doc->GetPageContent(0, false).specials.at(0);
    const int sx = int(special.h * f + 0.5), sy = int(special.v * f + 0.5);
    RasterTarget target(850, 1100, 24);
    DrawRequest request;
    request.resolution = 100;
    request.depth = 24;
    request.antiAliased = false;
    doc->DrawPage(request, target);
    // One inch wide and half an inch high, standing on the special's point.
    const Colour blue = 0xFF0000;
    EXPECT_EQ(target.Pixel(sx + 50, sy - 25), blue) << console.Text();
    EXPECT_EQ(target.Pixel(sx + 3, sy - 47), blue);
    EXPECT_EQ(target.Pixel(sx + 96, sy - 3), blue);
    EXPECT_EQ(target.Pixel(sx + 50, sy - 55), kWhite);
    EXPECT_EQ(target.Pixel(sx + 105, sy - 25), kWhite);
    EXPECT_EQ(target.Pixel(sx - 5, sy - 25), kWhite);
    EXPECT_EQ(target.Pixel(sx + 50, sy + 5), kWhite);
}

TEST_F(PostScriptPages, ExcludedFigureIsExpandedByTheSpecialsLibrary) {
    // dvips's output as it is when the library inside it leaves the figure out: the
    // inclusion replaced by its marker within the special's frame.
    std::ifstream in(Path("figure.ps"), std::ios::binary);
    std::string ps((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end = ps.find("%%EndDocument\n");
    ASSERT_NE(end, std::string::npos);
    const size_t begin = ps.rfind("@beginspecial", end);
    ps.replace(begin, end + 14 - begin,
               "@beginspecial @setspecial\n%%QuireSpecialExcluded: PSfile=\"disc.eps\" llx=0 "
               "lly=0 urx=72 ury=72 rwi=720 \n");
    auto doc = Open("figure.dvi");
    doc->Environment().postScript.specials = CSpecialsLibrary(&DoWYNSpecial, &SetInsertionMode);
    doc->Environment().postScript.makePostScript = [&](const std::string&, const std::string&, bool,
                                                       int, int, int) {
        const std::string copy = Path("excluded.ps");
        std::ofstream(copy, std::ios::binary) << ps;
        return copy;
    };
    ASSERT_EQ(doc->PageKind(0), 1);
    const auto [sx, sy] = SpecialPixel(*doc);
    RasterTarget target(850, 1100, 8);
    DrawRequest request;
    request.resolution = 100;
    doc->DrawPage(request, target);
    long ink = 0;
    for (int y = sy - 102; y < sy + 2; ++y)
        for (int x = sx - 2; x < sx + 102; ++x)
            ink += target.Inked(x, y);
    EXPECT_NEAR(ink, 7854, 400);  // pi * 50 * 50
    EXPECT_TRUE(target.Inked(sx + 50, sy - 50));
    EXPECT_FALSE(target.Inked(sx + 3, sy - 3));
    EXPECT_FALSE(target.Inked(5, 5));
}
#endif

TEST_F(PostScriptPages, RawPostScriptPageIsDrawnByGhostscriptInACage) {
    // The user's command asks for an unconfined interpreter; it is confined all the same.
    auto doc = Open("raw.dvi", 3,
                    "gs -q -dNOSAFER -dBATCH -dNOPAUSE -sDEVICE=%DEVICE -sOutputFile=%OUTPUT "
                    "-r%DPIx%DPI -g%WIDTHx%HEIGHT");
    ASSERT_EQ(doc->PageKind(0), 2);
    const auto [sx, sy] = SpecialPixel(*doc);
    const auto [w, h] = doc->PageSizeInPixels(100);
    RasterTarget target(w, h, 8);
    DrawRequest request;
    request.resolution = 100;
    doc->DrawPage(request, target);
    // Radius 60/300 inch is 20 pixels.
    EXPECT_TRUE(target.Inked(sx, sy));
    EXPECT_TRUE(target.Inked(sx + 15, sy));
    EXPECT_FALSE(target.Inked(sx + 25, sy));
    EXPECT_FALSE(target.Inked(5, 5));
    // A clipped draw of the disc's surroundings places the same render at the clip's origin.
    RasterTarget part(60, 60, 8);
    request.clipLeft = sx - 30;
    request.clipTop = sy - 30;
    request.clipWidth = request.clipHeight = 60;
    doc->DrawPage(request, part);
    EXPECT_EQ(doc->RenderedPages().Size(), 1u);
    EXPECT_TRUE(part.Inked(30, 30));
    EXPECT_TRUE(part.Inked(45, 30));
    EXPECT_FALSE(part.Inked(56, 30));
    EXPECT_FALSE(part.Inked(2, 2));
    EXPECT_TRUE(std::filesystem::exists(Path("victim.txt")));
    EXPECT_FALSE(std::filesystem::exists(Path("made.txt")));
}

TEST_F(PostScriptPages, InterpreterMessagesNeverStallTheStream) {
    auto doc = Open("chatty.dvi");
    ASSERT_EQ(doc->PageKind(0), 2);
    const auto [sx, sy] = SpecialPixel(*doc);
    RasterTarget target(850, 1100, 8);
    DrawRequest request;
    request.resolution = 100;
    doc->DrawPage(request, target);
    EXPECT_TRUE(target.Inked(sx, sy));
    EXPECT_FALSE(target.Inked(5, 5));
    EXPECT_NE(console.Text().find("\n40000\n"), std::string::npos);
}

TEST_F(PostScriptPages, RendersAreCachedPerRequest) {
    auto doc = Open("raw.dvi");
    DrawRequest request;
    request.resolution = 30;
    auto draw = [&doc](const DrawRequest& r) {
        const auto [w, h] = doc->PageSizeInPixels(r.resolution);
        RasterTarget target(w, h, r.depth);
        doc->DrawPage(r, target);
    };
    draw(request);
    draw(request);
    EXPECT_EQ(doc->RenderedPages().Size(), 1u);
    request.resolution = 40;
    draw(request);
    EXPECT_EQ(doc->RenderedPages().Size(), 2u);
    // Another part of the same page comes from the same render.
    request.clipLeft = request.clipTop = 10;
    request.clipWidth = request.clipHeight = 50;
    draw(request);
    EXPECT_EQ(doc->RenderedPages().Size(), 2u);
    const std::string oldest = doc->RenderedPages().Entries().front().path;
    // Nineteen more distinct requests push the first one out.
    for (int i = 1; i <= 19; ++i) {
        request.resolution = 40 + i;
        draw(request);
    }
    EXPECT_EQ(doc->RenderedPages().Size(), 20u);
    EXPECT_NE(doc->RenderedPages().Entries().front().path, oldest);
    EXPECT_FALSE(std::filesystem::exists(oldest));
}

TEST_F(PostScriptPages, RendererChoices) {
    const auto [w, h] = std::pair{850, 1100};
    DrawRequest request;
    request.resolution = 100;
    {
        // The engine of value 0 does not exist here: Ghostscript stands in and says so once.
        auto doc = Open("raw.dvi", 0);
        const auto [sx, sy] = SpecialPixel(*doc);
        RasterTarget target(w, h, 1);
        request.depth = 1;
        doc->DrawPage(request, target);
        EXPECT_TRUE(target.Inked(sx, sy));
        EXPECT_NE(console.Text().find("Jaws PostScript engine is not available"),
                  std::string::npos);
    }
    {
        // An installed Ghostscript is the one on the search path, announced with its version.
        std::string version = Shell("gs --version");
        while (!version.empty() && version.back() == '\n')
            version.pop_back();
        prompter.Expect("AFPL Ghostscript v" + version + " detected.");
        auto doc = Open("raw.dvi", 2);
        const auto [sx, sy] = SpecialPixel(*doc);
        RasterTarget target(w, h, 24);
        request.depth = 24;
        doc->DrawPage(request, target);
        EXPECT_TRUE(target.Inked(sx, sy));
        EXPECT_TRUE(prompter.AllAnswered());
    }
    {
        // A command that cannot run leaves a black page.
        auto doc = Open("raw.dvi", 3, "/nonexistent/gs -sDEVICE=%DEVICE");
        RasterTarget target(w, h, 8);
        request.depth = 8;
        doc->DrawPage(request, target);
        EXPECT_TRUE(target.Inked(5, 5));
        EXPECT_TRUE(target.Inked(w - 1, h - 1));
    }
}

}  // namespace
