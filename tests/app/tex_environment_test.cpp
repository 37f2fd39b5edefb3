/*
 * Tests for removing inherited TeX variables, building QUIRE_USERTEXINPUT, setting and clearing
 * the child environment from DataPaths and Settings, and DirectoriesEditor. The editor works on
 * copies of the path lists and writes them to Settings and the Profile only through Ok.
 * EnvironmentTest builds on TexTreeTest: it writes language.dat under the program's texmf-wyn
 * tree, runs DataPaths::SetUp, and seeds Settings with the default tree list. Every test therefore
 * starts from the same program folder and user tree.
 */
#include "app/core/tex_environment.h"

#include <gtest/gtest.h>

#include "app/core/directories_editor.h"
#include "platform/paths.h"
#include "tex_tree_fixture.h"

using namespace quire::app;
using namespace quire::testing;
namespace fs = std::filesystem;

namespace {

// Returns "<unset>" for an absent variable, so a variable set to an empty string can be told apart
// from one that was removed.
std::string Env(const char* name) {
    const char* v = getenv(name);
    return v ? v : "<unset>";
}

class EnvironmentTest : public TexTreeTest {
protected:
    // The base constructor has already set m_prog, m_profile and m_paths before this member
    // initialiser runs, so DataPaths gets real values. language.dat exists before SetUp is called.
    EnvironmentTest() : m_dataPaths(m_prog, m_profile, m_paths) {
        WriteFile(m_prog + "texmf-wyn/tex/generic/config/language.dat");
        m_dataPaths.SetUp(m_prompter, m_console);
        m_settings.SetInstallationDefaults(m_dataPaths.DefaultTreeList(), m_prog,
                                           {"/usr/share/fonts/truetype"});
    }
    // DataPaths is expected to use this folder as the user tree, as the MYTEXMF check shows.
    std::string UserTree() const { return DataFolder() + "My TeXMF"; }

    ScriptedPrompter m_prompter;
    RecordingConsole m_console;
    DataPaths m_dataPaths;
    Settings m_settings;
};

}  // namespace

// Removal matches names that begin with TEX in any case, so TEXINPUTS, texmfcnf, TeXfoo and TEX
// go. MYTEXMF and XTEXINPUTS stay because TEX is not at their start.
TEST(TexVariables, EveryInheritedTexVariableIsRemoved) {
    EnvGuard env;
    for (const char* name : {"TEXINPUTS", "texmfcnf", "TeXfoo", "TEX", "MYTEXMF", "XTEXINPUTS"})
        env.Set(name, "/leak");
    RemoveInheritedTexVariables();
    for (const char* gone : {"TEXINPUTS", "texmfcnf", "TeXfoo", "TEX"})
        EXPECT_EQ(Env(gone), "<unset>") << gone;
    EXPECT_EQ(Env("MYTEXMF"), "/leak");
    EXPECT_EQ(Env("XTEXINPUTS"), "/leak");
}

TEST(TexVariables, UserTexInputListsEveryFolderThenTheUserTree) {
    // The order is extra inputs, TFM folders, figure folders, then the user tree with a trailing
    // slash, all joined by ';'. With every list empty, only "/u/" is left.
    EXPECT_EQ(UserTexInputValue({}, {}, {"."}, "/d/Quire/My TeXMF"), ".;/d/Quire/My TeXMF/");
    EXPECT_EQ(UserTexInputValue({"/in", "."}, {"/tfm"}, {"/fig a"}, "/u"), "/in;.;/tfm;/fig a;/u/");
    EXPECT_EQ(UserTexInputValue({}, {}, {}, "/u"), "/u/");
}

TEST_F(EnvironmentTest, ChildEnvironmentAndSystemValues) {
    m_settings.extraTexInputPath = {};
    m_settings.tfmPath = {};
    m_settings.figurePath = {"."};
    // Both variables are unset so that SystemValuesText prints them with empty values.
    m_env.Unset("TEXMFMAIN");
    m_env.Unset("TEXMFDIST");
    SetChildEnvironment(m_dataPaths, m_settings);
    EXPECT_EQ(Env("TEXMFLOCAL"), m_prog + "texmf-wyn");
    EXPECT_EQ(Env("MYTEXMF"), UserTree());
    EXPECT_EQ(Env("QUIRE_TEXMF"), m_prog + "texmf");
    // The configuration path is the maker tree's web2c folder followed by a colon.
    EXPECT_EQ(Env("TEXMFCNF"), m_prog + "texmf-wyn/web2c:");
    EXPECT_EQ(Env("QUIRE_USERTEXINPUT"), ".;" + UserTree() + "/");

    // SystemValuesText lists TDSPath and VarDataPath, then each variable. VARTEXMF is derived as
    // the program folder plus "texmf-var".
    EXPECT_EQ(SystemValuesText(m_dataPaths),
              "\nSystem values:\nPath: TDSPath = " + m_prog + "\nPath: VarDataPath = " + m_prog +
                  "\nEVar: TEXMFMAIN = \nEVar: TEXMFDIST = \nEVar: VARTEXMF = " + m_prog +
                  "texmf-var\nEVar: TEXMFLOCAL = " + m_prog + "texmf-wyn\nEVar: MYTEXMF = " +
                  UserTree() + "\nEVar: QUIRE_USERTEXINPUT = .;" + UserTree() + "/\n");

    // Clearing leaves the variables set to empty strings rather than removing them, hence "" and
    // not "<unset>".
    ClearChildEnvironment();
    EXPECT_EQ(Env("TEXMFLOCAL"), "");
    EXPECT_EQ(Env("TEXMFCNF"), "");
}

