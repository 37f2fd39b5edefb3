/*
 * Tests for how configuration paths of the form /ROOT/key/value are parsed and mapped onto a
 * ConfigStore, and how Profile reads, writes and falls back to defaults. ConfigPaths::Parse splits
 * a path into root, key and value name. The ConfigPaths instance methods use that split to read,
 * write, list and delete in the store. Profile is built over the same kind of store and addresses
 * entries by section and entry name. Its Exchange helpers either save a field or load it back,
 * depending on whether kSave or kLoad is passed.
 */
#include "app/core/profile.h"

#include <gtest/gtest.h>

#include "scripted_prompter.h"

using namespace quire::app;
using quire::platform::ConfigRoot;
using quire::platform::ConfigStore;

TEST(ConfigPaths, RootPrefixMustBeExact) {
    ConfigPaths::Parsed p;
    // Each bad path fails for a different reason: a lower-case root, no leading slash, an unknown
    // root name, an empty path, a root with nothing after it, and backslash separators.
    for (const char* bad :
         {"/hkcu/Software/X", "HKCU/Software/X", "/HKEY/X", "", "/HKCU", "\\HKCU\\Software\\X"})
        EXPECT_FALSE(ConfigPaths::Parse(bad, p)) << bad;
    // A trailing slash names the key's default value, so the key keeps every segment and the value
    // name comes back empty.
    ASSERT_TRUE(ConfigPaths::Parse("/HKCR/Quire.Document/DefaultIcon/", p));
    EXPECT_EQ(p.root, ConfigRoot::ClassesRoot);
    EXPECT_EQ(p.key, "Quire.Document/DefaultIcon");
    EXPECT_EQ(p.value, "");
    ASSERT_TRUE(ConfigPaths::Parse("/HKLM/Software/A/Value", p));
    EXPECT_EQ(p.root, ConfigRoot::LocalMachine);
    EXPECT_EQ(p.key, "Software/A");
    EXPECT_EQ(p.value, "Value");
    // AppPath prefixes the current-user application key and turns the backslash into a slash, so
    // an entry can be written with either separator.
    EXPECT_EQ(ConfigPaths::AppPath("Proofer\\IgnoreTeX"),
              "/HKCU/Software/Marlowe Inc/Quire6/Proofer/IgnoreTeX");
    // ShellFolderPath builds a local-machine path that ends in the named shell folder value.
    EXPECT_EQ(
        ConfigPaths::ShellFolderPath("Common AppData"),
        "/HKLM/Software/Microsoft/Windows/CurrentVersion/Explorer/Shell Folders/Common AppData");
}

