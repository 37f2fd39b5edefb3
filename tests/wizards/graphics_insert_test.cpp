/*
 * Tests the graphics insertion wizard's helpers and its full insert runs. The helpers cover safe
 * file names and escaped captions, locale-free number formatting, size limits with aspect ratio
 * and sliders, bounding-box reading, preamble searches and edits including \graphicspath, and
 * command text. The full runs use WizardFixture, whose main.tex lives in a temporary folder and is
 * edited in a MemoryTextBuffer. Conversions go through RecordingConverter, messages collect in
 * CollectingConsole, and a ScriptedPrompter must see exactly the questions each test expects. A
 * dialog callback records the state it was shown, then sets a width of 2 and inline placement
 * before accepting.
 */
#include "wizards/core/graphics_insert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor/core/memory_text_buffer.h"
#include "output/core/export.h"
#include "platform/console_sink.h"
#include "scripted_prompter.h"
#include "temp_dir.h"

namespace quire::wizards {
namespace {

namespace fs = std::filesystem;
using editor::MemoryTextBuffer;

// Written with sizeof kPng - 1, because the string literal adds a terminating null the file must
// not contain.
const char kPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00"
    "\x00\x02\x08\x02\x00\x00\x00\xf0\xca\xea\x34\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63"
    "\xf8\xcf\xc0\x00\x47\x0c\xc8\x1c\x00\x6f\xaa\x07\xf9\x80\xdc\x00\x28\x00\x00\x00\x00\x49"
    "\x45\x4e\x44\xae\x42\x60\x82";

// Creates missing parent folders first, so tests can write into subfolders such as figs or pics.
// The temporary stream is flushed and closed at the end of the statement.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Bitmaps are converted by the real converter; the Ghostscript runs are stood in for by
// marker files (they are covered by the integration tests).
class RecordingConverter final : public typeset::GraphicsConverter {
public:
    // Each call appends its kind and source to calls. EPS and PDF results are fixed stub texts,
    // the EPS stub declaring a 144 × 72 box, while bitmaps go through output::ConvertBitmap, so a
    // failed bitmap conversion fails the insert.
    bool ConvertToEps(const std::string& source, const std::string& eps) override {
        calls.push_back("eps " + source);
        Write(eps, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 144 72\n");
        return true;
    }
    bool ConvertBitmap(const std::string& source, const std::string& eps) override {
        calls.push_back("bitmap " + source);
        return output::ConvertBitmap(source, eps);
    }
    bool ConvertToPdf(const std::string& eps, const std::string& pdf) override {
        calls.push_back("pdf " + eps);
        Write(pdf, "%PDF-1.4\n");
        return true;
    }
    std::vector<std::string> calls;
};

// Keeps everything written, so tests can search the whole console output afterwards.
class CollectingConsole final : public platform::ConsoleSink {
public:
    void Write(std::string_view t) override { text += t; }
    void Clear() override { text.clear(); }
    std::string text;
};

TEST(GraphicsNames, SuggestionsAndCaptions) {
    struct Case {
        const char* name;
        const char* suggested;
        const char* caption;
    };
    const Case cases[] = {
        {"plain_name.png", "plain_name.png", "plain\\_name.png"},
        {"my photo.png", "my-photo.png", "my photo.png"},
        {"a_b c.eps", "a-b-c.eps", "a\\_b c.eps"},
        {"x{1}#%~.pdf", "x-LBR-1-RBR--PND--PCT--TIL-.pdf", "x\\{1\\}\\#\\%\\~{}.pdf"},
        {"$&^ \\.png", "-DOL--AND--HAT---BKS-.png", "\\$\\&\\^{} $\\backslash$.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SuggestedFileName(c.name), c.suggested) << c.name;
        EXPECT_EQ(EscapeCaptionText(c.name), c.caption) << c.name;
    }
    // Description and pattern pairs are separated by | and the list ends with ||.
    EXPECT_EQ(GraphicsFileFilter(),
              "Graphics files (*.eps;*.ps;*.pdf;*.jpg;*.png;*.gif;*.bmp;*.wmf;*.tif;*.tiff)|"
              "*.eps;*.ps;*.pdf;*.jpg;*.png;*.gif;*.bmp;*.wmf;*.tif;*.tiff|All Files (*.*)|*.*||");
}

TEST(GraphicSizes, UnitsShownAndWrittenWithoutLocale) {
    struct Case {
        const char* unit;
        const char* shown;    // the dialog's field
        const char* written;  // the command's %.3g
    };
    // UnitFactor gives units per inch, so 2 in is 5.08 cm, 12.045 pc and 144.54 pt. FormatG with 6
    // digits is the dialog's text, and the default 3 significant digits round 144.54 to 145 and
    // 12.045 to 12.
    const Case cases[] = {
        {"in", "2", "2"},        {"cm", "5.08", "5.08"}, {"pc", "12.045", "12"},
        {"pt", "144.54", "145"}, {"bp", "144", "144"},
    };
    // A comma locale must not reach the numbers TeX reads.
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    for (const auto& c : cases) {
        EXPECT_EQ(FormatG(2 * UnitFactor(c.unit), 6), c.shown) << c.unit;
        EXPECT_EQ(FormatG(2 * UnitFactor(c.unit)), c.written) << c.unit;
    }
    EXPECT_EQ(FormatG(0.125), "0.125");
    if (comma)
        std::setlocale(LC_NUMERIC, "C");
}

TEST(GraphicSizes, AspectClampAndSliders) {
    struct Case {
        double picW, picH;
        bool aspect;
        bool setWidth;
        double value;
        double width, height;
    };
    // Page limits are 8.5 × 11 in. E.g. a 200 × 100 picture set to height 8 would need width 16,
    // so the width stops at 8.5 and the height becomes 8.5 / 2 = 4.25. Zero clamps up to the 0.01
    // minimum, and without aspect the other side stays 0.
    const Case cases[] = {
        // Twice as tall as wide, set to the full width: the height stops at the page.
        {100, 200, true, true, 8.5, 5.5, 11},
        {100, 200, true, true, 2, 2, 4},
        {200, 100, true, false, 8, 8.5, 4.25},
        {100, 100, true, true, 0, 0.01, 0.01},
        {100, 100, false, true, 20, 8.5, 0},
        {0, -3, true, true, 3, 3, 3},  // unknown picture sizes count as 1
    };
    for (const auto& c : cases) {
        GraphicSizes s;
        s.SetLimits(8.5, 11, c.picW, c.picH);
        s.keepAspect = c.aspect;
        c.setWidth ? s.SetWidth(c.value) : s.SetHeight(c.value);
        EXPECT_NEAR(s.width, c.width, 1e-9) << c.picW << "x" << c.picH << " " << c.value;
        EXPECT_NEAR(s.height, c.height, 1e-9) << c.picW << "x" << c.picH << " " << c.value;
    }
    GraphicSizes s;
    s.SetLimits(0.5, 0.5, 1, 1);  // a page under 1 in allows 1 in
    EXPECT_EQ(s.largestWidth, 1);
    s.SetWidth(1);
    // The slider runs from the 0.01 minimum to largestWidth, so 50 gives 0.01 + 0.5 × (1 − 0.01) =
    // 0.505.
    EXPECT_EQ(s.WidthSlider(), 100);
    EXPECT_NEAR(s.WidthAt(50), 0.505, 1e-9);
}

TEST(BoundingBox, ReadFromTheFirstLines) {
    struct Case {
        std::string text;
        std::optional<std::array<int, 4>> box;
    };
    // Fractions are truncated toward zero (99.99 becomes 99). An (atend) line is passed over for a
    // later one. A box with three numbers or a comma decimal gives nothing, and a box after 300
    // blank lines is too far down to be read.
    const Case cases[] = {
        {"%!PS\n%%BoundingBox: 10 20 110 220\n", std::array{10, 20, 110, 220}},
        {"%!PS\n%%BoundingBox: (atend)\n%%BoundingBox: 0.9 1.5 99.99 50.2\n",
         std::array{0, 1, 99, 50}},
        {"%!PS\n%%BoundingBox: 1 2 3\n", std::nullopt},
        {"%!PS\nshowpage\n", std::nullopt},
        {std::string(300, '\n') + "%%BoundingBox: 0 0 1 1\n", std::nullopt},
        {"%%BoundingBox: 0,5 0 10 10\n", std::nullopt},  // never a comma decimal
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        auto box = ReadBoundingBox(in);
        ASSERT_EQ(box.has_value(), c.box.has_value()) << c.text.substr(0, 60);
        if (box)
            EXPECT_EQ((std::array{box->llx, box->lly, box->urx, box->ury}), *c.box);
    }
}

TEST(Preamble, LinesPackagesAndInsertion) {
    MemoryTextBuffer text(
        "% \\usepackage{graphicx}\n\\documentclass{article}\n\\usepackage [ draft , x ] { color, "
        "graphicx }\n%\\begin{document}\n\\begin {  document }\nbody\n\\end{document}\n");
    EXPECT_EQ(FindPreambleLine(text, "\\begin"), 4);
    EXPECT_EQ(FindPreambleLine(text, "\\documentclass"), 1);
    auto pkg = FindPackage(text, "graphicx");
    ASSERT_TRUE(pkg);
    EXPECT_EQ(pkg->first, text.PositionFromLine(2));
    EXPECT_EQ(pkg->second, "draft,x");
    EXPECT_FALSE(FindPackage(text, "graphic"));
    EXPECT_TRUE(HasPreamble(text));

    const int body = text.PositionFromLine(5);
    // Selects the four characters of "body" to show that preamble insertion above shifts the
    // selection with the text.
    text.SetSelection(body, body + 4);
    ASSERT_TRUE(InsertPreambleLine(text, "\\usepackage{xcolor}"));
    // The second call finds the line already present, reports success and adds nothing.
    ASSERT_TRUE(InsertPreambleLine(text, "\\usepackage{xcolor}"));  // present: once
    EXPECT_EQ(text.GetTextRange(text.SelectionStart(), text.SelectionEnd()), "body");
    EXPECT_NE(text.Text().find("\\usepackage{xcolor}\n\\begin {  document }"), std::string::npos);
    EXPECT_EQ(text.Text().find("\\usepackage{xcolor}"), text.Text().rfind("\\usepackage{xcolor}"));

    // A \documentclass only inside a comment does not count as a preamble.
    MemoryTextBuffer noPreamble("\\section{x}\n% \\documentclass{article}\n\\begin{document}\n");
    EXPECT_FALSE(HasPreamble(noPreamble));
}

TEST(Preamble, GraphicsPathEntries) {
    const std::string head = "\\documentclass{article}\n";
    const std::string tail = "\\begin{document}\n\\end{document}\n";
    struct Case {
        std::string preamble;
        const char* folder;
        GraphicsPathEdit result;
        std::string after;
    };
    // The cases cover these situations. With no \graphicspath, a one-line one is added. One
    // existing entry turns into a block with one marked entry per line. A folder already listed
    // leaves the line and its comment alone. Backslashes become / with a trailing / added, and
    // text after % inside the block is ignored. An unclosed brace reports kUnreadable and changes
    // nothing.
    const Case cases[] = {
        {"", "converted_graphics", GraphicsPathEdit::kAdded,
         "\\graphicspath{{converted_graphics/}}\n"},
        {"\\graphicspath{{a/}}\n", "converted_graphics", GraphicsPathEdit::kAdded,
         "\\graphicspath{%\n    {a/}% inserted by Quire\n    {converted_graphics/}% inserted by "
         "Quire\n}\n"},
        {"\\graphicspath{{a/}{figs/}} % mine\n", "figs", GraphicsPathEdit::kPresent,
         "\\graphicspath{{a/}{figs/}} % mine\n"},
        {"\\graphicspath{%\n  {a\\b}% {x/}\n}\n", "c:\\pics\\", GraphicsPathEdit::kAdded,
         "\\graphicspath{%\n    {a/b/}% inserted by Quire\n    {c:/pics/}% inserted by "
         "Quire\n}\n"},
        {"\\graphicspath{{a/}\n\\begin{x}\n", "b", GraphicsPathEdit::kUnreadable,
         "\\graphicspath{{a/}\n\\begin{x}\n"},
    };
    for (const auto& c : cases) {
        MemoryTextBuffer text(head + c.preamble + tail);
        EXPECT_EQ(AddGraphicsPath(text, c.folder), c.result) << c.preamble;
        EXPECT_EQ(text.Text(), head + c.after + tail) << c.preamble;
    }
}

TEST(Commands, IncludeAndPlacements) {
    GraphicState s;
    s.unit = "cm";
    s.sizes.width = 2;
    s.sizes.height = 1;
    s.keepAspect = true;
    // Sizes are kept in inches and written in the chosen unit: 2 in becomes 5.08cm and 1 in
    // becomes 2.54cm. The bb text is passed in with its trailing comma and placed first.
    const std::string cmd = IncludeCommand("bb=0 0 10 20,", s, "plot");
    EXPECT_EQ(cmd,
              "\\includegraphics[bb=0 0 10 20,width=5.08cm,height=2.54cm,keepaspectratio]{plot}");
    s.placement = Placement::kCenter;
    EXPECT_EQ(WrapCommand("X", s, "p.png"), "\\centerline{X}\n");
    s.placement = Placement::kInline;
    EXPECT_EQ(WrapCommand("X", s, "p.png"), "X");
    s.placement = Placement::kFloating;
    s.here = true;
    s.bottom = false;
    s.caption = "Cap";
    s.label = "fig:p";
    // here = true and bottom = false give [htp]; the figure is wrapped in blank lines and records
    // the file name in a comment.
    EXPECT_EQ(WrapCommand("X", s, "figs/p.png"),
              "\n\\begin{figure}[htp] % float placement: (h)ere, page (t)op, page (b)ottom, other "
              "(p)age\n  \\centering\n  % file name: figs/p.png\n  X\n  \\caption{Cap}\n  "
              "\\label{fig:p}\n\\end{figure}\n\n");
}

struct WizardFixture : ::testing::Test {
    testing::TempDir dir;
    // dir must stay declared before main, since members initialise in declaration order and main
    // is built from dir.path().
    fs::path main = dir.path() / "doc" / "main.tex";
    RecordingConverter converter;
    CollectingConsole console;
    testing::ScriptedPrompter prompter;
    MemoryTextBuffer mainText{
        "\\documentclass{article}\n\\begin{document}\nText.\n\\end{document}\n"};
    std::vector<GraphicState> shown;

    GraphicsWizardEnv Env() {
        GraphicsWizardEnv env{prompter, console, converter, main.string()};
        // Records the state as the wizard prepared it, then answers like a user who chose width 2
        // and inline placement.
        env.showDialog = [this](GraphicState& s) {
            shown.push_back(s);
            s.sizes.SetWidth(2);
            s.placement = Placement::kInline;
            return true;
        };
        env.mainText = [this] { return &mainText; };
        return env;
    }
    // Puts the caret just before "Text." and inserts as a new graphic, since nullopt means no
    // existing inclusion is being edited.
    bool Insert(const fs::path& picture) {
        auto env = Env();
        const int at = mainText.Text().find("Text.");
        mainText.SetSelection(at, at);
        return InsertGraphic(mainText, picture.string(), std::nullopt, env);
    }
    // Puts the buffer's starting text on disk, so main.tex exists in its folder before any insert.
    void SetUp() override { Write(main, mainText.Text()); }
};

TEST_F(WizardFixture, BitmapAndDrawingIntoConvertedGraphics) {
    Write(main.parent_path() / "photo.png", std::string(kPng, sizeof kPng - 1));
    ASSERT_TRUE(Insert(main.parent_path() / "photo.png"));
    const fs::path conv = main.parent_path() / "converted_graphics";
    EXPECT_TRUE(fs::exists(conv / "photo.eps"));
    // A bitmap yields only an EPS copy, and the .src file records its source relative to the main
    // folder.
    EXPECT_FALSE(fs::exists(conv / "photo.pdf"));
    EXPECT_EQ(Read(conv / "photo.src"), "photo.png\n");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].info, "Image is 4px by 2px, Page is 8.5in by 11in");
    EXPECT_EQ(shown[0].caption, "Caption for photo");
    EXPECT_EQ(shown[0].label, "fig:photo");
    // The dialog's starting width is two thirds of the 8.5 in page width, with a floating
    // placement and caption and label built from the base name.
    EXPECT_NEAR(shown[0].sizes.width, 8.5 * 2 / 3, 1e-9);
    EXPECT_EQ(shown[0].placement, Placement::kFloating);
    EXPECT_NE(mainText.Text().find("\\usepackage{graphicx}\n\\graphicspath{{converted_graphics/}}\n"
                                   "\\begin{document}"),
              std::string::npos);
    // The dialog's width of 2 in gives height 1 in through the kept aspect, and the command lands
    // at the caret before "Text.".
    EXPECT_NE(
        mainText.Text().find("\\includegraphics[width=2in,height=1in,keepaspectratio]{photo}Text."),
        std::string::npos);

