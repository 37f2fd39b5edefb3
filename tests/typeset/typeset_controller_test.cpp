// The typeset controller with a scripted engine: the entry point and its
// refusals, the command and environment the engine gets, the prompt watch,
// the end-of-run analysis and formats.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/paths.h"
#include "typeset_fixture.h"

using namespace quire::typeset;
using namespace quire::testing;
namespace fs = std::filesystem;
namespace platform = quire::platform;

namespace {

class ControllerTest : public TypesetFixture {
protected:
    // Each test starts with a scripted engine that exits 0 and with latex.fmt present, so the
    // format list holds LaTeX before any run.
    ControllerTest() {
        m_calls = m_root.str() + "/calls.log";
        // A no-op sleep keeps the controller's waits from slowing the tests.
        m_controller.SetSleep([](int) {});
        Engine("exit 0\n");
        WriteText(m_controller.FormatsFolder() + "/latex.fmt", "fmt");
        // The format file must exist before InitializeFormats, which builds the list from the
        // formats folder.
        m_controller.InitializeFormats();
    }

    /// Puts a scripted engine "pdfetex" into the program directory. Every call appends its
    /// arguments, folder and environment to the calls log before body runs.
    void Engine(const std::string& body, const std::string& name = "pdfetex") {
        // The record is appended with >>, so calls from every run in a test accumulate in one log.
        // Because the body runs after the record, a body that exits early or fails is still
        // logged.
        WriteShellScript(
            m_prog + name,
            "{ echo CALL; for a in \"$@\"; do echo \"ARG $a\"; done; echo \"PWD $(pwd)\";"
            " echo \"TEXFORMATS $TEXFORMATS\"; echo \"DEBUG $KPATHSEA_DEBUG\";"
            " echo \"DEBUGLOG $KPATHSEA_DEBUG_OUTPUT\"; } >> '" +
                m_calls + "'\n" + body);
    }

    /// The calls made so far, one text per call.
    std::vector<std::string> Calls() const {
        // The log is split at each "CALL\n" marker, and each chunk runs up to the next marker. For
        // "CALL\nARG a\nCALL\nARG b\n" the first find gives 0 and the next gives 11, so the first
        // call is substr(5, 6) = "ARG a\n". The second has no next marker, and npos as the length
        // takes the rest, "ARG b\n".
        std::vector<std::string> calls;
        std::string text = ReadText(m_calls);
        size_t at = 0;
        while ((at = text.find("CALL\n", at)) != std::string::npos) {
            size_t next = text.find("CALL\n", at + 5);
            calls.push_back(text.substr(at + 5, next == std::string::npos ? next : next - at - 5));
            at += 5;
        }
        return calls;
    }

    /// Typesets a document with the scripted engine and pumps to the end of the run.
    std::optional<ResultDialogRequest> Run(const std::string& doc) {
        // Zero means the run started; on any other result the console text is printed to show why.
        EXPECT_EQ(m_controller.Typeset(doc, ""), 0) << m_console.Text();
        return PumpToEnd();
    }

    bool Has(const std::string& text) const {
        return m_console.Text().find(text) != std::string::npos;
    }

    std::string m_calls;
};

// Records each missing-input prompt with its console lines and counts font questions. Returning
// false from OnMissingFont declines, which leaves the engine waiting.
struct RecordingMissingFiles : MissingFileHandler {
    std::vector<std::vector<std::string>> inputs;
    int fonts = 0;
    void OnMissingInput(const std::vector<std::string>& lines) override { inputs.push_back(lines); }
    bool OnMissingFont(const std::vector<std::string>&) override {
        ++fonts;
        return false;
    }
};

}  // namespace

