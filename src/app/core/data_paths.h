#pragma once
// Where the TeX trees and the per-user data live, and how the per-user data
// folder is chosen, migrated from older locations and populated at start-up.
//
// Folders kept here end with "/"; tree roots (the entries of the tree list)
// do not.

#include <string>
#include <string_view>
#include <vector>

#include "app/core/profile.h"
#include "platform/console_sink.h"
#include "platform/prompter.h"

namespace quire::app {

/// The desktop folder named "AppData", "Local AppData", "Personal" or "Common AppData",
/// ending in "/": the shell-folder value of the store when set, else this system's place
/// for it (the XDG data folder, the XDG documents folder or the home folder, the program
/// directory), else the program directory.
std::string ShellFolder(const ConfigPaths& paths, std::string_view which,
                        std::string_view programDirectory);

/// True when two names mean the same folder: backslashes as slashes, a trailing
/// separator dropped, case ignored.
bool SameFolder(std::string_view a, std::string_view b);

/// Copies a file or a whole folder over whatever is there: into target when target
/// ends in "/", else as target. A missing source counts as success; a failure shows
/// "Cannot migrate " + source + ", error: " + the error number.
bool CopyForMigration(std::string_view source, std::string_view target,
                      platform::Prompter& prompter);

class DataPaths {
public:
    /// programDirectory is the folder of the executable.
    DataPaths(std::string programDirectory, Profile& profile, ConfigPaths& configPaths);

    /// The start-up set-up: local data folder (with migration and first population),
    /// the trees queued for database regeneration, VARTEXMF, the personal dictionary,
    /// the user folders and the user's language.dat. False when the program directory
    /// does not exist.
    bool SetUp(platform::Prompter& prompter, platform::ConsoleSink& console);
    /// Deletes the stale per-user search configuration "My TeXMF/config/texmf.cnf".
    void RemoveStaleSearchConfig() const;

    /// The folder of the executable.
    const std::string& ProgramDirectory() const { return m_programDirectory; }
    /// Root of the shipped trees "texmf", "texmf-dist" and "texmf-doc".
    const std::string& TdsPath() const { return m_tdsPath; }
    /// Parent of "texmf-var" (the local data folder when the program directory is read-only).
    const std::string& VarDataPath() const { return m_varDataPath; }
    /// The per-user data folder ("My TeXMF", "My Templates", "ispell").
    const std::string& LocalDataPath() const { return m_localDataPath; }
    /// The user's tree: local data folder + "My TeXMF".
    std::string UserTree() const;
    /// The program's own tree: program directory + "texmf-wyn".
    std::string MakerTree() const;
    /// The tree of generated files: VarDataPath + "texmf-var".
    std::string VarTree() const;
    /// VarDataPath + "texmf-var/formats", plus "/" + engine unless the engine is "tex".
    std::string FormatsFolder(std::string_view engine) const;
    /// The default tree list (default of Directories/TDSArchivePath), in search order.
    std::vector<std::string> DefaultTreeList() const;
    /// Trees whose package databases are to be regenerated, in order.
    const std::vector<std::string>& QueuedTrees() const { return m_queuedTrees; }

private:
    void ChooseLocalDataPath(platform::Prompter& prompter);
    bool PopulateNewDataFolder(const std::string& folder, platform::Prompter& prompter);

    Profile& m_profile;
    ConfigPaths& m_configPaths;
    std::string m_programDirectory;
    std::string m_tdsPath;
    std::string m_varDataPath;
    std::string m_localDataPath;
    std::vector<std::string> m_queuedTrees;
};

}  // namespace quire::app
