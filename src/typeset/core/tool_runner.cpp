/*
 * Loads the user's tools from the profile's "Tools" section as numbered entries, saves them back
 * and edits the list. A run resolves the tool's file from the main file, the active window or a
 * file dialog. It expands the %-tokens of the parameter template into separate arguments and
 * starts the program. Captured tools become PipeProcess entries in the environment's process list.
 * Other tools start detached, and their pids are reaped before each later run and in the
 * destructor. Fixed records for BibTeX, Biber and MakeIndex go through the same Run path with
 * kpathsea search variables.
 */
#include "typeset/core/tool_runner.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "platform/paths.h"

namespace quire::typeset {

namespace {

constexpr std::string_view kToolsSection = "Tools";

// Builds the numbered entry names, so entry "MenuText" with index 0 becomes "MenuText0".
std::string Indexed(std::string_view entry, size_t i) {
    return std::string(entry) + std::to_string(i);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts as one.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsExecutableFile(const std::string& path) {
    return IsRegularFile(path) && access(path.c_str(), X_OK) == 0;
}

// Every "-8" option dropped: TeX Live's BibTeX has no 8-bit switch. Only whole options
// are dropped, so an option that merely contains "-8" is kept.
std::string WithoutEightBitOption(std::string_view options) {
    // Words are split on spaces and tabs and joined again with single spaces. For example, "-a  -8
    // -b" becomes "-a -b", and "-8x" is kept.
    std::string out;
    size_t i = 0;
    while (i < options.size()) {
        size_t start = options.find_first_not_of(" \t", i);
        if (start == std::string_view::npos)
            break;
        size_t end = options.find_first_of(" \t", start);
        if (end == std::string_view::npos)
            end = options.size();
        std::string_view word = options.substr(start, end - start);
        if (word != "-8") {
            if (!out.empty())
                out += ' ';
            out += word;
        }
        i = end;
    }
    return out;
}

// A search path of the settings as kpathsea reads it: ";" between folders becomes ":", and a
// trailing ":" puts the default path after the user's folders.
std::string KpathseaPath(std::string_view value) {
    // For example, "a;b" becomes "a:b:", and "a;b::" also becomes "a:b:", because trailing colons
    // are folded into exactly one.
    std::string out;
    for (char c : value)
        out += c == ';' ? ':' : c;
    while (!out.empty() && out.back() == ':')
        out.pop_back();
    out += ':';
    return out;
}

void ReapChildren(std::vector<pid_t>& children) {
    // Never blocks. A pid leaves the list once it has exited or is no longer our child, and a
    // running child stays.
    std::erase_if(children, [](pid_t pid) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

}  // namespace

std::string FileParameterPrefix(int fileParameter) {
    // The prefix goes in front of the user's parameters. kFileSelectedTeX with "-x" gives " %t
    // -x", and any other value adds nothing.
    switch (fileParameter) {
        case kFileSelectedTeX:
            return " %t ";
        case kFilePrompt:
            return " %p ";
        case kFileSelectedDvi:
            return " %v ";
        default:
            return "";
    }
}

std::vector<ToolRecord> LoadTools(const app::Profile& profile) {
    // A negative or oversized count is clamped to the range 0 to kMaxTools.
    int count = std::clamp(profile.GetInt(kToolsSection, "Count", 0), 0, kMaxTools);
    std::vector<ToolRecord> tools;
    tools.reserve(size_t(count));
    for (size_t i = 0; i < size_t(count); ++i) {
        ToolRecord t;
        t.menuText = profile.GetString(kToolsSection, Indexed("MenuText", i));
        t.program = profile.GetString(kToolsSection, Indexed("CommandLine", i));
        t.parameters = profile.GetString(kToolsSection, Indexed("Parameters", i));
        t.workingDirectory = profile.GetString(kToolsSection, Indexed("WorkingDirectory", i));
        int fileParameter = profile.GetInt(kToolsSection, Indexed("FilenameParameter", i), 0);
        // An out-of-range file parameter falls back to kFileNone.
        t.fileParameter = fileParameter >= kFileNone && fileParameter <= kFileSelectedDvi
                              ? fileParameter
                              : kFileNone;
        t.captureOutput = profile.GetInt(kToolsSection, Indexed("CaptureOutput", i), 0) != 0;
        tools.push_back(std::move(t));
    }
    return tools;
}

void SaveTools(app::Profile& profile, const std::vector<ToolRecord>& tools) {
    platform::ConfigBatch batch(profile.Store());
    // The old count is read before it is overwritten, so the numbered entries past the new count
    // can be deleted. With 5 saved and 3 now, entries 3 and 4 go.
    size_t oldCount = size_t(std::clamp(profile.GetInt(kToolsSection, "Count", 0), 0, kMaxTools));
    size_t count = std::min(tools.size(), size_t(kMaxTools));
    profile.PutInt(kToolsSection, "Count", int(count));
    for (size_t i = 0; i < count; ++i) {
        const ToolRecord& t = tools[i];
        profile.PutString(kToolsSection, Indexed("MenuText", i), t.menuText);
        profile.PutString(kToolsSection, Indexed("CommandLine", i), t.program);
        profile.PutString(kToolsSection, Indexed("Parameters", i), t.parameters);
        profile.PutString(kToolsSection, Indexed("WorkingDirectory", i), t.workingDirectory);
        profile.PutInt(kToolsSection, Indexed("FilenameParameter", i), t.fileParameter);
        profile.PutInt(kToolsSection, Indexed("CaptureOutput", i), t.captureOutput ? 1 : 0);
    }
    std::string key = profile.SectionKey(kToolsSection);
    for (size_t i = count; i < oldCount; ++i)
        for (const char* entry : {"MenuText", "CommandLine", "Parameters", "WorkingDirectory",
                                  "FilenameParameter", "CaptureOutput"})
            profile.Store().DeleteValue(platform::ConfigRoot::CurrentUser, key, Indexed(entry, i));
}

ToolListEditor::ToolListEditor(std::vector<ToolRecord> tools)
    : m_tools(std::move(tools)), m_selection(m_tools.empty() ? -1 : 0) {}

void ToolListEditor::Select(int index) {
    // An out-of-range index leaves the selection as it was.
    if (index >= 0 && size_t(index) < m_tools.size())
        m_selection = index;
}

ToolRecord* ToolListEditor::Selected() {
    return m_selection >= 0 ? &m_tools[size_t(m_selection)] : nullptr;
}

void ToolListEditor::Add(const std::string& program) {
    ToolRecord t;
    // "/usr/bin/tool" gets menu text "&tool". The new tool becomes the selection.
    t.menuText = "&" + platform::FileNamePart(program);
    t.program = program;
    t.workingDirectory = "%w";
    t.fileParameter = kFileNone;
    t.captureOutput = true;
    m_tools.push_back(std::move(t));
    m_selection = int(m_tools.size()) - 1;
}

void ToolListEditor::DeleteSelected() {
    if (m_selection < 0)
        return;
    m_tools.erase(m_tools.begin() + m_selection);
    // Deleting the last tool moves the selection to the new last tool, or to -1 when the list is
    // empty.
    if (size_t(m_selection) >= m_tools.size())
        m_selection = int(m_tools.size()) - 1;
}

// "/home/a/doc.tex" gives folder "/home/a", base "doc" and dvi "/home/a/doc.dvi". A file in the
// root folder gets folder "/", and a bare "doc.tex" gets an empty folder and "doc.dvi".
ToolFile SplitToolFile(const std::string& path) {
    ToolFile f;
    f.path = path;
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (slash != std::string::npos)
        f.folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    size_t dot = name.rfind('.');
    f.base = dot == std::string::npos ? name : name.substr(0, dot);
    std::string stem = f.folder.empty() ? f.base : platform::JoinPath(f.folder, f.base);
    f.dvi = stem + ".dvi";
    // Names are case-sensitive here: an upper-case extension is taken only when it is the
    // file that exists.
    if (!platform::PathExists(f.dvi) && platform::PathExists(stem + ".DVI"))
        f.dvi = stem + ".DVI";
    return f;
}

// Only %d, %f, %t and %v need a file; %p asks for its own. In "%%t" the pair "%%" is skipped
// whole, so the "t" is not a token and the result is false.
bool NeedsFile(std::string_view t) {
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i] != '%')
            continue;
        char c = t[i + 1];
        if (c == 'd' || c == 'f' || c == 't' || c == 'v')
            return true;
        ++i;  // "%%" and other pairs are passed over whole
    }
    return false;
}

Expansion ExpandParameters(std::string_view parameterTemplate, const std::optional<ToolFile>& file,
                           const std::function<std::optional<std::string>()>& chooseFile) {
    Expansion out;
    out.ok = true;
    // The template is split into arguments before expansion, so a value with spaces stays one
    // argument. A lone trailing '%' is kept as it is, and an unknown token such as "%x" stays
    // "%x".
    for (const std::string& argument : platform::SplitCommandLine(parameterTemplate)) {
        std::string expanded;
        for (size_t i = 0; i < argument.size(); ++i) {
            char c = argument[i];
            if (c != '%' || i + 1 >= argument.size()) {
                expanded += c;
                continue;
            }
            char token = argument[++i];
            std::string value;
            switch (token) {
                case 't':
                    value = file ? file->path : "";
                    break;
                case 'v':
                    value = file ? file->dvi : "";
                    break;
                case 'd':
                    value = file ? file->folder : "";
                    break;
                case 'f':
                    value = file ? file->base : "";
                    break;
                case 'p': {
                    std::optional<std::string> chosen =
                        chooseFile ? chooseFile() : std::optional<std::string>();
                    // A cancelled or missing dialog sets cancelled, which tells Run not to beep.
                    // Each %p opens the dialog again.
                    if (!chosen) {
                        out.ok = false;
                        out.cancelled = true;
                        out.arguments.clear();
                        return out;
                    }
                    value = *chosen;
                    break;
                }
                case '%':
                    value = "%";
                    break;
                default:
                    value = std::string{'%', token};
                    break;
            }
            // Any empty value fails the whole expansion. Examples are a file-based token with no
            // file, or %d for a file without a folder part.
            if (value.empty()) {
                out.ok = false;
                out.arguments.clear();
                return out;
            }
            expanded += value;
        }
        out.arguments.push_back(std::move(expanded));
    }
    return out;
}

ToolRunner::ToolRunner(ToolEnvironment env, ToolHost& host)
    : m_env(std::move(env)), m_host(host), m_startDetached(StartToolDetached) {}

ToolRunner::~ToolRunner() {
    ReapChildren(m_children);
}

std::optional<std::string> ToolRunner::ChooseFile() {
    platform::FileDialogRequest request;
    request.title = std::string(kSelectToolFileTitle);
    request.filter = std::string(kSelectToolFileFilter);
    return m_env.prompter.OpenFileDialog(request);
}

std::string ToolRunner::ProgramPath(const std::string& program) const {
    // Only a leading "%i" is replaced. With programDirectory "/opt/bin/", "%i/makeindex" becomes
    // "/opt/bin/makeindex".
    if (program.rfind("%i", 0) != 0)
        return program;
    std::string dir = m_env.programDirectory;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir + program.substr(2);
}

ToolOutcome ToolRunner::Run(const ToolRecord& tool,
                            const std::vector<std::string>& extraEnvironment) {
    ReapChildren(m_children);
    std::string parameterTemplate = FileParameterPrefix(tool.fileParameter) + tool.parameters;

    std::optional<std::string> path;
    // With useMainFile an empty main file leaves no path. Otherwise the active TeX window is saved
    // first, and a failed save aborts. A DVI window's path gets its extension replaced by ".dvi".
    if (tool.useMainFile) {
        std::string main = m_host.CurrentMainFile();
        if (!main.empty())
            path = main;
    } else {
        ActiveWindow active = m_host.Active();
        if (active.kind == ActiveWindow::Kind::TeX) {
            if (!m_host.SaveActiveDocument())
                return ToolOutcome::Aborted;
            // Saving may have given an untitled document its name.
            active = m_host.Active();
            if (!active.path.empty())
                path = active.path;
        } else if (active.kind == ActiveWindow::Kind::Dvi && !active.path.empty()) {
            path = platform::StripExtension(active.path) + ".dvi";
        }
    }
    // A file dialog opens only when no path was found and the template needs a file. Cancelling it
    // aborts the run.
    if (!path && NeedsFile(parameterTemplate)) {
        path = ChooseFile();
        if (!path)
            return ToolOutcome::Aborted;
    }
    std::optional<ToolFile> file;
    if (path)
        file = SplitToolFile(*path);

    Expansion expansion =
        ExpandParameters(parameterTemplate, file, [this] { return ChooseFile(); });
    if (!expansion.ok) {
        // A cancelled dialog aborts silently; any other failed expansion beeps.
        if (!expansion.cancelled)
            m_env.prompter.Beep();
        return ToolOutcome::Aborted;
    }

    std::string folder = tool.workingDirectory;
    // "%d" and "%w" become the file's folder, or an empty folder without a file. Any other value
    // is used verbatim.
    if (folder == "%d" || folder == "%w")
        folder = file ? file->folder : std::string();

    std::vector<std::string> argv;
    argv.push_back(ProgramPath(tool.program));
    // The resolved program is recorded even if the start fails.
    m_lastProgram = argv.front();
    argv.insert(argv.end(), expansion.arguments.begin(), expansion.arguments.end());

    if (tool.captureOutput) {
        auto process = std::make_unique<platform::PipeProcess>();
        // Only captured tools get extraEnvironment. Detached starts get m_env.inheritedEnvironment
        // instead.
        if (!process->StartArgs(argv, folder, extraEnvironment))
            return ToolOutcome::StartFailed;
        m_env.processes.Add(std::move(process));
        return ToolOutcome::Started;
    }
    pid_t pid = m_startDetached(argv, folder, m_env.inheritedEnvironment);
    if (pid < 0)
        return ToolOutcome::StartFailed;
    // Only a positive pid is kept for reaping.
    if (pid > 0)
        m_children.push_back(pid);
    return ToolOutcome::Started;
}

ToolRecord ToolRunner::BibTeXRecord() const {
    ToolRecord t;
    t.program = m_env.programDirectory + "bibtex";
    // With options "-8 -min-crossrefs=3" the parameters become "-min-crossrefs=3 %f". Without
    // options they are just "%f".
    std::string options = WithoutEightBitOption(m_env.settings.bibtexOptions);
    t.parameters = options.empty() ? std::string("%f") : options + " %f";
    t.workingDirectory = "%d";
    t.captureOutput = true;
    t.useMainFile = true;
    return t;
}

ToolRecord ToolRunner::BiberRecord() const {
    ToolRecord t;
    t.program = m_env.programDirectory + "biber";
    t.parameters = "%f";
    t.workingDirectory = "%d";
    t.captureOutput = true;
    t.useMainFile = true;
    return t;
}

ToolRecord ToolRunner::MakeIndexRecord() const {
    ToolRecord t;
    t.program = "%i/makeindex";
    // The options the settings keep for MakeIndex come before the file name, as BibTeX's do.
    const std::string& options = m_env.settings.makeIndexOptions;
    // Options that are only blanks count as none.
    t.parameters =
        options.find_first_not_of(" \t") == std::string::npos ? std::string("%f") : options + " %f";
    t.workingDirectory = "%d";
    t.captureOutput = true;
    t.useMainFile = true;
    return t;
}

std::vector<std::string> ToolRunner::BibTeXEnvironment() const {
    const app::Settings& s = m_env.settings;
    std::vector<std::string> env;
    // The BIBINPUTS and BSTINPUTS folders are converted to kpathsea form, and the two CSF settings
    // are passed verbatim. An empty setting adds no variable.
    if (!s.bibInput.empty())
        env.push_back("BIBINPUTS=" + KpathseaPath(s.bibInput));
    if (!s.bstInput.empty())
        env.push_back("BSTINPUTS=" + KpathseaPath(s.bstInput));
    if (!s.csfInput.empty())
        env.push_back("CSFINPUT=" + s.csfInput);
    if (!s.csFile.empty())
        env.push_back("BIBTEX_CSFILE=" + s.csFile);
    return env;
}

bool ToolRunner::WantsBiber(const std::string& base) {
    // Biber is chosen when a regular .bcf file exists and the .aux has no \bibdata. An unreadable
    // .aux reads as empty text, so only the .bcf decides then.
    if (!IsRegularFile(base + ".bcf"))
        return false;
    std::ifstream aux(base + ".aux", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(aux)), std::istreambuf_iterator<char>());
    return text.find("\\bibdata") == std::string::npos;
}