TEST_F(ControllerTest, TypesetCommandRefusals) {
    Engine("exit 0\n");
    std::string doc = Document("doc.tex", "x");
    std::string pdf = Document("out.PDF", "x");
    m_projects.mainFiles = {{doc, doc}, {pdf, pdf}};

    // An empty path stands for no active window.
    m_controller.TypesetCommand("");  // no active window: nothing happens
    m_prompter.Expect("You may not typeset this file");
    // A path that is in no project's main files is refused with a message.
    m_controller.TypesetCommand(m_docs + "/elsewhere.tex");
    m_prompter.Expect(
        "This output file is not associated with any tex source to typeset\nOpen the source "
        "file, and try typesetting that.\n (For non-standard extensions, you may need to set "
        "the primary\n TeX file by right clicking on it in the project window)");
    // The check on the output extension ignores case, so "out.PDF" is still taken as an output
    // file.
    m_controller.TypesetCommand(pdf);

    // If saving the open documents fails, Typeset returns -1 and starts nothing.
    m_editor.saveResult = false;  // the user cancelled a save
    EXPECT_EQ(m_controller.Typeset(doc, ""), -1);
    m_editor.saveResult = true;

    // An empty path opens the file dialog, and answering nullopt cancels it.
    m_prompter.ExpectInput("Open", std::nullopt);  // no file: the open dialog, cancelled
    EXPECT_EQ(m_controller.Typeset("", ""), -1);

    // Once latex.fmt is removed and the list rebuilt, no format remains, so CanTypeset is false
    // and Typeset refuses.
    fs::remove(m_controller.FormatsFolder() + "/latex.fmt");
    m_controller.RebuildFormatList();
    EXPECT_FALSE(m_controller.CanTypeset());
    EXPECT_EQ(m_controller.Typeset(doc, ""), -1);
    // None of the refusals above reached the engine.
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(m_prompter.AllAnswered());
}

TEST_F(ControllerTest, SuccessfulRunGetsTheCommandEnvironmentAndReport) {
    // The kdebug lines go to stderr, and the last one names a file that does not exist, which
    // produces the warning at the end of the report.
    Engine(
        "echo 'This is the engine'\n"
        "printf '(./doc.tex' \n"
        "echo 'kdebug:start generic search(files=[doc.tex], must_exist=0, find_all=0, path=.)' "
        ">&2\n"
        "echo 'kdebug:returning from generic search([doc.tex]) => ./doc.tex' >&2\n"
        "echo 'kdebug:returning from generic search([gone.sty]) => /nowhere/gone.sty' >&2\n"
        "echo ' [1] )'\necho 'Output written on doc.dvi (1 page).'\n: > doc.dvi\n");
    std::string doc = Document("doc.tex", "\\documentclass{article}");
    // The DVI is already among the previews, so the run ends with a reload after opening it.
    m_windows.previews = {m_docs + "/doc.dvi"};
    auto dialog = Run(doc);
    EXPECT_FALSE(dialog);

    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    std::string formats = m_prog + "texmf-var/formats/pdfetex";
    size_t logAt = calls[0].find("DEBUGLOG ");
    ASSERT_NE(logAt, std::string::npos);
    // The comparison stops before DEBUGLOG because the log path is a fresh temporary name.
    EXPECT_EQ(calls[0].substr(0, logAt),
              "ARG -8bit\nARG -src-specials\nARG -progname=latex\nARG &latex\nARG doc.tex\nPWD " +
                  m_docs + "\nTEXFORMATS " + formats + "\nDEBUG 32\n");
    // The recorded command line quotes the format argument and the file name.
    EXPECT_EQ(m_controller.Run().commandLine,
              m_prog + "pdfetex -8bit -src-specials -progname=latex \"&latex\" \"doc.tex\"");
    std::string log = calls[0].substr(logAt + 9);
    // pop_back drops the newline that echo added after the log path.
    log.pop_back();
    EXPECT_EQ(platform::FileNamePart(log).substr(0, 5), "quire");
    EXPECT_FALSE(fs::exists(log));  // read and deleted
    // KPATHSEA_DEBUG reaches only the engine, while TEXFORMATS stays set in this process as well.
    EXPECT_EQ(std::getenv("KPATHSEA_DEBUG"), nullptr);
    EXPECT_EQ(std::string(std::getenv("TEXFORMATS")), formats);

    // The stderr debug lines do not reach the console, and the "(./doc.tex" printed without a
    // newline joins " [1] )" on one line.
    EXPECT_EQ(m_console.Text(),
              "*** Typesetting " + doc +
                  " ***\nThis is the engine\n(./doc.tex [1] )\n"
                  "Output written on doc.dvi (1 page).\n\nTypesetting was successful\n"
                  "----------------------------------------\n"
                  "TeX reported that it used /nowhere/gone.sty, but that file doesn't exist.\n");
    // The project is rebuilt once with the file list the run reported, here only "./doc.tex"; the
    // missing gone.sty is not in it.
    ASSERT_EQ(m_projects.rebuilds.size(), 1u);
    EXPECT_EQ(m_projects.rebuilds[0].first, doc);
    EXPECT_EQ(m_projects.rebuilds[0].second, std::vector<std::string>{"./doc.tex"});
    EXPECT_EQ(m_windows.events,
              (std::vector<std::string>{"front", "hide", "open " + m_docs + "/doc.dvi",
                                        "reload " + m_docs + "/doc.dvi"}));
    EXPECT_FALSE(m_controller.Running());
}

