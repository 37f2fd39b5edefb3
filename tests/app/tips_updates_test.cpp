/*
 * Tests for NextTip and the update helpers. NextTip returns one tip per call from a tips file and
 * keeps its place between calls made with the same Profile. UpdateReminder compares the time it is
 * given with the stored LastUpdate and may return reminder text. UpdaterArguments and
 * OfflineUpdateText build their addresses from QUIRE_UPDATE_BASE.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <fstream>

#include "app/core/profile.h"
#include "app/core/tips.h"
#include "app/core/updates.h"
#include "scripted_prompter.h"

using namespace quire::app;
using quire::platform::ConfigStore;

TEST(Tips, SkipsCommentsAndIndentedLinesWrapsAndRestartsWhenTheFileChanges) {
    quire::testing::TempDir dir;
    ConfigStore store(dir.path() / "cfg");
    Profile profile(store);
    std::string file = dir.str() + "/tips.txt";
    {
        std::ofstream out(file, std::ios::binary);
        // Lines starting with ';' or with whitespace, and blank lines, are not tips. The trailing
        // "\r" is trimmed, so the second tip reads "Second tip".
        out << "; comment\nFirst tip\n  continuation\n\n\tindented\nSecond tip\r\n";
    }
    EXPECT_EQ(NextTip(file, profile).tip, "First tip");
    EXPECT_EQ(NextTip(file, profile).tip, "Second tip");
    EXPECT_EQ(NextTip(file, profile).tip, "First tip");  // wraps to the beginning
    EXPECT_EQ(NextTip(file, profile).tip, "Second tip");

    // A changed file restarts at the top.
    struct utimbuf times {
        // Only the modification time changes, not the text, and that alone sends NextTip back to
        // the first tip.
        1000000, 1000000
    };
    ASSERT_EQ(utime(file.c_str(), &times), 0);
    EXPECT_EQ(NextTip(file, profile).tip, "First tip");

    // A missing file gives ok false with this error text instead of a tip.
    auto missing = NextTip(dir.str() + "/none.txt", profile);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "Tips file does not exist in the prescribed directory");

    {
        std::ofstream out(file, std::ios::binary);
        out << "; only comments\n  and blanks\n";
    }
    EXPECT_FALSE(NextTip(file, profile).ok);  // no tip at all: no endless loop
}

TEST(Updates, ReminderAfterFourWeeksOnlyWithInternetAccess) {
    quire::testing::TempDir dir;
    ConfigStore store(dir.path());
    Profile profile(store);
    const int64_t now = 1800000000;
    // With no stored LastUpdate, the first call returns the first-use text and records the time it
    // was given.
    auto first = UpdateReminder(profile, now);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->rfind("We recommend that you check for updates upon first using our "
                           "product.\n\nQuire is constantly improving",
                           0),
              0u);
    EXPECT_EQ(profile.GetInt("Settings", "LastUpdate", 0), now);
    // One second short of kUpdateInterval gives no reminder, and exactly kUpdateInterval later
    // gives the four-week text.
    EXPECT_FALSE(UpdateReminder(profile, now + kUpdateInterval - 1));
    auto later = UpdateReminder(profile, now + kUpdateInterval);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->rfind("It has been four weeks since you last checked for updates.\n\n", 0),
              0u);
    EXPECT_NE(later->find("You may manually check for updates at any time from the Help Menu."),
              std::string::npos);

    // With NetAccess set to 0, no reminder is returned, but LastUpdate still moves to the time of
    // the call.
    profile.PutInt("Settings", "NetAccess", 0);
    EXPECT_FALSE(UpdateReminder(profile, now + 3 * kUpdateInterval));
    EXPECT_EQ(profile.GetInt("Settings", "LastUpdate", 0), now + 3 * kUpdateInterval);
}

TEST(Updates, UpdaterArgumentsCarryTheChannel) {
    setenv("QUIRE_UPDATE_BASE", "http://127.0.0.1:9/", 1);
    // An empty channel becomes "release", and any other channel name goes into the path unchanged.
    EXPECT_EQ(UpdaterArguments(""), "--url http://127.0.0.1:9/update/6/release/");
    EXPECT_EQ(UpdaterArguments("beta"), "--url http://127.0.0.1:9/update/6/beta/");
    EXPECT_EQ(OfflineUpdateText(),
              "Updating Quire\n\nSince you are working offline, visit\n"
              "http://127.0.0.1:9/update_v6.html,\ndownload the latest standalone updater\nand "
              "run it on your offline system.");
    unsetenv("QUIRE_UPDATE_BASE");
}
