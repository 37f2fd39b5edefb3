// The names a new font gets and the files that carry them.
#include <gtest/gtest.h>

#include <fstream>

#include "fonts/core/font_names.h"
#include "temp_dir.h"

using namespace quire::fonts;

TEST(FontNames, SynthesizedTexNames) {
    struct Case {
        const char* name;
        const char* style;
        const char* tex;
    } cases[] = {
        {"Times New Roman", "Bold", "timnrb"},
        {"ABCDEFGHIJ", "", "abcdefgh"},
        {"DejaVu Sans", "Book", "dejvsb"},
        {"Liberation Serif", "Regular", "libesr"},
        {"arial", "", "arial"},
        {"Courier New", "Bold Italic", "counbi"},
        {"a-b_c d!e", "", "abcde"},
        {"", "", ""},
    };
    // Names are lower-cased, lose every character that is not a letter and are cut to at most
    // eight characters, as "ABCDEFGHIJ" becoming "abcdefgh" shows. An empty name gives an empty
    // result.
    for (const auto& c : cases)
        EXPECT_EQ(SynthesizeTexName(c.name, c.style), c.tex) << c.name << " " << c.style;
}

TEST(FontNames, SupplierFromTheFirstLetter) {
    struct Case {
        const char* berry;
        const char* supplier;
    } cases[] = {
        {"ptmr8a", "adobe"}, {"utmr8a", "urw"},   {"zptmcm7t", "adobe"}, {"zur", "urw"},
        {"qtmr", "unknown"}, {"9xyz", "unknown"}, {"0abc", "fontfont"},  {"jarial", "microsft"},
        {"Ptmr", "adobe"},   {"", "unknown"},     {"z", "unknown"},      {"x", "unknown"},
    };
    // The first letter decides the supplier regardless of case, as "Ptmr" shows. A name of one
    // letter, or of none, gives "unknown".
    for (const auto& c : cases)
        EXPECT_EQ(Supplier(c.berry), c.supplier) << c.berry;
}

TEST(FontNames, StandardEncodedType1FontsAreReencoded) {
    bool re = false;
    // Only Type 1 fonts, the true second argument, whose name ends in "8a" are moved to "8r".
    // OutlineBaseName turns the TeX name back into the outline's "8a" name when re-encoding
    // applied.
    EXPECT_EQ(ApplyReencodingRule("ptmr8a", true, re), "ptmr8r");
    EXPECT_TRUE(re);
    EXPECT_EQ(OutlineBaseName("ptmr8r", re), "ptmr8a");
    EXPECT_EQ(ApplyReencodingRule("ptmr8a", false, re), "ptmr8a");  // TrueType
    EXPECT_FALSE(re);
    EXPECT_EQ(ApplyReencodingRule("psyr", true, re), "psyr");
    EXPECT_FALSE(re);
    EXPECT_EQ(OutlineBaseName("psyr", false), "psyr");
}

TEST(FontNames, MapLines) {
    // The TeX name is lower-cased. A re-encoded font adds the TeXBase1 encoding and the 8r.enc
    // file before its outline.
    EXPECT_EQ(UserMapLine("DejVSB", "DejaVuSans-Bold", false, "DejaVuSans-Bold.ttf"),
              "dejvsb DejaVuSans-Bold <<DejaVuSans-Bold.ttf\n");
    EXPECT_EQ(UserMapLine("ptmr8r", "Times-Roman", true, "ptmr8a.pfb"),
              "ptmr8r Times-Roman \" TeXBase1Encoding ReEncodeFont \" <8r.enc <ptmr8a.pfb\n");
    // A name with blanks would make the rest of the line a second font name.
    EXPECT_EQ(UserMapLine("x", "Liberation Serif", false, "x.ttf"), "x LiberationSerif <<x.ttf\n");
}

TEST(FontNames, TexNamesThatCanBeUsed) {
    EXPECT_TRUE(IsValidTexName("ptmr8r"));
    EXPECT_TRUE(IsValidTexName("my-font_1"));
    // Blanks, slashes, percent signs and braces are each refused, and so is the empty name.
    for (const char* bad : {"", "a b", "../x", "a/b", "x%y", "x{y"})
        EXPECT_FALSE(IsValidTexName(bad)) << bad;
}

TEST(FontNames, BerryListsFirstMatchWins) {
    quire::testing::TempDir dir;
    std::ofstream(dir.str() + "/b.map") << "@ comment\nptmr8a Times-Roman\nxxx Dup\n";
    std::ofstream(dir.str() + "/a.map") << "utmr8a NimbusRomNo9L-Regu\n\n  yyy   Dup  \nbroken\n";
    std::ofstream(dir.str() + "/c.txt") << "zzz Times-Roman\n";
    auto lists = ReadBerryLists(dir.str());
    ASSERT_EQ(lists.size(), 4u);
    // BerryName tries each candidate face name in turn and returns the fallback when none matches
    // exactly. Lines starting with "@" are not entries, and the blanks around "yyy   Dup" are
    // ignored.
    EXPECT_EQ(BerryName(lists, {"Times-Roman"}, "fb"), "ptmr8a");
    EXPECT_EQ(BerryName(lists, {"Dup"}, "fb"), "yyy");  // a.map comes first
    EXPECT_EQ(BerryName(lists, {"Nimbus Roman No9 L Regular", "NimbusRomNo9L-Regu"}, "fb"),
              "utmr8a");
    EXPECT_EQ(BerryName(lists, {"times-roman"}, "fb"), "fb");  // exact text only
    EXPECT_EQ(BerryName(lists, {"comment"}, "fb"), "fb");
    EXPECT_EQ(BerryName(lists, {}, "fb"), "fb");
}

TEST(FontNames, ShippedBerryListsNameTheUrwFonts) {
    auto lists = ReadBerryLists(std::string(QUIRE_TEST_DATA) + "/../../data/texmf-wyn/fontname");
    // The lists shipped in the data tree must give the URW and Adobe Times names that the
    // installer tests rely on.
    EXPECT_EQ(BerryName(lists, {"NimbusRomNo9L-Regu"}, ""), "utmr8a");
    EXPECT_EQ(BerryName(lists, {"Times-Roman"}, ""), "ptmr8a");
}

TEST(FontNames, CharacterTableSource) {
    EXPECT_EQ(CharacterTableSource("ptmr8r", "Times Roman", true),
              "\\catcode`\\@=11 \\def\\f@nt{ptmr8r} \\def\\f@ce{Times Roman} \\input wynfnt10");
    // Braces, "#" and backslashes are removed from the face name so that it cannot break the TeX
    // definition. The boolean selects between wynfnt10 and wynfnt8.
    EXPECT_EQ(CharacterTableSource("x", "A}B#C\\D", false),
              "\\catcode`\\@=11 \\def\\f@nt{x} \\def\\f@ce{ABCD} \\input wynfnt8");
}