// An unknown engine setting falls back to "tex", and the second run goes straight to tex. For tex,
// TEXFORMATS is the formats folder itself, with no per-engine subfolder.
TEST_F(ControllerTest, MissingEngineFallsBackToTexOnce) {
    m_settings.texEngine = "nosuchtex";
    Engine("exit 0\n", "tex");
    WriteText(m_prog + "texmf-var/formats/plain.fmt", "fmt");
    m_controller.InitializeFormats();
    std::string doc = Document("doc.tex", "x");
    Run(doc);
    Run(doc);
    EXPECT_EQ(m_controller.Run().commandLine,
              m_prog + "tex -src-specials -progname=plain \"&plain\" \"doc.tex\"");
    std::string text = m_console.Text();
    // The second run clears the console, so the fallback message from the first run is gone.
    EXPECT_EQ(text.find("TeX engine: nosuchtex is missing"), std::string::npos);  // cleared
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_NE(Calls()[0].find("TEXFORMATS " + m_prog + "texmf-var/formats\n"), std::string::npos);
}

TEST_F(ControllerTest, MissingEngineMessage) {
    m_settings.texEngine = "nosuchtex";
    Engine("exit 0\n", "tex");
    WriteText(m_prog + "texmf-var/formats/plain.fmt", "fmt");
    m_controller.InitializeFormats();
    ASSERT_EQ(m_controller.Typeset(Document("doc.tex", "x"), ""), 0);
    // The fallback message is written before the run's banner.
    EXPECT_EQ(m_console.Text(),
              "TeX engine: nosuchtex is missing, resetting to regular 'tex'\n"
              "*** Typesetting " +
                  m_docs + "/doc.tex ***\n");
    // Runs the started engine to its end before the test finishes.
    PumpToEnd();
}

TEST_F(ControllerTest, PdfModeChecksTheLockAndHandsThePdfToTheViewer) {
    std::string viewed = m_root.str() + "/viewed";
    // The viewer script writes its arguments to a file; it runs on its own, so the file is polled
    // for up to 500 tries of 10 ms.
    WriteShellScript(m_root.str() + "/viewer", "echo \"$@\" > '" + viewed + "'\n");
    m_viewer.SetCommand(m_root.str() + "/viewer --new-window");
    Engine("echo '%PDF' > doc.pdf\n");
    std::string doc = Document("doc.tex", "\\usepackage[pdftex]{graphicx}");
    m_editor.open[doc] = "\\usepackage[pdftex]{graphicx}";
    // ChooseMode also stores the mode in the project.
    m_controller.ChooseMode("PDF");
    EXPECT_EQ(m_projects.modes, std::vector<std::string>{"PDF"});

    Run(doc);
    // In PDF mode the command line gets the PDF output-format flag and the kpathsea debug level
    // 255 ahead of the usual arguments.
    EXPECT_EQ(m_controller.Run().commandLine,
              m_prog +
                  "pdfetex -8bit  --output-format=pdf -kpathsea-debug=255 "
                  "--output-format=pdf -src-specials -progname=latex \"&latex\" \"doc.tex\"");
    std::string pdf = m_docs + "/doc.pdf";
    // The new PDF is added to the project and handed to the viewer, which gets its set options
    // before the file name.
    EXPECT_EQ(m_projects.added, std::vector<std::string>{pdf});
    EXPECT_TRUE(m_viewer.IsOpen(pdf));
    for (int i = 0; i < 500 && !fs::exists(viewed); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadText(viewed), "--new-window " + pdf + "\n");

    // A PDF that cannot be opened for writing (a folder in its place fails for every user).
    fs::remove(pdf);
    // A directory at the PDF's path cannot be opened for writing whatever the permissions, so the
    // lock check fails.
    fs::create_directory(pdf);
    m_prompter.Expect(
        "The PDF file is locked and cannot be opened for writing.\nClose Acrobat and any other "
        "programs currently locking this file and try again.");
    EXPECT_EQ(m_controller.Typeset(doc, ""), -1);
    // The viewer loses the PDF before the lock check, so after the refusal it is no longer open.
    EXPECT_FALSE(m_viewer.IsOpen(pdf));  // taken off the list before the check
}

