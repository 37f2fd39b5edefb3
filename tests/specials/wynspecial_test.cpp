// The specials library through its exported C interface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "special_fixtures.h"
#include "specials/wynspecial.h"

using quire::testing::Captured;
using quire::testing::Colour;
using quire::testing::DecodeAscii85;
using quire::testing::MakeBmp;
using quire::testing::Rgb24;
using quire::testing::RunSpecial;
using quire::testing::TempFolder;

namespace {

// Outside insertion mode the library writes these markers around its output, so expected strings
// outside insertion mode are built with them. The psfile, BeginBinary and last bitmap checks run
// in insertion mode and leave them out.
const std::string kStart = "\aSTART";
const std::string kEnd = "\aEND";

// Every test starts outside insertion mode and without the exclusion variable, in the
// folder of its own files (specials name files relative to the current folder).
class Specials : public ::testing::Test {
protected:
    // The exclusion variable and the insertion mode are global to the library and outlive a test,
    // so both are reset here. The old folder is saved before it is changed, so TearDown can go
    // back to it.
    void SetUp() override {
        unsetenv("QUIRE_EXCLUDESPECIAL");
        SetInsertionMode(0);
        m_oldFolder = std::filesystem::current_path();
        // Names such as 'fig.eps' in specials are resolved against this folder, where folder.Write
        // puts its files.
        std::filesystem::current_path(folder.Path());
    }
    // Goes back to the saved folder and clears the global state again, so a test that set either
    // of them does not affect the next one.
    void TearDown() override {
        std::filesystem::current_path(m_oldFolder);
        unsetenv("QUIRE_EXCLUDESPECIAL");
        SetInsertionMode(0);
    }
    // Made new for each test; every file a test writes through it lands in the current folder once
    // SetUp has run.
    TempFolder folder;

private:
    std::filesystem::path m_oldFolder;
};

// Each console message is followed by '|', so one EXPECT_EQ checks both the number and the text of
// the messages. No messages gives "", and two give "a|b|".
std::string Messages() {
    std::string all;
    for (const auto& m : Captured::messages)
        all += m + "|";
    return all;
}

// The PostScript of an EPS file with the given box and a body drawing it.
std::string Eps(const std::string& boxLine, int linesBefore = 0) {
    std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n";
    for (int i = 0; i < linesBefore; ++i)
        eps += "%%Comment: line\n";
    eps += boxLine + "\n%%EndComments\n0 0 72 36 rectfill\n%%EOF\n";
    return eps;
}

TEST_F(Specials, ExcludedGraphicsBecomeOneMarkerLine) {
    // Any non-empty value turns exclusion on. The empty value is tried at the end of the test.
    setenv("QUIRE_EXCLUDESPECIAL", "1", 1);
    struct Case {
        std::string special;
        bool excluded;
    } cases[] = {
        {"bmp:pic.bmp x=1in\r\ny=2in", true}, {"BMP:pic.bmp", true},
        {"wmf:\"a b.wmf\"\nx=1cm", true},     {"PSFILE=fig.eps llx=0", true},
        {"eps:missing.eps", false},  // PostScript graphics stay with dvips
        {"ps: 1 0 0 setrgbcolor", false},
    };
    // The excluded files are never written. The specials still return 1 without a message, which
    // shows that exclusion does not open them.
    for (const auto& c : cases) {
        const int handled = RunSpecial(c.special);
        // eps: and ps: specials are not excluded. Here only the absence of the marker line is
        // checked, because eps:missing.eps fails on its own.
        if (!c.excluded) {
            EXPECT_EQ(Captured::output.find("QuireSpecialExcluded"), std::string::npos)
                << c.special;
            continue;
        }
        // The marker line holds the special with each CR and LF turned into one space, so
        // "x=1in\r\ny=2in" becomes "x=1in  y=2in" with two spaces.
        std::string flat = c.special;
        for (char& ch : flat)
            if (ch == '\r' || ch == '\n')
                ch = ' ';
        EXPECT_EQ(handled, 1) << c.special;
        // The whole output is one comment line between the markers.
        EXPECT_EQ(Captured::output, kStart + "%%QuireSpecialExcluded: " + flat + "\n" + kEnd);
        EXPECT_TRUE(Captured::messages.empty()) << Messages();
    }
    // Without a write function the special is handled normally: here a missing file.
    EXPECT_EQ(RunSpecial("bmp:pic.bmp", false), 0);
    // Without a write function exclusion does not apply, so the missing file is reported as usual.
    EXPECT_EQ(Messages(), "could not open image file: 'pic.bmp'|");
    // An empty value is the variable's "off".
    setenv("QUIRE_EXCLUDESPECIAL", "", 1);
    // With the variable set but empty, the missing file is handled normally and nothing is
    // written.
    RunSpecial("bmp:pic.bmp");
    EXPECT_EQ(Captured::output, "");
}

TEST_F(Specials, SourceSpecialsAreHandledSilentlyAndOthersRefused) {
    // Source specials return 1 with or without a write function, and they write nothing.
    EXPECT_EQ(RunSpecial("src:12 file.tex"), 1);
    EXPECT_EQ(RunSpecial("SRC:12file.tex", false), 1);
    EXPECT_EQ(Captured::output, "");
    // Other prefixes, a bare 'bmp' without a colon and the empty string all give 0 and no message.
    for (const char* other : {"ps: newpath", "color push Red", "em:linewidth 1pt", "bmp", ""})
        EXPECT_EQ(RunSpecial(other), 0) << other;
    EXPECT_TRUE(Captured::messages.empty()) << Messages();
}

TEST_F(Specials, PsfileIsExpandedOnlyInInsertionModeWithItsParameters) {
    const std::string body = Eps("%%BoundingBox: 0 0 72 36");
    folder.Write("fig.eps", body);
    folder.Write("my fig.eps", body);
    // In insertion mode the file is wrapped between these two pieces. The one before ends the
    // special group already open and starts a new one, the parameters follow, and the piece after
    // does the same once the body is done.
    const std::string open = " @endspecial @beginspecial ";
    const std::string close = "\n@endspecial @beginspecial @setspecial\n";

    EXPECT_EQ(RunSpecial("psfile=fig.eps"), 0);  // dvips includes it itself
    SetInsertionMode(1);
    // In insertion mode a missing write function also gives 0.
    EXPECT_EQ(RunSpecial("psfile=fig.eps", false), 0);

    // Each recognised parameter is printed as a %f number followed by @name, in the order written.
    // 'clip' becomes @clip with no number, and "-2.5e1" shows that exponent notation is read. The
    // first unknown word ends the parameters, and the rest is reported and dropped.
    struct Case {
        std::string special;
        std::string parameters;
        std::string message;
    } cases[] = {
        {"psfile=fig.eps", "", ""},
        {"PSFile=fig.eps llx=0 lly=0 urx=72 ury=36 rwi=1440",
         "0.000000 @llx 0.000000 @lly 72.000000 @urx 36.000000 @ury 1440.000000 @rwi ", ""},
        {"psfile=\"my fig.eps\"  hscale=50 clip vscale=-2.5e1",
         "50.000000 @hscale @clip -25.000000 @vscale ", ""},
        {"psfile=fig.eps rwi=100 nonsense here", "100.000000 @rwi ",
         "extra parameters in psfile special command ignored: nonsense here|"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunSpecial(c.special), 1) << c.special;
        // The body is copied byte for byte, and no markers are added in insertion mode.
        EXPECT_EQ(Captured::output, open + c.parameters + " @setspecial\n" + body + close)
            << c.special;
        EXPECT_EQ(Messages(), c.message) << c.special;
    }
    // Nothing is written for a file that is not there, or when no file is named.
    EXPECT_EQ(RunSpecial("psfile=gone.eps llx=1"), 0);
    EXPECT_EQ(Captured::output, "");
    EXPECT_EQ(Messages(), "EPS file 'gone.eps': not present or missing bounding box|");
    // An unclosed quote and a blank name also give 0; here only the empty output is checked.
    EXPECT_EQ(RunSpecial("psfile=\"unclosed.eps"), 0);
    EXPECT_EQ(RunSpecial("psfile=   "), 0);
    EXPECT_EQ(Captured::output, "");
}

TEST_F(Specials, EpsOptionsGiveTheSizeInTenthsOfAPoint) {
    folder.Write("fig.eps", Eps("%%BoundingBox: 10.7 -20.9 82 56"));
    // Box values are written as integers cut toward zero: 10.7 becomes 10 and -20.9 becomes -20,
    // not -21.
    const std::string box = " @endspecial @beginspecial 10 @llx -20 @lly 82 @urx 56 @ury\n";
    struct Case {
        std::string options;
        int magnification;
        std::string size;
        // The size is in tenths of a 1/72-inch point, so x=2in gives 1440 at magnification 1000.
        // "true" units are divided by magnification/1000: 2 true in gives 720 at 2000 and 2880 at
        // 500, while 72bp is not scaled. 72.27pt is one inch, and h=6pc = 72pt = 71.731 points,
        // which gives 717.31 as @rhi.
        std::string message;
    } cases[] = {
        {"", 1000, "", ""},
        {"x=2in", 1000, "1440.000000 @rwi\n", ""},
        {"X=2 true in", 2000, "720.000000 @rwi\n", ""},
        {"x=2truein y=72bp", 500, "2880.000000 @rwi\n720.000000 @rhi\n", ""},
        {"y=2.54cm x=72.27pt", 1000, "720.000000 @rwi\n720.000000 @rhi\n", ""},
        {"h=6pc", 1000, "717.310087 @rhi\n", ""},
        {"x=1zz", 1000, "720.000000 @rwi\n",
         "unknown or missing unit in 'eps:fig.eps x=1zz', defaulting to inches|"},
        {"x=1", 1000, "720.000000 @rwi\n",
         "unknown or missing unit in 'eps:fig.eps x=1', defaulting to inches|"},
        {"x=1in garbage y=1in", 1000, "720.000000 @rwi\n", ""},  // options end at "garbage"
    };
    for (const auto& c : cases) {
        const std::string special = "eps:fig.eps " + c.options;
        std::string trimmed = special;
        // Trimming keeps the case with no options as "eps:fig.eps" without a trailing space. The
        // expected message quotes this trimmed text.
        while (trimmed.back() == ' ')
            trimmed.pop_back();
        EXPECT_EQ(RunSpecial(trimmed, true, c.magnification), 1) << trimmed;
        // The box comes first, then any size, then the unchanged file between @setspecial and the
        // closing group, all inside the markers.
        EXPECT_EQ(Captured::output, kStart + box + c.size + " @setspecial\n" +
                                        Eps("%%BoundingBox: 10.7 -20.9 82 56") +
                                        "\n@endspecial @beginspecial @setspecial\n" + kEnd)
            << trimmed;
        EXPECT_EQ(Messages(), c.message) << trimmed;
    }
}

TEST_F(Specials, EpsWithoutABoundingBoxInItsFirst32LinesWritesNothing) {
    folder.Write("late.eps", Eps("%%BoundingBox: 0 0 1 1", 31));  // line 33
    // "(atend)" is not a box, even though it is in the header.
    folder.Write("atend.eps", Eps("%%BoundingBox: (atend)", 0));
    folder.Write("last.eps", Eps("%%BoundingBox: 0 0 1 1", 30));  // line 32
    // A binary header whose section cannot fit in this 12-byte file.
    folder.Write("binary.eps", std::string("\xC5\xD0\xD3\xC6\x1e\0\0\0\xff\0\0\0", 12));
    // absent.eps is never written; a missing file gets the same message as a file without a box.
    for (const char* name : {"late.eps", "atend.eps", "absent.eps", "binary.eps"}) {
        EXPECT_EQ(RunSpecial(std::string("eps:") + name + " x=1in"), 0) << name;
        EXPECT_EQ(Captured::output, "") << name;
        EXPECT_EQ(Messages(),
                  std::string("EPS file '") + name + "': not present or missing bounding box|");
    }
    EXPECT_EQ(RunSpecial("eps:last.eps"), 1);
}

// A DOS EPS file: the 30-byte header, a preview-sized filler, the PostScript section.
std::string BinaryEps(const std::string& section, uint32_t offset, uint32_t length,
                      size_t filler = 20) {
    // The header is the four-byte signature, then the section's offset and length and four zero
    // fields, each written as a 32-bit little-endian value, then two 0xFF bytes: 30 bytes in all.
    // With the default filler the section starts at 30 + 20 = 50.
    std::string file("\xC5\xD0\xD3\xC6", 4);
    for (uint32_t v : {offset, length, 0u, 0u, 0u, 0u})
        for (int i = 0; i < 4; ++i)
            file += char(v >> (8 * i));
    file += "\xff\xff";
    file += std::string(filler, '\x01');
    return file + section;
}

TEST_F(Specials, BinaryEpsHeaderSelectsTheSectionWithinTheFile) {
    const std::string section = Eps("%%BoundingBox: 0 0 72 36");
    // 50 is the 30-byte header plus the 20-byte filler, so this offset points exactly at the
    // section.
    const uint32_t start = 50;
    const uint32_t length = uint32_t(section.size());
    // The data after the section must not be copied, so the reader has to stop at the stated
    // length.
    folder.Write("good.eps", BinaryEps(section, start, length) + "TRAILING-TIFF");
    // A length that runs one byte past the end of the file.
    folder.Write("long.eps", BinaryEps(section, start, length + 1));
    // Offset plus length wraps past 32 bits (0xFFFFFFF0 + 0x20 = 0x10), yet the section lies far
    // outside the file and must be refused.
    folder.Write("far.eps", BinaryEps(section, 0xFFFFFFF0u, 0x20));
    // 50 + 0xFFFFFFFF also wraps, to 49, which is smaller than the offset itself.
    folder.Write("wrap.eps", BinaryEps(section, start, 0xFFFFFFFFu));

    EXPECT_EQ(RunSpecial("eps:good.eps"), 1);
    EXPECT_NE(Captured::output.find(" @setspecial\n" + section + "\n@endspecial"),
              std::string::npos);
    EXPECT_EQ(Captured::output.find("TRAILING"), std::string::npos);
    for (const char* name : {"long.eps", "far.eps", "wrap.eps"}) {
        EXPECT_EQ(RunSpecial(std::string("eps:") + name), 0) << name;
        EXPECT_EQ(Captured::output, "") << name;
        EXPECT_EQ(Messages(),
                  std::string("EPS file '") + name + "': not present or missing bounding box|");
    }
}

TEST_F(Specials, BeginBinaryDataIsCopiedUnchanged) {
    // Binary data holding NUL bytes, bare carriage returns and lines that look like comments.
    std::string data("\0\r\n%%BeginBinary: 999999\n\r%%BoundingBox: 1 2 3 4\n\0\xff", 46);
    // The count after %%BeginBinary is the data's exact size. The reader must skip those bytes
    // without reading the comment-like lines inside them, which is why the box found is 0 0 10 10
    // and not 1 2 3 4. The header lines end in CRLF.
    std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 10 10\r\n%%BeginBinary: " +
                      std::to_string(data.size()) + "\r\n" + data + "\r\n%%EndBinary\r\n";
    // A block longer than one copy step and a count that runs past the end of the file.
    std::string big(10000, '\0');
    // i * 7 cycles through every byte value.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    // The 10000-byte block is longer than the 4096-byte pieces the fuzz check allows, and the last
    // count runs past the end of the file, so the copy must still end at the file's last byte.
    eps +=
        "%%BeginBinary: 10000\n" + big + "%%BeginBinary: 4000000000\n\0tail" + std::string(1, '\0');
    folder.Write("bin.eps", eps);
    // Insertion mode, so the expected text has no markers.
    SetInsertionMode(1);
    EXPECT_EQ(RunSpecial("eps:bin.eps"), 1);
    const std::string expected =
        " @endspecial @beginspecial 0 @llx 0 @lly 10 @urx 10 @ury\n @setspecial\n" + eps +
        "\n@endspecial @beginspecial @setspecial\n";
    // The size is compared first, and the contents are then checked as one bool, so a failure does
    // not print kilobytes of binary.
    EXPECT_EQ(Captured::output.size(), expected.size());
    EXPECT_TRUE(Captured::output == expected);
}

TEST_F(Specials, ImproperlyFormattedSpecialsAreReported) {
    // An empty name, a blank name, an unclosed quote and an empty quoted name are each reported as
    // improperly formatted.
    for (const char* special : {"bmp:", "wmf:   ", "eps:\"unclosed.eps x=1in", "BMP:\"\""}) {
        EXPECT_EQ(RunSpecial(special), 0) << special;
        EXPECT_EQ(Messages(), std::string("Improperly formatted special: '") + special + "'|");
        EXPECT_EQ(Captured::output, "");
    }
}

const Colour kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 200, 0}, kWhite{255, 255, 255};

