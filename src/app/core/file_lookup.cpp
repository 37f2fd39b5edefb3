#include "app/core/file_lookup.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/core/data_paths.h"
#include "platform/paths.h"

namespace quire::app {

namespace fs = std::filesystem;

namespace {

// A lookup program that does not answer within this time is treated as gone.
constexpr int kReplyTimeoutMs = 30000;
// METAFONT makes a large font at a high resolution in well under this.
constexpr int kMakeFontTimeoutMs = 120000;
// One tree's database never takes this long; a hung mktexlsr is ended.
constexpr int kMktexlsrTimeoutMs = 120000;

std::string PathOfReply(const std::string& line) {
    if (line.rfind("OK ", 0) != 0)
        return {};
    std::string path = line.substr(3);
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t' || path.back() == '\r'))
        path.pop_back();
    return path;
}

// The variables that decide what the lookup program finds. A program started
// under other values is restarted, so that it searches the current folders.
std::string SearchEnvironment() {
    std::string values;
    for (const char* name : {"TEXMFCNF", "TEXMFLOCAL", "MYTEXMF", "QUIRE_TEXMF", "VARTEXMF",
                             "QUIRE_USERTEXINPUT", "KPATHSEA_DEBUG", "KPATHSEA_DEBUG_OUTPUT"}) {
        const char* v = std::getenv(name);
        values += v ? v : "\x01";
        values += '\0';
    }
    return values;
}

// A tree the program writes itself: an existing, writable folder of its own,
// not a link to a tree of the TeX installation.
bool OwnTree(const std::string& tree) {
    std::error_code ec;
    return fs::is_directory(tree, ec) && !fs::is_symlink(tree, ec) &&
           access(tree.c_str(), W_OK) == 0;
}

std::string FindIn(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename() < b.path().filename();
    });
    for (const auto& e : entries) {
        // Links to folders are not followed, so a link cycle cannot trap the search.
        if (e.is_directory(ec) && !e.is_symlink(ec)) {
            std::string found = FindIn(e.path(), name);
            if (!found.empty())
                return found;
        } else if (platform::EqualNoCase(e.path().filename().string(), name)) {
            return e.path().string();
        }
    }
    return {};
}

}  // namespace

TexFileLookup::TexFileLookup(std::string programDirectory, std::string program)
    : m_programDirectory(platform::WithTrailingSeparator(programDirectory)),
      m_program(std::move(program)) {}

TexFileLookup::~TexFileLookup() {
    Stop();
}

bool TexFileLookup::IsRunning() const {
    return m_process && m_process->IsRunning();
}

void TexFileLookup::Stop() {
    if (!m_process)
        return;
    m_process->Terminate();
    m_process.reset();
}

std::optional<std::string> TexFileLookup::Lookup(const std::string& name) {
    return Ask("find " + name, kReplyTimeoutMs);
}

std::optional<std::string> TexFileLookup::Ask(const std::string& request, int timeoutMs) {
    // A program that ended since the last lookup (or ends while asked) is
    // started once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!IsRunning() || m_environment != SearchEnvironment()) {
            Stop();
            m_environment = SearchEnvironment();
            m_process = std::make_unique<platform::PipeProcess>();
            if (!m_process->StartArgs({m_programDirectory + m_program}, m_programDirectory)) {
                m_process.reset();
                return std::nullopt;
            }
        }
        if (m_process->WriteLine(request)) {
            std::string line;
            if (m_process->ReadLine(line, timeoutMs))
                return PathOfReply(line);
            if (!m_process->AtEndOfOutput()) {  // no answer in time
                Stop();
                return std::string();
            }
        }
        Stop();
    }
    return std::nullopt;
}

std::string TexFileLookup::Find(const std::string& name, bool installIfMissing) {
    // A line break would let one name pose as several requests.
    if (name.empty() || name.find_first_of("\r\n") != std::string::npos)
        return {};
    std::optional<std::string> found = Lookup(name);
    if (!found)
        return {};  // the lookup program could not be asked
    if (!found->empty() || !installIfMissing || m_retrying || !m_installer)
        return *found;
    if (!m_installer(name))
        return {};
    Stop();  // its file databases predate the install
    m_retrying = true;
    found = Lookup(name);
    m_retrying = false;
    return found.value_or(std::string());
}

std::string TexFileLookup::FindBitmapFont(const std::string& name, int dpi, bool make) {
    // The name is the request's last word but one: no blanks or line breaks in it.
    if (name.empty() || name.find_first_of(" \t\r\n") != std::string::npos || dpi <= 0)
        return {};
    const std::string request = (make ? "makepk " : "pk ") + name + " " + std::to_string(dpi);
    return Ask(request, make ? kMakeFontTimeoutMs : kReplyTimeoutMs).value_or(std::string());
}

int RegeneratePackageDatabases(const DataPaths& paths, TexFileLookup& lookup,
                               const RegenerationProgress& progress) {
    if (paths.QueuedTrees().empty())
        return 0;
    std::vector<std::string> trees;
    auto add = [&](const std::string& tree) {
        bool listed = std::any_of(trees.begin(), trees.end(),
                                  [&](const std::string& t) { return SameFolder(t, tree); });
        if (!listed && OwnTree(tree))
            trees.push_back(tree);
    };
    for (const auto& tree : paths.QueuedTrees())
        add(tree);
    add(paths.UserTree());
    add(paths.MakerTree());
    add(paths.VarTree());

    std::string mktexlsr = paths.ProgramDirectory() + "mktexlsr";
    if (!platform::PathExists(mktexlsr))
        mktexlsr = "mktexlsr";
    const int total = int(trees.size());
    if (progress)
        progress(0, total);
    if (total > 0) {
        // One run for all trees: the program is a script whose start costs more than a
        // small tree's listing.
        std::vector<std::string> args{mktexlsr, "--quiet"};
        args.insert(args.end(), trees.begin(), trees.end());
        platform::NullConsole quiet;
        platform::PipeProcess run;
        if (run.StartArgs(args, paths.ProgramDirectory()) &&
            !run.Drain(kMktexlsrTimeoutMs * total, quiet))
            run.Terminate();
    }
    if (progress)
        progress(total, total);
    lookup.Stop();
    return total;
}

std::string FindFileInTree(std::string_view folder, std::string_view name) {
    if (folder.empty() || name.empty())
        return {};
    return FindIn(fs::path(folder), name);
}

}  // namespace quire::app
