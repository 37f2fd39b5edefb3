/*
 * Tests the settings store, which keeps values under a root and a slash-separated key path, with
 * one file per root inside a given folder. A store opened again on the same folder must read back
 * what an earlier store wrote, and key and value names match whatever their case. A damaged file
 * is reported once through the optional callback, kept aside under a new name and replaced by a
 * sound file. While a ConfigBatch lives, changes are held and then saved when it ends. A save cut
 * off by SIGKILL must leave either the old file or the new one.
 */
#include "platform/config_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "scripted_prompter.h"

using namespace quire::platform;
using quire::testing::TempDir;

namespace {
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

TEST(ConfigStore, ValuesSurviveReopenWithAwkwardTextAndCaseInsensitiveNames) {
    TempDir dir;
    // The text holds a newline, a tab, quotes, a backslash, a control byte and a byte above 0x7F,
    // and all of them must be stored and read back unchanged.
    const std::string awkward = "line1\nline2\t\"quoted\" back\\slash \x01 \xE9";
    {
        ConfigStore store(dir.path());
        EXPECT_TRUE(store.SetValue(ConfigRoot::CurrentUser, "Software/A/B", "Text",
                                   ConfigValue::String(awkward)));
        // An empty name is the key's default value, kept apart from the named values.
        EXPECT_TRUE(store.SetValue(ConfigRoot::CurrentUser, "Software/A/B", "",
                                   ConfigValue::String("default")));
        EXPECT_TRUE(store.SetValue(ConfigRoot::ClassesRoot, "Quire.Document/DefaultIcon", "",
                                   ConfigValue::String("icon")));
        // The largest 32-bit value checks that no sign or width is lost.
        EXPECT_TRUE(store.SetValue(ConfigRoot::CurrentUser, "Software/A/B", "Number",
                                   ConfigValue::Dword(0xFFFFFFFFu)));
        // A key with no values still survives a reopen.
        EXPECT_TRUE(store.CreateKey(ConfigRoot::CurrentUser, "Software/A/Empty"));
    }
    ConfigStore store(dir.path());
    // The key path and the value name are given in another case and are still found.
    EXPECT_EQ(store.GetValue(ConfigRoot::CurrentUser, "software/a/b", "TEXT")->text, awkward);
    EXPECT_EQ(store.GetValue(ConfigRoot::CurrentUser, "Software/A/B", "")->text, "default");
    EXPECT_EQ(store.GetValue(ConfigRoot::CurrentUser, "Software/A/B", "Number")->number,
              0xFFFFFFFFu);
    EXPECT_EQ(store.GetValue(ConfigRoot::ClassesRoot, "Quire.Document/DefaultIcon", "")->text,
              "icon");
    // The same key under another root is absent, because roots do not share values.
    EXPECT_FALSE(store.GetValue(ConfigRoot::LocalMachine, "Quire.Document/DefaultIcon", ""));
    EXPECT_TRUE(store.KeyExists(ConfigRoot::CurrentUser, "Software/A/Empty"));
    auto sub = store.SubKeys(ConfigRoot::CurrentUser, "Software/A");
    ASSERT_TRUE(sub);
    // Only the direct children of Software/A are listed, here in the order B, then Empty.
    EXPECT_EQ(*sub, (std::vector<std::string>{"B", "Empty"}));
    // Deleting a key removes its subkeys too; deleting it a second time returns false.
    EXPECT_TRUE(store.DeleteKey(ConfigRoot::CurrentUser, "Software/A"));
    EXPECT_FALSE(store.KeyExists(ConfigRoot::CurrentUser, "Software/A/B"));
    EXPECT_FALSE(store.DeleteKey(ConfigRoot::CurrentUser, "Software/A"));
}

TEST(ConfigStore, DamagedFileIsReportedOnceAndKeptAside) {
    TempDir dir;
    std::filesystem::create_directories(dir.path());
    {
        std::ofstream out(dir.path() / "HKCU.conf");
        // A valid header and section, followed by a quoted name that is never closed.
        out << "QUIRE-CONFIG 1\n[\"Software/X\"]\n\"Broken=\n";
    }
    std::vector<std::string> reports;
    {
        ConfigStore store(dir.path(), [&](const std::string& m) { reports.push_back(m); });
        // The damaged contents are not loaded.
        EXPECT_FALSE(store.KeyExists(ConfigRoot::CurrentUser, "Software/X"));
        // This write saves a new, sound file in place of the damaged one.
        store.SetValue(ConfigRoot::CurrentUser, "Software/Y", "v", ConfigValue::Dword(1));
    }
    // Loading and then saving produce a single report.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("damaged"), std::string::npos);
    int aside = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind("HKCU.conf.damaged-", 0) == 0) {
            ++aside;
            EXPECT_NE(ReadFile(e.path()).find("Broken"), std::string::npos);
        }
    EXPECT_EQ(aside, 1);
    // The new file is sound, and a second open reports nothing.
    ConfigStore again(dir.path(), [&](const std::string& m) { reports.push_back(m); });
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(again.KeyExists(ConfigRoot::CurrentUser, "Software/Y"));
}

