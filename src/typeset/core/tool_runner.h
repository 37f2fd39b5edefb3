#pragma once
// The one runner behind Bibliography, MakeIndex and the user's own tools: it
// picks the file a tool works on, expands the placeholders of the tool's
// parameter template, and either runs the program with its output in the
// typeset console or starts it on its own.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/profile.h"
#include "app/core/settings.h"
#include "platform/console_sink.h"
#include "platform/process.h"
#include "platform/prompter.h"

namespace quire::typeset {

// Commands of the Tools menu.
inline constexpr int kBibliographyCommandId = 32831;
inline constexpr int kMakeIndexCommandId = 32833;
inline constexpr int kConfigureToolsCommandId = 32792;
/// The user's tool i has the command kToolCommandFirstId + i.
inline constexpr int kToolCommandFirstId = 34000;
inline constexpr int kToolCommandLastId = 34999;
/// More tools than this are never read from the settings (a damaged count).
inline constexpr int kMaxTools = 1000;

inline constexpr std::string_view kSelectToolFileTitle = "Select File For Tool:";
inline constexpr std::string_view kSelectToolFileFilter =
    "TeX Files (*.tex)|*.tex|Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";

/// What a tool's file parameter puts in front of its parameters.
enum FileParameter : int {
    kFileNone = 0,
    kFileSelectedTeX = 1,
    kFilePrompt = 2,
    kFileSelectedDvi = 3
};

/// One tool as the Tools section stores it (index i: "MenuText" + i, ...).
struct ToolRecord {
    std::string menuText;
    /// A leading "%i" stands for the program directory.
    std::string program;
    std::string parameters;
    /// "%d" or "%w": the file's folder.
    std::string workingDirectory;
    int fileParameter = kFileNone;
    /// Run with pipes, the output going to the typeset console ("CaptureOutput" + i).
    bool captureOutput = false;
    /// Work on the current project's main file instead of the active window's file.
    bool useMainFile = false;

    bool operator==(const ToolRecord&) const = default;
};

/// " %t ", " %p ", " %v " or "" for the values of FileParameter (out of range: "").
std::string FileParameterPrefix(int fileParameter);

/// Reads the user's tools from the Tools section (Count kept within 0..kMaxTools).
std::vector<ToolRecord> LoadTools(const app::Profile& profile);
/// Stores the tools: Count and the entries of each tool; entries of tools beyond the new
/// count are removed.
void SaveTools(app::Profile& profile, const std::vector<ToolRecord>& tools);

/// The tool list of the Configure Tools dialog with its selection.
class ToolListEditor {
public:
    explicit ToolListEditor(std::vector<ToolRecord> tools);
    const std::vector<ToolRecord>& Tools() const { return m_tools; }
    /// The selected index, -1 when the list is empty.
    int Selection() const { return m_selection; }
    void Select(int index);
    /// The selected tool, nullptr when the list is empty.
    ToolRecord* Selected();
    /// "Add Tool" with the chosen program: menu text "&" + its file name, working directory
    /// "%w", no file parameter, output captured; appended and selected.
    void Add(const std::string& program);
    /// "Delete Tool": the selection stays at its place, or moves to the previous tool when the
    /// last one was removed.
    void DeleteSelected();

private:
    std::vector<ToolRecord> m_tools;
    int m_selection = -1;
};

/// The parts of the file a tool works on.
struct ToolFile {
    std::string path;
    /// Everything before the last "/" (no trailing separator).
    std::string folder;
    /// The file name without its last extension.
    std::string base;
    /// The DVI file beside it: folder + "/" + base + ".dvi" (".DVI" when only that exists).
    std::string dvi;
};
ToolFile SplitToolFile(const std::string& path);

/// The result of expanding a parameter template.
struct Expansion {
    /// False when a placeholder expanded to nothing or the "%p" dialog was cancelled.
    bool ok = false;
    /// Set when the "%p" dialog was cancelled (no beep then).
    bool cancelled = false;
    /// One entry per argument of the template: the template is split like a command line
    /// first, so an expanded path with blanks stays one argument.
    std::vector<std::string> arguments;
};

/// Expands "%t %v %d %f %p %%" in every argument of the template; any other "%x" stays as
/// typed. chooseFile answers "%p" (nullopt: cancelled).
Expansion ExpandParameters(std::string_view parameterTemplate, const std::optional<ToolFile>& file,
                           const std::function<std::optional<std::string>()>& chooseFile);
/// True when the template holds "%d", "%f", "%t" or "%v" (and so needs a file).
bool NeedsFile(std::string_view parameterTemplate);

/// The active window as a tool sees it.
struct ActiveWindow {
    enum class Kind { None, TeX, Dvi, Other };
    Kind kind = Kind::None;
    std::string path;
};

/// What the runner asks of the rest of the program.
class ToolHost {
public:
    virtual ~ToolHost() = default;
    /// The current project's main file ("" without one).
    virtual std::string CurrentMainFile() = 0;
    virtual ActiveWindow Active() = 0;
    /// Saves the active TeX document the usual way (asking for a name when it has none);
    /// false when the user cancelled. Its path may change.
    virtual bool SaveActiveDocument() = 0;
};

/// Starts a program that lives on by itself, with a working folder and the full environment it
/// gets; returns its process id or -1.
using DetachedStarter =
    std::function<pid_t(const std::vector<std::string>& argv, const std::string& folder,
                        const std::vector<std::string>& environment)>;

/// The shell's objects the runner works with; all outlive it.
struct ToolEnvironment {
    /// The program directory, ending in "/".
    std::string programDirectory;
    const app::Settings& settings;
    platform::ProcessList& processes;
    platform::ConsoleSink& console;
    platform::Prompter& prompter;
    /// The environment the application inherited at start-up ("NAME=value" entries).
    std::vector<std::string> inheritedEnvironment;
};

/// What became of a request to run a tool.
enum class ToolOutcome {
    Started,
    /// Cancelled by the user, or a placeholder without a value (after a beep).
    Aborted,
    /// The program could not be started.
    StartFailed,
};

class ToolRunner {
public:
    ToolRunner(ToolEnvironment env, ToolHost& host);
    ~ToolRunner();
    ToolRunner(const ToolRunner&) = delete;
    ToolRunner& operator=(const ToolRunner&) = delete;

