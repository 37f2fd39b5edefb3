#pragma once
// The typeset run controller: the typeset commands and the entry point, the
// checks before a run, the engine's command line and environment, format
// runs (INITeX) and the formats, the output pump that drains the engine into
// the console and watches for its prompts, and the analysis of a finished
// run. One run at a time; everything runs on the user-interface thread.

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/data_paths.h"
#include "app/core/profile.h"
#include "app/core/settings.h"
#include "platform/process.h"
#include "platform/prompter.h"
#include "typeset/core/formats.h"
#include "typeset/core/kpathsea_log.h"
#include "typeset/core/language_table.h"
#include "typeset/core/pdf_viewer.h"
#include "typeset/core/typeset_console.h"
#include "typeset/core/typeset_services.h"

namespace quire::typeset {

// Command ids and texts of the typesetting controls.
inline constexpr int kTypesetCommandId = 32787;
inline constexpr int kPdfCommandId = 32984;
inline constexpr int kPdfToolbarCommandId = 32986;
inline constexpr int kCancelCommandId = 32813;
inline constexpr int kTerminateCommandId = 32820;
inline constexpr int kInitexCommandId = 32789;
inline constexpr int kModeBoxId = 59394;
inline constexpr int kFormatBoxId = 101;
inline constexpr std::string_view kModeBoxTooltip =
    "Choose typeset mode, regular (DVI) or direct to PDF (PDF)";

// Messages of the typeset commands and the run analysis.
inline constexpr std::string_view kNoProjectText = "You may not typeset this file";
inline constexpr std::string_view kOutputFileText =
    "This output file is not associated with any tex source to typeset\nOpen the source file, "
    "and try typesetting that.\n (For non-standard extensions, you may need to set the "
    "primary\n TeX file by right clicking on it in the project window)";
inline constexpr std::string_view kPdfLockedText =
    "The PDF file is locked and cannot be opened for writing.\nClose Acrobat and any other "
    "programs currently locking this file and try again.";
inline constexpr std::string_view kTerminateQuestion =
    "Are you sure you want to terminate the typesetter?";
inline constexpr std::string_view kTerminateFailedText = "Unable to terminate the typesetter!";
inline constexpr std::string_view kErrorQuestion =
    "The typesetter has encountered an error in your document\n\nWould you like to go edit "
    "your document at the error?\n\n  (Choosing No allows you to interact with the typesetter)";
inline constexpr std::string_view kAtLeastOneErrorText =
    "\nAt least one error was detected in your document.\nAny output file represents the "
    "typesetter's attempt to recover from your errors.\nYou should correct any errors reported "
    "(if you have not already done so)\nand typeset again to incorporate these changes.\n";
inline constexpr std::string_view kTypesetSuccessText = "\nTypesetting was successful\n";
inline constexpr std::string_view kInitexSuccessText = "\nINITeXing was successful\n";
inline constexpr std::string_view kInitexFailedText = "\nINITeXing failed\n";
inline constexpr std::string_view kRuleText = "----------------------------------------\n";
inline constexpr std::string_view kCrossReferenceNote =
    "\r\nFor proper cross-referencing,\r\nplease typeset again.\r\n";
inline constexpr std::string_view kLogUnreadableText =
    "Unable to read log file to determine cross-referencing!";
inline constexpr std::string_view kTypesettingText = "*** Typesetting %s ***\n";
/// The extra options of the "P&DF (directly from TeX)" command and of PDF re-runs.
inline constexpr std::string_view kPdfCommandOptions = "-kpathsea-debug=255 --output-format=pdf ";

// The result dialog.
inline constexpr std::string_view kResultDialogTitle = "Finished Typesetting!";
inline constexpr std::string_view kResultDialogInitialText = "Typesetting is finished!";
inline constexpr std::string_view kResultErrorsText =
    "Errors detected during typesetting.\nCorrect these errors in your document\nand typeset "
    "again.";
inline constexpr std::string_view kResultErrorsEditedText =
    "Errors detected during typesetting.\nTypeset again to incorporate changes made\nwith the "
    "editor during Typesetting.";

/// The buttons of the result dialog ("Done", "Typeset Again", "View"); closing it is Done.
enum class ResultChoice { Done, TypesetAgain, View };

/// A result dialog the user interface must show; its answer goes to FinishRun.
struct ResultDialogRequest {
    std::string text;
    ResultChoice proposed = ResultChoice::Done;
    /// The run was the TEX= start-up request.
    bool startupRequest = false;
};

/// Where a run comes from, when not from a typeset command.
struct TypesetOrigin {
    /// The TEX= start-up request: no file dialog; startupFormat is its FORMAT= value.
    bool startupRequest = false;
    std::string startupFormat;
    /// The font installer's run: no file dialog and no project handling.
    bool projectLess = false;
    /// The font installer's character table: deleted after the run, output shown at once.
    bool temporarySource = false;
};

/// The state of the current (or last) run.
struct RunState {
    bool running = false;
    bool initex = false;
    std::string source;  ///< full path of the file typeset (the macro file of a format run)
    std::string output;  ///< the DVI file
    std::string base;    ///< the source without its extension
    std::array<uint16_t, 3> checksums{};  ///< ".toc", ".lot", ".lof" before the run
    bool editedDuringRun = false;
    std::string kpathseaLog;
    std::string commandLine;
    std::string folder;
    std::string extraOptions;  ///< as given to the command builder
    TypesetOrigin origin;
};

/// The shell's objects the controller works with; all outlive it.
struct TypesetEnvironment {
    app::Settings& settings;
    app::Profile& profile;
    const app::DataPaths& paths;
    platform::ProcessList& processes;
    TypesetConsole& console;
    platform::Prompter& prompter;
    PdfViewer& pdfViewer;
};

class TypesetController {
public:
    explicit TypesetController(TypesetEnvironment env);
    TypesetController(const TypesetController&) = delete;
    TypesetController& operator=(const TypesetController&) = delete;

