#pragma once
// Finding TeX files by name through the lookup program "kpathsearch", which
// runs as long as it is useful and answers "find NAME" with "OK " + path;
// regenerating the package databases of the trees; finding a file below a
// folder.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace quire::app {

class DataPaths;

class TexFileLookup {
public:
    /// Installs a package that provides the named file; true when it did.
    using Installer = std::function<bool(const std::string& name)>;

    /// The lookup program is programDirectory + program, started there on first use.
    explicit TexFileLookup(std::string programDirectory, std::string program = "kpathsearch");
    /// Ends the lookup program.
    ~TexFileLookup();
    TexFileLookup(const TexFileLookup&) = delete;
    TexFileLookup& operator=(const TexFileLookup&) = delete;

    /// Sets the installer asked when a file is missing (none: nothing is installed).
    void SetInstaller(Installer installer) { m_installer = std::move(installer); }
    /// The full path of a TeX file, or "" when it is not found; with installIfMissing,
    /// one install of a package providing it is tried, followed by one more lookup.
    /// The program is (re)started when it is not running or the search variables changed.
    std::string Find(const std::string& name, bool installIfMissing);
    /// The bitmap font (PK file) of a TeX font at a resolution, or "" when there is none; with
    /// make set, a missing one is made from the font's METAFONT source first (a second or so).
    std::string FindBitmapFont(const std::string& name, int dpi, bool make);
    /// Ends the lookup program; the next lookup starts it again with fresh databases.
    void Stop();
    /// True while the lookup program runs.
    bool IsRunning() const;

private:
    std::optional<std::string> Lookup(const std::string& name);
    // One request line and its answer; nothing when the program could not be asked.
    std::optional<std::string> Ask(const std::string& request, int timeoutMs);

    std::string m_programDirectory;
    std::string m_program;
    std::unique_ptr<platform::PipeProcess> m_process;
    Installer m_installer;
    std::string m_environment;  // the search variables the program was started with
    bool m_retrying = false;
};

/// The text of the window shown while package databases are regenerated.
inline constexpr std::string_view kRegeneratingDatabasesText = "Regenerating package databases ...";

/// Progress of a regeneration: called with (0, total) before the trees are worked off and
/// with (total, total) when they are done.
using RegenerationProgress = std::function<void(int done, int total)>;

/// Regenerates the package databases when trees are queued: rebuilds the ls-R files of
/// the trees the program writes (user, maker and var trees, and queued trees that are
/// the program's own folders) with TeX Live's mktexlsr, then stops the lookup program.
/// Returns the number of trees worked off.
int RegeneratePackageDatabases(const DataPaths& paths, TexFileLookup& lookup,
                               const RegenerationProgress& progress = {});

/// The first file below folder whose name equals name without regard to case, searched
/// depth first (a sub-folder before the entries after it, entries in name order); "" when none.
std::string FindFileInTree(std::string_view folder, std::string_view name);

}  // namespace quire::app
