// Enabling a language with TeX Live's own hyphenation patterns: the user's
// language.dat is rewritten, the program's INITeX run makes the LaTeX format
// with the language, and a document the wizard gave a babel line is
// hyphenated by the language's patterns.

#include <gtest/gtest.h>

#include "../typeset/typeset_fixture.h"
#include "app/core/file_lookup.h"
#include "app/core/tex_environment.h"
#include "editor/core/memory_text_buffer.h"
#include "wizards/core/language_wizard.h"

namespace quire::wizards {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::WriteText;

// A base installation's language.dat: English and the two TeX Live always has.
constexpr const char* kBaseLanguageDat =
    "% language.dat of a base installation\n"
    "english hyphen.tex % do not change!\n"
    "=usenglish\n"
    "=USenglish\n"
    "=american\n"
    "dumylang\tdumyhyph.tex    %for testing a new language.\n"
    "nohyphenation\tzerohyph.tex    %a language with no patterns at all.\n";

// Builds a program directory of links into the staged TeX Live copy, so the real pdfetex makes the
// formats; the test is skipped when that stage is missing.
class LanguageLiveTest : public testing::TypesetFixture {
protected:
    void SetUp() override {
        const std::string stage = QUIRE_STAGE_DIR;
        if (!fs::exists(stage + "/pdfetex") || !fs::exists(stage + "/kpathsearch") ||
            !fs::exists(stage + "/texmf-wyn/tex/tex/languages.info"))
            GTEST_SKIP() << "the program directory is not staged (build stage_texlive)";
        for (const char* program : {"pdfetex", "tex", "kpathsearch"})
            fs::create_symlink(stage + "/" + program, m_prog + program);
        fs::create_directory_symlink(stage + "/texmf-dist", m_prog + "texmf-dist");
        fs::create_directory_symlink(stage + "/texmf-wyn", m_prog + "texmf-wyn");
        // HOME and XDG_DATA_HOME point into the test root, so the user tree and data paths are
        // created in the temporary folder.
        setenv("XDG_DATA_HOME", (m_root.str() + "/data").c_str(), 1);
        setenv("HOME", (m_root.str() + "/home").c_str(), 1);
        fs::create_directories(m_root.str() + "/home");
        // Inherited TeX variables are dropped so the child processes see only the environment set
        // below from the test's paths and settings.
        app::RemoveInheritedTexVariables();
        ASSERT_TRUE(m_dataPaths.SetUp(m_prompter, m_console));
        m_settings.SetInstallationDefaults(m_dataPaths.DefaultTreeList(), m_prog, {});
        app::SetChildEnvironment(m_dataPaths, m_settings);
        m_dat = UserLanguageDatPath(m_dataPaths.UserTree());
        // Each test starts from the base language.dat, in which only English is enabled.
        fs::remove(m_dat);
        WriteText(m_dat, kBaseLanguageDat);

        // The latex format must exist before typesetting. The console is cleared afterwards so the
        // later text checks see only the test's own output.
        m_controller.CheckFormatsAtStartup(false);
        ASSERT_TRUE(m_controller.SelectFormat("latex")) << m_console.Text();
        m_console.Clear();
    }

    // Typesets the document and returns its DVI file's bytes.
    std::string TypesetDvi(const std::string& path) {
        // Typesetting runs as a child process; PumpToEnd drives it until it finishes, and the DVI
        // is read from the document's path with its extension replaced.
        m_controller.TypesetCommand(path);
        EXPECT_FALSE(PumpToEnd());
        return ReadText(fs::path(path).replace_extension(".dvi"));
    }