    // Collaborators, connected by the application (each may stay unset).
    void SetEditor(EditorDocuments* editor) { m_editor = editor; }
    void SetProjects(ProjectLookup* projects) { m_projects = projects; }
    void SetWindows(RunWindows* windows) { m_windows = windows; }
    void SetMissingFileHandler(MissingFileHandler* handler) { m_missing = handler; }
    void SetGraphicsConverter(GraphicsConverter* converter) { m_converter = converter; }
    /// The language table of the babel check (default: the user's language.dat).
    void SetLanguageTable(LanguageTable* table) { m_languages = table; }
    /// The internal option "texscheme".
    void SetTexScheme(std::string value) { m_texScheme = std::move(value); }
    /// Called whenever the format list or the current format changed (the menu and the
    /// toolbar's format box show them).
    void SetFormatsChangedHandler(std::function<void()> handler) {
        m_formatsChanged = std::move(handler);
    }
    /// How the controller waits (tests make it instant).
    void SetSleep(std::function<void(int ms)> sleep) { m_sleep = std::move(sleep); }

    // Commands.
    /// "&Typeset": enabled while no run is going and a format exists.
    bool CanTypeset() const { return !m_run.running && !m_formats.Empty(); }
    /// "P&DF (directly from TeX)": enabled when the current project has a main file.
    bool CanTypesetPdf() const;
    /// "&Typeset" for the document of the active editor or viewer window ("" when none).
    void TypesetCommand(const std::string& activeDocument);
    /// "P&DF (directly from TeX)".
    void PdfCommand();
    /// "&Cancel Typesetting" (Esc): ends a running typesetter and writes the abort line.
    void CancelTypesetting();
    /// Ctrl+E: beeps without a run; during one asks, then ends the typesetter like Cancel.
    void TerminateCommand();

    /// The typeset mode ("DVI" or "PDF").
    const std::string& Mode() const { return m_settings.typesetMode; }
    /// The user chose a mode in the mode box: it becomes current and goes to the project.
    void ChooseMode(const std::string& mode);
    /// Makes a mode current without telling the project; false for anything but DVI or PDF.
    bool SetMode(const std::string& mode);

    /// The typeset entry point: 0 when the run was issued (also when the engine did not
    /// start), -1 when it was refused (also while another run is going).
    int Typeset(const std::string& file, const std::string& extraOptions,
                const TypesetOrigin& origin = {});

