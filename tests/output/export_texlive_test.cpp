// The exports and the PostScript and EPS documents with TeX Live's dvips and the staged
// Ghostscript: a ten-page LaTeX document as PDF, PostScript, EPS and Illustrator artwork,
// checked with poppler's tools and by reading the files back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "output/core/export.h"
#include "output/core/make_postscript.h"
#include "preview/core/postscript_docs.h"
#include "recording_console.h"
#include "scripted_prompter.h"
#include "shell_tools.h"
#include "temp_dir.h"

using namespace quire::output;
using namespace quire::preview;
using namespace quire::testing;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs pdfinfo and takes the number from its "Pages:" line; when there is no such line, as when
// pdfinfo fails, the result is -1.
int PdfPages(const std::string& pdf) {
    std::smatch m;
    const std::string info = Shell("pdfinfo '" + pdf + "'");
    return std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(m[1]) : -1;
}

// The LaTeX document is built once for the suite in a shared folder; each test gets its own
// console and prompter, so the messages a test checks are only its own.
class Exports : public ::testing::Test {
protected:
    // Ten pages, each with one numbered sentence and a \newpage; latex runs inside the folder so
    // that ten.dvi is written next to ten.tex.
    static void SetUpTestSuite() {
        dir = new TempDir;
        std::ofstream tex(Path("ten.tex"));
        tex << "\\documentclass{article}\n\\title{Ten pages}\n\\begin{document}\n";
        for (int i = 1; i <= 10; ++i)
            tex << "This is page number " << i << " of the paper.\\newpage\n";
        tex << "\\end{document}\n";
        tex.close();
        RunQuietly("cd '" + dir->str() + "' && latex -interaction=batchmode ten.tex");
    }
    static void TearDownTestSuite() { delete dir; }
    // Every file of the suite lives in dir, so Path is only usable between SetUpTestSuite and
    // TearDownTestSuite.
    static std::string Path(const std::string& name) { return dir->str() + "/" + name; }

    // Fonts are found through kpsewhich, and the PostScript side uses the staged program directory
    // for dvips; all messages go to the fixture's console.
    DviEnvironment Environment() {
        DviEnvironment env;
        env.fonts.lookup = [](const std::string& n, bool) { return Kpsewhich(n); };
        env.fonts.console = &console;
        PostScriptEnvironment& ps = env.postScript;
        ps.programDirectory = QUIRE_STAGE_DIR;
        ps.console = &console;
        ps.prompter = &prompter;
        ps.makePostScript = MakePostScriptWith(QUIRE_STAGE_DIR, false, "", &console);
        return env;
    }
    // The document is returned even when Open fails; the expectation then reports the console's
    // messages.
    std::unique_ptr<CDVIDoc> OpenDvi() {
        auto doc = std::make_unique<CDVIDoc>(Environment());
        EXPECT_TRUE(doc->Open(Path("ten.dvi"))) << console.Text();
        return doc;
    }
    // Only the PostScript part of the environment is taken over; the progress callback keeps its
    // default.
    ExportEnvironment Export() {
        ExportEnvironment env;
        env.postScript = Environment().postScript;
        return env;
    }

    RecordingConsole console;
    ScriptedPrompter prompter;
    static inline TempDir* dir = nullptr;
};