// A 3 x 2 picture: top row red, blue, green; bottom row white, red, blue.
struct Picture {
    std::vector<Colour> palette{kRed, kBlue, kGreen, kWhite};
    std::vector<uint32_t> indexes{0, 1, 2, 3, 0, 1};
    std::vector<uint32_t> colours() const {
        std::vector<uint32_t> out;
        for (uint32_t i : indexes)
            out.push_back(Rgb24(palette[i]));
        return out;
    }
};

// The text after "filter\n>> image\n" up to "~>", decoded.
std::vector<uint8_t> ImageData(const std::string& ps) {
    // Fails the test when the marker or the "~>" ending is missing, or when decoding fails. The
    // vector returned may then be empty or partial.
    const std::string marker = ">> image\n";
    const size_t at = ps.find(marker);
    std::vector<uint8_t> data;
    if (at == std::string::npos || ps.find("~>", at) == std::string::npos ||
        !DecodeAscii85(ps.substr(at + marker.size()), data))
        ADD_FAILURE() << "no image data";
    return data;
}

TEST_F(Specials, BitmapsBecomePostScriptImages) {
    Picture pic;
    folder.Write("p4.bmp", MakeBmp(3, 2, 4, pic.palette, pic.indexes));
    folder.Write("p4top.bmp", MakeBmp(3, 2, 4, pic.palette, pic.indexes, true));
    folder.Write("rgb.bmp", MakeBmp(3, 2, 24, {}, pic.colours()));

    // The number after /DeviceRGB is the highest index (4 colours give 3), and Decode [ 0 15 ] is
    // the 4-bit range. ImageMatrix [3 0 0 -2 0 2] makes the first data row the top of the image.
    const std::string paletteHead =
        "[ /Indexed /DeviceRGB 3 <\nff0000 0000ff 00c800 ffffff > ] setcolorspace\n"
        "<< /ImageType 1\n/Width 3\n/Height 2\n/BitsPerComponent 4\n/Decode [ 0 15 ]\n"
        "/ImageMatrix [ 3 0 0 -2 0 2]\n/DataSource currentfile\n/ASCII85Decode filter\n"
        ">> image\n";
    const std::string rgbHead =
        "/DeviceRGB setcolorspace\n"
        "<< /ImageType 1\n/Width 3\n/Height 2\n/BitsPerComponent 8\n/Decode [ 0 1 0 1 0 1]\n"
        "/ImageMatrix [ 3 0 0 -2 0 2]\n/DataSource currentfile\n/ASCII85Decode filter\n"
        ">> image\n";
    // 4-bit rows are padded to whole bytes and come top row first: indexes 0,1,2 become 0x01 0x20,
    // and 3,0,1 become 0x30 0x10, whatever order the file stores them in.
    const std::vector<uint8_t> paletteRows{0x01, 0x20, 0x30, 0x10};
    const std::vector<uint8_t> rgbRows{255, 0,   0,   0,   0, 255, 0, 200, 0,
                                       255, 255, 255, 255, 0, 0,   0, 0,   255};
    // The file's 72 pixels per inch make 3 x 2 pixels 3 x 2 points. A single dimension keeps the
    // aspect: x=1in gives 72 x 48. y=2 true cm is 56.69 points, so the width is 56.69 x 3/2 =
    // 85.04.
    struct Case {
        std::string special;
        std::string head;
        std::vector<uint8_t> rows;
    } cases[] = {
        // 72 pixels per inch in the file: 3 x 2 points.
        {"bmp:p4.bmp", "3.00 2.00 scale\n" + paletteHead, paletteRows},
        {"BMP:p4top.bmp x=1in", "72.00 48.00 scale\n" + paletteHead, paletteRows},
        {"bmp:\"rgb.bmp\" x=1in y=0.5in", "72.00 36.00 scale\n" + rgbHead, rgbRows},
        {"bmp:rgb.bmp y=2 true cm", "85.04 56.69 scale\n" + rgbHead, rgbRows},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunSpecial(c.special, true, 1000), 1) << c.special << Messages();
        // Makes sure the substr below reads whole text.
        ASSERT_GT(Captured::output.size(), kStart.size() + c.head.size());
        EXPECT_EQ(Captured::output.substr(0, kStart.size() + c.head.size()), kStart + c.head)
            << c.special;
        EXPECT_EQ(ImageData(Captured::output), c.rows) << c.special;
        EXPECT_EQ(Captured::output.substr(Captured::output.size() - 3), "~>\n");
        EXPECT_TRUE(Captured::messages.empty()) << Messages();
    }
    // In insertion mode the leading marker is left out.
    SetInsertionMode(1);
    EXPECT_EQ(RunSpecial("bmp:p4.bmp"), 1);
    // In insertion mode the output starts straight at the scale line.
    EXPECT_EQ(Captured::output.substr(0, 16), "3.00 2.00 scale\n");
}

