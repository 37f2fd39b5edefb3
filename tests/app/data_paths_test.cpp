/*
 * Tests how DataPaths finds and prepares the per-user data folder on first and later starts.
 * DataPathsTest builds on TexTreeTest's temporary home, program directory, profile and
 * configuration store. ShipProgramFiles lays out the shipped files that SetUp treats in different
 * ways. Each test runs SetUp on that layout and checks which files reached the data folder, what
 * was recorded in the store and the profile, and which message or console warning appeared. The
 * shell-folder, folder-comparison and copy helpers are checked on their own.
 */
#include "app/core/data_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tex_tree_fixture.h"

using namespace quire::app;
using namespace quire::testing;
namespace fs = std::filesystem;

namespace {

class DataPathsTest : public TexTreeTest {
protected:
    // What an installation ships in its program directory.
    void ShipProgramFiles() {
        // The later tests show how each file is treated: user.map and a.tfm are copied into My
        // TeXMF, the Quire pfb folder is left out, language.dat must be present or a warning
        // appears, the sample is copied, and CUSTOM.DIC becomes the ispell dictionary.
        WriteFile(m_prog + "texmf-wyn/dvips/base/user.map", "usermap");
        WriteFile(m_prog + "texmf-wyn/fonts/tfm/maker/a.tfm");
        WriteFile(m_prog + "texmf-wyn/fonts/pfb/Quire/private.pfb");
        WriteFile(m_prog + "texmf-wyn/tex/generic/config/language.dat", "reference");
        WriteFile(m_prog + "Samples/QuireIntro/QuireIntro.tex");
        WriteFile(m_prog + "CUSTOM.DIC", "words");
    }
    // Reads a value from the application's section of the store; the tests expect an empty string
    // where nothing was written.
    std::string Stored(const char* path) {
        std::string v;
        m_paths.ReadString(ConfigPaths::AppPath(path), v);
        return v;
    }
    ScriptedPrompter m_prompter;
    RecordingConsole m_console;
};

}  // namespace

