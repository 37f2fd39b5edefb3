// Typeset runs with TeX Live's engine: each test has its own program
// directory, whose formats the program makes at start-up with its own INITeX
// runs, and runs documents through the controller and the output pump with
// the console, the prompter and the windows faked.

#include <gtest/gtest.h>

#include "app/core/file_lookup.h"
#include "app/core/tex_environment.h"
#include "http_server.h"
#include "packages/core/jitdb.h"
#include "packages/core/package_installer.h"
#include "platform/paths.h"
#include "test_gpg.h"
#include "test_repository.h"
#include "typeset/core/formats.h"
#include "typeset/core/missing_files.h"
#include "typeset_fixture.h"

using namespace quire::typeset;
using namespace quire::testing;
namespace fs = std::filesystem;
namespace platform = quire::platform;

namespace {

// Records the lines of each missing-input prompt and answers false for every missing font.
struct RecordingMissingFiles : MissingFileHandler {
    std::vector<std::vector<std::string>> inputs;
    void OnMissingInput(const std::vector<std::string>& lines) override { inputs.push_back(lines); }
    bool OnMissingFont(const std::vector<std::string>&) override { return false; }
};

class TypesetLiveTest : public TypesetFixture {
protected:
    // Each test gets its own program folder: the engines and the staged trees are linked in, while
    // formats and other generated files land under m_prog, which belongs to this test alone.
    void SetUp() override {
        const std::string stage = QUIRE_STAGE_DIR;
        if (!fs::exists(stage + "/pdfetex") || !fs::exists(stage + "/texmf-wyn/formatserial"))
            GTEST_SKIP() << "the program directory is not staged (build stage_texlive)";
        for (const char* program : {"pdfetex", "tex"})
            fs::create_symlink(stage + "/" + program, m_prog + program);
        fs::create_directory_symlink(stage + "/texmf-dist", m_prog + "texmf-dist");
        fs::create_directory_symlink(stage + "/texmf-wyn", m_prog + "texmf-wyn");
        // XDG_DATA_HOME and HOME point into the temporary root; both names are in the fixture's
        // saved list, so they are restored after the test.
        setenv("XDG_DATA_HOME", (m_root.str() + "/data").c_str(), 1);
        setenv("HOME", (m_root.str() + "/home").c_str(), 1);
        fs::create_directories(m_root.str() + "/home");
        quire::app::RemoveInheritedTexVariables();
        ASSERT_TRUE(m_dataPaths.SetUp(m_prompter, m_console));
        m_settings.SetInstallationDefaults(m_dataPaths.DefaultTreeList(), m_prog, {});
        quire::app::SetChildEnvironment(m_dataPaths, m_settings);

        // Makes the formats with the program's own runs; SelectFormat must then find "latex", and
        // the console is cleared so each test sees only its own output.
        m_controller.CheckFormatsAtStartup(false);
        ASSERT_TRUE(m_controller.SelectFormat("latex")) << m_console.Text();
        m_console.Clear();
    }

    /// A document of a project of its own.
    std::string ProjectDocument(const std::string& name, const std::string& text) {
        // The document is the main file of its own project and the current main file, so a typeset
        // run treats it as the project root.
        std::string path = Document(name, text);
        m_projects.mainFiles[path] = path;
        m_projects.current = path;
        return path;
    }

    // Checks for the text anywhere in the console, not only on the last line.
    bool Has(const std::string& text) const {
        return m_console.Text().find(text) != std::string::npos;
    }
    /// Lets the prompt watch see the console quiet.
    void Quiet() { m_now = m_console.LastOutputTime() + TypesetConsole::kQuietMs + 1; }

    // The smallest LaTeX document that gives one page.
    const std::string kLatexDocument =
        "\\documentclass{article}\n\\begin{document}\nHello.\n\\end{document}\n";
};

}  // namespace

