/*
 * Tests for Settings driven through ExchangeAll over a Profile. The first test loads defaults from
 * an empty store, saves changes, then loads them into a fresh object. Some defaults come from the
 * tree list and program folder given to SetInstallationDefaults, as bstInput and tdsArchivePath
 * show. Other tests check the normalisation done on load, how MigrateOnce copies sections from the
 * older application key, and EditorFont's defaults, height rule and face-name limit.
 */
#include "app/core/settings.h"

#include <gtest/gtest.h>

#include "scripted_prompter.h"

using namespace quire::app;
using quire::platform::ConfigRoot;
using quire::platform::ConfigStore;
using quire::platform::ConfigValue;

TEST(Settings, DefaultsLoadFromAnEmptyStoreAndSaveUnderTheApplicationKey) {
    quire::testing::TempDir dir;
    ConfigStore store(dir.path());
    Profile profile(store);
    Settings s;
    // The program folder "/p/" becomes the base of the bstInput default "/p/TEXINPUT". The tree
    // list becomes the tdsArchivePath default as given.
    s.SetInstallationDefaults({"/t/My TeXMF", "/p/texmf-wyn"}, "/p/", {"/usr/share/fonts"});
    s.ExchangeAll(profile, kLoad);
    EXPECT_EQ(s.texEngine, "pdfetex");
    EXPECT_EQ(s.mru, 4);
    EXPECT_EQ(s.dviMagnification, 10);
    EXPECT_DOUBLE_EQ(s.pageWidth, 8.5);
    EXPECT_DOUBLE_EQ(s.pageHeight, 11.0);
    EXPECT_EQ(s.mathColor, 0x0000FFu);
    EXPECT_EQ(s.commandColor, 0xFF0000u);
    EXPECT_EQ(s.bibtexOptions, "-8");
    EXPECT_EQ(s.bstInput, "/p/TEXINPUT");
    EXPECT_EQ(s.typesetMode, "DVI");
    EXPECT_EQ(s.figurePath, std::vector<std::string>{"."});
    EXPECT_EQ(s.tdsArchivePath, (std::vector<std::string>{"/t/My TeXMF", "/p/texmf-wyn"}));
    EXPECT_EQ(s.fontPriority.order, (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(s.unitRecord.name, "in");

    s.mru = 6;
    s.pageWidth = 21.0;
    s.tfmPath = {"/a", "/b c"};
    // "ps" is not a recognised mode, so the store ends up holding "DVI" rather than what was
    // assigned.
    s.typesetMode = "ps";
    s.ExchangeAll(profile, kSave);
    // Reading the store directly shows that Profile sections live under the application key and
    // that MRU is kept as a dword.
    EXPECT_EQ(
        store.GetValue(ConfigRoot::CurrentUser, "Software/Marlowe Inc/Quire6/Settings", "MRU")
            ->number,
        6u);
    // Path lists are joined with ';' and embedded spaces are kept, so {"/a", "/b c"} becomes
    // "/a;/b c".
    EXPECT_EQ(profile.GetString("Directories", "TFMPath"), "/a;/b c");
    // A page width of 21.0 is stored as 21000 thousandths.
    EXPECT_EQ(profile.GetInt("Settings", "PageWidth", 0), 21000);
    EXPECT_EQ(profile.GetString("Typeset", "Mode"), "DVI");

    // A fresh Settings with no installation defaults reads back the saved values. The ';' list
    // splits back into both entries.
    Settings again;
    again.ExchangeAll(profile, kLoad);
    EXPECT_EQ(again.tfmPath, (std::vector<std::string>{"/a", "/b c"}));
    EXPECT_EQ(again.mru, 6);
}

TEST(Settings, TypesetModeUnitsAndFontPriorityAreNormalisedOnLoad) {
    struct Case {
        const char* mode;
        const char* expectMode;
        const char* priority;
        std::vector<int> order;
    } cases[] = {
        {"pdf", "PDF", "TT,PS", {1, 2, 3}},
        {"ps", "DVI", "nothing", {3}},
        {"DVI", "DVI", "PS;PS;TT", {2, 2, 3}},
        {"Pdf", "PDF", "xTTx", {1, 3}},
    };
    for (const auto& c : cases) {
        quire::testing::TempDir dir;
        ConfigStore store(dir.path());
        Profile profile(store);
        profile.PutString("Typeset", "Mode", c.mode);
        profile.PutString("fonts", "Priority", c.priority);
        // Units "cm" sets perInch to 2.54 in every case.
        profile.PutString("Settings", "Units", "cm");
        Settings s;
        s.ExchangeAll(profile, kLoad);
        EXPECT_EQ(s.typesetMode, c.expectMode) << c.mode;
        EXPECT_EQ(s.fontPriority.order, c.order) << c.priority;
        EXPECT_DOUBLE_EQ(s.unitRecord.perInch, 2.54);
    }
}

TEST(Settings, MigrationCopiesAbsentSectionsOnlyAndRunsOnce) {
    quire::testing::TempDir dir;
    ConfigStore store(dir.path());
    Profile profile(store);
    const std::string old = "Software/Marlowe Inc/Quire/";
    store.SetValue(ConfigRoot::CurrentUser, old + "Settings", "MRU", ConfigValue::Dword(9));
    // FirstTime is 1 in the old key but reads back as 0 after migration, so it is not simply
    // copied.
    store.SetValue(ConfigRoot::CurrentUser, old + "Settings", "FirstTime", ConfigValue::Dword(1));
    // A 2500-character string in the old key is cut to 2000 characters when copied.
    store.SetValue(ConfigRoot::CurrentUser, old + "Settings", "TeXEngine6",
                   ConfigValue::String(std::string(2500, 'e')));
    store.SetValue(ConfigRoot::CurrentUser, old + "BibTeX", "OptionString",
                   ConfigValue::String("-old"));
    profile.PutString("BibTeX", "OptionString", "-new");  // exists already: never overwritten

    std::vector<std::string> warnings;
    auto warn = [&](const std::string& w) { warnings.push_back(w); };
    // A name other than "Quire6" copies nothing, produces a single warning, and leaves the RegKeys
    // marker unset.
    EXPECT_FALSE(MigrateOnce(profile, "Quire5", warn));
    EXPECT_EQ(warnings,
              std::vector<std::string>{"*** Please check all version-specific functions"});
    EXPECT_EQ(profile.GetInt("Migration", "RegKeys", 0), 0);

    // The matching name copies the absent sections and sets RegKeys to 1.
    EXPECT_TRUE(MigrateOnce(profile, "Quire6", warn));
    EXPECT_EQ(profile.GetInt("Settings", "MRU", 0), 9);
    EXPECT_EQ(profile.GetString("Settings", "TeXEngine6").size(), 2000u);
    EXPECT_EQ(profile.GetString("BibTeX", "OptionString"), "-new");
    EXPECT_EQ(profile.GetInt("Settings", "FirstTime", 1), 0);
    EXPECT_EQ(profile.GetInt("Migration", "RegKeys", 0), 1);
    EXPECT_FALSE(profile.HasSection("Font"));  // missing in the old key: skipped

    // Once RegKeys is set, a later call still returns true but copies nothing. The new old-key
    // Font section stays absent and the local MRU of 5 survives.
    store.SetValue(ConfigRoot::CurrentUser, old + "Font", "FontSize", ConfigValue::Dword(150));
    profile.PutInt("Settings", "MRU", 5);
    EXPECT_TRUE(MigrateOnce(profile, "Quire6", warn));
    EXPECT_EQ(profile.GetInt("Settings", "MRU", 0), 5);
    EXPECT_FALSE(profile.HasSection("Font"));
}

TEST(EditorFont, DefaultsAndTheZeroHeightRule) {
    quire::testing::TempDir dir;
    ConfigStore store(dir.path());
    Profile profile(store);
    EditorFont f;
    f.Load(profile);
    EXPECT_EQ(f.faceName, "Courier New");
    EXPECT_EQ(f.weight, 400);
    EXPECT_EQ(f.pitchAndFamily, 49);
    // With the stored height left at its default, EffectiveHeight derives a negative height from
    // the dots per inch: -13 at 96 and -17 at 120.
    EXPECT_EQ(f.EffectiveHeight(96), -13);
    EXPECT_EQ(f.EffectiveHeight(120), -17);
    // A 40-character face name comes back as 31 characters after a save and load.
    f.faceName = std::string(40, 'F');
    f.Save(profile);
    EditorFont g;
    g.Load(profile);
    EXPECT_EQ(g.faceName.size(), 31u);
}