TEST_F(DataPathsTest, ShellFoldersMapToXdgPlacesUnlessTheStoreNamesThem) {
    WriteFile(m_home + "/.config/user-dirs.dirs",
              "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    // With no stored entry, AppData and Local AppData give the XDG data folder, and Personal gives
    // XDG_DOCUMENTS_DIR from user-dirs.dirs with $HOME expanded. Common AppData gives the program
    // directory.
    EXPECT_EQ(ShellFolder(m_paths, "AppData", m_prog), m_data);
    EXPECT_EQ(ShellFolder(m_paths, "Local AppData", m_prog), m_data);
    EXPECT_EQ(ShellFolder(m_paths, "Personal", m_prog), m_home + "/Docs/");
    EXPECT_EQ(ShellFolder(m_paths, "Common AppData", m_prog), m_prog);

    // With XDG_DATA_HOME unset and no user-dirs file, the fallbacks are ~/.local/share/ and the
    // home folder itself.
    m_env.Unset("XDG_DATA_HOME");
    fs::remove(m_home + "/.config/user-dirs.dirs");
    EXPECT_EQ(ShellFolder(m_paths, "AppData", m_prog), m_home + "/.local/share/");
    EXPECT_EQ(ShellFolder(m_paths, "Personal", m_prog), m_home + "/");

    // A folder named in the store takes precedence. Its backslashes become slashes and a trailing
    // slash is added, so \\srv\docs becomes //srv/docs/.
    m_paths.WriteString(ConfigPaths::ShellFolderPath("Personal"), "\\\\srv\\docs");
    EXPECT_EQ(ShellFolder(m_paths, "Personal", m_prog), "//srv/docs/");
    // With HOME unset, AppData falls back to the program directory.
    m_env.Unset("HOME");
    EXPECT_EQ(ShellFolder(m_paths, "AppData", m_prog), m_prog);
}

TEST(DataPathsHelpers, SameFolderAndCopyRoutine) {
    // The comparison ignores letter case, slash direction and one trailing separator, but a longer
    // last component still differs.
    EXPECT_TRUE(SameFolder("C:\\Users\\Me\\Quire\\", "c:/users/me/quire"));
    EXPECT_TRUE(SameFolder("/a/b/", "/a/b"));
    EXPECT_FALSE(SameFolder("/a/b", "/a/bc"));

    TempDir dir;
    ScriptedPrompter prompter;
    std::string d = dir.str() + "/";
    WriteFile(d + "src/one.txt", "1");
    WriteFile(d + "src/sub/two.txt", "2");
    WriteFile(d + "dest/src/old.txt", "old");
    // A folder copied to a destination that ends in a slash lands under its own name and merges
    // with what is there, so old.txt stays.
    EXPECT_TRUE(CopyForMigration(d + "src", d + "dest/", prompter));  // into a folder: merged
    EXPECT_EQ(ReadFile(d + "dest/src/sub/two.txt"), "2");
    EXPECT_TRUE(fs::exists(d + "dest/src/old.txt"));
    // A file copied to a full path gets its missing parent folders created, and a later copy
    // overwrites it.
    EXPECT_TRUE(CopyForMigration(d + "src/one.txt", d + "deep/new/name.txt", prompter));
    EXPECT_EQ(ReadFile(d + "deep/new/name.txt"), "1");
    WriteFile(d + "src/one.txt", "changed");
    EXPECT_TRUE(CopyForMigration(d + "src/one.txt", d + "deep/new/name.txt", prompter));
    EXPECT_EQ(ReadFile(d + "deep/new/name.txt"), "changed");  // copied over without questions
    // A missing source counts as success.
    EXPECT_TRUE(CopyForMigration(d + "missing", d + "dest/", prompter));

    // A special file cannot be copied: the failure is reported with its number.
    fs::create_directories(d + "odd");
    ASSERT_EQ(mkfifo((d + "odd/pipe").c_str(), 0600), 0);
    std::error_code probe;
    // The expected error number comes from a plain recursive std::filesystem::copy of the same
    // folder, so the test does not depend on the platform's value for a FIFO.
    fs::copy(d + "odd", d + "probe", fs::copy_options::recursive, probe);
    ASSERT_TRUE(probe);
    prompter.Expect("Cannot migrate " + d + "odd, error: " + std::to_string(probe.value()));
    EXPECT_FALSE(CopyForMigration(d + "odd", d + "dest/", prompter));
    EXPECT_TRUE(prompter.AllAnswered());
}

// A first start copies the shipped files into DataFolder(), records the migration in the store and
// the profile, sets VARTEXMF, and queues texmf and texmf-dist.
TEST_F(DataPathsTest, FirstStartCreatesAndPopulatesTheDataFolder) {
    ShipProgramFiles();
    DataPaths paths(m_prog, m_profile, m_paths);
    ASSERT_TRUE(paths.SetUp(m_prompter, m_console));
    const std::string local = DataFolder();
    EXPECT_EQ(paths.LocalDataPath(), local);
    EXPECT_EQ(paths.ProgramDirectory(), m_prog);
    // The TDS and variable-data paths stay in the program directory; only user data moves.
    EXPECT_EQ(paths.TdsPath(), m_prog);
    EXPECT_EQ(paths.VarDataPath(), m_prog);
    EXPECT_EQ(ReadFile(local + "My TeXMF/dvips/base/user.map"), "usermap");
    EXPECT_TRUE(fs::exists(local + "My TeXMF/fonts/tfm/maker/a.tfm"));
    EXPECT_FALSE(fs::exists(local + "My TeXMF/fonts/pfb/Quire"));
    EXPECT_TRUE(fs::exists(local + "My TeXMF/Samples/QuireIntro/QuireIntro.tex"));
    EXPECT_EQ(ReadFile(local + "My TeXMF/tex/generic/config/language.dat"), "reference");
    EXPECT_EQ(ReadFile(local + "ispell/ispell_american.dic"), "words");
    EXPECT_TRUE(fs::is_directory(local + "My Templates"));
    EXPECT_EQ(Stored("Migration/LocalDataPath"), "1");
    EXPECT_EQ(Stored("Directories/LocalDataPath"), local);
    EXPECT_EQ(m_profile.GetInt("Migration", "NewAppData", 0), 1);
    EXPECT_EQ(std::string(getenv("VARTEXMF")), m_prog + "texmf-var");
    EXPECT_EQ(paths.QueuedTrees(),
              (std::vector<std::string>{m_prog + "texmf", m_prog + "texmf-dist"}));
    EXPECT_EQ(paths.DefaultTreeList(),
              (std::vector<std::string>{local + "My TeXMF", m_prog + "texmf-wyn", m_prog + "texmf",
                                        m_prog + "texmf-var", m_prog + "texmf-dist",
                                        m_prog + "texmf-doc"}));
    // The tex engine uses the formats folder itself, and other engines use a subfolder named after
    // them.
    EXPECT_EQ(paths.FormatsFolder("tex"), m_prog + "texmf-var/formats");
    EXPECT_EQ(paths.FormatsFolder("pdfetex"), m_prog + "texmf-var/formats/pdfetex");
    EXPECT_EQ(m_console.text, "");

    // The next start keeps the folder and copies nothing again.
    fs::remove(local + "My TeXMF/dvips/base/user.map");
    fs::remove(local + "ispell/ispell_american.dic");
    WriteFile(local + "My TeXMF/config/texmf.cnf");
    DataPaths again(m_prog, m_profile, m_paths);
    ASSERT_TRUE(again.SetUp(m_prompter, m_console));
    EXPECT_EQ(again.LocalDataPath(), local);
    EXPECT_FALSE(fs::exists(local + "My TeXMF/dvips/base/user.map"));
    EXPECT_EQ(ReadFile(local + "ispell/ispell_american.dic"), "words");  // re-copied when missing
    // Removes texmf.cnf but keeps its config folder.
    again.RemoveStaleSearchConfig();
    EXPECT_FALSE(fs::exists(local + "My TeXMF/config/texmf.cnf"));
    EXPECT_TRUE(fs::exists(local + "My TeXMF/config"));
}

TEST_F(DataPathsTest, OlderLocationsAreTakenOver) {
    // First the documents-folder location, silently; the folder then exists and is not
    // populated from the program directory.
    ShipProgramFiles();
    // Only My TeXMF and My Templates are taken over; other.txt stays behind in the old folder.
    WriteFile(m_home + "/My Quire Files/My TeXMF/tex/latex/old/old.sty", "old");
    WriteFile(m_home + "/My Quire Files/My Templates/letter.tex", "letter");
    WriteFile(m_home + "/My Quire Files/other.txt");
    DataPaths paths(m_prog, m_profile, m_paths);
    ASSERT_TRUE(paths.SetUp(m_prompter, m_console));
    const std::string local = DataFolder();
    EXPECT_EQ(ReadFile(local + "My TeXMF/tex/latex/old/old.sty"), "old");
    EXPECT_EQ(ReadFile(local + "My Templates/letter.tex"), "letter");
    EXPECT_FALSE(fs::exists(local + "other.txt"));
    EXPECT_FALSE(fs::exists(local + "My TeXMF/dvips/base/user.map"));
    EXPECT_EQ(m_profile.GetInt("Migration", "NewAppData", 0), 1);

    // Once that is done, a data folder that is not the recorded one is refreshed from the
    // machine-wide folder (the program directory here) and becomes the recorded one.
    m_profile.PutString("Directories", "LocalDataPath", "/somewhere/else/");
    WriteFile(m_prog + "Quire/My Templates/shared.tex", "shared");
    DataPaths again(m_prog, m_profile, m_paths);
    ASSERT_TRUE(again.SetUp(m_prompter, m_console));
    EXPECT_EQ(again.LocalDataPath(), local);
    EXPECT_EQ(ReadFile(local + "My Templates/shared.tex"), "shared");
    EXPECT_EQ(Stored("Directories/LocalDataPath"), local);
}

TEST_F(DataPathsTest, AFailedCopyLeavesTheProgramDirectoryForThisStart) {
    ShipProgramFiles();
    // A FIFO among the shipped fonts makes the copy fail. SetUp still succeeds but keeps the
    // program directory as the data path and user tree, and records no migration.
    ASSERT_EQ(mkfifo((m_prog + "texmf-wyn/fonts/odd").c_str(), 0600), 0);
    std::error_code probe;
    fs::copy(m_prog + "texmf-wyn/fonts", m_root.str() + "/probe", fs::copy_options::recursive,
             probe);
    ASSERT_TRUE(probe);
    m_prompter.Expect("Cannot migrate " + m_prog +
                      "texmf-wyn/fonts, error: " + std::to_string(probe.value()));
    DataPaths paths(m_prog, m_profile, m_paths);
    ASSERT_TRUE(paths.SetUp(m_prompter, m_console));
    EXPECT_TRUE(m_prompter.AllAnswered());
    EXPECT_EQ(paths.LocalDataPath(), m_prog);
    EXPECT_EQ(Stored("Migration/LocalDataPath"), "");
    EXPECT_EQ(paths.UserTree(), m_prog + "My TeXMF");
    // The default folder and its two sub-folders exist all the same.
    EXPECT_TRUE(fs::is_directory(DataFolder() + "My TeXMF"));
    EXPECT_TRUE(fs::is_directory(DataFolder() + "My Templates"));
}

TEST_F(DataPathsTest, MissingReferenceLanguageFileIsReported) {
    DataPaths paths(m_prog, m_profile, m_paths);
    ASSERT_TRUE(paths.SetUp(m_prompter, m_console));
    // With nothing shipped, SetUp succeeds but warns on the console; a program directory that does
    // not exist makes it fail.
    EXPECT_EQ(m_console.text, "Warning: reference file language.dat is missing\n");

    DataPaths noProgram(m_root.str() + "/no-such-folder", m_profile, m_paths);
    EXPECT_FALSE(noProgram.SetUp(m_prompter, m_console));
}