    std::string m_dat;
};

TEST_F(LanguageLiveTest, EnablingGermanRebuildsTheFormatAndHyphenatesGerman) {
    LanguageTable table;
    std::vector<std::string> bad;
    table.Load(LanguagesInfoPath(m_prog), m_dat, &bad);
    EXPECT_TRUE(bad.empty()) << bad.front();
    EXPECT_EQ(table.EnabledNames(), std::vector<std::string>{"english"});

    // Only languages whose patterns TeX finds are offered: German is, a language whose
    // collection is not installed is not.
    app::TexFileLookup lookup(m_prog);
    // The predicate asks the kpathsearch lookup whether TeX can find a pattern file, so only
    // installed languages are offered.
    auto offered = InstalledPatterns(
        table, [&](const std::string& file) { return !lookup.Find(file, false).empty(); });
    const int german = table.FindLanguage("ngerman");
    ASSERT_GE(german, 0);
    EXPECT_TRUE(offered[size_t(german)]);
    const int russian = table.FindLanguage("russian");
    // Checked only when the table knows Russian and its patterns are absent from this
    // installation.
    if (russian >= 0 && lookup.Find("hyph-ru.tex", false).empty())
        EXPECT_FALSE(offered[size_t(russian)]);

    // The document, with the wizard's preamble lines; before German is enabled the format
    // hyphenates it with English patterns.
    editor::MemoryTextBuffer text(
        "\\documentclass{article}\n\\begin{document}\n"
        "\\parbox{0pt}{\\hspace{0pt}Donaudampfschifffahrtsgesellschaft}\n\\end{document}\n");
    // The false flag means the text is not declared UTF-8, so the wizard adds latin1 inputenc next
    // to the babel line.
    ApplyLanguageToPreamble(text, "ngerman", false);
    ASSERT_NE(text.Text().find("\\usepackage[ngerman]{babel}\n\\usepackage[latin1]{inputenc}\n"
                               "\\begin{document}"),
              std::string::npos);
    const std::string doc = Document("donau.tex", text.Text());
    m_projects.mainFiles[doc] = doc;
    m_projects.current = doc;
    std::string dvi = TypesetDvi(doc);
    // A zero-width parbox forces a break at every hyphenation point, so the DVI's text pieces show
    // them. English patterns split off "Donau-" but never "Do-".
    EXPECT_NE(dvi.find("Donau-"), std::string::npos);
    EXPECT_EQ(dvi.find("Do-"), std::string::npos);

    // Keeps every language already enabled and adds German.
    std::vector<bool> enable(table.Entries().size());
    for (size_t i = 0; i < enable.size(); ++i)
        enable[i] = table.Entries()[i].enabled || int(i) == german;
    ASSERT_TRUE(table.SetEnabled(enable));
    ASSERT_TRUE(table.SaveLanguageDat(m_dat));
    // The rewritten file puts the header and the enabled entries first: English with its aliases,
    // then German with its pattern file. The old comment and the unknown entries follow in their
    // original order, and the trailing comment on the English line is dropped.
    EXPECT_EQ(ReadText(m_dat),
              "% Edited by Quire Language Wizard\n"
              "english hyphen.tex\n=usenglish\n=USenglish\n=american\n"
              "ngerman loadhyph-de-1996.tex\n"
              "% language.dat of a base installation\n"
              "dumylang\tdumyhyph.tex    %for testing a new language.\n"
              "nohyphenation\tzerohyph.tex    %a language with no patterns at all.\n");

    const std::string format = m_controller.FormatsFolder() + "/latex.fmt";
    const auto before = fs::last_write_time(format);
    // Initex rebuilds latex.fmt from the new language.dat. The format's modification time must
    // advance, and the log must show the German patterns being loaded.
    ASSERT_EQ(m_controller.Initex("latex.ltx"), 0) << m_console.Text();
    EXPECT_FALSE(PumpToEnd());
    EXPECT_NE(m_console.Text().find("INITeXing was successful"), std::string::npos)
        << m_console.Text();
    EXPECT_GT(fs::last_write_time(format), before);
    EXPECT_NE(m_console.Text().find("loadhyph/loadhyph-de-1996."), std::string::npos)
        << m_console.Text();

    dvi = TypesetDvi(doc);
    // With German patterns the word now breaks as Do-nau-dampf-...-ge-sell-, so "Donau-" no longer
    // appears as one piece.
    for (const char* piece : {"Do-", "nau-", "dampf-", "ge-", "sell-"})
        EXPECT_NE(dvi.find(piece), std::string::npos) << piece;
    EXPECT_EQ(dvi.find("Donau-"), std::string::npos);
}

}  // namespace
}  // namespace quire::wizards