TEST_F(TypesetLiveTest, StartUpMakesTheFormatsWithTheProgramsOwnInitexRuns) {
    // The formats folder sits under texmf-var in the program folder and is named after the engine,
    // pdfetex.
    std::string folder = m_controller.FormatsFolder();
    EXPECT_EQ(folder, m_prog + "texmf-var/formats/pdfetex");
    EXPECT_TRUE(fs::exists(folder + "/latex.fmt"));
    EXPECT_TRUE(fs::exists(folder + "/plain.fmt"));
    // LaTeX needs the e-TeX extensions, which the LaTeX format run switches on.
    EXPECT_NE(ReadText(folder + "/latex.log").find("entering extended mode"), std::string::npos);
    std::vector<std::string> names;
    // The menu texts are sorted because this test does not rely on the order of the menu items;
    // each has three leading spaces.
    for (const auto& item : m_controller.Formats().MenuItems())
        names.push_back(item.text);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"   LaTeX", "   Plain TeX"}));
    // The serial read from the maker tree must equal the FormatSerial value saved in the profile,
    // with -1 only as the fallback when none is saved.
    auto serial = ReadFormatSerial(m_dataPaths.MakerTree() + "/formatserial");
    ASSERT_TRUE(serial);
    EXPECT_EQ(m_profile.GetInt("Settings", "FormatSerial", -1), *serial);

    // A second start finds everything in place.
    m_controller.CheckFormatsAtStartup(false);
    // An empty console shows that the second check neither rebuilt a format nor printed anything.
    EXPECT_EQ(m_console.Text(), "");
}

TEST_F(TypesetLiveTest, LatexDocumentTypesetsWithTheProgramsFormat) {
    std::string doc = ProjectDocument("doc.tex", kLatexDocument);
    m_controller.TypesetCommand(doc);
    // The command line names the engine by full path but the document by bare name, which works
    // because the run's folder is the documents folder.
    EXPECT_EQ(m_controller.Run().commandLine,
              m_prog + "pdfetex -8bit -src-specials -progname=latex \"&latex\" \"doc.tex\"");
    EXPECT_EQ(m_controller.Run().folder, m_docs);
    // nullopt means the run ended without asking for a result dialog.
    EXPECT_FALSE(PumpToEnd());

    std::string text = m_console.Text();
    // rfind with position 0 checks that the console starts with the heading followed at once by
    // the engine's banner.
    EXPECT_EQ(text.rfind("*** Typesetting " + doc + " ***\nThis is pdfTeX", 0), 0u) << text;
    EXPECT_TRUE(Has("Output written on doc.dvi (1 page"));
    EXPECT_TRUE(text.ends_with(
        ".\n\nTypesetting was successful\n----------------------------------------\n"))
        << text;
    EXPECT_FALSE(Has("kdebug:"));
    std::string dvi = ReadText(m_docs + "/doc.dvi");
    // With -src-specials the DVI carries "src:" specials that point back into the source.
    EXPECT_NE(dvi.find("src:"), std::string::npos);  // source specials for the previewer

    ASSERT_EQ(m_projects.rebuilds.size(), 1u);
    const auto& files = m_projects.rebuilds[0].second;
    // Files are listed as the engine opened them, so the document appears relative to the run
    // folder as "./doc.tex".
    EXPECT_NE(std::find(files.begin(), files.end(), "./doc.tex"), files.end());
    EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                            [](const std::string& f) { return f.ends_with("/article.cls"); }));
    // After a successful DVI run the windows are brought to front, the output bar is hidden, then
    // the DVI is opened, in that order.
    EXPECT_EQ(m_windows.events,
              (std::vector<std::string>{"front", "hide", "open " + m_docs + "/doc.dvi"}));
}

TEST_F(TypesetLiveTest, ErrorInAnInputFileOpensThatFileAtItsLine) {
    std::string part;
    for (int i = 1; i <= 11; ++i)
        part += "Line " + std::to_string(i) + ".\n";
    part += "\\undefinedmacro\n";
    WriteText(m_docs + "/chap/part.tex", part);
    std::string doc = ProjectDocument(
        "doc.tex",
        "\\documentclass{article}\n\\begin{document}\n\\input{chap/part}\n\\end{document}\n");
    m_controller.TypesetCommand(doc);
    // The engine stops at its "? " error prompt; the prompter is then scripted to answer Yes to
    // the error question once the console has been quiet.
    ASSERT_TRUE(PumpUntilLastLine("? "));
    m_prompter.Expect(std::string(kErrorQuestion), platform::kYes);
    Quiet();
    EXPECT_FALSE(PumpToEnd());
    EXPECT_TRUE(m_prompter.AllAnswered());
    EXPECT_TRUE(Has("! Undefined control sequence.\nl.12 \\undefinedmacro\n")) << m_console.Text();
    // The Yes answer shows up as "e" typed at the prompt, followed by the error line in the
    // included file.
    EXPECT_TRUE(Has("? e\n*** ERROR Line 12 in chap/part.tex\n")) << m_console.Text();
    // The jump uses the included file's full path, not the main document's.
    EXPECT_EQ(m_editor.jumps,
              (std::vector<std::pair<std::string, int>>{{m_docs + "/chap/part.tex", 12}}));
    EXPECT_FALSE(Has("Typesetting was successful"));
    // A failed run asks for no dialog and opens nothing.
    EXPECT_TRUE(m_windows.events.empty());  // no result dialog, nothing opened
}