TEST(ConfigPaths, WritingCreatesMissingKeysAndReadingFailsWhereNothingIs) {
    quire::testing::TempDir dir;
    ConfigStore store(dir.path());
    ConfigPaths paths(store);
    std::string out;
    // Reading before anything is written fails rather than returning an empty string.
    EXPECT_FALSE(paths.ReadString("/HKCR/Quire.Document/DefaultIcon/", out));
    EXPECT_TRUE(paths.WriteString("/HKCR/Quire.Document/DefaultIcon/", "/opt/quirev6,1"));
    // Writing the default value of DefaultIcon also created its missing parent key.
    EXPECT_TRUE(store.KeyExists(ConfigRoot::ClassesRoot, "Quire.Document"));
    EXPECT_TRUE(paths.ReadString("/HKCR/Quire.Document/DefaultIcon/", out));
    EXPECT_EQ(out, "/opt/quirev6,1");
    // The lower-case root is rejected on write as well, so nothing reaches the store.
    EXPECT_FALSE(paths.WriteString("/hkcr/Quire.Document/DefaultIcon/", "x"));
    // The key exists but this value does not, and that still counts as a failed read.
    EXPECT_FALSE(paths.ReadString("/HKCR/Quire.Document/DefaultIcon/Missing", out));

    std::vector<std::string> list;
    // Listing a key that does not exist fails, rather than succeeding with an empty list.
    EXPECT_FALSE(paths.ListSubKeys("/HKCU/Nothing/", list));
    EXPECT_TRUE(paths.CreateKey("/HKCU/Software/Marlowe Inc/Quire6/Tools/"));
    EXPECT_TRUE(paths.ListSubKeys("/HKCU/Software/Marlowe Inc/Quire6/", list));
    // ListSubKeys gives bare child names, not full paths.
    EXPECT_EQ(list, std::vector<std::string>{"Tools"});
    EXPECT_TRUE(paths.WriteDword(ConfigPaths::AppPath("Proofer/IgnoreTeX"), 1));
    uint32_t n = 0;
    EXPECT_TRUE(paths.ReadDword(ConfigPaths::AppPath("Proofer/IgnoreTeX"), n));
    EXPECT_EQ(n, 1u);
    list.clear();
    // ListValues names the values under a key, here the single dword just written.
    EXPECT_TRUE(paths.ListValues(ConfigPaths::AppPath("Proofer/"), list));
    EXPECT_EQ(list, std::vector<std::string>{"IgnoreTeX"});
    // DeleteKey takes the key's values with it, so the read that follows fails.
    EXPECT_TRUE(paths.DeleteKey("/HKCU/Software/Marlowe Inc/Quire6/Proofer/"));
    EXPECT_FALSE(paths.ReadDword(ConfigPaths::AppPath("Proofer/IgnoreTeX"), n));
}

// Truncation goes toward zero, so 8.4999 gives 8499 rather than 8500, and -1.0005 gives -1000
// rather than -1001. The inputs 0.1 and 2.54 have no exact binary form but must still land on 100
// and 2540.
TEST(Profile, ThousandthsTruncateTowardZero) {
    struct Case {
        double in;
        int32_t stored;
    } cases[] = {{8.5, 8500}, {8.4999, 8499}, {11, 11000},      {1.001, 1001},
                 {0.1, 100},  {2.54, 2540},   {-1.0005, -1000}, {0, 0}};
    for (auto c : cases)
        EXPECT_EQ(ToThousandths(c.in), c.stored) << c.in;

    quire::testing::TempDir dir;
    ConfigStore store(dir.path());
    Profile profile(store);
    double width = 8.5;
    // On kSave the double is stored as an integer count of thousandths, so 8.5 becomes 8500.
    profile.ExchangeThousandths(kSave, "Settings", "PageWidth", width, 8.5);
    EXPECT_EQ(profile.GetInt("Settings", "PageWidth", 0), 8500);
    width = 0;
    // On kLoad the stored 8500 is divided back to 8.5, and the default of 1.0 is ignored because
    // the entry exists.
    profile.ExchangeThousandths(kLoad, "Settings", "PageWidth", width, 1.0);
    EXPECT_DOUBLE_EQ(width, 8.5);
}

TEST(Profile, MissingOrMistypedEntriesGiveTheDefault) {
    quire::testing::TempDir dir;
    ConfigStore store(dir.path());
    Profile profile(store);
    EXPECT_EQ(profile.GetInt("Settings", "MRU", 4), 4);
    EXPECT_EQ(profile.GetString("Settings", "TeXEngine6", "pdfetex"), "pdfetex");
    profile.PutString("Settings", "MRU", "nine");
    // A non-numeric string stored under an integer entry reads back as the default.
    EXPECT_EQ(profile.GetInt("Settings", "MRU", 4), 4);
    profile.PutInt("Settings", "MRU", -3);
    // Negative integers round-trip unchanged.
    EXPECT_EQ(profile.GetInt("Settings", "MRU", 4), -3);
    uint32_t colour = 0x123456;
    profile.ExchangeColour(kLoad, "Font", "MathColor", colour);
    EXPECT_EQ(colour, 0x123456u);  // the current value is the default
}