TEST_F(Exports, PdfOfAllPagesAndOfARangeWithTheDialogsInformation) {
    auto doc = OpenDvi();
    ASSERT_EQ(doc->PageCount(), 10);
    PdfInfo info;
    info.title = R"(Results (final) \ draft)";
    info.creator = "My Creator";
    info.author = "A. Author";
    const std::string all = Path("all.pdf");
    // All of ten pages selects indices 0 to 9.
    ASSERT_TRUE(ExportPdf(*doc, SelectedPages(PageChoice::kAll, 0, 0, 0, 10), info, all, Export()))
        << console.Text();
    EXPECT_EQ(PdfPages(all), 10);
    const std::string text = Shell("pdftotext '" + all + "' -");
    for (int i = 1; i <= 10; ++i)
        EXPECT_NE(text.find("This is page number " + std::to_string(i) + " of the paper."),
                  std::string::npos)
            << i;
    // The dialog's values win over the comments of dvips's header.
    const std::string pdfInfo = Shell("pdfinfo '" + all + "'");
    // The title shows with its parentheses and backslash exactly as given, so the escaping in the
    // mark is undone by the PDF reader.
    EXPECT_NE(pdfInfo.find(R"(Title:           Results (final) \ draft)"), std::string::npos)
        << pdfInfo;
    EXPECT_NE(pdfInfo.find("Creator:         My Creator"), std::string::npos) << pdfInfo;
    EXPECT_NE(pdfInfo.find("Author:          A. Author"), std::string::npos) << pdfInfo;

    // With the percent sign doubled the name is kept as it is, and the file is found under it
    // afterwards.
    const std::string some = Path("100% sure.pdf");  // '%' is no format for Ghostscript here
    ASSERT_TRUE(
        ExportPdf(*doc, SelectedPages(PageChoice::kRange, 0, 4, 6, 10), info, some, Export()));
    EXPECT_EQ(PdfPages(some), 3);
    EXPECT_NE(Shell("pdftotext '" + some + "' -").find("page number 5 "), std::string::npos);

    // A cancelled export leaves no file and an earlier one unchanged.
    const std::string before = Read(some);
    ExportEnvironment cancelling = Export();
    // The callback answers false once one page is done, and the export then returns false.
    cancelling.progress = [](int done, int) { return done < 1; };
    EXPECT_FALSE(
        ExportPdf(*doc, SelectedPages(PageChoice::kAll, 0, 0, 0, 10), info, some, cancelling));
    EXPECT_EQ(Read(some), before);
    // Counting all entries of the folder against those without ".part" in their name checks that
    // no partial output file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir->path()),
                            std::filesystem::directory_iterator()),
              std::count_if(std::filesystem::directory_iterator(dir->path()),
                            std::filesystem::directory_iterator(), [](const auto& e) {
                                return e.path().string().find(".part") == std::string::npos;
                            }));
}

