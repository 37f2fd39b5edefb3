/*
 * Runs the TeX engine for a document or a format and holds the state of the one run in progress.
 * Typeset checks and prepares a document run: it picks the file, saves edits, enables babel
 * languages, makes sure the PDF can be written and chooses the format. It then fills m_run and
 * hands over to BuildAndStart, which builds the command line, sets the environment and adds a
 * typesetter process to the shared process list. FormatRun takes the same path for format files.
 * While m_run.running is set, Typeset and FormatRun return -1, and WaitWhileRunning polls Idle to
 * make a start blocking.
 */
#include "typeset/core/typeset_controller.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/core/tex_environment.h"
#include "platform/paths.h"
#include "platform/temp_files.h"
#include "typeset/core/converted_graphics.h"
#include "typeset/core/engine_command.h"
#include "typeset/core/file_checksum.h"

namespace quire::typeset {

namespace fs = std::filesystem;
using platform::EqualNoCase;
using platform::JoinPath;

namespace {

// Replaces only the first "%s"; a pattern without one comes back unchanged. Example: ("Typesetting
// %s", "a.tex") gives "Typesetting a.tex".
std::string Format1(std::string_view pattern, std::string_view value) {
    std::string out(pattern);
    auto pos = out.find("%s");
    if (pos != std::string::npos)
        out.replace(pos, 2, value);
    return out;
}

std::string ReadWholeFile(const std::string& path) {
    // Reads the whole file as raw bytes; a file that can't be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file older than another; false when either cannot be examined.
bool OlderThan(const std::string& path, const std::string& other) {
    std::error_code e1, e2;
    auto a = fs::last_write_time(path, e1);
    auto b = fs::last_write_time(other, e2);
    return !e1 && !e2 && a < b;
}

}  // namespace

// The default sleep blocks the calling thread; PdfWritable and WaitWhileRunning wait through it.
// The cancel handler captures this controller, so Escape in the console pane reaches
// CancelTypesetting.
TypesetController::TypesetController(TypesetEnvironment env)
    : m_settings(env.settings),
      m_profile(env.profile),
      m_paths(env.paths),
      m_processes(env.processes),
      m_console(env.console),
      m_prompter(env.prompter),
      m_pdfViewer(env.pdfViewer),
      m_sleep([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {
    m_console.SetCancelHandler([this] { CancelTypesetting(); });
}

// ---------------------------------------------------------------------------------------------
// Commands

bool TypesetController::CanTypesetPdf() const {
    // PDF typesetting needs a project source with a current main file; without a project source it
    // is always unavailable.
    return m_projects && !m_projects->CurrentMainFile().empty();
}

void TypesetController::TypesetCommand(const std::string& activeDocument) {
    if (activeDocument.empty())
        return;
    // The active document itself is not typeset but its project's main file; no project means a
    // message and no run.
    std::optional<std::string> main =
        m_projects ? m_projects->FindProjectMainFile(activeDocument) : std::nullopt;
    if (!main) {
        m_prompter.MessageBox(std::string(kNoProjectText));
        return;
    }
    std::string ext = platform::ToLowerAscii(platform::Extension(*main));
    // Extensions are compared lower-cased, so "Thesis.PDF" is refused as an output file too.
    if (ext == "dvi" || ext == "pdf" || ext == "ps" || ext == "eps") {
        m_prompter.MessageBox(std::string(kOutputFileText));
        return;
    }
    Typeset(*main, "");
}

void TypesetController::PdfCommand() {
    // The mode is PDF only for this one call and is then put back, so the stored DVI/PDF choice
    // survives a PDF command.
    std::string mode = m_settings.typesetMode;
    m_settings.typesetMode = "PDF";
    Typeset(m_projects ? m_projects->CurrentMainFile() : std::string(),
            std::string(kPdfCommandOptions));
    m_settings.typesetMode = mode;
}

void TypesetController::CancelTypesetting() {
    // Without a running typesetter there is nothing to end and nothing to report.
    if (m_processes.TypesetterRunning())
        m_processes.CancelTypesetting(m_console);
}

void TypesetController::TerminateCommand() {
    if (!m_run.running) {
        m_prompter.Beep();
        return;
    }
    // Any answer but OK leaves the run alone.
    if (m_prompter.MessageBox(std::string(kTerminateQuestion), "Quire", platform::Buttons::OkCancel,
                              platform::Icon::Question) != platform::kOk)
        return;
    // The typesetter may have ended while the question was open; that case gets the error message
    // instead of a cancel.
    if (!m_processes.TypesetterRunning()) {
        m_prompter.MessageBox(std::string(kTerminateFailedText), "Quire", platform::Buttons::Ok,
                              platform::Icon::Error);
        return;
    }
    m_processes.CancelTypesetting(m_console);
}

void TypesetController::ChooseMode(const std::string& mode) {
    // Projects hear of the change only when the mode was accepted.
    if (SetMode(mode) && m_projects)
        m_projects->OnModeChanged(m_settings.typesetMode);
}

bool TypesetController::SetMode(const std::string& mode) {
    // Accepted in any case and stored upper-case: "pdf" becomes "PDF", the spelling Typeset
    // compares against.
    if (!EqualNoCase(mode, "DVI") && !EqualNoCase(mode, "PDF"))
        return false;
    m_settings.typesetMode = platform::ToUpperAscii(mode);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The typeset entry point

int TypesetController::Typeset(const std::string& fileIn, const std::string& extraIn,
                               const TypesetOrigin& origin) {
    if (m_run.running)
        return -1;  // one run at a time: the console and the run state are shared
    // The console is cleared before any check, so messages from the checks below land in a fresh
    // console even when the run is then refused.
    m_console.Clear();
    std::string file = fileIn;
    // The open dialog is offered only for an interactive request; a startup or project-less
    // request without a file just returns -1.
    if (file.empty() && !origin.startupRequest && !origin.projectLess) {
        auto chosen = m_prompter.OpenFileDialog(
            {"Open", "", "", "TEX Files (*.tex)|*.tex|All Files (*.*)|*.*"});
        if (!chosen || chosen->empty())
            return -1;
        file = *chosen;
    }
    if (file.empty())
        return -1;
    // A relative path is made absolute against the current directory and normalised, so
    // "doc/../a.tex" becomes the absolute path of "a.tex" there.
    if (!platform::IsAbsolutePath(file)) {
        std::error_code ec;
        file = fs::absolute(file, ec).lexically_normal().string();
    }

    // The checks read the editor's text when the file is open there, since it may not be saved
    // yet; otherwise they read the file on disk.
    std::optional<std::string> editorText = m_editor ? m_editor->OpenText(file) : std::nullopt;
    PreTypesetChecks(file, editorText ? *editorText : ReadWholeFile(file));
    // PreTypesetChecks may have rebuilt the LaTeX format and waited for it; with no format listed
    // at all the request ends here.
    if (m_formats.Empty())
        return -1;
    if (m_editor && !m_editor->SaveModifiedDocuments(m_settings.autoEditorSave != 0))
        return -1;

    std::string extra = extraIn;
    // Only text open in the editor is searched; a file read from disk never adds this option.
    if (editorText && editorText->find("\\usepackage[pdftex]{graphicx}") != std::string::npos)
        extra += " --output-format=pdf";
    if (m_converter)
        RefreshConvertedGraphics(file, *m_converter, m_console);

    RunState run;
    run.source = file;
    run.base = platform::StripExtension(file);
    // The engine writes lower-case extensions, and file names are case-sensitive here.
    run.output = run.base + ".dvi";
    // The checksums of the contents and list files are taken before the engine can rewrite them.
    run.checksums = {FileChecksum(run.base + ".toc"), FileChecksum(run.base + ".lot"),
                     FileChecksum(run.base + ".lof")};
    run.editedDuringRun = false;
    run.origin = origin;

    if (m_settings.typesetMode == "PDF") {
        extra += " -kpathsea-debug=255 --output-format=pdf";
        std::string pdf = run.base + ".pdf";
        // A PDF open in the viewer is closed first, then PdfWritable retries for a while before
        // the run is refused.
        if (m_pdfViewer.IsOpen(pdf))
            m_pdfViewer.ClosePdf(pdf);
        if (!PdfWritable(pdf)) {
            m_prompter.MessageBox(std::string(kPdfLockedText), "Quire", platform::Buttons::Ok,
                                  platform::Icon::Error);
            return -1;
        }
    }

    // An empty format name, meaning no usable format, refuses the run.
    std::string formatName = RunFormatName(origin);
    if (formatName.empty())
        return -1;

    // m_run is replaced only after every check has passed, so each earlier return leaves
    // m_run.running false.
    run.running = true;
    run.initex = false;
    m_run = std::move(run);
    return BuildAndStart(file, formatName, extra, false);
}

bool TypesetController::PdfWritable(const std::string& pdf) {
    // Up to 10 tries with 100 ms between them, so a refusal comes after about 900 ms; no sleep
    // follows the last try.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // A PDF that does not exist yet counts as writable.
        if (!platform::PathExists(pdf))
            return true;
        int fd = open(pdf.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        if (attempt < 9)
            m_sleep(100);
    }
    return false;
}

std::string TypesetController::RunFormatName(const TypesetOrigin& origin) const {
    // The startup format is matched case-insensitively against the file names of the listed
    // formats, so the engine gets the real spelling; an unlisted name is used as given.
    if (origin.startupRequest && !origin.startupFormat.empty()) {
        // FORMAT= arrives upper-cased; the format file's own name is what the engine finds.
        for (const auto& e : m_formats.Entries())
            if (EqualNoCase(platform::FileNamePart(e.path), origin.startupFormat))
                return platform::FileNamePart(e.path);
        return origin.startupFormat;
    }
    std::string path = m_formats.CurrentPath();
    // A current path without "/" counts as no format, and the empty result makes Typeset refuse
    // the run.
    if (path.find('/') == std::string::npos)
        return {};
    return platform::FileNamePart(path);
}

void TypesetController::PreTypesetChecks(const std::string& file, const std::string& text) {
    std::string aux = platform::StripExtension(file) + ".aux";
    // An ".aux" older than its source is removed; when either file can't be examined OlderThan is
    // false and nothing is removed.
    if (OlderThan(aux, file)) {
        std::error_code ec;
        fs::remove(aux, ec);
    }

    auto options = PackageOptions(text, "babel");
    if (!options || options->empty())
        return;
    LanguageTable* table = m_languages;
    // Without a supplied language table, one reading language.dat of the user tree is made on each
    // call, replacing the previous one.
    if (!table) {
        m_defaultLanguages = std::make_unique<LanguageDatTable>(m_paths.UserTree() +
                                                                "/tex/generic/config/language.dat");
        table = m_defaultLanguages.get();
    }
    table->Load();
    bool enabled = false;
    size_t start = 0;
    // Splits the babel options at commas; after the last item start becomes size + 1, which ends
    // the loop. Example: "english,,german" yields "english", "" and "german", and the empty item
    // is skipped.
    while (start <= options->size()) {
        size_t comma = options->find(',', start);
        std::string language =
            options->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? options->size() + 1 : comma + 1;
        if (language.empty())
            continue;
        // Unknown languages are only reported; known but disabled ones are reported and enabled,
        // and enabled ones pass silently.
        int index = table->FindLanguage(language);
        if (index < 0) {
            m_console.Write(Format1(kUnknownLanguageText, language));
        } else if (!table->IsEnabled(index)) {
            m_console.Write(Format1(kPreppingLanguageText, language));
            table->Enable(index);
            enabled = true;
        }
    }
    if (enabled) {
        table->Save();
        // The patterns are loaded when the format is made: make LaTeX again before the run,
        // leaving the messages above in view.
        FormatRun("latex.ltx", "", false);
        // Blocks while the format run goes on; a dialog request that Idle returns ends the wait
        // early and is dropped here.
        WaitWhileRunning();
    }
}

// ---------------------------------------------------------------------------------------------
// The command builder

std::string TypesetController::EngineName() const {
    // Falls back to "tex" when the configured engine was already found missing or is not in the
    // program directory.
    const std::string& engine = m_settings.texEngine;
    if (engine == m_missingEngine ||
        !platform::PathExists(JoinPath(m_paths.ProgramDirectory(), engine)))
        return "tex";
    return engine;
}

std::string TypesetController::FormatsFolder() const {
    return m_paths.FormatsFolder(EngineName());
}

int TypesetController::BuildAndStart(const std::string& file, const std::string& formatName,
                                     const std::string& extraOptions, bool formatRun) {
    const std::string& configured = m_settings.texEngine;
    // A missing engine is reported once: m_missingEngine remembers it, so later runs fall back to
    // "tex" silently until the setting names another engine.
    if (configured != m_missingEngine &&
        !platform::PathExists(JoinPath(m_paths.ProgramDirectory(), configured))) {
        m_console.Write(Format1(kEngineMissingText, configured));
        m_missingEngine = configured;
    }
    std::string engine = EngineName();
    std::string formats = FormatsFolder();
    // A format run writes into the formats folder, so the folder is created first.
    if (formatRun)
        platform::CreateFolders(formats);

    CommandRequest request;
    request.programDirectory = m_paths.ProgramDirectory();
    request.engine = engine;
    request.eightBit = m_settings.texEngine8bit != 0;
    request.extraOptions = extraOptions;
    request.file = file;
    request.formatName = formatName;
    request.formatRun = formatRun;
    request.texScheme = m_texScheme;
    request.formatsFolder = formats;
    EngineCommand command = BuildEngineCommand(request);

    // TEXEDIT, TEXFORMATS and QUIRE_USERTEXINPUT belong to every TeX program we start; the
    // debug variables only to the engine, whose file searches are logged.
    setenv("TEXEDIT", TexEditValue().c_str(), 1);
    setenv("TEXFORMATS", platform::ForwardSlashes(formats).c_str(), 1);
    app::SetUserTexInput(m_paths, m_settings);
    // Each start gets a new temporary file for the engine's kpathsea debug output; the stream and
    // the splitter are reset with it so that nothing of an earlier run mixes in.
    m_run.kpathseaLog = platform::MakeTempFile();
    // These two variables go to this one process only, unlike the setenv values above.
    std::vector<std::string> environment{"KPATHSEA_DEBUG=32",
                                         "KPATHSEA_DEBUG_OUTPUT=" + m_run.kpathseaLog};
    m_logStream = std::ofstream(m_run.kpathseaLog, std::ios::binary | std::ios::trunc);
    m_splitter = KpathseaDebugSplitter();

    m_run.commandLine = command.commandLine;
    m_run.folder = command.folder;
    m_run.extraOptions = extraOptions;
    m_console.Write(Format1(kTypesettingText, file));

    auto process = std::make_unique<platform::PipeProcess>();
    process->SetTypesetter(true);
    // A process that did not start stays in the list and ends as a failed run.
    process->Start(command.commandLine, command.folder, environment);
    m_processes.Add(std::move(process));
    // 0 means a process was added to the list, not that the engine started.
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Formats

void TypesetController::InitializeFormats() {
    // Unlike RebuildFormatList, this also selects the format saved in the settings, by name, after
    // listing the folder.
    m_formats.Rebuild(FormatsFolder());
    if (!m_settings.formatName.empty())
        m_formats.SelectByName(m_settings.formatName);
    if (m_formatsChanged)
        m_formatsChanged();
}

void TypesetController::RebuildFormatList() {
    m_formats.Rebuild(FormatsFolder());
    if (m_formatsChanged)
        m_formatsChanged();
}

void TypesetController::ChooseFormat(int index) {
    // An invalid index changes nothing; otherwise the choice is stored by its file name, and both
    // the listeners and the project are told.
    if (!m_formats.Select(index))
        return;
    m_settings.formatName = m_formats.CurrentFileName();
    if (m_formatsChanged)
        m_formatsChanged();
    if (m_projects)
        m_projects->OnFormatChanged(m_formats.CurrentName());
}

bool TypesetController::SelectFormat(const std::string& name) {
    // Like ChooseFormat, but the project is not told.
    if (!m_formats.SelectByName(name))
        return false;
    m_settings.formatName = m_formats.CurrentFileName();
    if (m_formatsChanged)
        m_formatsChanged();
    return true;
}

int TypesetController::Initex(const std::string& macroFile, const std::string& extraOptions) {
    return FormatRun(macroFile, extraOptions, true);
}

int TypesetController::FormatRun(const std::string& macroFile, const std::string& extraOptions,
                                 bool clearConsole) {
    // Refused while a run is active. With clearConsole false the prompt watch is armed but earlier
    // messages stay, as the babel rebuild needs.
    if (macroFile.empty() || m_run.running)
        return -1;
    if (clearConsole)
        m_console.Clear();
    else
        m_console.ArmPromptWatch();
    RunState run;
    run.source = macroFile;
    run.initex = true;
    run.running = true;
    m_run = std::move(run);
    return BuildAndStart(macroFile, "", extraOptions, true);
}

void TypesetController::CheckFormatsAtStartup(bool justUpdated) {
    std::string folder = FormatsFolder();
    platform::CreateFolders(folder);
    // A missing serial or -1 skips the LaTeX check. A serial that differs from the stored one
    // rebuilds latex.fmt and is stored; the message is shown only right after an update.
    auto serial = ReadFormatSerial(m_paths.MakerTree() + "/formatserial");
    if (serial && *serial != -1) {
        bool rebuild = false;
        if (*serial != m_profile.GetInt("Settings", "FormatSerial", -1)) {
            rebuild = true;
            if (justUpdated)
                m_prompter.MessageBox(std::string(kFormatsUpdatedText));
            m_profile.PutInt("Settings", "FormatSerial", int(*serial));
        }
        // latex.fmt is also rebuilt when it is missing from the formats folder.
        if (!platform::PathExists(JoinPath(folder, "latex.fmt")))
            rebuild = true;
        if (rebuild) {
            Initex("latex.ltx");
            WaitWhileRunning();
        }
    }
    // plain.fmt is checked whatever the serial says.
    if (!platform::PathExists(JoinPath(folder, "plain.fmt"))) {
        Initex("plain");
        WaitWhileRunning();
    }
}

std::optional<ResultDialogRequest> TypesetController::WaitWhileRunning() {
    // Polls every 300 ms until the run ends or no process is left, giving Idle the console clock's
    // time; the first dialog request Idle returns ends the wait and goes to the caller.
    while (m_run.running && !m_processes.Processes().empty()) {
        m_sleep(300);
        if (auto dialog = Idle(m_console.Now()))
            return dialog;
    }
    return std::nullopt;
}

}  // namespace quire::typeset
