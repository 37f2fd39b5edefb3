// Missing files during typesetting: the names read from the engine's last lines, the classes
// and packages read from a document, the questions and the lookup-and-install through fake
// installers, and whole runs of a scripted engine that stop for a missing file.

#include "typeset/core/missing_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/paths.h"
#include "typeset_fixture.h"

using namespace quire::typeset;
using namespace quire::testing;
namespace fs = std::filesystem;
namespace platform = quire::platform;

namespace {

// Each vector lists lines newest first, starting with the prompt. The name is searched for from
// the front, so in the third case b.cls at index 1 wins over a.sty at index 2. Only the first ten
// entries are searched, so far.sty at index 10 is missed. A name needs both its opening backquote
// and the closing words of its message.
TEST(MissingFileNames, InputNameFromTheLastLines) {
    using Lines = std::vector<std::string>;
    const std::string prompt = "Enter file name: ";
    struct Case {
        Lines lines;
        std::string name;
    } cases[] = {
        {{prompt, "", "! LaTeX Error: File `foo.sty' not found."}, "foo.sty"},
        {{"Please type another input file name: ", "! I can't find file `chap 1.tex'."},
         "chap 1.tex"},
        // The last line is looked at first.
        {{prompt, "! LaTeX Error: File `b.cls' not found.",
          "! LaTeX Error: File `a.sty' not found."},
         "b.cls"},
        // Both parts of a message are needed.
        {{prompt, "! LaTeX Error: File `foo.sty' is missing."}, ""},
        {{prompt, "! I can't find file `foo.tex"}, ""},
        // The apostrophe before the backquote: no name.
        {{prompt, "' not found File `foo.sty"}, ""},
        // Only ten lines are looked at.
        {{prompt, "1", "2", "3", "4", "5", "6", "7", "8", "9",
          "! LaTeX Error: File `far.sty' not found."},
         ""},
    };
    // back() is the oldest line, which holds the error message in most of these cases.
    for (const Case& c : cases)
        EXPECT_EQ(MissingInputName(c.lines), c.name) << c.lines.back();
}

// From "! Font \NAME=FILE SIZE not loadable" the file name gets ".tfm" added. SIZE may be a bare
// number or "at 12.0pt", and the error line may sit behind "<to be read again>". Without a size
// before "not loadable" there is no name.
TEST(MissingFileNames, FontNameFromTheErrorLine) {
    using Lines = std::vector<std::string>;
    struct Case {
        Lines lines;
        std::string name;
    } cases[] = {
        {{"? ", "! Font \\T1/cmr/m/n/10=ecrm1000 10 not loadable: Metric (TFM) file not found."},
         "ecrm1000.tfm"},
        {{"? ", "<to be read again>", "! Font \\x=ptmr8t at 12.0pt not loadable: Bad metric"},
         "ptmr8t.tfm"},
        {{"? ", "! Font \\x=ecrm1000 not loadable"}, ""},  // no size before the words
        {{"? ", "! Undefined control sequence."}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MissingFontName(c.lines), c.name) << c.lines.back();
}

TEST(DocumentPackages, FromTheMainFileAndTheFilesItReads) {
    TempDir dir;
    const fs::path root = dir.path();
    WriteText(root / "main.tex",
              "\\documentclass[a4paper,11pt]{report} % \\usepackage{commented}\n"
              "\\usepackage[utf8]{inputenc}\r\n"
              "\\usepackage{alpha, beta ,\n"
              "  gamma}\n"
              "\\usepackage[opt={x,y]z}]{delta}\\usepackagex{no}\n"
              "100\\% \\usepackage{epsilon}\\\\%\\usepackage{no}\n"
              "\\newcommand\\x[1]{\\usepackage{#1}\\input{#1}}\n"
              "\\input{chap/one}\n"
              "\\include{two}\n"
              "\\input three \\input{main} \\input{missing} \\input{/nowhere/at/all}\n");
    // The file reads itself and main.tex again, and both must be skipped rather than read in a
    // loop. Missing and absolute paths that do not exist add nothing.
    WriteText(root / "chap/one.tex",
              "\\RequirePackage{zeta}\\input{chap/one.tex}\\input{main.tex}");
    // alpha was already found in main.tex, so only eta is new here.
    WriteText(root / "two.tex", "\\usepackage{alpha}\\usepackage{eta}");
    WriteText(root / "three.tex", "\\usepackage{theta}");
    EXPECT_EQ(DocumentPackageFiles((root / "main.tex").string()),
              (std::vector<std::string>{"report.cls", "inputenc.sty", "alpha.sty", "beta.sty",
                                        "gamma.sty", "delta.sty", "epsilon.sty", "zeta.sty",
                                        "eta.sty", "theta.sty"}));
    // A main file that cannot be read gives an empty list.
    EXPECT_TRUE(DocumentPackageFiles((root / "gone.tex").string()).empty());
}

// The program's side: a missing-file database, local package copies and installers that
// record what they are asked to do.
struct FakeServices : MissingFileServices {
    // The paths handed to the installer: the missing-file database, the program folder where local
    // package copies are looked for, and the tree root with a trailing slash.
    std::string jitdb, programDirectory, tdsPath;
    bool net = true;
    std::set<std::string> texFiles;  // files the TeX system finds
    // The result every InstallPackageFile call returns.
    bool packageFileResult = true;
    std::vector<std::string> failing;  // repository packages that fail to install
    // Each local copy the installer asks to install, with its ask flag, in call order.
    std::vector<std::pair<std::string, bool>> packageFiles;
    // The names of each InstallPackages call, one entry per call, so a single batch for two
    // packages shows as one entry.
    std::vector<std::vector<std::string>> batches;
    // Runs after each batch is recorded. The engine tests use it to create the marker, so the
    // rerun succeeds.
    std::function<void()> onInstall;
    // Counted by JitDbPath and FindFile only, so zero proves that no lookup was made.
    int asked = 0;  // calls that need the database or the TeX system

    std::string JitDbPath() override {
        ++asked;
        return jitdb;
    }
    std::string ProgramDirectory() override { return programDirectory; }
    std::string TdsPath() override { return tdsPath; }
    bool NetAccess() override { return net; }
    bool InstallPackageFile(const std::string& path, bool ask) override {
        packageFiles.emplace_back(path, ask);
        return packageFileResult;
    }
    // Every name listed in failing is returned as failed, and all other names succeed.
    std::vector<std::string> InstallPackages(const std::vector<std::string>& names) override {
        batches.push_back(names);
        std::vector<std::string> failed;
        for (const std::string& name : names)
            if (std::find(failing.begin(), failing.end(), name) != failing.end())
                failed.push_back(name);
        if (onInstall)
            onInstall();
        return failed;
    }
    // Names in texFiles count as installed and get a path under "/texmf/"; any other name gives
    // "".
    std::string FindFile(const std::string& name) override {
        ++asked;
        return texFiles.count(name) ? "/texmf/" + name : "";
    }
};

// The name replaces the first "%s" in kMissingFileQuestion, so the text must contain one;
// otherwise find gives npos and replace throws.
std::string Question(const std::string& name) {
    std::string text(kMissingFileQuestion);
    return text.replace(text.find("%s"), 2, name);
}

// The exact text of the "Found it!" question for a package, as the installer is expected to show
// it.
std::string Found(const std::string& package) {
    return "Found it!\nYou need package: " + package + "\nWould you like to install that now?";
}

class MissingFilesTest : public TypesetFixture {
protected:
    // m_services is declared before m_installer, so it is built before the installer receives a
    // reference to it.
    MissingFilesTest() : m_installer(m_controller, m_console, m_profile, m_prompter, m_services) {
        // A no-op sleep keeps the controller's waits from slowing the tests.
        m_controller.SetSleep([](int) {});
        m_calls = m_root.str() + "/calls.log";
        // A format file must exist before InitializeFormats, or there would be no latex format to
        // typeset with.
        WriteText(m_controller.FormatsFolder() + "/latex.fmt", "fmt");
        m_controller.InitializeFormats();
        m_controller.SetMissingFileHandler(&m_installer);
        m_services.jitdb = m_root.str() + "/tds/tpm/jitdb.txt";
        m_services.programDirectory = m_prog;
        m_services.tdsPath = m_root.str() + "/tds/";
        // alpha, gamma and ec come from a local /repo, while beta comes from a remote https host
        // and provides both beta.sty and beta2.sty. The tests rely on this split: beta cannot be
        // installed without network access.
        WriteText(m_services.jitdb,
                  "ID: r10 w1 /repo\n"
                  "-\nurl: /repo/archive/alpha.tar.xz\nName: alpha\nFiles:  alpha.sty \n"
                  "-\nurl: https://host/archive/beta.tar.xz\nName: beta\n"
                  "Files:  beta.sty beta2.sty \n"
                  "-\nurl: /repo/archive/gamma.tar.xz\nName: gamma\nFiles:  gamma.sty \n"
                  "-\nurl: /repo/archive/ec.tar.xz\nName: ec\nFiles:  ecrm1000.tfm \n");
    }

    /// A scripted engine: once marker exists the run succeeds, before that it stops with the
    /// given lines and waits for an answer.
    void Engine(const std::string& marker, const std::string& stop) {
        // Each run appends CALL to the log. Once marker exists the script prints "all there" and
        // exits 0; before that it prints stop, waits for one input line and exits 1. stop sits
        // inside printf's single quotes, so tests write line ends as \n and a quote as '"'"'.
        WriteShellScript(m_prog + "pdfetex",
                         "echo CALL >> '" + m_calls + "'\nif [ -e '" + marker +
                             "' ]; then echo 'all there'; exit 0; fi\nprintf '" + stop +
                             "'\nread answer\nexit 1\n");
    }

    // The number of CALL lines is the number of times the engine was run.
    int Calls() const {
        std::string text = ReadText(m_calls);
        int n = 0;
        for (size_t at = 0; (at = text.find("CALL", at)) != std::string::npos; at += 4)
            ++n;
        return n;
    }

    /// Pumps until the engine waits at lastLine, then lets the prompt watch see it.
    void StopAt(const std::string& lastLine) {
        ASSERT_TRUE(PumpUntilLastLine(lastLine));
        // Setting the time past kQuietMs after the last output lets Idle treat the engine as quiet
        // and waiting at the prompt.
        m_now = m_console.LastOutputTime() + TypesetConsole::kQuietMs + 1;
        m_controller.Idle(m_now);
    }

    bool Has(const std::string& text) const {
        return m_console.Text().find(text) != std::string::npos;
    }

    FakeServices m_services;
    MissingFileInstaller m_installer;
    std::string m_calls;
};

}  // namespace

// With JIT set to 0 and a stored default of No, neither a missing file nor a missing font leads to
// a question, a lookup or an install. The prompt watch armed beforehand is off afterwards.
TEST_F(MissingFilesTest, NoLookupWhenTheStoredAnswerIsNo) {
    m_profile.PutInt("Prompts", "JIT", 0);
    m_profile.PutInt("Prompts", "JIT-default", platform::kNo);
    m_console.ArmPromptWatch();
    EXPECT_FALSE(m_installer.Offer("alpha.sty"));
    EXPECT_FALSE(m_installer.OnMissingFont({"? ", "! Font \\x=ecrm1000 at 10pt not loadable"}));
    EXPECT_TRUE(m_prompter.Shown().empty());
    EXPECT_EQ(m_services.asked, 0);
    EXPECT_TRUE(m_services.batches.empty());
    EXPECT_FALSE(m_console.PromptWatchArmed());
}

// Answering No with the box ticked stores JIT = 0 and JIT-default = No, and makes no lookup.
TEST_F(MissingFilesTest, TheOfferRemembersADontAskAnswer) {
    m_prompter.ExpectAsk(Question("alpha.sty"), platform::kNo, true);
    EXPECT_FALSE(m_installer.Offer("alpha.sty"));
    EXPECT_EQ(m_prompter.Captions(), std::vector<std::string>{"Missing file during typeset"});
    EXPECT_EQ(m_profile.GetInt("Prompts", "JIT", 1), 0);
    EXPECT_EQ(m_profile.GetInt("Prompts", "JIT-default", 6), platform::kNo);
    EXPECT_EQ(m_services.asked, 0);

    // Not asked any more: the stored Yes installs at once (without a run nothing is cancelled).
    m_profile.PutInt("Prompts", "JIT-default", platform::kYes);
    // The stored Yes skips the first question, but the "Found it!" question is still asked.
    m_prompter.Expect(Found("alpha"), platform::kYes);
    EXPECT_TRUE(m_installer.Offer("alpha.sty"));
    EXPECT_EQ(m_services.batches, std::vector<std::vector<std::string>>{{"alpha"}});
    EXPECT_TRUE(m_prompter.AllAnswered());
}

// The order checked here: first the copy under the program folder's tpm, then the tree's
// tpm/alpha.zip.tpm, each installed with ask set. A copy that fails falls through to the
// repository. With searchLocal false the copies are not looked at. A local repository is used even
// without network access, and a failing repository gives "" and a message.
TEST_F(MissingFilesTest, LookupAndInstallTriesLocalCopiesThenTheRepository) {
    const std::string progZip = m_prog + "tpm/alpha.zip";
    const std::string tdsZipTpm = m_services.tdsPath + "tpm/alpha.zip.tpm";
    struct Case {
        std::string what;
        std::vector<std::string> localCopies;
        bool searchLocal, net, packageFileResult;
        std::vector<std::string> failing;
        std::string result;
        std::vector<std::pair<std::string, bool>> packageFiles;
        std::vector<std::vector<std::string>> batches;
    } cases[] = {
        {"program directory first",
         {progZip, tdsZipTpm},
         true,
         true,
         true,
         {},
         "alpha",
         {{progZip, true}},
         {}},
        {"then the tree's .zip.tpm",
         {tdsZipTpm},
         true,
         true,
         true,
         {},
         "alpha",
         {{tdsZipTpm, true}},
         {}},
        {"local copies not searched", {progZip}, false, true, true, {}, "alpha", {}, {{"alpha"}}},
        {"a failing copy: the repository",
         {progZip},
         true,
         true,
         false,
         {},
         "alpha",
         {{progZip, true}},
         {{"alpha"}}},
        {"a local repository without network", {}, true, false, true, {}, "alpha", {}, {{"alpha"}}},
        {"the repository fails", {}, true, true, true, {"alpha"}, "", {}, {{"alpha"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both copies are removed so that each case starts only with its own.
        fs::remove_all(m_prog + "tpm");
        fs::remove_all(m_services.tdsPath + "tpm/alpha.zip.tpm");
        for (const std::string& copy : c.localCopies)
            WriteText(copy, "zip");
        m_services.packageFiles.clear();
        m_services.batches.clear();
        m_services.net = c.net;
        m_services.packageFileResult = c.packageFileResult;
        m_services.failing = c.failing;
        m_prompter.Expect(Found("alpha"), platform::kYes);
        // Only a failed install shows this message after the question.
        if (c.result.empty())
            m_prompter.Expect("Couldn't install the package: alpha");
        EXPECT_EQ(m_installer.LookupAndInstall("alpha.sty", c.searchLocal, true), c.result);
        EXPECT_EQ(m_services.packageFiles, c.packageFiles);
        EXPECT_EQ(m_services.batches, c.batches);
        EXPECT_TRUE(m_prompter.AllAnswered());
    }
}

TEST_F(MissingFilesTest, LookupAndInstallQuestionsAndMessages) {
    // A remote repository is not tried without network access.
    m_services.net = false;
    m_prompter.Expect(Found("beta"), platform::kYes);
    m_prompter.Expect("Couldn't install the package: beta");
    EXPECT_EQ(m_installer.LookupAndInstall("beta2.sty", true, true), "");
    EXPECT_TRUE(m_services.batches.empty());
    m_services.net = true;

    // Answering No to the question gives "" and installs nothing.
    m_prompter.Expect(Found("beta"), platform::kNo);
    EXPECT_EQ(m_installer.LookupAndInstall("beta.sty", true, true), "");
    EXPECT_TRUE(m_services.batches.empty());

    m_prompter.Expect(
        "The file nowhere.sty couldn't be found in any standard TeX packages.\nSee Insert "
        "Package or Settings..Packages for package names.\n");
    EXPECT_EQ(m_installer.LookupAndInstall("nowhere.sty", true, true), "");
    // When not interactive, the unknown file gives "" without a message.
    EXPECT_EQ(m_installer.LookupAndInstall("nowhere.sty", true, false), "");  // silent

    // Not interactive: no question, no message.
    m_services.failing = {"gamma"};
    // When not interactive, the install is made without any question, and a failure is silent.
    EXPECT_EQ(m_installer.LookupAndInstall("beta.sty", true, false), "beta");
    EXPECT_EQ(m_installer.LookupAndInstall("gamma.sty", true, false), "");

    // A ticked box with Yes installs without asking from then on.
    m_prompter.ExpectAsk(Found("alpha"), platform::kYes, true);
    EXPECT_EQ(m_installer.LookupAndInstall("alpha.sty", true, true), "alpha");
    EXPECT_EQ(m_profile.GetInt("Prompts", "JITinstall", 1), 0);
    EXPECT_EQ(m_installer.LookupAndInstall("alpha.sty", true, true), "alpha");
    // Questions are captioned "Install Package?" and messages "Quire". The second alpha call adds
    // no caption.
    EXPECT_EQ(m_prompter.Captions(),
              (std::vector<std::string>{"Install Package?", "Quire", "Install Package?", "Quire",
                                        "Install Package?"}));
    EXPECT_TRUE(m_prompter.AllAnswered());

    // Without the database the lookup gives "" and writes the reason to the console.
    fs::remove(m_services.jitdb);
    EXPECT_EQ(m_installer.LookupAndInstall("alpha.sty", true, false), "");
    EXPECT_TRUE(Has("Can't open jit db: " + m_services.jitdb + "\n"));
}

// After Yes to alpha.sty, the document's own files are checked. report.cls and gamma.sty are found
// by the TeX system, unknown.sty is not in the database, and beta2.sty and beta.sty both map to
// beta. That leaves one question and one batch for alpha and beta, then a single rerun, so two
// engine calls.
TEST_F(MissingFilesTest, OneQuestionAndOneRerunForAllMissingPackages) {
    const std::string marker = m_root.str() + "/installed";
    Engine(marker,
           "! LaTeX Error: File `alpha.sty'\"'\"' not found.\\n\\nType X to quit or <RETURN> to "
           "proceed,\\nor enter new name. (Default extension: sty)\\n\\nEnter file name: ");
    // The install writes the marker, so the rerun succeeds.
    m_services.onInstall = [&] { WriteText(marker, "x"); };
    m_services.texFiles = {"report.cls", "gamma.sty"};
    const std::string doc =
        Document("doc.tex", "\\documentclass{report}\\usepackage{alpha,gamma}\\input{chap}\n");
    Document("chap.tex", "\\usepackage{beta2} \\usepackage{unknown}\\usepackage{beta}");

    m_prompter.Expect(Question("alpha.sty"), platform::kYes);
    m_prompter.Expect("The document needs 2 packages: alpha, beta.\nInstall them now?",
                      platform::kYes);
    ASSERT_EQ(m_controller.Typeset(doc, ""), 0);
    StopAt("Enter file name: ");
    // The prompt watch is off once the missing file has been handled.
    EXPECT_FALSE(m_console.PromptWatchArmed());
    PumpToEnd();
    EXPECT_EQ(m_services.batches, (std::vector<std::vector<std::string>>{{"alpha", "beta"}}));
    EXPECT_EQ(Calls(), 2);
    EXPECT_TRUE(Has("all there")) << m_console.Text();
    EXPECT_TRUE(Has("Typesetting was successful"));
    EXPECT_TRUE(m_prompter.AllAnswered());
    EXPECT_EQ(m_prompter.Captions(), (std::vector<std::string>{"Missing file during typeset",
                                                               "Missing file during typeset"}));
}

// gamma.sty is installed, alpha.sty lies beside the document and beta2.sty belongs to beta, so
// beta is the only package needed. With one package the single-file question is asked instead of
// the list.
TEST_F(MissingFilesTest, OneMissingPackageTakesTheSingleFilePath) {
    const std::string marker = m_root.str() + "/installed";
    Engine(marker,
           "! I can'\"'\"'t find file `beta.sty'\"'\"'.\\nPlease type another input file name: ");
    m_services.onInstall = [&] { WriteText(marker, "x"); };
    // beta2.sty comes with the same package; gamma.sty is there, alpha.sty beside the document.
    m_services.texFiles = {"gamma.sty"};
    const std::string doc =
        Document("doc.tex", "\\usepackage{gamma,alpha}\\usepackage{beta}\\usepackage{beta2}\n");
    Document("alpha.sty", "\\ProvidesPackage{alpha}");
    m_prompter.Expect(Question("beta.sty"), platform::kYes);
    m_prompter.Expect(Found("beta"), platform::kYes);
    ASSERT_EQ(m_controller.Typeset(doc, ""), 0);
    StopAt("Please type another input file name: ");
    PumpToEnd();
    EXPECT_EQ(m_services.batches, std::vector<std::vector<std::string>>{{"beta"}});
    EXPECT_EQ(Calls(), 2);
    EXPECT_TRUE(Has("Typesetting was successful"));
    EXPECT_TRUE(m_prompter.AllAnswered());
}

// The install of ec fails, so the run is aborted after one engine call and the engine's own error
// question is never shown.
TEST_F(MissingFilesTest, AFailedFontInstallEndsTheRunAsFailed) {
    Engine(m_root.str() + "/never",
           "! Font \\\\T1/cmr/m/n/10=ecrm1000 at 10.0pt not loadable: Metric (TFM) file not "
           "found.\\n<to be read again>\\n                   relax\\n? ");
    m_services.failing = {"ec"};
    m_settings.typesetDialog = 0;
    const std::string doc = Document("doc.tex", "\\documentclass{article}\n");
    m_services.texFiles = {"article.cls"};
    m_prompter.Expect(Question("ecrm1000.tfm"), platform::kYes);
    m_prompter.Expect(Found("ec"), platform::kYes);
    m_prompter.Expect("Couldn't install the package: ec");
    ASSERT_EQ(m_controller.Typeset(doc, ""), 0);
    StopAt("? ");  // the error question does not follow
    PumpToEnd();
    EXPECT_EQ(Calls(), 1);
    EXPECT_TRUE(Has("Typesetter process aborted"));
    EXPECT_FALSE(Has("Typesetting was successful"));
    EXPECT_TRUE(m_prompter.AllAnswered());

    // Answered No: the error prompt of the engine is offered as usual.
    m_prompter.Expect(Question("ecrm1000.tfm"), platform::kNo);
    m_prompter.Expect(std::string(kErrorQuestion), platform::kNo);
    ASSERT_EQ(m_controller.Typeset(doc, ""), 0);
    StopAt("? ");
    EXPECT_TRUE(m_prompter.AllAnswered());
    m_controller.CancelTypesetting();
    PumpToEnd();
    // The one batch is the one from the first run; answering No added none.
    EXPECT_EQ(m_services.batches.size(), 1u);
}
