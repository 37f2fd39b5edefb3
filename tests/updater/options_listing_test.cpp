/*
 * Tests the updater's command-line parser and the parser for the signed LISTING text. Option names
 * match without regard to case behind "-", "--", "---" or "/", and values are copied as given. An
 * option that needs a value takes the next argument that is not itself an option. The listing
 * cases fix which inputs make ParseListing fail, and which records and serial it fills in on
 * success.
 */
#include <gtest/gtest.h>

#include "updater/core/listing.h"
#include "updater/core/options.h"

using namespace quire::updater;

TEST(UpdaterOptions, SpellingsOfOptionsAreOneAndValuesKeepTheirCase) {
    struct Case {
        std::vector<std::string> args;
        std::string url;
        bool skipCheck, testAll, skipDir;
        std::string finalize;
    };
    const Case cases[] = {
        {{"--url", "http://Host/Update/6/Release/"},
         "http://Host/Update/6/Release/",
         false,
         false,
         false,
         ""},
        {{"-URL", "http://h/A/"}, "http://h/A/", false, false, false, ""},
        {{"/Url", "http://h/B/"}, "http://h/B/", false, false, false, ""},
        {{"---url", "--TestAll", "http://h/C/"}, "http://h/C/", false, true, false, ""},
        {{"/SKIPUPDATERCHECK", "-skipdirectorycheck"}, "", true, false, true, ""},
        // A value that starts with a slash is a path, not an option.
        {{"/finalizeupdater", "/opt/Quire/.update-updater-X"},
         "",
         false,
         false,
         false,
         "/opt/Quire/.update-updater-X"},
        {{"--bogus", "--url"}, "", false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const UpdaterOptions o = ParseUpdaterOptions(c.args);
        EXPECT_EQ(o.url, c.url);
        EXPECT_EQ(o.hasUrl, !c.url.empty());
        EXPECT_EQ(o.skipUpdaterCheck, c.skipCheck);
        EXPECT_EQ(o.testAll, c.testAll);
        EXPECT_EQ(o.skipDirectoryCheck, c.skipDir);
        EXPECT_EQ(o.finalizeFile, c.finalize);
        EXPECT_FALSE(o.replacementMode);
    }
}

// Everything after -NewUpdater is joined with single spaces into one target, so a path split at
// its blanks is rebuilt. "--testall" becomes part of that path rather than an option. UrlArguments
// rebuilds only the URL pair, in the "--url" spelling.
TEST(UpdaterOptions, NewUpdaterTakesTheRestOfTheLineAsOnePath) {
    const UpdaterOptions o = ParseUpdaterOptions(
        {"--url", "http://h/", "-NewUpdater", "/home/a b/Quire", "dir/updater", "--testall"});
    EXPECT_TRUE(o.replacementMode);
    EXPECT_EQ(o.newUpdaterTarget, "/home/a b/Quire dir/updater --testall");
    EXPECT_FALSE(o.testAll);
    EXPECT_EQ(o.url, "http://h/");
    EXPECT_EQ(UrlArguments(o), (std::vector<std::string>{"--url", "http://h/"}));
}

TEST(Listing, RecordsAndCorruption) {
    const std::string stamp(64, 'a');
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        std::vector<ListingRecord> records;
        uint64_t serial = 0;
    };
    // Records list path, stamp, rename target, zip flag and remove flag, in that order. Lines may
    // end in CRLF. A path yields a record only if at least one tab line follows it, and an unknown
    // attribute such as MD5 still counts. Tab lines before any path are dropped.
    const Case cases[] = {
        {"plain and zip",
         "LISTING\nbin/a\n\tSHA256:" + stamp + "\n\nb.txt\n\tZIP\n\tSHA256:" + stamp + "\n",
         true,
         {{"bin/a", stamp, "", false, false}, {"b.txt", stamp, "", true, false}}},
        {"remove and rename",
         "LISTING\r\nold\r\n\tREMOVE\r\nx y\n\tRENAME new name\n",
         true,
         {{"old", "", "", false, true}, {"x y", "", "new name", false, false}}},
        {"path without attributes is ignored",
         "LISTING\nlonely\nkept\n\tSHA256:" + stamp + "\nlast\n",
         true,
         {{"kept", stamp, "", false, false}}},
        {"a new path resets the attributes",
         "LISTING\na\n\tZIP\n\tREMOVE\n\tRENAME z\nb\n\tMD5:00\n",
         true,
         {{"a", "", "z", true, true}, {"b", "", "", false, false}}},
        {"attribute before any path", "LISTING\n\tREMOVE\n", true, {}},
        {"serial before the first path",
         "LISTING\n\tSERIAL 1765000000\na\n\tREMOVE\n\tSERIAL 7\n",
         true,
         {{"a", "", "", false, true}},
         1765000000},
        {"serial that is not a number", "LISTING\n\tSERIAL 12x\n", false, {}},
        {"trailing blank after LISTING", "LISTING \na\n\tREMOVE\n", false, {}},
        {"no line end after LISTING", "LISTING", false, {}},
        {"empty", "", false, {}},
        {"over-long line", "LISTING\n" + std::string(1024, 'p') + "\n\tREMOVE\n", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ListingRecord> records;
        // serial starts at 99, so the cases show ParseListing writes 0 when no SERIAL is given.
        // Only a SERIAL before the first path is taken.
        uint64_t serial = 99;
        EXPECT_EQ(ParseListing(c.text, records, &serial), c.ok);
        if (c.ok) {
            EXPECT_EQ(records, c.records);
            EXPECT_EQ(serial, c.serial);
        }
    }
}