TEST_F(EnvironmentTest, DirectoriesEditorButtons) {
    const auto& names = DirectoriesEditor::ListNames();
    EXPECT_EQ(names[DirectoriesEditor::kTrees], "Quire System Files");
    EXPECT_EQ(names[DirectoriesEditor::kPostScriptFonts], "FilesPostScript (*.PFB) Fonts");
    EXPECT_EQ(names[DirectoriesEditor::kPkFonts], "Pixel (*.PK) Fonts");

    m_settings.extraTexInputPath = {"/a", "/b", "/c"};
    DirectoriesEditor editor(m_settings, m_profile, m_dataPaths, {"/usr/share/fonts/truetype"});
    // Open prints the system values to the console and starts on the extra TeX input list.
    editor.Open(m_console);
    EXPECT_NE(m_console.text.find("\nSystem values:\n"), std::string::npos);
    EXPECT_EQ(editor.Current(), DirectoriesEditor::kExtraTexInput);
    EXPECT_EQ(editor.Shown(), (std::vector<std::string>{"/a", "/b", "/c"}));

    // The selection follows the moved entry. From {/a, /b, /c} with /a selected, MoveUp does
    // nothing. Each MoveDown swaps /a one place lower, giving {/b, /a, /c} and then {/b, /c, /a}
    // with selection 2. The last MoveDown does nothing.
    editor.Select(0);
    editor.MoveUp();  // nothing at the top
    editor.MoveDown();
    EXPECT_EQ(editor.Selection(), 1);
    editor.MoveDown();
    editor.MoveDown();  // nothing at the bottom
    EXPECT_EQ(editor.Shown(), (std::vector<std::string>{"/b", "/c", "/a"}));
    EXPECT_EQ(editor.Selection(), 2);
    // Delete removes the selected /a, and an empty Add is ignored.
    editor.Delete();
    editor.Add("");
    editor.Add("/d");
    EXPECT_EQ(editor.Shown(), (std::vector<std::string>{"/b", "/c", "/d"}));

    // Switching lists keeps the edits of the list left; the settings stay untouched.
    editor.Choose(DirectoriesEditor::kPkFonts);
    editor.Add("/pk");
    // Each list has its own Default. PK fonts default to ".", TrueType fonts to the folders passed
    // to the constructor, and trees to DataPaths::DefaultTreeList.
    editor.Default();
    EXPECT_EQ(editor.Shown(), std::vector<std::string>{"."});
    editor.Choose(DirectoriesEditor::kTrueTypeFonts);
    editor.Default();
    EXPECT_EQ(editor.Shown(), std::vector<std::string>{"/usr/share/fonts/truetype"});
    editor.Choose(DirectoriesEditor::kTrees);
    editor.SetShown({"/x"});
    editor.Default();
    EXPECT_EQ(editor.Shown(), m_dataPaths.DefaultTreeList());
    editor.Choose(DirectoriesEditor::kExtraTexInput);
    EXPECT_EQ(editor.Shown(), (std::vector<std::string>{"/b", "/c", "/d"}));
    // Until Ok runs, Settings keeps its original list.
    EXPECT_EQ(m_settings.extraTexInputPath, (std::vector<std::string>{"/a", "/b", "/c"}));

    EXPECT_EQ(DirectoriesEditor::BrowseStart("/start"), "/start");
    // An empty start falls back to the current working directory.
    EXPECT_EQ(DirectoriesEditor::BrowseStart(""), fs::current_path().string());
}