TEST_F(ControllerTest, ChecksBeforeTheRun) {
    // The engine writes latex.fmt only when called with -ini, standing in for a format build.
    Engine("for a in \"$@\"; do case $a in -ini) : > latex.fmt;; esac; done\n");
    // A source without an extension gives an output of the full source path plus ".dvi".
    std::string doc = Document("doc",
                               "\\documentclass{article}\n"
                               "\\usepackage[german,klingon,english]{babel}\n");
    std::string staleAux = Document("doc.aux", "old");
    // The aux file is made ten seconds older than the source, so it counts as stale and is deleted
    // before the run.
    fs::last_write_time(staleAux, fs::last_write_time(doc) - std::chrono::seconds(10));
    std::string dat = m_dataPaths.UserTree() + "/tex/generic/config/language.dat";
    // The "%!" prefix marks german as disabled; using it in babel uncomments the entry and
    // rebuilds the LaTeX format first.
    WriteText(dat, "english hyphen.tex\n%!german dehyph.tex\n");

    ASSERT_EQ(m_controller.Typeset(doc, ""), 0);
    EXPECT_FALSE(fs::exists(staleAux));
    EXPECT_EQ(m_controller.Run().output, doc + ".dvi");
    PumpToEnd();
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 2u);  // the LaTeX format is made again before the run
    EXPECT_NE(calls[0].find("ARG -etex\nARG -ini\nARG latex.ltx\nARG \\dump\nPWD " +
                            m_controller.FormatsFolder() + "\n"),
              std::string::npos);
    EXPECT_EQ(ReadText(dat), "english hyphen.tex\ngerman dehyph.tex\n");
    std::string text = m_console.Text();
    // A language that language.dat does not list at all is skipped with a message, and no format
    // is made for it.
    EXPECT_NE(text.find("Prepping LaTeX for first use of language 'german'\n"), std::string::npos);
    EXPECT_NE(text.find("Skipping unknown language 'klingon' during pretypesettingcheck:babel\n"),
              std::string::npos);

    // A newer auxiliary file stays, and known languages need no new format.
    std::string freshAux = Document("doc.aux", "new");
    ASSERT_EQ(m_controller.Typeset(doc, ""), 0);
    EXPECT_TRUE(fs::exists(freshAux));
    PumpToEnd();
    // Only one more call is made, the document run itself, because german is now enabled.
    EXPECT_EQ(Calls().size(), 3u);
}

