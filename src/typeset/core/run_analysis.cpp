// The output pump and the analysis of a finished run.

#include <cctype>
#include <filesystem>

#include "platform/paths.h"
#include "typeset/core/file_checksum.h"
#include "typeset/core/typeset_controller.h"

namespace quire::typeset {

namespace fs = std::filesystem;

namespace {

// These prompts are compared with the console's whole last line, so the trailing space must match
// too.
constexpr std::string_view kMissingInputPrompt = "Enter file name: ";
constexpr std::string_view kAnotherInputPrompt = "Please type another input file name: ";
constexpr std::string_view kErrorPrompt = "? ";

// Keeps only the text of numbered console lines, in the order given, and drops their numbers.
std::vector<std::string> Texts(const std::vector<std::pair<int, std::string>>& lines) {
    std::vector<std::string> out;
    for (const auto& [number, text] : lines)
        out.push_back(text);
    return out;
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// "*** ERROR Line %d in %n": the line number and the file name up to the end of the line,
// trailing blanks removed. Blanks match any run of white space, as in scanf.
bool ParseErrorLine(std::string_view line, int& number, std::string& file) {
    constexpr std::string_view kStart = "*** ERROR Line";
    // The prefix must start the line. Text before it means the line is not an error line.
    if (line.substr(0, kStart.size()) != kStart)
        return false;
    size_t i = kStart.size();
    auto skipBlanks = [&] {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
    };
    skipBlanks();
    size_t digits = i;
    if (i < line.size() && (line[i] == '-' || line[i] == '+'))
        ++i;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
        ++i;
    if (i == digits || !std::isdigit(static_cast<unsigned char>(line[i - 1])))
        return false;
    number = std::atoi(std::string(line.substr(digits, i - digits)).c_str());
    skipBlanks();
    if (line.substr(i, 2) != "in")
        return false;
    i += 2;
    skipBlanks();
    // The file name runs to the end of the line, so blanks inside it are kept. Only trailing white
    // space is removed, and an empty name rejects the line.
    file = std::string(line.substr(i));
    while (!file.empty() && std::isspace(static_cast<unsigned char>(file.back())))
        file.pop_back();
    return !file.empty();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The output pump

std::optional<ResultDialogRequest> TypesetController::Idle(int64_t nowMs) {
    // The loop works on a snapshot of raw pointers because EndOfRun may start another run and
    // change the process list while the loop runs.
    std::vector<platform::PipeProcess*> snapshot;
    for (const auto& p : m_processes.Processes())
        snapshot.push_back(p.get());
    for (platform::PipeProcess* p : snapshot) {
        // An end of run may start another run and change the list.
        bool listed = false;
        // A process that is no longer listed is skipped before it is dereferenced.
        for (const auto& q : m_processes.Processes())
            listed = listed || q.get() == p;
        if (!listed)
            continue;
        auto write = [&](const std::string& text) {
            if (text.empty())
                return;
            // Typesetter output passes through the splitter, which separates console text from
            // debug text. Output from any other process goes straight to the console.
            if (p->IsTypesetter())
                OnEngineOutput(text);
            else
                m_console.Write(text);
        };
        write(p->ReadAvailable());
        if (p->IsRunning())
            continue;
        // The second read catches output that arrived between the first read and the running
        // check.
        write(p->ReadAvailable());  // what arrived before it exited
        // Remove hands over ownership. EndOfRun runs before Close so it can still read late output
        // and the exit code.
        std::unique_ptr<platform::PipeProcess> ended = m_processes.Remove(p);
        if (ended->IsTypesetter())
            EndOfRun(*ended);
        ended->Close();
    }
    PromptWatch(nowMs);
    // The dialog request is handed out only once. It is moved out and reset, so the next Idle
    // returns nullopt unless a run sets it again.
    std::optional<ResultDialogRequest> dialog = std::move(m_pendingDialog);
    m_pendingDialog.reset();
    return dialog;
}

void TypesetController::PromptWatch(int64_t nowMs) {
    // A question's modal loop may pump again before the watch is disarmed.
    if (m_inPromptWatch || !m_processes.TypesetterRunning() || !m_console.PromptWatchArmed() ||
        nowMs - m_console.LastOutputTime() <= TypesetConsole::kQuietMs)
        return;
    // The guard clears m_inPromptWatch on every return path, so a re-entrant pump during a modal
    // question returns at once.
    m_inPromptWatch = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_inPromptWatch};
    std::string last = m_console.Line(m_console.LastLineNumber());
    // A file-name prompt goes to the missing-input handler. Without a handler the watch is
    // disarmed, so it does not fire again on the same prompt.
    if (last == kMissingInputPrompt || last == kAnotherInputPrompt) {
        std::vector<std::string> recent = Texts(m_console.LastLines(10));
        if (m_missing)
            m_missing->OnMissingInput(recent);
        else
            m_console.DisarmPromptWatch();  // nobody to ask: the user answers the engine
        return;
    }
    if (last != kErrorPrompt)
        return;
    std::vector<std::string> recent = Texts(m_console.LastLines(10));
    if (m_missing)
        m_missing->OnMissingFont(recent);
    // The last line is read again because the missing-font handler runs first. The error question
    // is asked only if "? " is still the last line.
    if (m_console.Line(m_console.LastLineNumber()) == kErrorPrompt)
        OnErrorPrompt(recent);
}

void TypesetController::OnEngineOutput(std::string_view text) {
    std::string console, debug;
    m_splitter.Feed(text, console, debug);
    // Debug text is written only while the log stream is open. After FinishEngineOutput closes it,
    // debug text is dropped.
    if (!debug.empty() && m_logStream)
        m_logStream.write(debug.data(), std::streamsize(debug.size()));
    if (!console.empty())
        m_console.Write(console);
}

void TypesetController::FinishEngineOutput() {
    std::string console, debug;
    // Finish flushes whatever the splitter still holds back. The log is closed afterwards, so the
    // flushed debug text still reaches it.
    m_splitter.Finish(console, debug);
    if (!debug.empty() && m_logStream)
        m_logStream.write(debug.data(), std::streamsize(debug.size()));
    if (!console.empty())
        m_console.Write(console);
    m_logStream.close();
}

// ---------------------------------------------------------------------------------------------
// The error prompt

void TypesetController::OnErrorPrompt(const std::vector<std::string>& recentLines) {
    // If any of the recent lines reports stale LaTeX source files, the engine is sent Enter to
    // continue. m_staleFormat tells EndOfRun to count "No pages of output" as success.
    bool staleFormat = false;
    for (const auto& line : recentLines)
        staleFormat = staleFormat || Contains(line, "! LaTeX source files more than");
    if (staleFormat) {
        // Go on past the complaint; the end of the run judges "No pages of output".
        m_console.Type('\r');
        m_staleFormat = true;
        return;
    }
    int answer = m_prompter.MessageBox(std::string(kErrorQuestion), "Quire",
                                       platform::Buttons::YesNo, platform::Icon::Question);
    m_console.ShowAndFocus();
    m_console.DisarmPromptWatch();
    // Yes marks the run as edited and answers the engine's prompt with "e" followed by Enter. No
    // sends nothing, but the watch is disarmed either way.
    if (answer == platform::kYes) {
        MarkEditedDuringRun();
        m_console.Type('e');
        m_console.Type('\r');
    }
}

// ---------------------------------------------------------------------------------------------
// The end of a run

void TypesetController::EndOfRun(platform::PipeProcess& engine) {
    FinishEngineOutput();
    // The run state is copied before its flags are cleared, because a rerun or a new Typeset below
    // overwrites m_run.
    RunState run = m_run;
    m_run.running = false;
    m_run.initex = false;
    m_run.origin.projectLess = false;
    bool pdfRun = Contains(run.commandLine, "--output-format=pdf");

    // A requested rerun drops the log and restarts the same kind of run, with no result analysis.
    // A PDF run restarts with kPdfCommandOptions.
    if (m_rerunRequested) {
        m_rerunRequested = false;
        DropLog(run);
        if (run.initex)
            Initex(run.source, run.extraOptions);
        else
            Typeset(run.source, pdfRun ? std::string(kPdfCommandOptions) : std::string(),
                    run.origin);
        return;
    }

    int exitCode = engine.ExitCode();
    if (m_installFailed) {
        m_installFailed = false;
        // A failed install turns exit code 0 into kTerminatedExitCode, so the run counts as a
        // failure.
        if (exitCode == 0)
            exitCode = platform::kTerminatedExitCode;
    }
    if (m_staleFormat) {
        m_staleFormat = false;
        // After a stale-format complaint, "No pages of output" in the last 10 lines turns any exit
        // code into success.
        for (const auto& [number, line] : m_console.LastLines(10))
            if (Contains(line, "No pages of output")) {
                exitCode = 0;
                break;
            }
    }
    bool success = exitCode == 0;

    if (!success) {
        if (run.initex) {
            m_console.Write(kInitexFailedText);
        } else {
            // This makes up to 10 tries, 100 ms apart, to find an error line while late output
            // arrives, and stops early once the engine's output has ended. A found line returns
            // from EndOfRun at once; FindErrorLine has already dropped the log and moved the
            // editor.
            for (int attempt = 0; attempt < 10; ++attempt) {
                if (FindErrorLine(run))
                    return;
                // The edit hook's line may still be on its way; after the end of the
                // engine's output nothing more can come.
                if (engine.AtEndOfOutput())
                    break;
                m_sleep(100);
                std::string more = engine.ReadAvailable();
                if (!more.empty())
                    OnEngineOutput(more);
                FinishEngineOutput();
            }
            // Without an error line, the first line starting with '!' in the last 40 lines
            // LastLines returns is selected. If there is none, a generic error text is written.
            int bang = -1;
            for (const auto& [number, line] : m_console.LastLines(40))
                if (!line.empty() && line[0] == '!') {
                    bang = number;
                    break;
                }
            if (bang < 0)
                m_console.Write(kAtLeastOneErrorText);
            else
                m_console.SelectLine(bang);
        }
    } else {
        m_console.Write(run.initex ? kInitexSuccessText : kTypesetSuccessText);
        m_console.Write(kRuleText);
    }

    UsedFiles used = ReadAndDropLog(run);
    // The files read from the kpathsea log rebuild the project. Initex runs, project-less runs and
    // a missing project manager skip this step.
    if (!run.initex && !run.origin.projectLess && m_projects)
        m_projects->RebuildFromRun(run.source, used.files);

    // An initex run ends here: the current format is remembered and the format list rebuilt, and
    // nothing is viewed.
    if (run.initex) {
        m_formats.Remember(m_formats.CurrentPath());
        RebuildFormatList();
        return;
    }

    Ending ending{run, success, pdfRun, m_windows && m_windows->IsPreviewOpen(run.output)};
    bool note = CrossReferenceNote(run, success);
    if (note)
        m_console.Write(kCrossReferenceNote);
    if (run.origin.temporarySource) {
        std::error_code ec;
        // The temporary source is removed; errors are ignored through the error_code.
        fs::remove(run.source, ec);
    }
    if (m_windows)
        m_windows->BringToFront();

    if (m_settings.typesetDialog || run.origin.temporarySource) {
        // In dialog mode, a clean success views at once. A temporary source is always viewed, even
        // after a failure, because View makes Complete go on.
        if ((success && !note) || run.origin.temporarySource) {
            if (m_windows)
                m_windows->HideOutputBar();
            Complete(ending, ResultChoice::View);
            return;
        }
        ResultDialogRequest request;
        request.startupRequest = run.origin.startupRequest;
        if (success) {
            request.text = std::string(kCrossReferenceNote);
            // A success that needs a rerun proposes TypesetAgain. Errors propose Done, and the
            // text depends on whether the source was edited during the run or has unsaved changes.
            request.proposed = ResultChoice::TypesetAgain;
        } else {
            bool edited =
                run.editedDuringRun || (m_editor && m_editor->HasUnsavedChanges(run.source));
            request.text = std::string(edited ? kResultErrorsEditedText : kResultErrorsText);
            request.proposed = ResultChoice::Done;
        }
        // The ending waits in m_pending until FinishRun is called with the user's choice.
        m_pending = ending;
        m_pendingDialog = std::move(request);
        return;
    }
    // Without a dialog, nothing is chosen. A failure shows nothing, and a success opens the PDF or
    // reloads an open preview.
    Complete(ending, std::nullopt);
}

bool TypesetController::FindErrorLine(const RunState& run) {
    // The first parseable error line among the last 20 console lines wins. Before the editor
    // moves, the first '!' line in the last 40 is selected.
    for (const auto& [number, line] : m_console.LastLines(20)) {
        int lineNumber = 0;
        std::string file;
        if (!ParseErrorLine(line, lineNumber, file))
            continue;
        for (const auto& [bangNumber, bang] : m_console.LastLines(40))
            if (!bang.empty() && bang[0] == '!') {
                m_console.SelectLine(bangNumber);
                break;
            }
        // A relative name is resolved against the source's folder, or "." if the source has none.
        // With source "/d/main.tex" and file "sub/../ch1.tex", the result after lexically_normal
        // is "/d/ch1.tex".
        if (!platform::IsAbsolutePath(file)) {
            std::string folder = platform::FolderPart(run.source);
            file = platform::JoinPath(folder.empty() ? std::string(".") : folder, file);
        }
        file = fs::path(file).lexically_normal().string();
        DropLog(run);
        if (m_editor)
            m_editor->GoToTeXLine(file, lineNumber);
        return true;
    }
    return false;
}

bool TypesetController::CrossReferenceNote(const RunState& run, bool success) {
    bool note = false;
    bool compareChecksums = true;
    std::string logPath = run.base + ".log";
    std::ifstream log(logPath, std::ios::binary);
    if (log) {
        std::error_code ec;
        auto size = fs::file_size(logPath, ec);
        std::string text(std::istreambuf_iterator<char>(log), {});
        // A failed size query, or reading fewer bytes than the file size, shows the unreadable-log
        // message. The checksum comparison still runs.
        if (ec || text.size() < size) {
            m_prompter.MessageBox(std::string(kLogUnreadableText));
        } else if (!Contains(text, "LaTeX")) {
            // A log without "LaTeX" turns off the checksum test, so only LaTeX runs can get the
            // note.
            compareChecksums = false;  // not a LaTeX run: nothing to typeset again
        } else if (Contains(text, "Rerun to get cross-references right.")) {
            note = true;
        }
    }
    if (compareChecksums && success && !note) {
        const char* extensions[] = {".toc", ".lot", ".lof"};
        // Index i pairs each extension with run.checksums[i]: 0 is .toc, 1 is .lot, 2 is .lof. The
        // first checksum that differs sets the note and ends the loop.
        for (size_t i = 0; i < 3 && !note; ++i)
            note = FileChecksum(run.base + extensions[i]) != run.checksums[i];
    }
    return note;
}

void TypesetController::FinishRun(ResultChoice choice) {
    // With no ending pending this does nothing, so a second call for the same dialog is harmless.
    if (!m_pending)
        return;
    Ending ending = std::move(*m_pending);
    m_pending.reset();
    Complete(ending, choice);
}

void TypesetController::Complete(const Ending& ending, std::optional<ResultChoice> choice) {
    bool viewed = false;
    // View opens only non-PDF output in a window. PDF output is handed to the viewer further down.
    if (choice == ResultChoice::View) {
        viewed = true;
        if (!ending.pdfRun && m_windows)
            m_windows->OpenDocument(ending.run.output);
    } else if (choice == ResultChoice::TypesetAgain) {
        // Typeset again starts a new run with no extra options and returns without viewing
        // anything.
        Typeset(ending.run.source, "", ending.run.origin);
        return;
    }
    // A failure goes on only when View was chosen.
    if (!ending.success && !viewed)
        return;
    if (ending.pdfRun) {
        std::string pdf = ending.run.base + ".pdf";
        // The PDF is added to the project before it is handed to the viewer.
        if (m_projects)
            m_projects->AddFile(pdf);
        m_pdfViewer.OpenPdf(pdf);
    } else if (ending.previewOpen && m_windows) {
        m_windows->ReloadPreview(ending.run.output);
    }
}

// ---------------------------------------------------------------------------------------------
// The kpathsea log

UsedFiles TypesetController::ReadAndDropLog(const RunState& run) {
    UsedFiles used;
    if (!run.kpathseaLog.empty()) {
        std::ifstream log(run.kpathseaLog, std::ios::binary);
        // The log's paths are read relative to run.folder, or to the source's folder when
        // run.folder is empty.
        std::string folder = run.folder.empty() ? platform::FolderPart(run.source) : run.folder;
        used = ReadKpathseaLog(log, folder, run.source, m_console);
    }
    // The log is deleted whether or not it was read.
    DropLog(run);
    return used;
}

void TypesetController::DropLog(const RunState& run) {
    m_logStream.close();
    if (!run.kpathseaLog.empty()) {
        std::error_code ec;
        fs::remove(run.kpathseaLog, ec);
    }
    // m_run's log name is cleared only if it is still this run's log, so a run started since then
    // keeps its own.
    if (m_run.kpathseaLog == run.kpathseaLog)
        m_run.kpathseaLog.clear();
}

}  // namespace quire::typeset