    // A drawing from a folder below: its folder joins the path, the box goes into the command.
    Write(main.parent_path() / "figs" / "plot.eps",
          "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 144 288\nshowpage\n");
    ASSERT_TRUE(Insert(main.parent_path() / "figs" / "plot.eps"));
    EXPECT_EQ(Read(conv / "plot.src"), "figs/plot.eps\n");
    EXPECT_TRUE(fs::exists(conv / "plot.pdf"));
    // The box 0 0 144 288 in points at 72 per inch gives 2 in by 4 in.
    EXPECT_EQ(shown[1].info, "Original image is 2in by 4in, Page is 8.5in by 11in");
    EXPECT_NE(mainText.Text().find(
                  "\\includegraphics[bb=0 0 144 288,width=2in,height=4in,keepaspectratio]{plot}"),
              std::string::npos);
    const std::string block =
        "\\graphicspath{%\n    {converted_graphics/}% inserted by Quire\n    {figs/}% inserted by "
        "Quire\n}\n\\begin{document}";
    EXPECT_NE(mainText.Text().find(block), std::string::npos);
    // graphicx is added only on the first insert.
    EXPECT_EQ(mainText.Text().find("graphicx"), mainText.Text().rfind("graphicx"));

    // Another picture of that folder leaves the path alone.
    Write(main.parent_path() / "figs" / "other.eps", "%%BoundingBox: 0 0 10 10\n");
    ASSERT_TRUE(Insert(main.parent_path() / "figs" / "other.eps"));
    EXPECT_NE(mainText.Text().find(block), std::string::npos);
    EXPECT_NE(console.text.find("Converted EPS to PDF for DVI/PDF compatibility\n"),
              std::string::npos);
}

// A second picture whose base name is already taken from another folder gets the suffix -1.
// Inserting the first one again finds its existing photo.src and reuses photo instead of making
// photo-2.
TEST_F(WizardFixture, SameBaseNameFromAnotherFolderGetsItsOwnCopies) {
    Write(main.parent_path() / "a" / "photo.png", std::string(kPng, sizeof kPng - 1));
    Write(main.parent_path() / "b" / "photo.png", std::string(kPng, sizeof kPng - 1));
    ASSERT_TRUE(Insert(main.parent_path() / "a" / "photo.png"));
    ASSERT_TRUE(Insert(main.parent_path() / "b" / "photo.png"));
    ASSERT_TRUE(Insert(main.parent_path() / "a" / "photo.png"));  // again: its own copies
    const fs::path conv = main.parent_path() / "converted_graphics";
    EXPECT_EQ(Read(conv / "photo.src"), "a/photo.png\n");
    EXPECT_EQ(Read(conv / "photo-1.src"), "b/photo.png\n");
    EXPECT_FALSE(fs::exists(conv / "photo-2.src"));
    // The renamed one is reached through both of its copies only.
    EXPECT_TRUE(fs::exists(conv / "photo-1.eps"));
    EXPECT_TRUE(fs::exists(conv / "photo-1.pdf"));
    EXPECT_NE(mainText.Text().find("{photo-1}"), std::string::npos);
    // The copy is reached through converted_graphics, so folder b/ never joins \graphicspath.
    EXPECT_EQ(mainText.Text().find("{b/}"), std::string::npos);
}

TEST_F(WizardFixture, RefusalsInsertNothing) {
    const std::string before = mainText.Text();
    // A name with a space outside the main folder: the user declines.
    const fs::path spaced = dir.path() / "pics" / "my photo.png";
    Write(spaced, std::string(kPng, sizeof kPng - 1));
    // The picture lies outside the main folder and its name has a space, so the wizard asks before
    // going on; answering No ends the insert.
    prompter.Expect("The graphics file name will not work with TeX\n\n   " + spaced.string() +
                        "\n\n(the file name contains a space or another character that will "
                        "confuse TeX).\n\nChoose Yes to copy the file to a new directory or "
                        "rename the file.\nSuggested name: my-photo.png",
                    platform::kNo);
    EXPECT_FALSE(Insert(spaced));
    // A drawing without a box.
    Write(main.parent_path() / "nobox.eps", "%!PS\nshowpage\n");
    // An EPS without a %%BoundingBox line fails with two console messages and no prompt.
    EXPECT_FALSE(Insert(main.parent_path() / "nobox.eps"));
    EXPECT_NE(console.text.find("** Bounding box not found for "), std::string::npos);
    EXPECT_NE(console.text.find("Could not find valid bounding box\n"), std::string::npos);
    // A main file without a preamble.
    Write(main.parent_path() / "ok.eps", "%%BoundingBox: 0 0 10 10\n");
    mainText.ClearAll();
    mainText.AddText("Just text\n");
    prompter.Expect("Could not access LaTeX preamble in main file.");
    // Without a preamble the wizard reports it and leaves the text untouched.
    EXPECT_FALSE(Insert(main.parent_path() / "ok.eps"));
    EXPECT_EQ(mainText.Text(), "Just text\n");
    // Each expected question must have been asked, in the order given.
    EXPECT_TRUE(prompter.AllAnswered());
    (void)before;
}

TEST_F(WizardFixture, BadNameIsCopiedUnderTheChosenName) {
    const fs::path spaced = dir.path() / "pics" / "my photo.png";
    Write(spaced, std::string(kPng, sizeof kPng - 1));
    const fs::path chosen = main.parent_path() / "my-photo.png";
    prompter.Expect("The graphics file name will not work with TeX\n\n   " + spaced.string() +
                        "\n\n(the file name contains a space or another character that will "
                        "confuse TeX).\n\nChoose Yes to copy the file to a new directory or "
                        "rename the file.\nSuggested name: my-photo.png",
                    platform::kYes);
    // After Yes, the wizard asks where to put the copy; the answer is inside the main folder, so
    // the .src entry is relative to it.
    prompter.ExpectInput("Choose new graphics file location or name", chosen.string());
    ASSERT_TRUE(Insert(spaced));
    EXPECT_EQ(Read(chosen), Read(spaced));
    EXPECT_EQ(Read(main.parent_path() / "converted_graphics" / "my-photo.src"), "my-photo.png\n");
    // A clean name in the main folder is accepted even when that folder's name is not.
    const fs::path odd = dir.path() / "odd dir" / "main.tex";
    // Only the path from the main folder down is checked, so a space in the folder's own name does
    // not trigger the question.
    EXPECT_EQ(CheckGraphicFileName((odd.parent_path() / "p.png").string(),
                                   odd.parent_path().string(), prompter),
              (odd.parent_path() / "p.png").string());
    // Case matters on this file system.
    EXPECT_FALSE(IsBelowFolder("/tmp/Doc/a b.png", "/tmp/doc"));
    EXPECT_TRUE(IsBelowFolder("/tmp/doc/x/a.png", "/tmp/doc/"));
}

TEST_F(WizardFixture, EditingKeepsTheCommandsSizesInline) {
    Write(main.parent_path() / "plot.eps", "%%BoundingBox: 0 0 72 72\n");
    ASSERT_TRUE(Insert(main.parent_path() / "plot.eps"));
    EXPECT_EQ(PictureOfInclusion("plot", main.string()),
              (main.parent_path() / "plot.eps").string());
    // Editing an existing inclusion of "plot" sized 3 cm by 3 cm; this dialog accepts without
    // changing anything.
    editor::GraphicInclusion g{"3", "cm", "3", "cm", false, "plot"};
    auto env = Env();
    env.showDialog = [this](GraphicState& s) {
        shown.push_back(s);
        return true;
    };
    // The caret moves to the start so the new command's place can be checked.
    mainText.SetSelection(0, 0);
    ASSERT_TRUE(InsertGraphic(mainText, PictureOfInclusion("plot", main.string()), g, env));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1].editing);
    EXPECT_EQ(shown[1].placement, Placement::kInline);
    EXPECT_EQ(shown[1].unit, "cm");
    // rfind from position 0 matches only at the start. The edited command keeps cm sizes and the
    // box, and has no keepaspectratio.
    EXPECT_EQ(
        mainText.Text().rfind("\\includegraphics[bb=0 0 72 72,width=3cm,height=3cm]{plot}", 0), 0u);
}

}  // namespace
}  // namespace quire::wizards