ToolOutcome ToolRunner::RunBibliography() {
    std::string main = m_host.CurrentMainFile();
    if (!main.empty() && WantsBiber(platform::StripExtension(main))) {
        m_env.console.Write("Running biber for " + platform::FileNamePart(main) + "\n");
        // Biber also gets the BibTeX environment.
        return Run(BiberRecord(), BibTeXEnvironment());
    }
    return Run(BibTeXRecord(), BibTeXEnvironment());
}

ToolOutcome ToolRunner::RunMakeIndex() {
    return Run(MakeIndexRecord());
}

pid_t StartToolDetached(const std::vector<std::string>& argv, const std::string& folder,
                        const std::vector<std::string>& environment) {
    if (argv.empty() || argv[0].empty())
        return -1;
    const std::string& program = argv[0];
    // A path with a slash that is not an executable regular file is opened with xdg-open if it
    // exists, and fails with -1 if it does not. A bare program name is started as it is.
    if (program.find('/') != std::string::npos && !IsExecutableFile(program)) {
        // Not a program: the desktop opens it with the application that handles it.
        if (!platform::PathExists(program))
            return -1;
        return platform::StartDetached({"xdg-open", program}, folder, &environment);
    }
    return platform::StartDetached(argv, folder, &environment);
}

}  // namespace quire::typeset