TEST(ConfigStore, BatchWritesOnceAtTheEnd) {
    TempDir dir;
    ConfigStore store(dir.path());
    {
        ConfigBatch batch(store);
        store.SetValue(ConfigRoot::CurrentUser, "K", "a", ConfigValue::Dword(1));
        // While the batch lives, nothing has been written.
        EXPECT_FALSE(std::filesystem::exists(store.RootFile(ConfigRoot::CurrentUser)));
    }
    // Once the batch ends the value is saved, with the number written as eight hex digits.
    EXPECT_NE(ReadFile(store.RootFile(ConfigRoot::CurrentUser)).find("\"a\"=dword:00000001"),
              std::string::npos);
}

// A process killed at any moment while it saves leaves either the old or the
// new file, never a half-written one.
TEST(ConfigStore, KilledWhileSavingNeverLeavesAHalfWrittenStore) {
    TempDir dir;
    {
        ConfigStore store(dir.path());
        // The starting value is n = 0, with no 'big' value.
        store.SetValue(ConfigRoot::CurrentUser, "Software/K", "n", ConfigValue::Dword(0));
    }
    for (int round = 0; round < 20; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child saves without end, each batch writing n = i and a long string ending in i,
            // until it is killed.
            ConfigStore store(dir.path());
            std::string big(20000, 'x');
            for (uint32_t i = 1;; ++i) {
                ConfigBatch batch(store);
                store.SetValue(ConfigRoot::CurrentUser, "Software/K", "n", ConfigValue::Dword(i));
                store.SetValue(ConfigRoot::CurrentUser, "Software/K", "big",
                               ConfigValue::String(big + std::to_string(i)));
            }
        }
        // The kill comes later each round, from 2000 microseconds up to 2000 + 19 * 1500 = 30500,
        // so it lands at different points of a save.
        usleep(2000 + round * 1500);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::vector<std::string> reports;
        ConfigStore check(dir.path(), [&](const std::string& m) { reports.push_back(m); });
        // A half-written file would show up as a damage report.
        EXPECT_TRUE(reports.empty()) << reports[0];
        auto n = check.GetValue(ConfigRoot::CurrentUser, "Software/K", "n");
        ASSERT_TRUE(n);
        auto big = check.GetValue(ConfigRoot::CurrentUser, "Software/K", "big");
        // n > 0 means a save by the child landed, and the long string must then end in the same i,
        // which shows both values came from one save.
        if (n->number > 0) {
            ASSERT_TRUE(big);
            EXPECT_EQ(big->text, std::string(20000, 'x') + std::to_string(n->number));
        }
    }
    // No temporary files are left once a store has been opened.
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find("HKCU.conf."), std::string::npos) << e.path();
}