TEST_F(ControllerTest, OutcomesOfFinishedRuns) {
    // Each engine prints, writes the files named and exits; the analysis reports it.
    struct Case {
        const char* name;
        std::string body;
        bool typesetDialog;
        bool unsaved;
        std::string console;  // expected at the end of the console
        std::optional<std::string> dialogText;
        ResultChoice proposed;
        // The doc.dvi path in the recorded events is shortened to "open DVI" before the
        // comparison.
        std::vector<std::string> events;
        std::vector<int> selected = {};
    } cases[] = {
        {"success",
         "echo done\n",
         true,
         false,
         "done\n\nTypesetting was successful\n----------------------------------------\n",
         std::nullopt,
         ResultChoice::Done,
         {"front", "hide", "open DVI"}},
        {"rerun sentence",
         "echo 'LaTeX Warning: Rerun to get cross-references right.' > doc.log\n",
         true,
         false,
         "----------------------------------------\n\r\nFor proper cross-referencing,\r\nplease "
         "typeset again.\r\n",
         "\r\nFor proper cross-referencing,\r\nplease typeset again.\r\n",
         ResultChoice::TypesetAgain,
         {"front"}},
        {"toc appeared",
         "echo 'LaTeX2e' > doc.log; echo toc > doc.toc\n",
         true,
         false,
         "please typeset again.\r\n",
         "\r\nFor proper cross-referencing,\r\nplease typeset again.\r\n",
         ResultChoice::TypesetAgain,
         {"front"}},
        {"plain toc",
         "echo 'plain' > doc.log; echo toc > doc.lof\n",
         true,
         false,
         "----------------------------------------\n",
         std::nullopt,
         ResultChoice::Done,
         {"front", "hide", "open DVI"}},
        {"no log, lot changed",
         "echo lot > doc.lot\n",
         true,
         false,
         "please typeset again.\r\n",
         "\r\nFor proper cross-referencing,\r\nplease typeset again.\r\n",
         ResultChoice::TypesetAgain,
         {"front"}},
        {"failure without location",
         "echo 'l.3 oops'; exit 1\n",
         true,
         false,
         "l.3 oops\n\nAt least one error was detected in your document.\nAny output file "
         "represents the typesetter's attempt to recover from your errors.\nYou should correct "
         "any errors reported (if you have not already done so)\nand typeset again to "
         "incorporate these changes.\n",
         "Errors detected during typesetting.\nCorrect these errors in your document\nand "
         "typeset again.",
         ResultChoice::Done,
         {"front"}},
        {"failure, edited",
         "echo '! Bad.'; exit 1\n",
         true,
         true,
         "! Bad.\n",
         "Errors detected during typesetting.\nTypeset again to incorporate changes made\nwith "
         "the editor during Typesetting.",
         ResultChoice::Done,
         {"front"},
         {1}},
        {"no dialog",
         "echo done\n",
         false,
         false,
         "----------------------------------------\n",
         std::nullopt,
         ResultChoice::Done,
         {"front"}},
    };
    // Removing the documents folder keeps log, toc, lof or lot files from one case out of the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_docs);
        Engine(c.body);
        std::string doc = Document("doc.tex", "x");
        m_settings.typesetDialog = c.typesetDialog;
        m_editor.modified[doc] = c.unsaved;
        m_windows.events.clear();
        m_view.selected.clear();
        auto dialog = Run(doc);
        std::string text = m_console.Text();
        // Only the tail is compared, and min keeps substr in range when the console is shorter
        // than the expected text.
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), c.console.size())), c.console);
        EXPECT_EQ(dialog.has_value(), c.dialogText.has_value());
        if (dialog && c.dialogText) {
            EXPECT_EQ(dialog->text, *c.dialogText);
            EXPECT_EQ(dialog->proposed, c.proposed);
        }
        std::vector<std::string> events;
        for (std::string e : m_windows.events)
            events.push_back(e == "open " + m_docs + "/doc.dvi" ? "open DVI" : e);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(m_view.selected, c.selected);  // the "!" line, for the user
        // Closes the pending dialog so that the next case can start a run.
        if (dialog)
            m_controller.FinishRun(ResultChoice::Done);
    }
}

// Choosing TypesetAgain starts a new run at once. View opens the DVI a single time, and a second
// View finds nothing pending.
TEST_F(ControllerTest, ResultDialogChoices) {
    Engine("echo 'LaTeX: Rerun to get cross-references right.' > doc.log\n");
    std::string doc = Document("doc.tex", "x");
    auto dialog = Run(doc);
    ASSERT_TRUE(dialog);
    m_controller.FinishRun(ResultChoice::TypesetAgain);
    EXPECT_TRUE(m_controller.Running());
    dialog = PumpToEnd();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(Calls().size(), 2u);
    m_windows.events.clear();
    m_controller.FinishRun(ResultChoice::View);
    EXPECT_EQ(m_windows.events, std::vector<std::string>{"open " + m_docs + "/doc.dvi"});
    m_controller.FinishRun(ResultChoice::View);  // nothing pending any more
    EXPECT_EQ(m_windows.events.size(), 1u);
}

// Like TeX, the engine prints an error and waits at "? ". On the answer "e\r" it runs TEXEDIT with
// %d and %s replaced by 12 and chap/part.tex.
TEST_F(ControllerTest, ErrorPromptJumpsToTheLineTheEditHookPrints) {
    // Waits at "? " like TeX; "e" runs the edit hook from TEXEDIT as TeX does.
    Engine(
        "printf '(./doc.tex (./chap/part.tex\\n! Undefined control sequence.\\nl.12 "
        "\\\\foo\\n\\n? '\n"
        "read answer\n"
        "if [ \"$answer\" = \"$(printf 'e\\r')\" ]; then\n"
        "  sh -c \"$(printf '%s' \"$TEXEDIT\" | sed -e 's/%d/12/' -e 's|%s|chap/part.tex|')\"\n"
        "fi\n"
        "exit 1\n");
    std::string doc = Document("doc.tex", "x");
    ASSERT_EQ(m_controller.Typeset(doc, ""), 0);
    ASSERT_TRUE(PumpUntilLastLine("? "));
    // Output that has been quiet for exactly 500 ms is not enough; one more millisecond brings the
    // question, so the wait must be longer than 500 ms.
    m_now = m_console.LastOutputTime() + 500;  // not yet quiet long enough
    m_controller.Idle(m_now);
    m_prompter.Expect(
        "The typesetter has encountered an error in your document\n\nWould you like to go edit "
        "your document at the error?\n\n  (Choosing No allows you to interact with the "
        "typesetter)",
        platform::kYes);
    m_now += 1;
    EXPECT_FALSE(PumpToEnd());
    EXPECT_TRUE(m_prompter.AllAnswered());
    EXPECT_TRUE(Has("? e\n*** ERROR Line 12 in chap/part.tex\n")) << m_console.Text();
    EXPECT_EQ(m_editor.jumps,
              (std::vector<std::pair<std::string, int>>{{m_docs + "/chap/part.tex", 12}}));
    EXPECT_EQ(m_view.selected, std::vector<int>{2});  // the "!" line
    // A jump to the error replaces the failure report and the window events, and it marks the run
    // as edited.
    EXPECT_FALSE(Has("At least one error"));
    EXPECT_TRUE(m_windows.events.empty());
    EXPECT_TRUE(m_controller.Run().editedDuringRun);
}