TEST_F(TypesetLiveTest, CrossReferencesAskForASecondRunOnlyOnce) {
    std::string doc = ProjectDocument("doc.tex",
                                      "\\documentclass{article}\n\\begin{document}\n"
                                      "\\section{One}\\label{one}\nSee section~\\ref{one}.\n"
                                      "\\end{document}\n");
    // The \ref to a label written in the same run leaves the reference unresolved, so the first
    // run proposes a second one.
    m_controller.TypesetCommand(doc);
    auto dialog = PumpToEnd();
    ASSERT_TRUE(dialog) << m_console.Text();
    EXPECT_EQ(dialog->text, std::string(kCrossReferenceNote));
    EXPECT_EQ(dialog->proposed, ResultChoice::TypesetAgain);
    // The note is the last text in the console, right after the rule.
    EXPECT_TRUE(
        m_console.Text().ends_with(std::string(kRuleText) + std::string(kCrossReferenceNote)));

    // Choosing TypesetAgain starts the second run; it ends without a dialog and without the note,
    // so the note is asked for only once.
    m_controller.FinishRun(ResultChoice::TypesetAgain);
    EXPECT_FALSE(PumpToEnd());
    EXPECT_TRUE(Has("Typesetting was successful"));
    EXPECT_FALSE(Has("cross-referencing"));

    // Plain TeX never gets the note, even when its run changes a contents file.
    ASSERT_TRUE(m_controller.SelectFormat("plain"));
    // Writes the time into a .toc file, so the file changes on every run, yet a Plain TeX run
    // still gets no note.
    std::string plain =
        ProjectDocument("plain.tex",
                        "\\immediate\\openout1=\\jobname.toc \\immediate\\write1{\\the\\time}"
                        "\\immediate\\closeout1 Hello.\\bye\n");
    m_controller.TypesetCommand(plain);
    EXPECT_EQ(m_controller.Run().commandLine,
              m_prog + "pdfetex -8bit -src-specials -progname=plain \"&plain\" \"plain.tex\"");
    EXPECT_FALSE(PumpToEnd());
    EXPECT_TRUE(fs::exists(m_docs + "/plain.toc"));
    EXPECT_TRUE(Has("Typesetting was successful"));
    EXPECT_FALSE(Has("cross-referencing"));
}

TEST_F(TypesetLiveTest, MissingInputFilePromptIsRecognisedAndTypingANameContinues) {
    RecordingMissingFiles missing;
    m_controller.SetMissingFileHandler(&missing);
    Document("other.tex", "\\typeout{OTHER FILE READ}Other.\n");
    std::string doc = ProjectDocument(
        "doc.tex",
        "\\documentclass{article}\n\\begin{document}\n\\input{nosuchfile}\n\\end{document}\n");
    m_controller.TypesetCommand(doc);
    // \input of a missing file leaves the engine at its "Enter file name: " prompt.
    ASSERT_TRUE(PumpUntilLastLine("Enter file name: "));
    // With the console quiet, one Idle lets the prompt watch hand the prompt's lines to the
    // handler, with the prompt itself first.
    Quiet();
    m_controller.Idle(m_now);
    ASSERT_EQ(missing.inputs.size(), 1u);
    EXPECT_EQ(missing.inputs[0][0], "Enter file name: ");
    EXPECT_TRUE(
        std::any_of(missing.inputs[0].begin(), missing.inputs[0].end(), [](const std::string& l) {
            return l.find("File `nosuchfile.tex' not found.") != std::string::npos;
        }));
    // The installer's "No" disarms the watch and leaves the engine waiting.
    m_console.DisarmPromptWatch();
    EXPECT_TRUE(m_controller.Running());

    // Typing "other" and a carriage return through the console answers the engine's prompt, so it
    // reads other.tex and goes on.
    for (char c : std::string("other\r"))
        m_console.OnChar(c);
    EXPECT_FALSE(PumpToEnd());
    EXPECT_TRUE(Has("Enter file name: other\n")) << m_console.Text();
    EXPECT_TRUE(Has("OTHER FILE READ"));
    EXPECT_TRUE(Has("Typesetting was successful"));
}

