// Bibliography and MakeIndex with TeX Live's BibTeX, biber and makeindex: a document is
// typeset, the tool runs on its main file through the output pump, and the next runs print
// the references and the index, read back from the DVI file.

#include <gtest/gtest.h>

#include "app/core/tex_environment.h"
#include "platform/paths.h"
#include "preview/core/dvi_document.h"
#include "preview/core/text_search.h"
#include "recording_console.h"
#include "shell_tools.h"
#include "typeset/core/tool_runner.h"
#include "typeset_fixture.h"

using namespace quire::typeset;
using namespace quire::testing;
namespace fs = std::filesystem;
namespace platform = quire::platform;
namespace preview = quire::preview;

namespace {

// Two entries keyed knuth84 and lamport94. The plain style sorts them by author, so knuth84
// becomes [1].
const char* const kReferences =
    "@book{knuth84,\n  author = {Donald E. Knuth},\n  title = {The {\\TeX}book},\n"
    "  publisher = {Addison-Wesley},\n  year = {1984}\n}\n"
    "@book{lamport94,\n  author = {Leslie Lamport},\n  title = {{\\LaTeX}: A Document "
    "Preparation System},\n  publisher = {Addison-Wesley},\n  year = {1994}\n}\n";

// The fixture is its own tool host. It has no active window, saves always succeed and the main
// file is the project's current file, so every tool works on the main document.
class ToolsLiveTest : public TypesetFixture, public ToolHost {
protected:
    // The test is skipped unless the staged TeX programs and trees exist. Each staged program is
    // linked into the program folder, and biber is linked only when it was staged. HOME and
    // XDG_DATA_HOME point into the temporary root and inherited TeX variables are removed, so the
    // user's own setup does not steer the runs. The settings and the child environment are made
    // before the format is chosen, and the runner is made last from the finished settings with no
    // inherited variables.
    void SetUp() override {
        const std::string stage = QUIRE_STAGE_DIR;
        if (!fs::exists(stage + "/pdfetex") || !fs::exists(stage + "/texmf-wyn/formatserial"))
            GTEST_SKIP() << "the program directory is not staged (build stage_texlive)";
        for (const char* program : {"pdfetex", "tex", "bibtex", "biber", "makeindex"})
            if (fs::exists(stage + "/" + program))
                fs::create_symlink(stage + "/" + program, m_prog + program);
        fs::create_directory_symlink(stage + "/texmf-dist", m_prog + "texmf-dist");
        fs::create_directory_symlink(stage + "/texmf-wyn", m_prog + "texmf-wyn");
        setenv("XDG_DATA_HOME", (m_root.str() + "/data").c_str(), 1);
        setenv("HOME", (m_root.str() + "/home").c_str(), 1);
        fs::create_directories(m_root.str() + "/home");
        quire::app::RemoveInheritedTexVariables();
        ASSERT_TRUE(m_dataPaths.SetUp(m_prompter, m_console));
        m_settings.SetInstallationDefaults(m_dataPaths.DefaultTreeList(), m_prog, {});
        quire::app::SetChildEnvironment(m_dataPaths, m_settings);
        m_controller.CheckFormatsAtStartup(false);
        ASSERT_TRUE(m_controller.SelectFormat("latex")) << m_console.Text();
        m_console.Clear();
        m_runner = std::make_unique<ToolRunner>(
            ToolEnvironment{m_prog, m_settings, m_processes, m_console, m_prompter, {}}, *this);
    }

    std::string CurrentMainFile() override { return m_projects.current; }
    ActiveWindow Active() override { return {}; }
    bool SaveActiveDocument() override { return true; }

    std::string MainDocument(const std::string& name, const std::string& text) {
        std::string path = Document(name, text);
        // The document is recorded as its own main file and made current, so the host reports it
        // to the runner.
        m_projects.mainFiles[path] = path;
        m_projects.current = path;
        return path;
    }