    // Formats.
    FormatList& Formats() { return m_formats; }
    const FormatList& Formats() const { return m_formats; }
    /// The formats folder of the engine in use.
    std::string FormatsFolder() const;
    /// After the settings are loaded: builds the list and selects Typeset/Format.
    void InitializeFormats();
    /// Lists the formats folder again, keeping the remembered choice.
    void RebuildFormatList();
    /// The user chose format index (menu id kFormatMenuFirstId + index, or the format box):
    /// it becomes current and goes to the project.
    void ChooseFormat(int index);
    /// Makes a format current by name without telling the project (projects, settings).
    bool SelectFormat(const std::string& name);
    /// A format run of macroFile in the formats folder (the INITeX dialog gives macroFile
    /// and its options). -1 for an empty macro file.
    int Initex(const std::string& macroFile, const std::string& extraOptions = {});
    /// Start-up: makes the LaTeX format again when the shipped "formatserial" changed or
    /// "latex.fmt" is missing, and the plain format when "plain.fmt" is missing, waiting for
    /// each run.
    void CheckFormatsAtStartup(bool justUpdated);

    /// One idle moment of the user-interface thread (the output pump): drains the running
    /// processes into the console, ends finished runs, and answers prompts after
    /// TypesetConsole::kQuietMs of silence. A returned request must be shown to the user
    /// and answered with FinishRun.
    std::optional<ResultDialogRequest> Idle(int64_t nowMs);
    /// The user's answer to the result dialog.
    void FinishRun(ResultChoice choice);
    /// Pumps every 300 ms until the run has ended; returns a result dialog request that
    /// arrived (format runs never give one).
    std::optional<ResultDialogRequest> WaitWhileRunning();

    // State read and set by other parts.
    const RunState& Run() const { return m_run; }
    bool Running() const { return m_run.running; }
    /// The engine used by the next run: the configured one, or "tex" when it is missing.
    std::string EngineName() const;
    /// The missing-file installer installed a package: the run is started again at its end.
    void RequestRerun() { m_rerunRequested = true; }
    /// The missing-file installer failed: the run counts as failed.
    void MarkInstallFailed() { m_installFailed = true; }
    /// The user went from an error into the editor during the run.
    void MarkEditedDuringRun() { m_run.editedDuringRun = true; }

    // Parts of the output pump, public for the pump and for tests.
    /// Output of the running engine: kpathsea's debug lines go to the run's log, the rest
    /// to the console.
    void OnEngineOutput(std::string_view text);
    /// The engine has exited: the end-of-run analysis.
    void EndOfRun(platform::PipeProcess& engine);
    /// The engine waits at "? " (no missing font was handled): the error prompt.
    void OnErrorPrompt(const std::vector<std::string>& recentLines);

private:
    struct Ending {
        RunState run;
        bool success = false;
        bool pdfRun = false;
        bool previewOpen = false;
    };

    int FormatRun(const std::string& macroFile, const std::string& extraOptions, bool clearConsole);
    int BuildAndStart(const std::string& file, const std::string& formatName,
                      const std::string& extraOptions, bool formatRun);
    void PreTypesetChecks(const std::string& file, const std::string& text);
    bool PdfWritable(const std::string& pdf);
    std::string RunFormatName(const TypesetOrigin& origin) const;
    void FinishEngineOutput();
    UsedFiles ReadAndDropLog(const RunState& run);
    void DropLog(const RunState& run);
    bool FindErrorLine(const RunState& run);
    bool CrossReferenceNote(const RunState& run, bool success);
    void Complete(const Ending& ending, std::optional<ResultChoice> choice);
    void PromptWatch(int64_t nowMs);

    app::Settings& m_settings;
    app::Profile& m_profile;
    const app::DataPaths& m_paths;
    platform::ProcessList& m_processes;
    TypesetConsole& m_console;
    platform::Prompter& m_prompter;
    PdfViewer& m_pdfViewer;

    EditorDocuments* m_editor = nullptr;
    ProjectLookup* m_projects = nullptr;
    RunWindows* m_windows = nullptr;
    MissingFileHandler* m_missing = nullptr;
    GraphicsConverter* m_converter = nullptr;
    LanguageTable* m_languages = nullptr;
    std::unique_ptr<LanguageDatTable> m_defaultLanguages;
    std::string m_texScheme;
    std::function<void(int)> m_sleep;
    std::function<void()> m_formatsChanged;

    FormatList m_formats;
    RunState m_run;
    bool m_rerunRequested = false;
    bool m_installFailed = false;
    bool m_staleFormat = false;
    bool m_inPromptWatch = false;
    /// The configured engine that was found missing (runs use "tex" while it is configured).
    std::string m_missingEngine;

    KpathseaDebugSplitter m_splitter;
    std::ofstream m_logStream;

    std::optional<Ending> m_pending;
    std::optional<ResultDialogRequest> m_pendingDialog;
};

}  // namespace quire::typeset