TEST_F(Specials, PaletteSizesAndLongDataEncodeExactly) {
    // One-bit and eight-bit palettes; 40 x 30 pixels give several lines of encoded text and
    // all-zero groups.
    const int w = 40, h = 30;
    for (int bits : {1, 8}) {
        std::vector<Colour> palette;
        const int colours = bits == 1 ? 2 : 200;
        for (int i = 0; i < colours; ++i)
            palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
        std::vector<uint32_t> indexes;
        std::vector<uint8_t> expected;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                indexes.push_back(y < 10 ? 0 : uint32_t((x * 7 + y * 3) % colours));
            // Packs indexes with the leftmost pixel in the high bits, as the image data does. 40
            // pixels fill whole bytes at both depths, so the rows need no padding.
            for (int x = 0; x < w; x += 8 / bits) {
                uint8_t b = 0;
                for (int k = 0; k < 8 / bits; ++k)
                    b |= uint8_t(indexes[size_t(y * w + x + k)] << (8 - bits * (k + 1)));
                expected.push_back(b);
            }
        }
        const std::string name = "p" + std::to_string(bits) + ".bmp";
        folder.Write(name, MakeBmp(w, h, bits, palette, indexes));
        EXPECT_EQ(RunSpecial("bmp:" + name), 1) << Messages();
        const std::string& ps = Captured::output;
        // The number after /DeviceRGB is colours - 1.
        EXPECT_NE(ps.find("/BitsPerComponent " + std::to_string(bits) + "\n"), std::string::npos);
        EXPECT_NE(ps.find("[ /Indexed /DeviceRGB " + std::to_string(colours - 1) + " <\n"),
                  std::string::npos);
        EXPECT_EQ(ImageData(ps), expected) << bits;
        if (bits == 8) {
            // Ten colours to a line.
            EXPECT_NE(ps.find("<\n00ff00 01fe03 "), std::string::npos);
            EXPECT_NE(ps.find(" 09f61b \n0af51e "), std::string::npos) << ps.substr(0, 400);
        }
        // 9 is the length of ">> image\n". From there every line of encoded data is at most 75
        // characters, and none begins with %, the character that opens comment lines.
        const size_t data = ps.find(">> image\n") + 9;
        for (size_t at = data, next; at < ps.size(); at = next + 1) {
            next = ps.find('\n', at);
            if (next == std::string::npos)
                next = ps.size();
            EXPECT_LE(next - at, 75u);
            EXPECT_NE(ps[at], '%');
        }
    }
}