    /// Typesets the main file; a rerun request of the result dialog is declined.
    void Typeset() {
        m_console.Clear();
        // A return value of 0 means the typeset run started. When the pump ends with the result
        // dialog pending, the run is finished with Done, so no rerun is made.
        ASSERT_EQ(m_controller.Typeset(m_projects.current, ""), 0);
        if (PumpToEnd())
            m_controller.FinishRun(ResultChoice::Done);
        ASSERT_NE(m_console.Text().find("Output written on"), std::string::npos)
            << m_console.Text();
    }

    /// Runs a tool through the pump; the console shows its output.
    void Tool(ToolOutcome (ToolRunner::*command)()) {
        m_console.Clear();
        // The member pointer selects RunBibliography or RunMakeIndex. The tool must start, and the
        // pump then runs it to its end so its output is in the console.
        ASSERT_EQ(((*m_runner).*command)(), ToolOutcome::Started);
        PumpToEnd();
    }

    /// The characters of every page of the main file's DVI file, as the previewer reads them.
    std::string DviText() {
        // A console of its own keeps font messages apart from the tool output that tests check.
        RecordingConsole console;
        preview::DviEnvironment env;
        env.fonts.lookup = [](const std::string& n, bool) { return Kpsewhich(n); };
        env.fonts.console = &console;
        preview::CDVIDoc doc(std::move(env));
        std::string dvi = platform::StripExtension(m_projects.current) + ".dvi";
        if (!doc.Open(dvi))
            return "<no DVI: " + console.Text() + ">";
        std::string text;
        for (int page = 0; page < doc.PageCount(); ++page)
            for (const preview::CharItem& c : doc.GetPageContent(page, false).characters)
                text += preview::ItemText(c.code);
        return text;
    }

    /// Typeset, Bibliography, Typeset twice; the final DVI text.
    std::string BibliographyCycle(ToolOutcome (ToolRunner::*command)()) {
        // After the tool, one run reads the ".bbl" file and a second run resolves the citations
        // from the new ".aux" file.
        Typeset();
        Tool(command);
        Typeset();
        Typeset();
        return DviText();
    }

