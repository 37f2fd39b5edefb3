/*
 * Tests LanguageTable, which combines a languages.info description of each language with the
 * entries of a language.dat, and the preamble edits of the language wizard. TableOf feeds the info
 * text and then the dat text through streams, and the tests check several things: which entries
 * end up enabled, which language.dat lines survive, how DatText orders its output, and how
 * SaveLanguageDat replaces the file. The preamble tests trace how babel and inputenc lines are
 * inserted or changed for a chosen language and encoding, and how ChangePackageOptions edits one
 * package's option list.
 */
#include "wizards/core/language_wizard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor/core/memory_text_buffer.h"
#include "temp_dir.h"

namespace quire::wizards {
namespace {

// Three entries. Lines starting with % or - are comments, each Name: line starts an entry, and the
// third Name: line yields the display name "French lang" as checked below.
constexpr const char* kInfo =
    "% comment\n"
    "- another comment\n"
    "Name: English US\n"
    "Hyphenation: english hyphen.tex\n"
    "Ispell: american\n"
    "Alias: usenglish\n"
    "Name: German\n"
    "Hyphenation: ngerman loadhyph-de-1996.tex\n"
    "Package: texlive-lang-german\n"
    "Ispell: ngerman\n"
    "Name: French lang extra\n"
    "Hyphenation: french loadhyph-fr.tex\n"
    "Alias: francais\n"
    "Ispell: french\n";

// The info is read before language.dat, so the dat lines can be matched against the entries the
// info defined.
LanguageTable TableOf(const std::string& info, const std::string& dat,
                      std::vector<std::string>* bad = nullptr) {
    LanguageTable table;
    std::istringstream i(info), d(dat);
    table.ReadInfo(i, bad);
    table.ReadDat(d);
    return table;
}

TEST(LanguageTable, ReadsInfoAndWritesEnabledEntriesFirst) {
    std::vector<std::string> bad;
    LanguageTable table = TableOf(kInfo, "", &bad);
    EXPECT_TRUE(bad.empty());
    ASSERT_EQ(table.Entries().size(), 3u);
    const LanguageEntry& en = table.Entries()[0];
    EXPECT_EQ(en.displayName, "English US");
    EXPECT_EQ(en.hyphenationName, "english");
    EXPECT_EQ(en.ispellName, "american");
    EXPECT_TRUE(en.enabled);  // hyphen.tex is on by default
    EXPECT_EQ(table.Entries()[1].package, "texlive-lang-german");
    EXPECT_FALSE(table.Entries()[1].enabled);
    EXPECT_EQ(table.Entries()[2].displayName, "French lang");
    // With an empty language.dat, only the English entry is enabled. It is written after the
    // header line, with the one alias its info gave it.
    EXPECT_EQ(table.DatText(),
              "% Edited by Quire Language Wizard\nenglish hyphen.tex\n=usenglish\n");
    EXPECT_EQ(table.IspellNames(), (std::vector<std::string>{"american", "ngerman", "french"}));
    // Lookup matches hyphenation names and aliases, not display names: "francais" finds index 2,
    // while "French" finds nothing.
    EXPECT_EQ(table.FindLanguage("francais"), 2);
    EXPECT_EQ(table.FindLanguage("French"), -1);
}

TEST(LanguageTable, BadInfoLinesAreReportedAndSkipped) {
    std::vector<std::string> bad;
    LanguageTable table = TableOf(
        "Hyphenation: early early.tex\n"  // before any Name: no entry for it
        "Name:\n"
        "Hyphenation: lost lost.tex\n"  // after a Name: without a word
        "Name: Dutch\n"
        "Hyphenation: dutch\n"
        "Hyphenation: dutch loadhyph-nl.tex\n"
        "\n"
        "name: lower\n",
        "", &bad);
    // Three lines are reported: a Hyphenation: line without a pattern file, the empty line, and
    // the lowercase "name:". The Hyphenation: lines before any Name: and after the empty Name: are
    // dropped without a report. The one remaining entry takes its pattern file from the complete
    // Hyphenation: line.
    EXPECT_EQ(bad, (std::vector<std::string>{"Hyphenation: dutch", "", "name: lower"}));
    ASSERT_EQ(table.Entries().size(), 1u);
    EXPECT_EQ(table.Entries()[0].patternFile, "loadhyph-nl.tex");
}

TEST(LanguageTable, LanguageDatLinesEnableKnownEntriesAndKeepTheRest) {
    const std::string dat =
        "% Edited by Quire Language Wizard\n"
        "% comment of the file\n"
        "english hyphen.tex % do not change!\n"
        "=usenglish\n"
        "=american\n"
        "dumylang\tdumyhyph.tex    % for testing\n"
        "=dummy\n"
        "ngerman dehyphn.tex\n"  // another pattern file: not the table's German
        "=austrian\n"
        "french loadhyph-fr.tex\n"
        "=patois\n";
    LanguageTable table = TableOf(kInfo, dat);
    // English and French match on both name and pattern file. "ngerman dehyphn.tex" names another
    // file, so German stays disabled and that line is kept as unknown.
    EXPECT_EQ(table.EnabledNames(), (std::vector<std::string>{"english", "french"}));
    // Alias lines after a matched entry are added to its aliases; "usenglish" from the info is not
    // added a second time.
    EXPECT_EQ(table.Entries()[0].aliases, (std::vector<std::string>{"usenglish", "american"}));
    EXPECT_EQ(table.Entries()[2].aliases, (std::vector<std::string>{"francais", "patois"}));
    // The output holds one header, then the enabled entries with their aliases. After them come
    // the kept lines in their original order: the comment, the unmatched entries and their alias
    // lines. The old header line and the trailing comment on the English line do not reappear.
    EXPECT_EQ(table.DatText(),
              "% Edited by Quire Language Wizard\n"
              "english hyphen.tex\n=usenglish\n=american\n"
              "french loadhyph-fr.tex\n=francais\n=patois\n"
              "% comment of the file\n"
              "dumylang\tdumyhyph.tex    % for testing\n=dummy\n"
              "ngerman dehyphn.tex\n=austrian\n");

    // Reading what was written gives the same file again.
    LanguageTable again = TableOf(kInfo, table.DatText());
    // Writing is stable: reading DatText back and writing it again gives the same text.
    EXPECT_EQ(again.DatText(), table.DatText());
}

TEST(LanguageTable, EnablingWritesLanguageDatAtomically) {
    testing::TempDir dir;
    const std::string info = dir.str() + "/languages.info";
    std::ofstream(info) << kInfo;
    const std::string dat = UserLanguageDatPath(dir.str() + "/My TeXMF");
    LanguageTable table;
    // Loading works without a language.dat, leaving only the defaults enabled.
    table.Load(info, dat);  // no language.dat yet
    // SetEnabled returns true only when the flags change something, so repeating the same flags
    // returns false.
    EXPECT_TRUE(table.SetEnabled({true, true, false}));
    EXPECT_FALSE(table.SetEnabled({true, true, false}));
    ASSERT_TRUE(table.SaveLanguageDat(dat));
    LanguageTable loaded;
    loaded.Load(info, dat);
    EXPECT_EQ(loaded.EnabledNames(), (std::vector<std::string>{"english", "ngerman"}));
    // Nothing but language.dat is left in its folder.
    int files = 0;
    // Counting the folder's entries shows that no temporary file is left beside language.dat after
    // saving.
    for ([[maybe_unused]] auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(dat).parent_path()))
        ++files;
    EXPECT_EQ(files, 1);