TEST_F(Specials, UnreadableImagesAreReported) {
    folder.Write("text.bmp", "just some text\n");
    // The 60 bytes keep the 54-byte headers but almost none of the 2700 bytes of pixel data.
    std::vector<uint8_t> cut = MakeBmp(30, 30, 24, {}, std::vector<uint32_t>(900, 0x123456));
    cut.resize(60);
    folder.Write("cut.bmp", cut);
    // The placeable metafile key, as MakeWmf writes it, followed by bytes that are not a metafile.
    folder.Write("fake.wmf", std::string("\xD7\xCD\xC6\x9A", 4) + std::string(30, 'x'));
    // A PostScript file named in a bmp: special is not taken as an image.
    folder.Write("pic.ps", "%!PS\nshowpage\n");
    struct Case {
        std::string special;
        std::string message;
    } cases[] = {
        {"bmp:none.bmp", "could not open image file: 'none.bmp'"},
        {"bmp:text.bmp", "unrecognized image file format: 'text.bmp'"},
        {"bmp:cut.bmp", "unrecognized image file format: 'cut.bmp'"},
        {"wmf:fake.wmf", "unrecognized image file format: 'fake.wmf'"},
        {"bmp:pic.ps", "unrecognized image file format: 'pic.ps'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunSpecial(c.special), 0) << c.special;
        EXPECT_EQ(Messages(), c.message + "|");
        EXPECT_EQ(Captured::output, "") << c.special;
    }
    int32_t size[2] = {-1, -1};
    // The direct calls fail the same way: GetInfo returns 0 and GetBitmap returns null.
    EXPECT_EQ(GetInfo("text.bmp", size), 0);
    EXPECT_EQ(GetInfo("none.bmp", size), 0);
    EXPECT_EQ(GetBitmap("cut.bmp"), nullptr);
}

TEST_F(Specials, ARefusedWriteFailsTheSpecial) {
    Picture pic;
    folder.Write("p.bmp", MakeBmp(3, 2, 4, pic.palette, pic.indexes));
    folder.Write("f.eps", Eps("%%BoundingBox: 0 0 1 1"));
    // The request is built by hand because RunSpecial calls Captured::Clear, which resets
    // refuseWrites. When the write function returns 0, both specials return 0.
    for (const char* special : {"bmp:p.bmp", "eps:f.eps"}) {
        Captured::Clear();
        SetConsole(&Captured::Console);
        Captured::refuseWrites = true;
        WynSpecialRequest request{};
        request.size = sizeof request;
        request.special = special;
        request.write = &Captured::Write;
        request.resolution = 300;
        request.magnification = 1000;
        EXPECT_EQ(DoWYNSpecial(&request), 0) << special;
    }
    // A record too short to hold every field is refused without being read past its size.
    WynSpecialRequest shortRequest{};
    // A size below sizeof the request marks it as too short.
    shortRequest.size = 12;
    shortRequest.special = "src:1 a.tex";
    EXPECT_EQ(DoWYNSpecial(&shortRequest), 0);
    EXPECT_EQ(DoWYNSpecial(nullptr), 0);
}

TEST_F(Specials, InfoAndBitmapOfAnImage) {
    Picture pic;
    folder.Write("p4.bmp", MakeBmp(3, 2, 4, pic.palette, pic.indexes, true));
    folder.Write("rgb.bmp", MakeBmp(3, 2, 24, {}, pic.colours()));
    int32_t size[2] = {0, 0};
    ASSERT_EQ(GetInfo("p4.bmp", size), 1);
    EXPECT_EQ(size[0], 3);
    EXPECT_EQ(size[1], 2);

    // Reads an n-byte little-endian value.
    auto le = [](const uint8_t* p, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | p[i];
        return v;
    };
    {
        // The result starts with the 40-byte info header. Offset 4 is the width, 8 the height, 14
        // the bits per pixel, 24 the horizontal resolution and 32 the number of colours. The
        // caller frees it with std::free.
        auto* dib = static_cast<uint8_t*>(GetBitmap("p4.bmp"));
        ASSERT_NE(dib, nullptr);
        EXPECT_EQ(le(dib, 4), 40u);
        EXPECT_EQ(le(dib + 4, 4), 3u);
        EXPECT_EQ(le(dib + 8, 4), 2u);  // positive: bottom-up
        EXPECT_EQ(le(dib + 14, 2), 4u);
        EXPECT_EQ(le(dib + 32, 4), 4u);
        EXPECT_EQ(le(dib + 24, 4), 2835u);
        // The palette follows the header as four B, G, R, 0 quads, so the rows start at 40 + 16 =
        // 56.
        const uint8_t quads[] = {0, 0, 255, 0, 255, 0, 0, 0, 0, 200, 0, 0, 255, 255, 255, 0};
        EXPECT_EQ(std::memcmp(dib + 40, quads, sizeof quads), 0);
        // Although the file was written top-down, the DIB comes back bottom-up, with each 2-byte
        // row padded to 4.
        const uint8_t rows[] = {0x30, 0x10, 0, 0, 0x01, 0x20, 0, 0};  // bottom row first
        EXPECT_EQ(std::memcmp(dib + 56, rows, sizeof rows), 0);
        std::free(dib);
    }
    {
        auto* dib = static_cast<uint8_t*>(GetBitmap("rgb.bmp"));
        ASSERT_NE(dib, nullptr);
        EXPECT_EQ(le(dib + 14, 2), 24u);
        EXPECT_EQ(le(dib + 20, 4), 24u);  // two rows of 9 bytes padded to 12
        // 24-bit rows hold B, G, R bytes, bottom row first: white, red, blue, then the top row
        // red, blue, green, each padded with 3 zero bytes.
        const uint8_t rows[] = {255, 255, 255, 0,   0, 255, 255, 0,   0, 0, 0, 0,
                                0,   0,   255, 255, 0, 0,   0,   200, 0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(dib + 40, rows, sizeof rows), 0);
        std::free(dib);
    }
}

TEST_F(Specials, MetafilesAreDrawnAtAThousandPixelsPerInch) {
    // 2 x 1 inches at 100 units per inch: red on the left, blue on the right.
    folder.Write("m.wmf", quire::testing::MakeWmf(200, 100, 100, kRed, kBlue));
    int32_t size[2] = {0, 0};
    // GetInfo gives the size at 1000 pixels per inch: 200 units at 100 per inch are 2 inches,
    // which gives 2000.
    ASSERT_EQ(GetInfo("m.wmf", size), 1);
    EXPECT_EQ(size[0], 2000);
    EXPECT_EQ(size[1], 1000);

    // Painted on a 20 x 10 raster at 10 dots per inch (away from the drawn outlines).
    std::vector<uint8_t> pixels(20 * 10 * 3, 7);
    // The values are read the same way as in the raster test below: 20 x 10 pixels, 24 bits, a
    // 60-byte stride, the buffer, and origin (0, 0). At 10 dots per inch this is exactly 2 x 1
    // inches. The fill value 7 shows any pixel left unpainted.
    WynRaster raster{20, 10, 24, 60, pixels.data(), 0, 0};
    ASSERT_EQ(RunSpecial("WMF:m.wmf", false, 1000, &raster, 10), 1) << Messages();
    // Row 5 is mid-height, and columns 2, 7, 13 and 18 keep away from the outlines. Pixels are
    // stored R, G, B.
    for (int x : {2, 7, 13, 18}) {
        const uint8_t* p = pixels.data() + 5 * 60 + 3 * x;
        const Colour want = x < 10 ? kRed : kBlue;
        EXPECT_EQ(p[0], want.r) << x;
        EXPECT_EQ(p[1], want.g) << x;
        EXPECT_EQ(p[2], want.b) << x;
    }
    // Its own size is kept for PostScript: 144 x 72 points.
    EXPECT_EQ(RunSpecial("wmf:m.wmf"), 1);
    // 2 x 1 inches are 144 x 72 points.
    EXPECT_EQ(Captured::output.substr(0, kStart.size() + 19), kStart + "144.00 72.00 scale\n");
}

TEST_F(Specials, BitmapsArePaintedIntoARasterAtTheRequestedSize) {
    // The 3 x 2 picture at x=1in y=0.5in and 6 dots per inch covers 6 x 3 pixels from (4, 1)
    // on an 8 x 4 raster: each source column is two pixels wide, each row 1.5 pixels high,
    // and the right part is clipped.
    Picture pic;
    folder.Write("p.bmp", MakeBmp(3, 2, 4, pic.palette, pic.indexes));
    // Painted rows 1 and 2 both give (y - 1) * 2 / 3 = 0 and so take the top row; row 3 gives 4 /
    // 3 = 1 and takes the bottom row. The raster is 8 wide, so from x = 4 only "RRBB" and "WWRR"
    // are visible.
    const char* top = "RRBBGG";  // painted rows 1 and 2 come from the top source row
    const char* bottom = "WWRRBB";
    auto expectedAt = [&](int x, int y) -> char {
        if (x < 4 || y < 1)
            return '.';
        const int sx = x - 4;
        return (y - 1) * 2 / 3 == 0 ? top[sx] : bottom[sx];
    };
    auto colourOf = [](char c) -> Colour {
        switch (c) {
            case 'R':
                return kRed;
            case 'B':
                return kBlue;
            case 'G':
                return kGreen;
            case 'W':
                return kWhite;
            default:
                return {1, 2, 3};
        }
    };
    for (int depth : {24, 8, 1}) {
        const int width = 8, height = 4;
        // The one extra byte per row must stay 0, which shows that painting keeps inside the row.
        const int stride = (width * depth + 7) / 8 + 1;
        std::vector<uint8_t> pixels(size_t(stride * height), 0);
        // At 8 and 24 bits each untouched byte holds k + 1, so an untouched 8-bit pixel reads 1.
        // At 1 bit the background is 0.
        if (depth != 1)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int k = 0; k < depth / 8; ++k)
                        pixels[size_t(y * stride + x * (depth / 8) + k)] = uint8_t(k + 1);
        // The origin (4, 1) is where the picture's top-left corner lands. At 6 dots per inch,
        // x=1in y=0.5in covers 6 x 3 pixels.
        WynRaster raster{width, height, depth, stride, pixels.data(), 4, 1};
        EXPECT_EQ(RunSpecial("bmp:p.bmp x=1in y=0.5in", false, 1000, &raster, 6), 1) << Messages();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const char want = expectedAt(x, y);
                const Colour c = colourOf(want);
                const uint8_t* row = pixels.data() + y * stride;
                // The grey uses weights 299, 587 and 114. Red gives 76, green 117, blue 29 and
                // white 255, so at 1 bit only white pixels reach 128 and set their bit, with the
                // most significant bit first.
                const int grey = (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
                if (depth == 24) {
                    EXPECT_EQ(row[3 * x], c.r) << x << "," << y;
                    EXPECT_EQ(row[3 * x + 1], c.g) << x << "," << y;
                    EXPECT_EQ(row[3 * x + 2], c.b) << x << "," << y;
                } else if (depth == 8) {
                    EXPECT_EQ(row[x], want == '.' ? 1 : grey) << x << "," << y;
                } else {
                    const bool white = (row[x / 8] >> (7 - x % 8)) & 1;
                    EXPECT_EQ(white, want != '.' && grey >= 128) << x << "," << y;
                }
            }
            EXPECT_EQ(pixels[size_t(y * stride + stride - 1)], 0) << "padding of row " << y;
        }
    }
    // A raster that cannot be painted fails the special.
    std::vector<uint8_t> small(4);
    // A 4-byte stride cannot hold 8 pixels of 3 bytes each, so the special returns 0.
    WynRaster bad{8, 1, 24, 4, small.data(), 0, 0};
    EXPECT_EQ(RunSpecial("bmp:p.bmp", false, 1000, &bad, 72), 0);
}

}  // namespace
