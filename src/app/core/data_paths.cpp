/*
 * Works out, on Linux, the folders the program reads and writes, and prepares the per-user data
 * folder. A shell folder name such as "AppData" or "Personal" resolves first from ConfigPaths,
 * then from the XDG variables and the home folder, and finally to the program directory. DataPaths
 * starts with every base at the program directory. SetUp picks the local data folder through
 * ChooseLocalDataPath, migrating older folders with CopyForMigration and CopyTree. It then moves
 * the var base there when the installation is not writable, and exports VARTEXMF. UserTree,
 * VarTree and FormatsFolder give their final answers only after SetUp has run.
 */
#include "app/core/data_paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/paths.h"

namespace quire::app {

namespace fs = std::filesystem;
using platform::CreateFolders;
using platform::ForwardSlashes;
using platform::PathExists;
using platform::WithTrailingSeparator;

namespace {

std::string EnvValue(const char* name) {
    // An unset variable and an empty one both give "", so callers treat them alike.
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The documents folder of the XDG user-dirs file, "" when it names none.
std::string XdgDocumentsFolder(const std::string& home) {
    // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config. The first XDG_DOCUMENTS_DIR
    // line decides: quotes are stripped and a leading $HOME expanded, so "$HOME/Docs" gives home +
    // "/Docs". A value that is still not absolute, or a missing file, gives "".
    std::string config = EnvValue("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/')
        config = home + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0)
            value = home + value.substr(5);
        if (value.empty() || value[0] != '/')
            return {};
        return value;
    }
    return {};
}

std::string SystemShellFolder(std::string_view which, std::string_view programDirectory) {
    // When HOME is unset there is no home folder, so AppData resolves only from an absolute
    // XDG_DATA_HOME and Personal gives "".
    std::string home = EnvValue("HOME").empty() ? std::string() : platform::HomeFolder();
    // AppData and Local AppData resolve alike. Any name other than these, Personal and Common
    // AppData gives "".
    if (which == "AppData" || which == "Local AppData") {
        std::string data = EnvValue("XDG_DATA_HOME");
        if (!data.empty() && data[0] == '/')
            return data;
        return home.empty() ? std::string() : home + "/.local/share";
    }
    if (which == "Personal") {
        if (home.empty())
            return {};
        std::string docs = XdgDocumentsFolder(home);
        return docs.empty() ? home : docs;
    }
    if (which == "Common AppData")
        return std::string(programDirectory);
    return {};
}

std::string StripTrailingSeparators(std::string path) {
    // Keeps a lone "/" so the root stays a path: "/a/b//" gives "/a/b", and "/" stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Copies a file or folder to dest, merging into what is there.
void CopyTree(const fs::path& source, const fs::path& dest, std::error_code& ec) {
    // Creates the parent folders first and gives up if that fails. A folder is copied recursively
    // and a file singly. Files already in dest are overwritten and other files there stay, which
    // gives the merge.
    ec.clear();
    if (dest.has_parent_path())
        fs::create_directories(dest.parent_path(), ec);
    if (ec)
        return;
    if (fs::is_directory(source, ec)) {
        fs::copy(source, dest, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                 ec);
    } else if (!ec) {
        fs::copy_file(source, dest, fs::copy_options::overwrite_existing, ec);
    }
}

}  // namespace

std::string ShellFolder(const ConfigPaths& paths, std::string_view which,
                        std::string_view programDirectory) {
    std::string value;
    // A non-empty configured value wins over the system lookup; when both are empty, the program
    // directory is used.
    if (paths.ReadString(ConfigPaths::ShellFolderPath(which), value) && !value.empty())
        return WithTrailingSeparator(ForwardSlashes(value));
    value = SystemShellFolder(which, programDirectory);
    return WithTrailingSeparator(value.empty() ? programDirectory : value);
}

bool SameFolder(std::string_view a, std::string_view b) {
    // Case and trailing slashes are ignored, so "/opt/Quire/" matches "/opt/quire".
    return platform::EqualNoCase(StripTrailingSeparators(ForwardSlashes(a)),
                                 StripTrailingSeparators(ForwardSlashes(b)));
}

bool CopyForMigration(std::string_view source, std::string_view target,
                      platform::Prompter& prompter) {
    std::error_code ec;
    fs::path from(StripTrailingSeparators(std::string(source)));
    // A missing source counts as success, so optional items need no check before being migrated.
    if (!fs::exists(from, ec))
        return true;
    fs::path to(target);
    // A target ending in '/' names the folder to copy into: source ".../texmf-wyn/fonts" with
    // target ".../My TeXMF/" lands in ".../My TeXMF/fonts".
    if (!target.empty() && target.back() == '/')
        to /= from.filename();
    CopyTree(from, to, ec);
    if (!ec)
        return true;
    // On failure the user sees the numeric error code and the caller gets false.
    prompter.MessageBox(
        "Cannot migrate " + std::string(source) + ", error: " + std::to_string(ec.value()), "Quire",
        platform::Buttons::Ok, platform::Icon::Error);
    return false;
}

// All three bases start at the program directory. The methods here never change m_tdsPath, while
// SetUp may move the local and var bases.
DataPaths::DataPaths(std::string programDirectory, Profile& profile, ConfigPaths& configPaths)
    : m_profile(profile),
      m_configPaths(configPaths),
      m_programDirectory(WithTrailingSeparator(ForwardSlashes(programDirectory))),
      m_tdsPath(m_programDirectory),
      m_varDataPath(m_programDirectory),
      m_localDataPath(m_programDirectory) {}

std::string DataPaths::UserTree() const {
    return m_localDataPath + "My TeXMF";
}
std::string DataPaths::MakerTree() const {
    return m_programDirectory + "texmf-wyn";
}
std::string DataPaths::VarTree() const {
    return m_varDataPath + "texmf-var";
}

// "tex" gives the formats folder itself and any other engine gets a subfolder: "pdftex" gives
// texmf-var/formats/pdftex under the var base.
std::string DataPaths::FormatsFolder(std::string_view engine) const {
    std::string folder = m_varDataPath + "texmf-var/formats";
    if (engine != "tex")
        folder += "/" + std::string(engine);
    return folder;
}

std::vector<std::string> DataPaths::DefaultTreeList() const {
    return {UserTree(),
            MakerTree(),
            m_tdsPath + "texmf",
            VarTree(),
            m_tdsPath + "texmf-dist",
            m_tdsPath + "texmf-doc"};
}

bool DataPaths::SetUp(platform::Prompter& prompter, platform::ConsoleSink& console) {
    // Returns false only when the program directory is not a folder; every later failure is
    // tolerated.
    if (!platform::IsFolder(m_programDirectory))
        return false;

    // Must run before the writability check, which copies m_localDataPath into m_varDataPath.
    ChooseLocalDataPath(prompter);
    // Generated files cannot go beside a read-only installation.
    if (access(m_programDirectory.c_str(), W_OK) != 0)
        m_varDataPath = m_localDataPath;

    m_queuedTrees = {m_tdsPath + "texmf", m_tdsPath + "texmf-dist"};

    // Set after the var base is final, so the exported path matches VarTree(); an existing value
    // is replaced.
    setenv("VARTEXMF", ForwardSlashes(VarTree()).c_str(), 1);

    // The personal dictionary of earlier versions.
    std::string customDic = m_programDirectory + "CUSTOM.DIC";
    std::string dictionary = m_localDataPath + "ispell/ispell_american.dic";
    // Copies only when the dictionary does not exist yet, so an existing one is never overwritten.
    // Copy errors are ignored.
    if (PathExists(customDic) && !PathExists(dictionary)) {
        std::error_code ec;
        CopyTree(customDic, dictionary, ec);
    }

    std::string appDataFolder =
        ShellFolder(m_configPaths, "AppData", m_programDirectory) + "Quire/";
    CreateFolders(appDataFolder + "My Templates");
    CreateFolders(appDataFolder + "My TeXMF");

    std::string languageDat = UserTree() + "/tex/generic/config/language.dat";
    // Seeds the user tree's language.dat from the maker tree when it is absent. A missing
    // reference only prints a warning, and SetUp still succeeds.
    if (!PathExists(languageDat)) {
        std::string reference = MakerTree() + "/tex/generic/config/language.dat";
        std::error_code ec;
        if (PathExists(reference))
            CopyTree(reference, languageDat, ec);
        else
            console.Write("Warning: reference file language.dat is missing\n");
    }
    return true;
}

void DataPaths::ChooseLocalDataPath(platform::Prompter& prompter) {
    const std::string appData = ShellFolder(m_configPaths, "AppData", m_programDirectory);
    const std::string defaultFolder = appData + "Quire/";

    std::string migrated, stored;
    // Fast path: a completed migration whose stored folder equals the default is reused as it is,
    // and all copying is skipped.
    if (m_configPaths.ReadString(ConfigPaths::AppPath("Migration/LocalDataPath"), migrated) &&
        migrated == "1" &&
        m_configPaths.ReadString(ConfigPaths::AppPath("Directories/LocalDataPath"), stored) &&
        SameFolder(stored, defaultFolder)) {
        m_localDataPath = WithTrailingSeparator(ForwardSlashes(stored));
        return;
    }

    // A run with NewAppData at 0 pulls My Templates and My TeXMF from the older documents location
    // and then sets the flag. Later runs instead merge the machine-wide Quire folder into appData.
    // When appData ends in '/', as the construction of defaultFolder assumes, that copy lands in
    // appData + "Quire", the default folder.
    if (m_profile.GetInt("Migration", "NewAppData", 0) == 0) {
        // The documents-folder location of older versions, taken over silently.
        const std::string older =
            ShellFolder(m_configPaths, "Personal", m_programDirectory) + "My Quire Files/";
        for (const char* sub : {"My Templates", "My TeXMF"}) {
            std::error_code ec;
            if (platform::IsFolder(older + sub))
                CopyTree(older + sub, defaultFolder + sub, ec);
        }
        m_profile.PutInt("Migration", "NewAppData", 1);
    } else {
        const std::string machineWide =
            ShellFolder(m_configPaths, "Common AppData", m_programDirectory) + "Quire";
        CopyForMigration(machineWide, appData, prompter);
    }

    // If the folder cannot be created or populated, the method returns before the flags are
    // written. m_localDataPath stays at the program directory, and the next start tries again.
    if (!PathExists(defaultFolder)) {
        if (!CreateFolders(defaultFolder))
            return;
        if (!PopulateNewDataFolder(defaultFolder, prompter))
            return;
    }

    m_profile.PutString("Migration", "LocalDataPath", "1");
    m_profile.PutString("Directories", "LocalDataPath", defaultFolder);
    m_localDataPath = defaultFolder;
}

bool DataPaths::PopulateNewDataFolder(const std::string& folder, platform::Prompter& prompter) {
    // Stops at the first copy that fails; sources that do not exist are skipped. The fonts tree is
    // copied whole, and then its pfb/Quire part is removed with errors ignored.
    const std::string tree = folder + "My TeXMF/";
    const std::string& prog = m_programDirectory;
    if (!CopyForMigration(prog + "texmf-wyn/dvips/base/user.map", tree + "dvips/base/", prompter))
        return false;
    if (!CopyForMigration(prog + "texmf-wyn/fonts", tree, prompter))
        return false;
    std::error_code ec;
    fs::remove_all(tree + "fonts/pfb/Quire", ec);
    if (!CopyForMigration(prog + "texmf-var/tex/generic/config/language.dat",
                          tree + "tex/generic/config/", prompter))
        return false;
    return CopyForMigration(prog + "Samples", tree, prompter);
}

void DataPaths::RemoveStaleSearchConfig() const {
    std::error_code ec;
    // A missing file and any other error are absorbed by ec.
    fs::remove(UserTree() + "/config/texmf.cnf", ec);
}

}  // namespace quire::app