TEST_F(EnvironmentTest, OkRefusesATreeListWithoutADefaultRootButStoresTheOthers) {
    const auto oldTrees = m_settings.tdsArchivePath;
    // This texmf.cnf survives the refused Ok below, while an accepted tree list removes it.
    WriteFile(UserTree() + "/config/texmf.cnf");
    DirectoriesEditor editor(m_settings, m_profile, m_dataPaths, {});
    editor.Open(m_console);
    editor.SetShown({"/extra"});
    editor.Choose(DirectoriesEditor::kFigure);
    editor.SetShown({"/fig"});
    editor.Choose(DirectoriesEditor::kTrees);
    auto trees = editor.Shown();
    // Dropping the texmf-dist root is what makes the tree list unacceptable, whatever is added
    // after it.
    std::erase(trees, m_prog + "texmf-dist");
    trees.push_back("/more/trees");
    editor.SetShown(trees);
    editor.Choose(DirectoriesEditor::kTfm);
    editor.SetShown({"/tfm"});
    editor.Choose(DirectoriesEditor::kPostScriptFonts);
    editor.SetShown({"/pfb"});
    editor.Choose(DirectoriesEditor::kTrueTypeFonts);
    editor.SetShown({"/ttf"});
    editor.Choose(DirectoriesEditor::kPkFonts);
    editor.SetShown({"/pk"});

    m_prompter.Expect(
        "The basic TeX archive paths may not be changed here.\nUse Advanced Settings..Move "
        "Quire system files");
    int rebuilds = 0;
    // Ok shows the message, returns false and skips the rebuild. The tree list is neither copied
    // into Settings nor stored.
    EXPECT_FALSE(editor.Ok(m_prompter, [&] { ++rebuilds; }));
    EXPECT_TRUE(m_prompter.AllAnswered());
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(m_settings.tdsArchivePath, oldTrees);
    EXPECT_FALSE(m_profile.HasEntry("Directories", "TDSArchivePath"));
    EXPECT_TRUE(fs::exists(UserTree() + "/config/texmf.cnf"));
    // Each row pairs a Profile entry with a pointer to the Settings list it should match, so one
    // loop checks all six stored lists.
    struct Stored {
        const char* section;
        const char* entry;
        std::vector<std::string> Settings::*list;
        const char* value;
    } stored[] = {
        {"Directories", "ExtraTexInputPath", &Settings::extraTexInputPath, "/extra"},
        {"Directories", "FigurePath", &Settings::figurePath, "/fig"},
        {"Directories", "TFMPath", &Settings::tfmPath, "/tfm"},
        {"FontPaths", "PostScriptFontPath", &Settings::postScriptFontPath, "/pfb"},
        {"FontPaths", "TrueTypeFontPath", &Settings::trueTypeFontPath, "/ttf"},
        {"FontPaths", "PKFontPath", &Settings::pkFontPath, "/pk"},
    };
    for (const auto& s : stored) {
        EXPECT_EQ(m_profile.GetString(s.section, s.entry), s.value) << s.entry;
        EXPECT_EQ(m_settings.*(s.list), std::vector<std::string>{s.value}) << s.entry;
    }
    // The refused Ok still rebuilt the child environment from the accepted lists.
    EXPECT_EQ(Env("QUIRE_USERTEXINPUT"), "/extra;/tfm;/fig;" + UserTree() + "/");
}

TEST_F(EnvironmentTest, OkStoresAnAcceptedTreeListAndRebuildsFontMapsOnlyOnChange) {
    WriteFile(UserTree() + "/config/texmf.cnf");
    int rebuilds = 0;
    auto rebuild = [&] { ++rebuilds; };

    // The same roots written differently are no change.
    auto sameRoots = m_settings.tdsArchivePath;
    // Upper-casing every root counts as the same list, so Ok succeeds without a rebuild. The user
    // tree's texmf.cnf is removed all the same.
    for (auto& t : sameRoots)
        t = quire::platform::ToUpperAscii(t);
    DirectoriesEditor unchanged(m_settings, m_profile, m_dataPaths, {});
    unchanged.Choose(DirectoriesEditor::kTrees);
    unchanged.SetShown(sameRoots);
    EXPECT_TRUE(unchanged.Ok(m_prompter, rebuild));
    EXPECT_EQ(rebuilds, 0);
    EXPECT_FALSE(fs::exists(UserTree() + "/config/texmf.cnf"));

    auto reordered = m_dataPaths.DefaultTreeList();
    // Swapping entries 0 and 5 needs at least six default trees. A reorder plus an added folder
    // counts as a change, so the list is stored exactly as shown and one rebuild runs.
    std::swap(reordered[0], reordered[5]);
    reordered.push_back("/more/trees/");
    DirectoriesEditor editor(m_settings, m_profile, m_dataPaths, {});
    editor.Choose(DirectoriesEditor::kTrees);
    editor.SetShown(reordered);
    EXPECT_TRUE(editor.Ok(m_prompter, rebuild));
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(m_settings.tdsArchivePath, reordered);
    EXPECT_EQ(m_profile.GetString("Directories", "TDSArchivePath"), JoinPathList(reordered));
}