// The name holds a quote, "$( )" and backticks. The marker file is never created, which shows that
// the name is printed literally and not run by a shell.
TEST_F(ControllerTest, TheEditHookPrintsAnyFileNameWithoutRunningIt) {
    std::string marker = m_root.str() + "/ran";
    Engine("sh -c \"$(printf '%s' \"$TEXEDIT\" | sed -e 's/%d/3/' -e \"s|%s|a'b \\$(touch " +
           marker + ")\\`x\\`.tex|\")\"\nexit 1\n");
    Run(Document("doc.tex", "x"));
    EXPECT_TRUE(Has("*** ERROR Line 3 in a'b $(touch " + marker + ")`x`.tex\n"))
        << m_console.Text();
    EXPECT_FALSE(fs::exists(marker));
}

// A bare "?" is no prompt even after 2000 ms of quiet. "Enter file name: " after 501 ms is passed
// to the missing-input handler with the newest lines first: [0] the prompt, [1] "?", [2] the
// error.
TEST_F(ControllerTest, PromptWatchNeedsTheExactPromptAndQuiet) {
    RecordingMissingFiles missing;
    m_controller.SetMissingFileHandler(&missing);
    Engine(
        "printf '! Emergency stop.\\n?'; sleep 1; printf '\\nEnter file name: '; read name\n"
        "printf 'got %s\\n' \"$name\"; printf '? '; read x; exit 1\n");
    ASSERT_EQ(m_controller.Typeset(Document("doc.tex", "x"), ""), 0);
    ASSERT_TRUE(PumpUntilLastLine("?"));
    m_now = m_console.LastOutputTime() + 2000;
    m_controller.Idle(m_now);  // "?" without its blank is no prompt: no question
    ASSERT_TRUE(PumpUntilLastLine("Enter file name: "));
    m_now = m_console.LastOutputTime() + 501;
    m_controller.Idle(m_now);
    ASSERT_EQ(missing.inputs.size(), 1u);
    EXPECT_EQ(missing.inputs[0][0], "Enter file name: ");
    EXPECT_EQ(missing.inputs[0][2], "! Emergency stop.");

    // Answering "No" leaves the engine waiting for the user, who types a name.
    m_console.DisarmPromptWatch();
    m_now += 1000;
    m_controller.Idle(m_now);
    EXPECT_EQ(missing.inputs.size(), 1u);
    // Characters typed in the pane go to the engine, and "\r" ends the line.
    for (char c : std::string("other\r"))
        m_console.OnChar(c);
    ASSERT_TRUE(PumpUntilLastLine("? "));
    EXPECT_TRUE(Has("Enter file name: other\ngot other\r\n"));

    // "No" at the error question: the engine keeps waiting and the watch stays quiet, also
    // when the question's modal loop pumps again.
    m_console.Clear();  // as a new run would arm it
    m_console.Write("? ");
    m_prompter.Expect(std::string(kErrorQuestion), platform::kNo);
    // Idle is called again while the question is showing, as a modal loop would do, and the
    // re-entered call asks nothing further.
    m_prompter.whileShown = [this] { m_controller.Idle(m_now); };
    m_now = m_console.LastOutputTime() + 501;
    m_controller.Idle(m_now);
    m_prompter.whileShown = nullptr;
    // After "No", the missing-font handler is asked once, and it declines.
    EXPECT_EQ(missing.fonts, 1);
    // Five seconds later the engine is still running and no new question is asked.
    m_now += 5000;
    m_controller.Idle(m_now);
    EXPECT_TRUE(m_controller.Running());
    EXPECT_TRUE(m_prompter.AllAnswered());
    m_controller.CancelTypesetting();
    PumpToEnd();
}