    std::unique_ptr<ToolRunner> m_runner;
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

const std::string kCitingDocument =
    "\\documentclass{article}\n\\begin{document}\nAs \\cite{knuth84} and \\cite{lamport94} "
    "show.\n\\bibliographystyle{plain}\n\\bibliography{refs}\n\\end{document}\n";

}  // namespace

TEST_F(ToolsLiveTest, BibTeXFindsTheDatabaseBesideTheDocument) {
    Document("refs.bib", kReferences);
    MainDocument("paper.tex", kCitingDocument);
    Typeset();
    // Before BibTeX has run, the citations are unresolved and print as "[?]".
    EXPECT_TRUE(Contains(DviText(), "As[?]and[?]show.")) << DviText();
    Tool(&ToolRunner::RunBibliography);
    EXPECT_TRUE(Contains(m_console.Text(), "Database file #1: refs.bib")) << m_console.Text();
    Typeset();
    Typeset();
    std::string text = DviText();
    // The plain style numbers the entries by author.
    EXPECT_TRUE(Contains(text, "As[1]and[2]show.")) << text;
    EXPECT_TRUE(Contains(text, "[1]DonaldE.Knuth.")) << text;
    EXPECT_TRUE(Contains(text, "[2]LeslieLamport.")) << text;
}

TEST_F(ToolsLiveTest, BibTeXFindsTheDatabaseInTheBibInputFolderOnly) {
    const std::string refs = m_root.str() + "/shared refs";
    // The database lies only in a shared folder whose name has a blank, and the bibInput setting
    // points to it.
    WriteText(refs + "/refs.bib", kReferences);
    m_settings.bibInput = refs;
    MainDocument("paper.tex", kCitingDocument);
    std::string text = BibliographyCycle(&ToolRunner::RunBibliography);
    EXPECT_TRUE(Contains(text, "As[1]and[2]show.")) << text << "\n" << m_console.Text();
    EXPECT_TRUE(Contains(text, "[1]DonaldE.Knuth.")) << text;

    // Without the setting the database is not found; the standard style is found either way,
    // though the style folder setting names a folder of its own.
    fs::remove(m_docs + "/paper.bbl");
    m_settings.bibInput.clear();
    Tool(&ToolRunner::RunBibliography);
    EXPECT_TRUE(Contains(m_console.Text(), "I couldn't open database file refs.bib"))
        << m_console.Text();
    // The installation defaults set the style folder to the program folder's "TEXINPUT".
    // "plain.bst" is still found because the path given to BibTeX ends in a separator, which keeps
    // the standard search path.
    EXPECT_EQ(m_settings.bstInput, m_prog + "TEXINPUT");
    EXPECT_TRUE(Contains(m_console.Text(), "The style file: plain.bst")) << m_console.Text();
    EXPECT_FALSE(Contains(m_console.Text(), "couldn't open style file")) << m_console.Text();
}

TEST_F(ToolsLiveTest, BiberServesABiblatexDocument) {
    // biber is optional in the stage, so this test is skipped where it is absent.
    if (!fs::exists(m_prog + "biber"))
        GTEST_SKIP() << "biber is not installed";
    Document("refs.bib", kReferences);
    MainDocument("paper.tex",
                 "\\documentclass{article}\n\\usepackage[backend=biber,style=numeric]{biblatex}\n"
                 "\\addbibresource{refs.bib}\n\\begin{document}\nAs \\cite{knuth84} and "
                 "\\cite{lamport94} show.\n\\printbibliography\n\\end{document}\n");
    std::string text = BibliographyCycle(&ToolRunner::RunBibliography);
    EXPECT_TRUE(Contains(text, "As[1]and[2]show.")) << text;
    EXPECT_TRUE(Contains(text, "[1]DonaldE.Knuth.")) << text;
    // "References" is the heading that "\printbibliography" prints with the numeric style.
    EXPECT_TRUE(Contains(text, "References")) << text;
}

TEST_F(ToolsLiveTest, MakeIndexMakesTheIndexThatTheNextRunPrints) {
    MainDocument("book.tex",
                 "\\documentclass{article}\n\\usepackage{makeidx}\n\\makeindex\n"
                 "\\begin{document}\nZebras\\index{zebra} and aardvarks\\index{aardvark}.\n"
                 "\\printindex\n\\end{document}\n");
    Typeset();
    // The first run writes the raw index file. makeindex then sorts it into "book.ind", which the
    // next run prints with the page numbers joined to the words.
    EXPECT_TRUE(fs::exists(m_docs + "/book.idx"));
    Tool(&ToolRunner::RunMakeIndex);
    EXPECT_TRUE(fs::exists(m_docs + "/book.ind")) << m_console.Text();
    EXPECT_TRUE(Contains(m_console.Text(), "Generating output file book.ind")) << m_console.Text();
    Typeset();
    std::string text = DviText();
    EXPECT_TRUE(Contains(text, "Index")) << text;
    EXPECT_TRUE(Contains(text, "aardvark,1")) << text;
    EXPECT_TRUE(Contains(text, "zebra,1")) << text;
}

TEST_F(ToolsLiveTest, TheShippedTemplatesTypesetWithoutErrors) {
    const fs::path templates = fs::path(QUIRE_STAGE_DIR) / "Templates";
    std::vector<std::string> names;
    // The shipped templates are listed and sorted, and the list must match these five names
    // exactly.
    for (const auto& entry : fs::directory_iterator(templates))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"article.tex", "book.tex", "letter.tex",
                                               "report.tex", "slides.tex"}));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        MainDocument(name, ReadText(templates / name));
        Typeset();
        EXPECT_TRUE(Contains(m_console.Text(), "Typesetting was successful")) << m_console.Text();
        // TeX starts its error lines with "! ", so this looks for any error in the log.
        EXPECT_FALSE(Contains(m_console.Text(), "\n! ")) << m_console.Text();
        // More than 20 characters show that each template put real text on its pages.
        EXPECT_GT(DviText().size(), 20u);
    }
}