TEST_F(TypesetLiveTest, EscapeEndsTheRunAsAFailure) {
    std::string doc =
        ProjectDocument("doc.tex",
                        "\\documentclass{article}\n\\begin{document}\n\\typein[\\answer]{Waiting}\n"
                        "\\end{document}\n");
    m_controller.TypesetCommand(doc);
    // \typein stops the engine waiting for input after printing "\answer=".
    ASSERT_TRUE(PumpUntilText("\\answer="));
    // Escape kills the engine; the run then ends with a dialog that reports errors and proposes
    // Done.
    m_console.OnKeyDown(TypesetConsole::Key::Escape, false);
    auto dialog = PumpToEnd();
    EXPECT_TRUE(Has("\\answer=\nTypesetter process aborted\n")) << m_console.Text();
    EXPECT_FALSE(Has("Typesetting was successful"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->text, std::string(kResultErrorsText));
    EXPECT_EQ(dialog->proposed, ResultChoice::Done);
}

TEST_F(TypesetLiveTest, PdfModeWritesAPdfAndHandsItToTheViewer) {
    std::string viewed = m_root.str() + "/viewed";
    // The viewer script writes its arguments to a file, which shows what the controller passed to
    // it.
    WriteShellScript(m_root.str() + "/viewer", "echo \"$@\" > '" + viewed + "'\n");
    m_viewer.SetCommand(m_root.str() + "/viewer");
    std::string doc = ProjectDocument("doc.tex", kLatexDocument);
    m_controller.ChooseMode("PDF");
    m_controller.TypesetCommand(doc);
    EXPECT_FALSE(PumpToEnd());

    std::string pdf = m_docs + "/doc.pdf";
    EXPECT_EQ(ReadText(pdf).rfind("%PDF", 0), 0u);
    EXPECT_TRUE(Has("Output written on doc.pdf"));
    // The full search trace went to the log.
    EXPECT_EQ(m_console.Text().rfind("*** Typesetting " + doc + " ***\nThis is pdfTeX", 0), 0u)
        << m_console.Text();
    EXPECT_FALSE(Has("kdebug:"));
    EXPECT_FALSE(Has("ls-R"));
    // The PDF is added to the project, and the project is rebuilt once from the run's file list.
    EXPECT_EQ(m_projects.added, std::vector<std::string>{pdf});
    ASSERT_EQ(m_projects.rebuilds.size(), 1u);
    const auto& files = m_projects.rebuilds[0].second;
    EXPECT_NE(std::find(files.begin(), files.end(), "./doc.tex"), files.end());
    // Waits up to 500 × 10 ms = 5 s for the viewer script to write its file.
    for (int i = 0; i < 500 && !fs::exists(viewed); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadText(viewed), pdf + "\n");

    // The toolbar's PDF command does the same from the DVI mode, which it keeps.
    m_controller.ChooseMode("DVI");
    // Removing the PDF first makes its existence after PdfCommand prove that a new one was
    // written.
    fs::remove(pdf);
    m_controller.PdfCommand();
    EXPECT_EQ(m_controller.Mode(), "DVI");
    EXPECT_FALSE(PumpToEnd());
    EXPECT_TRUE(fs::exists(pdf));
}

namespace {

// A package the system's TeX Live lacks, with one requirement, installed from a signed
// repository on a loopback server into the program's tree: the next run finds both.
TEST_F(TypesetLiveTest, APackageInstalledFromARepositoryIsFoundByTheNextRun) {
    // Links kpathsearch into the program folder before the file lookup below is built on it.
    fs::create_symlink(std::string(QUIRE_STAGE_DIR) + "/kpathsearch", m_prog + "kpathsearch");
    TestGpg gpg;
    const std::string key = gpg.MakeKey("repo");
    ASSERT_FALSE(key.empty());
    const fs::path www = m_root.path() / "www";
    TestRepository repository(www / "tlnet");
    // quirefoo requires quirebar, both as a package dependency and through \RequirePackage in its
    // style file.
    RepoPackage foo;
    foo.name = "quirefoo";
    foo.depends = {"quirebar"};
    foo.files["tex/latex/quirefoo/quirefoo.sty"] =
        "\\ProvidesPackage{quirefoo}\\RequirePackage{quirebar}\n"
        "\\newcommand\\foo{Text from the repository.}\n";
    RepoPackage bar;
    bar.name = "quirebar";
    bar.files["tex/latex/quirebar/quirebar.sty"] =
        "\\ProvidesPackage{quirebar}\\newcommand\\barbar{And its requirement.}\n";
    repository.Add(foo);
    repository.Add(bar);
    // The repository is signed with the key made above, which is the only keyring the source is
    // given.
    ASSERT_TRUE(repository.Write(&gpg, "repo"));
    HttpServer server(www);
    ASSERT_FALSE(server.Url().empty());

    quire::app::TexFileLookup lookup(m_prog);
    // Before the install the style file is not found, so the later run can find it only through
    // the install.
    EXPECT_EQ(lookup.Find("quirefoo.sty", false), "");
    quire::packages::OpenOnDemandRepository::Config config;
    config.location = server.Url() + "/tlnet";
    config.workFolder = m_dataPaths.VarTree() + "/tlpkg/repository";
    config.keyrings = {key};
    // The installer writes into the program's own texmf tree, which is listed as the source's own
    // tree.
    config.release = 2022;
    config.console = &m_console;
    config.findFile = [&](const std::string& name) { return lookup.Find(name, false); };
    config.ownTrees = {m_prog + "texmf"};
    quire::packages::OpenOnDemandRepository source(config);
    quire::packages::InstallerSetup setup;
    setup.roots.tdsPath = m_dataPaths.TdsPath();
    setup.roots.programDirectory = m_prog;
    setup.localDataPath = m_dataPaths.LocalDataPath();
    setup.console = &m_console;
    setup.prompter = &m_prompter;
    setup.repository = &source;
    // The install runs this after changing files, so the lookup's databases see the new files.
    setup.regenerateDatabases = [&] {
        quire::app::RegeneratePackageDatabases(m_dataPaths, lookup);
    };
    quire::packages::PackageInstaller installer(setup);
    installer.Gather();
    // Installing quirefoo by name also brings in quirebar, which the run below needs for \barbar.
    ASSERT_TRUE(installer.InstallByName("quirefoo", false)) << m_console.Text();
    installer.FinishChanges();
    // The install lands in the program's texmf tree, where the lookup now finds it.
    EXPECT_EQ(lookup.Find("quirefoo.sty", false), m_prog + "texmf/tex/latex/quirefoo/quirefoo.sty");
    m_console.Clear();

    std::string doc = ProjectDocument(
        "doc.tex",
        "\\documentclass{article}\n\\usepackage{quirefoo}\n\\begin{document}\n\\foo\\ "
        "\\barbar\n\\end{document}\n");
    m_controller.TypesetCommand(doc);
    EXPECT_FALSE(PumpToEnd());
    EXPECT_TRUE(Has("Typesetting was successful")) << m_console.Text();
    // The engine's console lines show both style files read from the installed tree.
    EXPECT_TRUE(Has("texmf/tex/latex/quirefoo/quirefoo.sty")) << m_console.Text();
    EXPECT_TRUE(Has("texmf/tex/latex/quirebar/quirebar.sty")) << m_console.Text();
}

}  // namespace

namespace {

// A document that loads two packages the system's TeX Live lacks, one of them in a file it
// reads: the run stops at the first, one question offers both, both are installed from a
// signed repository on a loopback server, and the run starts again and succeeds.
TEST_F(TypesetLiveTest, MissingPackagesAreInstalledTogetherAndTheRunStartsAgain) {
    fs::create_symlink(std::string(QUIRE_STAGE_DIR) + "/kpathsearch", m_prog + "kpathsearch");
    TestGpg gpg;
    const std::string key = gpg.MakeKey("repo");
    ASSERT_FALSE(key.empty());
    const fs::path www = m_root.path() / "www";
    TestRepository repository(www / "tlnet");
    // quireunused is in the repository but not used by the document, so it must not be installed.
    for (const std::string name : {"quirefoo", "quirebaz", "quireunused"}) {
        RepoPackage package;
        package.name = name;
        package.files["tex/latex/" + name + "/" + name + ".sty"] =
            "\\ProvidesPackage{" + name + "}\\newcommand\\" + name.substr(5) + "{From " + name +
            ".}\n";
        repository.Add(package);
    }
    ASSERT_TRUE(repository.Write(&gpg, "repo"));
    HttpServer server(www);
    ASSERT_FALSE(server.Url().empty());

    quire::app::TexFileLookup lookup(m_prog);
    quire::packages::OpenOnDemandRepository::Config config;
    config.location = server.Url() + "/tlnet";
    config.workFolder = m_dataPaths.VarTree() + "/tlpkg/repository";
    config.keyrings = {key};
    config.release = 2022;
    config.console = &m_console;
    config.findFile = [&](const std::string& name) { return lookup.Find(name, false); };
    config.ownTrees = {m_prog + "texmf"};
    quire::packages::OpenOnDemandRepository source(config);
    // Opening the repository fetches and checks its database; a null repository fails the test.
    const quire::packages::TexLiveRepository* repo = source.Repository();
    ASSERT_TRUE(repo) << m_console.Text();

    // The database of missing files, written from the repository at start-up.
    const std::string tpm = platform::JoinPath(m_dataPaths.TdsPath(), "tpm");
    // Writes the database of missing files into the tpm folder and returns its id, which is also
    // saved in the profile as JitDbId.
    const std::string id = quire::packages::SetUpMissingFileDatabase(
        &repo->Database(), config.location,
        [&](const quire::packages::TlpdbPackage& p) { return repo->ContainerAddress(p); }, tpm,
        m_profile, m_console);
    ASSERT_FALSE(id.empty()) << m_console.Text();
    EXPECT_EQ(m_profile.GetString("Settings", "JitDbId", ""), id);

    InstallerMissingFileServices::Config services;
    services.jitdbPath = platform::JoinPath(tpm, "jitdb.txt");
    services.programDirectory = m_prog;
    services.tdsPath = m_dataPaths.TdsPath();
    // Network access is always reported as available.
    services.netAccess = [] { return true; };
    // Builds a fresh installer setup on each call, pointing at the same repository source and
    // databases as above.
    services.installerSetup = [&] {
        quire::packages::InstallerSetup setup;
        setup.roots.tdsPath = m_dataPaths.TdsPath();
        setup.roots.programDirectory = m_prog;
        setup.localDataPath = m_dataPaths.LocalDataPath();
        setup.console = &m_console;
        setup.prompter = &m_prompter;
        setup.repository = &source;
        setup.regenerateDatabases = [&] {
            quire::app::RegeneratePackageDatabases(m_dataPaths, lookup);
        };
        return setup;
    };
    services.findFile = [&](const std::string& name) { return lookup.Find(name, false); };
    InstallerMissingFileServices programServices(services);
    // The installer becomes the missing-file handler, so the engine's prompt for a missing style
    // file goes to it.
    MissingFileInstaller installer(m_controller, m_console, m_profile, m_prompter, programServices);
    m_controller.SetMissingFileHandler(&installer);
    m_console.Clear();

    std::string doc = ProjectDocument("doc.tex",
                                      "\\documentclass{article}\n\\usepackage{quirefoo}\n"
                                      "\\input{preamble}\n\\begin{document}\n\\foo\\ "
                                      "\\baz\n\\end{document}\n");
    // quirebaz is loaded from preamble.tex, so it is found only by looking past the main document.
    Document("preamble.tex", "\\usepackage{quirebaz}\n");
    // Two questions are expected in this order: first whether to look for the missing package,
    // then one question naming both packages.
    m_prompter.Expect(
        "The typesetter couldn't find the file `quirefoo.sty' required to typeset your "
        "document\n\nWould you like to have Quire try to automatically determine what package "
        "to install to correct this?\n",
        platform::kYes);
    m_prompter.Expect("The document needs 2 packages: quirefoo, quirebaz.\nInstall them now?",
                      platform::kYes);
    m_controller.TypesetCommand(doc);
    // The run stops at the first missing style file, quirefoo.sty, with the engine waiting for a
    // file name.
    ASSERT_TRUE(PumpUntilLastLine("Enter file name: "));
    EXPECT_TRUE(Has("! LaTeX Error: File `quirefoo.sty' not found."));
    Quiet();
    // One Idle with the console quiet hands the prompt to the installer, which asks both
    // questions, installs both packages and starts the run again; PumpToEnd then follows the new
    // run.
    m_controller.Idle(m_now);
    EXPECT_FALSE(PumpToEnd());
    EXPECT_TRUE(m_prompter.AllAnswered());
    EXPECT_TRUE(Has("Typesetting was successful")) << m_console.Text();
    EXPECT_TRUE(Has("texmf/tex/latex/quirebaz/quirebaz.sty")) << m_console.Text();
    EXPECT_TRUE(fs::exists(m_prog + "texmf/tex/latex/quirefoo/quirefoo.sty"));
    // Only the packages the document needs were installed.
    EXPECT_FALSE(fs::exists(m_prog + "texmf/tex/latex/quireunused"));
}

}  // namespace