TEST_F(ControllerTest, StaleFormatComplaintIsPassedAndJudgedByTheOutput) {
    // The stale-sources complaint gets an Enter typed for the user without a question, and "No
    // pages of output." is then reported as a successful run despite exit status 1.
    Engine(
        "printf '! LaTeX source files more than 5 years old!.\\n\\n? '; read x\n"
        "echo 'No pages of output.'; exit 1\n");
    ASSERT_EQ(m_controller.Typeset(Document("doc.tex", "x"), ""), 0);
    ASSERT_TRUE(PumpUntilLastLine("? "));
    m_now = m_console.LastOutputTime() + 501;
    EXPECT_FALSE(PumpToEnd());  // no question; Enter is typed for the user
    EXPECT_TRUE(Has("No pages of output.\n\nTypesetting was successful\n"));
}

TEST_F(ControllerTest, CancelTerminateAndInstallerFlags) {
    Engine("echo started; read x; exit 0\n");
    std::string doc = Document("doc.tex", "x");

    // Without a run, terminating only beeps and cancelling writes nothing.
    m_controller.TerminateCommand();  // Ctrl+E without a run: a beep
    EXPECT_EQ(m_prompter.Shown(), std::vector<std::string>{"<beep>"});
    m_controller.CancelTypesetting();  // Esc without a run: nothing visible
    EXPECT_EQ(m_console.Text(), "");

    ASSERT_EQ(m_controller.Typeset(doc, ""), 0);
    ASSERT_TRUE(PumpUntilText("started\n"));
    // While a run is active, both Typeset and Initex return -1.
    EXPECT_EQ(m_controller.Typeset(doc, ""), -1);  // one run at a time
    EXPECT_EQ(m_controller.Initex("plain"), -1);
    // Cancel at the confirmation leaves the engine running; OK terminates it.
    m_prompter.Expect("Are you sure you want to terminate the typesetter?", platform::kCancel);
    m_controller.TerminateCommand();
    EXPECT_TRUE(m_controller.Running());
    m_prompter.Expect("Are you sure you want to terminate the typesetter?", platform::kOk);
    m_controller.TerminateCommand();
    auto dialog = PumpToEnd();
    // The abort is reported as a failure, and the dialog proposes Done.
    EXPECT_TRUE(Has("started\n\nTypesetter process aborted\n\nAt least one error"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->proposed, ResultChoice::Done);
    m_controller.FinishRun(ResultChoice::Done);

    // The installer could not install: a clean exit still fails.
    Engine("exit 0\n");
    ASSERT_EQ(m_controller.Typeset(doc, ""), 0);
    // MarkInstallFailed turns a clean exit into a failure, so a dialog is returned.
    m_controller.MarkInstallFailed();
    EXPECT_TRUE(PumpToEnd());
    m_controller.FinishRun(ResultChoice::Done);
    // It installed a package: the run starts again instead of being reported.
    size_t before = Calls().size();
    ASSERT_EQ(m_controller.Typeset(doc, ""), 0);
    // RequestRerun runs the engine twice and reports success once, with no dialog.
    m_controller.RequestRerun();
    EXPECT_FALSE(PumpToEnd());
    EXPECT_EQ(Calls().size(), before + 2);
    EXPECT_TRUE(Has("Typesetting was successful"));
}

TEST_F(ControllerTest, EngineThatDoesNotStartIsAFailedRun) {
    // The file is not executable, so the engine cannot start; Typeset still returns 0 and the run
    // ends as a failure.
    WriteText(m_prog + "pdfetex", "not a program");  // not executable
    std::string doc = Document("doc.tex", "x");
    EXPECT_EQ(m_controller.Typeset(doc, ""), 0);
    auto dialog = PumpToEnd();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(Has("*** Typesetting " + doc + " ***\n\nAt least one error"));
}

TEST_F(ControllerTest, FormatRunsAndStartUpFormatChecks) {
    // Makes "<job>.fmt" in its folder, as INITeX does.
    Engine(
        "job=''; prev=''; for a in \"$@\"; do [ \"$prev\" = -ini ] && job=$a; prev=$a; done\n"
        "job=${job%.*}; [ -n \"$job\" ] && : > \"$job.fmt\"; echo \"made $job\"\n");
    std::string serial = m_prog + "texmf-wyn/formatserial";
    std::string folder = m_controller.FormatsFolder();
    // Counts the calls that built a format from the given macro file.
    auto count = [&](const std::string& macro) {
        int n = 0;
        for (const auto& call : Calls())
            n += call.find("ARG -ini\nARG " + macro + "\n") != std::string::npos;
        return n;
    };

    // No serial file: no LaTeX run even without latex.fmt; plain.fmt is made.
    fs::remove(folder + "/latex.fmt");
    // With no serial file, LaTeX is not rebuilt even though latex.fmt is missing; only plain is
    // made, so the menu lists Plain TeX alone.
    m_controller.CheckFormatsAtStartup(false);
    EXPECT_EQ(count("latex.ltx"), 0);
    EXPECT_EQ(count("plain"), 1);
    EXPECT_TRUE(Has("made plain\n\nINITeXing was successful\n"));
    std::vector<std::string> names;
    for (const auto& item : m_controller.Formats().MenuItems())
        names.push_back(item.text);
    EXPECT_EQ(names, std::vector<std::string>{"   Plain TeX"});

    // A new serial after an update: the message, a LaTeX run, the serial kept.
    WriteText(serial, "0x7\n");
    m_prompter.Expect(std::string(kFormatsUpdatedText));
    m_controller.CheckFormatsAtStartup(true);
    EXPECT_EQ(count("latex.ltx"), 1);
    EXPECT_EQ(m_profile.GetInt("Settings", "FormatSerial", -1), 7);
    EXPECT_EQ(m_controller.Formats().Entries().size(), 2u);
    // The rebuilt LaTeX format joins the list, but the current choice stays on Plain TeX.
    EXPECT_EQ(m_controller.Formats().CurrentName(), "Plain TeX");  // the choice stays

    // Same serial, both formats there: nothing to do.
    m_controller.CheckFormatsAtStartup(true);
    EXPECT_EQ(Calls().size(), 2u);

    // A failed format run.
    Engine("exit 1\n");
    // The extra flag comes before -ini and "\dump" follows the file; Initex with an empty name is
    // refused with -1.
    m_controller.Initex("broken.tex", "--mltex");
    PumpToEnd();
    EXPECT_TRUE(Has("\nINITeXing failed\n"));
    EXPECT_NE(Calls().back().find("ARG --mltex\nARG -ini\nARG broken.tex\nARG \\dump\n"),
              std::string::npos);
    EXPECT_EQ(m_controller.Initex(""), -1);
    EXPECT_TRUE(m_prompter.AllAnswered());
}

TEST_F(ControllerTest, FormatChoiceGoesToSettingsAndProject) {
    int changes = 0;
    m_controller.SetFormatsChangedHandler([&] { ++changes; });
    WriteText(m_controller.FormatsFolder() + "/mine.fmt", "fmt");
    // "MINE" selects mine.fmt, so format names are matched without regard to case.
    m_settings.formatName = "MINE";
    m_controller.InitializeFormats();
    EXPECT_EQ(m_controller.Formats().CurrentName(), "mine");
    // With two entries at indices 0 and 1, 1 - Current picks the one that is not current, here
    // LaTeX.
    int latex = 1 - m_controller.Formats().Current();
    m_controller.ChooseFormat(latex);
    // The settings get the lowercase file name, while the project gets the display name "LaTeX".
    EXPECT_EQ(m_settings.formatName, "latex");
    EXPECT_EQ(m_projects.formats, std::vector<std::string>{"LaTeX"});
    EXPECT_TRUE(m_controller.SelectFormat("mine"));
    EXPECT_EQ(m_projects.formats.size(), 1u);  // projects are not told of their own choice
    EXPECT_FALSE(m_controller.SelectFormat("AMSTeX"));
    EXPECT_EQ(changes, 3);  // the menu and the box follow each change
    // "PS" is no known mode. "pdf" is accepted and stored as "PDF".
    EXPECT_FALSE(m_controller.SetMode("PS"));
    EXPECT_TRUE(m_controller.SetMode("pdf"));
    EXPECT_EQ(m_controller.Mode(), "PDF");
}