TEST_F(Exports, PostScriptOfARangeAndOfADocumentOntoItself) {
    auto doc = OpenDvi();
    const std::string ps = Path("range.ps");
    // With umask 027 a new file made with mode 0666 gets 0640, which the check after the export
    // expects.
    const mode_t mask = umask(027);
    ASSERT_TRUE(
        ExportPostScript(*doc, SelectedPages(PageChoice::kRange, 0, 4, 99, 10), ps, Export()));
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(ps.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // as the user's umask wants, not private
    const std::string text = Read(ps);
    EXPECT_EQ(text.rfind("%!PS-Adobe", 0), 0u);
    EXPECT_NE(text.find("%%Trailer"), std::string::npos);
    // Each page keeps a page comment (TeX's number, then its place in the file).
    EXPECT_NE(text.find("\n%%Page: 4 1\n"), std::string::npos);
    EXPECT_NE(text.find("\n%%Page: 10 7\n"), std::string::npos);
    // Opening the exported file as a PostScript document finds the seven pages from their page
    // comments.
    CPostscriptDoc exported(Environment());
    ASSERT_TRUE(exported.Open(ps));
    EXPECT_EQ(exported.PageCount(), 7);

    // Exporting a PostScript document onto its own file keeps every byte of the pages asked
    // for, and the file's mode; its source is not truncated on the way.
    chmod(ps.c_str(), 0604);
    // Indices 0 and 1 of the seven pages are TeX pages 4 and 5, which the PDF made from the result
    // shows.
    ASSERT_TRUE(ExportPostScript(exported, {0, 1}, ps, Export()));
    CPostscriptDoc again(Environment());
    ASSERT_TRUE(again.Open(ps));
    EXPECT_EQ(again.PageCount(), 2);
    ASSERT_EQ(stat(ps.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    const std::string pdf = Path("from-ps.pdf");
    ASSERT_TRUE(ExportPdf(again, {0, 1}, PdfInfo{}, pdf, Export()));
    const std::string words = Shell("pdftotext '" + pdf + "' -");
    EXPECT_NE(words.find("page number 4 "), std::string::npos) << words;
    EXPECT_NE(words.find("page number 5 "), std::string::npos) << words;
}

TEST_F(Exports, EpsAndIllustratorOfOnePage) {
    EXPECT_EQ(PageFileName(Path("ten.dvi"), 3, "eps"), Path("ten_page3.eps"));
    const std::string eps = Path("ten_page3.eps");
    // Index 2 is the third page of the ten.
    ASSERT_TRUE(ExportEps(Path("ten.dvi"), 2, 10, {850, 1100}, eps, Export())) << console.Text();
    CEPSDoc page(Environment());
    ASSERT_TRUE(page.Open(eps));
    EXPECT_TRUE(page.BoundingBox().Valid());
    // The second search starts just after the first page comment, so npos means the EPS file holds
    // no second one.
    EXPECT_EQ(Read(eps).find("%%Page:", Read(eps).find("%%Page:") + 1), std::string::npos);
    // ps2ascii gives the text drawn by the file, which must be page 3's sentence.
    EXPECT_NE(Shell("ps2ascii '" + eps + "'").find("page number 3 "), std::string::npos);

    const std::string ai = Path("ten_page3.ai");
    ASSERT_TRUE(ExportIllustrator(Path("ten.dvi"), 2, 10, {850, 1100}, ai, Export()))
        << console.Text();
    const std::string art = Read(ai);
    // 612 by 792 points is 8.5 by 11 inches at 72 points to the inch.
    EXPECT_EQ(art.rfind("%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Quire AI distiller 5.0\n"
                        "%%BoundingBox: 0 0 612 792\n%%EndComments\n",
                        0),
              0u)
        << art.substr(0, 300);
    EXPECT_EQ(art.substr(art.size() - 6), "%%EOF\n");
    // Text became filled outlines: moves, lines and curves, then f.
    EXPECT_NE(art.find(" m\n"), std::string::npos);
    EXPECT_NE(art.find(" c\n"), std::string::npos);
    EXPECT_NE(art.find("\nf\n"), std::string::npos);
    EXPECT_NE(console.Text().find("Adobe Illustrator Export complete\n"), std::string::npos);
}

TEST_F(Exports, ConversionsOfGraphics) {
    const PostScriptEnvironment env = Environment().postScript;
    const std::string eps = Path("page1.eps");
    ASSERT_TRUE(ExportEps(Path("ten.dvi"), 0, 10, {850, 1100}, eps, Export()));
    const std::string pdf = Path("page1.pdf");
    // On failure the console shows what the conversion reported.
    ASSERT_TRUE(ConvertToPdf(eps, pdf, env)) << console.Text();
    EXPECT_EQ(PdfPages(pdf), 1);
    const std::string back = Path("page1-again.eps");
    ASSERT_TRUE(ConvertToEps(pdf, back, env));
    EXPECT_NE(Read(back).find("%%BoundingBox:"), std::string::npos);
    // A missing source fails and must not leave an output file.
    EXPECT_FALSE(ConvertToPdf(Path("missing.eps"), Path("missing.pdf"), env));
    EXPECT_FALSE(std::filesystem::exists(Path("missing.pdf")));

    // A bitmap becomes an EPS file of its size that Ghostscript draws.
    ASSERT_EQ(RunQuietly("convert -size 72x36 xc:red -density 72 '" + Path("red.png") + "'"), 0);
    const std::string red = Path("red.eps");
    ASSERT_TRUE(ConvertBitmap(Path("red.png"), red));
    CEPSDoc picture(Environment());
    ASSERT_TRUE(picture.Open(red));
    // At 72 dpi the EPS page has the bitmap's size in pixels.
    EXPECT_EQ(picture.PageSizeInPixels(72), (std::pair<int, int>{72, 36}));
    // Ghostscript draws the EPS at 72 dpi, and -dEPSCrop makes the image exactly the bounding box.
    ASSERT_EQ(RunQuietly("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -dEPSCrop "
                         "-sOutputFile='" +
                         Path("red.ppm") + "' '" + red + "'"),
              0);
    const std::string ppm = Read(Path("red.ppm"));
    ASSERT_GT(ppm.size(), 20u);
    // Raw PPM data ends the file at 3 bytes per pixel, so a 72-pixel row takes 216 bytes; 3 * 36 *
    // 10 = 1080 bytes from the end is five rows up, at the first byte of a pixel, which must read
    // red 255 and green 0.
    const size_t pixel = ppm.size() - 3 * 36 * 10;  // a pixel of the lower rows
    EXPECT_EQ(uint8_t(ppm[pixel]), 255);
    EXPECT_EQ(uint8_t(ppm[pixel + 1]), 0);
    // A text file is no bitmap, and the conversion fails.
    EXPECT_FALSE(ConvertBitmap(Path("ten.tex"), Path("text.eps")));
}

TEST_F(Exports, PostScriptAndEpsDocumentsOpenAsTheirPages) {
    // A file without page comments is one page, with the message.
    std::ofstream(Path("bare.ps")) << "%!\n/Times-Roman findfont 20 scalefont setfont\n"
                                      "72 720 moveto (Bare) show showpage\n";
    // The console is expected to name the file and report one page.
    CPostscriptDoc bare(Environment());
    ASSERT_TRUE(bare.Open(Path("bare.ps")));
    EXPECT_EQ(bare.PageCount(), 1);
    EXPECT_NE(console.Text().find("bare.ps: Missing DSC comments, Assuming 1 page in length\n"),
              std::string::npos);

    // An EPS file whose box is deferred to its trailer takes the trailer's box; one without a
    // box is shown on the paper with the message.
    const std::string deferred =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n0 0 moveto 100 50 "
        "lineto stroke\n%%Trailer\n%%BoundingBox: 10 20 110 70\n%%EOF\n";
    std::ofstream(Path("deferred.eps")) << deferred;
    CEPSDoc box(Environment());
    ASSERT_TRUE(box.Open(Path("deferred.eps")));
    // The trailer's box 10 20 110 70 is 100 by 50 points, which at 144 dpi gives 200 by 100
    // pixels.
    EXPECT_EQ(box.PageSizeInPixels(144), (std::pair<int, int>{200, 100}));
    const std::string noBox = "%!PS-Adobe-3.0 EPSF-3.0\n0 0 moveto\n";
    std::ofstream(Path("nobox.eps")) << noBox;
    CEPSDoc none(Environment());
    // Opening still succeeds, with an invalid box; the message gives the path and the file's size
    // in bytes.
    ASSERT_TRUE(none.Open(Path("nobox.eps")));
    EXPECT_FALSE(none.BoundingBox().Valid());
    EXPECT_NE(console.Text().find("** Bounding box not found for " + Path("nobox.eps") +
                                  ", size = " + std::to_string(noBox.size()) + "\n"),
              std::string::npos);

    // A binary EPS file (a preview header before the PostScript) is drawn from its section.
    const std::string section =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 40\n0 0 40 40 rectfill\n";
    // The header is a fixed four-byte marker, then six little-endian 32-bit fields and a two-byte
    // checksum: 4 + 24 + 2 = 30 bytes, so the PostScript section starts at offset 30.
    std::string binary = "\xC5\xD0\xD3\xC6";
    auto le = [&binary](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            binary += char((v >> (8 * i)) & 0xFF);
    };
    le(30);
    // The second field is the section's length; the four fields after it stay zero.
    le(uint32_t(section.size()));
    for (int i = 0; i < 4; ++i)
        le(0);
    binary += std::string(2, '\xFF');  // checksum
    binary += section;
    std::ofstream(Path("binary.eps"), std::ios::binary) << binary;
    CEPSDoc bin(Environment());
    ASSERT_TRUE(bin.Open(Path("binary.eps")));
    // The section's box 0 0 40 40 is 40 by 40 pixels at 72 dpi.
    EXPECT_EQ(bin.PageSizeInPixels(72), (std::pair<int, int>{40, 40}));
    RasterTarget target(40, 40, 8);
    DrawRequest request;
    request.resolution = 72;
    // Without anti-aliasing the pixel at the centre of the filled square is exactly 0 when the
    // section was drawn.
    request.antiAliased = false;
    bin.DrawPage(request, target);
    EXPECT_EQ(target.Pixel(20, 20), 0u) << console.Text();
}

}  // namespace