    /// Runs a tool; extraEnvironment ("NAME=value") is given to a captured run only.
    ToolOutcome Run(const ToolRecord& tool, const std::vector<std::string>& extraEnvironment = {});
    /// "&Bibliography": BibTeX on the main file, or biber when the last run of a biblatex
    /// document left a ".bcf" file and its ".aux" names no BibTeX database.
    ToolOutcome RunBibliography();
    /// "&MakeIndex" on the main file.
    ToolOutcome RunMakeIndex();

    /// The temporary record of Bibliography (BibTeX).
    ToolRecord BibTeXRecord() const;
    /// The temporary record of Bibliography when biber does the work.
    ToolRecord BiberRecord() const;
    /// The temporary record of MakeIndex: the stored MakeIndex options, then the file name.
    ToolRecord MakeIndexRecord() const;
    /// "BIBINPUTS=...", "BSTINPUTS=...", "CSFINPUT=...", "BIBTEX_CSFILE=..." from the BibTeX
    /// settings (only those that are set). The search paths get ":" separators and a trailing
    /// ":" so that TeX Live's own folders are searched after them.
    std::vector<std::string> BibTeXEnvironment() const;
    /// True when the document of the base path (without extension) wants biber.
    static bool WantsBiber(const std::string& base);

    /// The program of the last start that was tried.
    const std::string& LastProgram() const { return m_lastProgram; }

    /// Replaces how uncaptured tools are started (tests).
    void SetDetachedStarter(DetachedStarter starter) { m_startDetached = std::move(starter); }

private:
    std::optional<std::string> ChooseFile();
    std::string ProgramPath(const std::string& program) const;

    ToolEnvironment m_env;
    ToolHost& m_host;
    DetachedStarter m_startDetached;
    std::vector<pid_t> m_children;
    std::string m_lastProgram;
};

/// Starts a program detached (its own session, standard streams on /dev/null) through
/// platform::StartDetached; a program path that is not an executable file is handed to the
/// desktop's open action instead.
pid_t StartToolDetached(const std::vector<std::string>& argv, const std::string& folder,
                        const std::vector<std::string>& environment);

}  // namespace quire::typeset