    // A language.dat that is a link to a read-only system copy is replaced, not written
    // through.
    const std::string system = dir.str() + "/system.dat";
    std::ofstream(system) << "english hyphen.tex\n";
    std::filesystem::remove(dat);
    std::filesystem::create_symlink(system, dat);
    // Saving replaces the link with a regular file; the linked system copy keeps its first line
    // unchanged.
    ASSERT_TRUE(table.SaveLanguageDat(dat));
    std::ifstream sys(system);
    std::string first;
    std::getline(sys, first);
    EXPECT_EQ(first, "english hyphen.tex");
    EXPECT_FALSE(std::filesystem::is_symlink(dat));
}

TEST(LanguageTable, OnlyLanguagesWithInstalledPatternsAreOffered) {
    LanguageTable table = TableOf(kInfo, "");
    auto offered = InstalledPatterns(
        table, [](const std::string& file) { return file == "loadhyph-de-1996.tex"; });
    // English is offered although the predicate accepts only German's file; French, whose file is
    // not accepted, is not offered.
    EXPECT_EQ(offered, (std::vector<bool>{true, true, false}));
}

TEST(LanguageTable, PreselectedSpellLine) {
    LanguageTable table = TableOf(kInfo, "");
    const std::vector<std::string> names{"american", "french", "ngerman"};
    // The results show the choice. With "ngerman" as the language, its line (2) is chosen over
    // "american". With an unknown language, "FR" picks the french line (1), and with nothing
    // matching the first line (0) is chosen.
    EXPECT_EQ(PreselectedSpellLine(names, "american", table, "ngerman"), 2);
    EXPECT_EQ(PreselectedSpellLine(names, "FR", table, "nolanguage"), 1);
    EXPECT_EQ(PreselectedSpellLine(names, "", table, "nolanguage"), 0);
}

TEST(LanguagePreamble, BabelAndInputencEdits) {
    struct Case {
        const char* preamble;
        const char* language;
        const char* expected;
    };
    const std::string head = "\\documentclass{article}\n";
    const std::string tail = "\\begin{document}\nText\n\\end{document}\n";
    // Each case traces one path. An empty preamble gets babel and latin1 inputenc before
    // \begin{document}. A bare babel gains the option, and an existing option list gets it
    // appended. A language already present in another letter case changes nothing, and an existing
    // inputenc option is replaced by latin1 with babel added after it. A commented babel line is
    // ignored.
    const Case cases[] = {
        {"", "ngerman", "\\usepackage[ngerman]{babel}\n\\usepackage[latin1]{inputenc}\n"},
        {"\\usepackage{babel}\n", "german",
         "\\usepackage[german]{babel}\n\\usepackage[latin1]{inputenc}\n"},
        {"\\usepackage[english]{babel}\n\\usepackage[latin1]{inputenc}\n", "german",
         "\\usepackage[english,german]{babel}\n\\usepackage[latin1]{inputenc}\n"},
        {"\\usepackage[English,German]{babel}\n\\usepackage[latin1]{inputenc}\n", "german",
         "\\usepackage[English,German]{babel}\n\\usepackage[latin1]{inputenc}\n"},
        // The options are compared without blanks: not found in the line, nothing changes.
        {"\\usepackage[english, german]{babel}\n", "french",
         "\\usepackage[english, german]{babel}\n\\usepackage[latin1]{inputenc}\n"},
        {"\\usepackage[T1]{fontenc}\n\\usepackage[ansinew]{inputenc}\n", "french",
         "\\usepackage[T1]{fontenc}\n\\usepackage[latin1]{inputenc}\n"
         "\\usepackage[french]{babel}\n"},
        {"% \\usepackage{babel}\n", "french",
         "% \\usepackage{babel}\n\\usepackage[french]{babel}\n\\usepackage[latin1]{inputenc}\n"},
    };
    for (const Case& c : cases) {
        editor::MemoryTextBuffer text(head + c.preamble + tail);
        ApplyLanguageToPreamble(text, c.language, false);
        EXPECT_EQ(text.Text(), head + c.expected + tail) << c.preamble;
    }
}

TEST(LanguagePreamble, Utf8DocumentsKeepUtf8) {
    const std::string tail =
        "\\begin{document}\nStra\xc3\x9f"
        "e\n\\end{document}\n";
    struct Case {
        const char* preamble;
        const char* expected;
    };
    // The body holds UTF-8 text. An existing utf8 inputenc stays and babel follows it, no inputenc
    // gets utf8 added, and latin1 is switched to utf8.
    const Case cases[] = {
        {"\\usepackage[utf8]{inputenc}\n",
         "\\usepackage[utf8]{inputenc}\n\\usepackage[ngerman]{babel}\n"},
        {"", "\\usepackage[ngerman]{babel}\n\\usepackage[utf8]{inputenc}\n"},
        {"\\usepackage[latin1]{inputenc}\n",
         "\\usepackage[utf8]{inputenc}\n\\usepackage[ngerman]{babel}\n"},
    };
    for (const Case& c : cases) {
        editor::MemoryTextBuffer text(std::string("\\documentclass{article}\n") + c.preamble +
                                      tail);
        ApplyLanguageToPreamble(text, "ngerman", false);
        EXPECT_EQ(text.Text(), std::string("\\documentclass{article}\n") + c.expected + tail)
            << c.preamble;
    }
    // Told the file is UTF-8, a pure ASCII document gets utf8 too; a latin1 byte is not UTF-8.
    editor::MemoryTextBuffer ascii(
        "\\documentclass{article}\n\\begin{document}\n\\end{document}\n");
    // The true flag makes even pure ASCII text use utf8. This is needed because LooksLikeUtf8 is
    // false for plain ASCII, as well as for a latin1 byte and a cut multibyte sequence.
    ApplyLanguageToPreamble(ascii, "french", true);
    EXPECT_NE(ascii.Text().find("\\usepackage[utf8]{inputenc}"), std::string::npos);
    EXPECT_FALSE(
        LooksLikeUtf8("Stra\xdf"
                      "e"));
    EXPECT_FALSE(LooksLikeUtf8("plain"));
    EXPECT_FALSE(LooksLikeUtf8("cut \xc3"));
}

TEST(LanguagePreamble, WithoutPreambleNothingChanges) {
    const std::string body = "Just text with \\usepackage{babel}\n";
    editor::MemoryTextBuffer text(body);
    // Text without a preamble gets no edit, and both flags of the returned edits stay false.
    LanguageEdits edits = ApplyLanguageToPreamble(text, "french", false);
    EXPECT_EQ(text.Text(), body);
    EXPECT_FALSE(edits.babelInserted || edits.babelChanged);
}

TEST(LanguagePreamble, ChangePackageOptions) {
    struct Case {
        const char* package;
        const char* line;
        const char* options;
        const char* expected;
    };
    // The cases cover each kind of edit. An option is replaced, a leading comma in empty brackets
    // is dropped, and brackets are added when missing. Blanks around the brackets are kept, while
    // a list written with a blank is left unchanged.
    const Case cases[] = {
        {"inputenc", "\\usepackage[utf8]{inputenc}", "latin1", "\\usepackage[latin1]{inputenc}"},
        {"babel", "\\usepackage[]{babel}", ",german", "\\usepackage[german]{babel}"},
        {"babel", "\\usepackage{babel}", "german", "\\usepackage[german]{babel}"},
        {"babel", "\\usepackage [ english ]{babel}", "english,german",
         "\\usepackage [ english,german ]{babel}"},
        {"babel", "\\usepackage[a, b]{babel}", "a,b,c", "\\usepackage[a, b]{babel}"},
    };
    for (const Case& c : cases) {
        editor::MemoryTextBuffer text(std::string(c.line) + "\n");
        ChangePackageOptions(text, c.package, c.options);
        EXPECT_EQ(text.Text(), std::string(c.expected) + "\n") << c.line;
    }
}

}  // namespace
}  // namespace quire::wizards
