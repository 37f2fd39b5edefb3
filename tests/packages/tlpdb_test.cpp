/*
 * Tests Tlpdb, the reader of the repository's package database. Records are split by blank lines
 * and each opens with a name line; file lists are space-led lines after a files header. The tests
 * check the fields read from a sample database, the release and frozen flags, case-sensitive
 * lookup by name, and the run-file index keyed by last path component, which must survive a move.
 * Damaged text must be refused with a line-numbered message and leave the object empty, even after
 * an earlier successful Read. ReadFile is checked on a plain file, a missing one, and whole and
 * truncated xz files.
 */
#include "packages/core/tlpdb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "temp_dir.h"

using namespace quire::packages;

namespace {

// These are 128 lowercase hex digits, the length of a SHA-512 in hex. foo's uppercase checksum
// must read back equal to this, so the reader lowers the case.
const std::string kChecksum(128, 'a');

// A small database in the repository format: the configuration record, a relocatable
// package with a font map, its requirement, and a package with binaries.
std::string SmallDatabase() {
    // The configuration record's empty revision is accepted, and its release/2022 and frozen/1
    // requirements become Release and Frozen. A line holding only a carriage return and newline
    // ends a record like a blank line, and two blank lines in a row are harmless. baz has neither
    // a relocated line nor a containersize line.
    return "name 00texlive.config\n"
           "category ConfigFile\n"
           "revision \n"
           "shortdesc TeX Live network archive configuration\n"
           "depend container_format/xz\n"
           "depend frozen/1\n"
           "depend release/2022\n"
           "\n"
           "name foo\n"
           "category Package\n"
           "revision 61234\n"
           "shortdesc Typeset foo things\n"
           "longdesc The package provides foo\n"
           "longdesc in two lines.\n"
           "depend bar\n"
           "execute addMap foo.map\n"
           "execute addMixedMap foomixed.map\n"
           "execute AddHyphen name=foo file=hyph-foo.tex\n"
           "containersize 4321\n"
           "containerchecksum " +
           std::string(128, 'A') +
           "\n"
           "doccontainersize 99\n"
           "relocated 1\n"
           "runfiles size=3\n"
           " RELOC/tex/latex/foo/foo.sty\n"
           " RELOC/fonts/map/dvips/foo/foo.map\n"
           " RELOC/tex/latex/foo/common.tex\n"
           "docfiles size=1\n"
           " RELOC/doc/latex/foo/README details=\"Readme\" language=\"en\"\n"
           "srcfiles size=1\n"
           " RELOC/source/latex/foo/foo.dtx\n"
           "catalogue-ctan /macros/latex/contrib/foo\n"
           "catalogue-license lppl1.3\n"
           "\r\n"
           "name bar\n"
           "category Package\n"
           "revision 7\n"
           "shortdesc Bar\n"
           "containerchecksum " +
           kChecksum +
           "\n"
           "relocated 1\n"
           "runfiles size=1\n"
           " RELOC/tex/latex/bar/common.tex\n"
           "\n\n"
           "name baz\n"
           "category Package\n"
           "revision 1\n"
           "depend baz.ARCH\n"
           "binfiles arch=x86_64-linux size=1\n"
           " bin/x86_64-linux/baz\n"
           "runfiles size=1\n"
           " texmf-dist/scripts/baz/baz.pl\n";
}

TEST(TlpdbTest, ReadsRecordsAndIndexesRunFiles) {
    Tlpdb db;
    std::string error;
    ASSERT_TRUE(db.Read(SmallDatabase(), error)) << error;
    EXPECT_EQ(db.Release(), 2022);
    EXPECT_TRUE(db.Frozen());
    // There are four records, since the configuration record counts as a package too.
    ASSERT_EQ(db.Packages().size(), 4u);

    const TlpdbPackage* foo = db.Find("foo");
    ASSERT_NE(foo, nullptr);
    EXPECT_EQ(foo->revision, 61234);
    EXPECT_EQ(foo->category, "Package");
    EXPECT_EQ(foo->shortDescription, "Typeset foo things");
    // The two longdesc lines are joined with one space.
    EXPECT_EQ(foo->longDescription, "The package provides foo in two lines.");
    EXPECT_EQ(foo->depends, std::vector<std::string>{"bar"});
    ASSERT_EQ(foo->maps.size(), 2u);
    EXPECT_EQ(foo->maps[0].file, "foo.map");
    EXPECT_FALSE(foo->maps[0].mixed);
    EXPECT_EQ(foo->maps[1].file, "foomixed.map");
    EXPECT_TRUE(foo->maps[1].mixed);
    EXPECT_EQ(foo->containerChecksum, std::string(128, 'a'));
    EXPECT_EQ(foo->containerSize, 4321);
    EXPECT_TRUE(foo->relocated);
    EXPECT_EQ(foo->runFiles.size(), 3u);
    EXPECT_EQ(foo->runFiles[0], "RELOC/tex/latex/foo/foo.sty");
    EXPECT_EQ(foo->docFiles, std::vector<std::string>{"RELOC/doc/latex/foo/README"});
    EXPECT_EQ(foo->sourceFiles, std::vector<std::string>{"RELOC/source/latex/foo/foo.dtx"});
    // Only binfiles lines add platforms, and foo has none.
    EXPECT_TRUE(foo->binaryPlatforms.empty());

    const TlpdbPackage* baz = db.Find("baz");
    ASSERT_NE(baz, nullptr);
    EXPECT_FALSE(baz->relocated);
    EXPECT_EQ(baz->binaryPlatforms, std::vector<std::string>{"x86_64-linux"});
    EXPECT_EQ(baz->runFiles, std::vector<std::string>{"texmf-dist/scripts/baz/baz.pl"});
    // A missing containersize reads as -1, not 0.
    EXPECT_EQ(baz->containerSize, -1);
    // Lookup by name is case-sensitive.
    EXPECT_EQ(db.Find("Foo"), nullptr);

    // The index goes by the last path component; a name in two packages gives both.
    auto owners = db.OwnersOf("foo.sty");
    ASSERT_EQ(owners.size(), 1u);
    EXPECT_EQ(owners[0]->name, "foo");
    // Owners come in database order, foo before bar.
    owners = db.OwnersOf("common.tex");
    ASSERT_EQ(owners.size(), 2u);
    EXPECT_EQ(owners[0]->name, "foo");
    EXPECT_EQ(owners[1]->name, "bar");
    EXPECT_TRUE(db.OwnersOf("README").empty());  // doc files are not run files
    EXPECT_TRUE(db.OwnersOf("baz").empty());     // nor binaries
    // Only a bare file name is a key; a path with folders finds nothing.
    EXPECT_TRUE(db.OwnersOf("tex/latex/foo/foo.sty").empty());

    // A moved database keeps working indexes.
    Tlpdb moved = std::move(db);
    ASSERT_NE(moved.Find("bar"), nullptr);
    EXPECT_EQ(moved.OwnersOf("foo.sty").at(0)->name, "foo");
}

// Each damaged text must make Read return false with the expected phrase in the error and leave no
// package behind; line numbers count from 1.
TEST(TlpdbTest, DamagedDatabasesAreRefusedWithTheLine) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Both -3 and a value above the 64-bit range count as not a number, and 127 'a' plus 'g' has
    // the right length but a non-hex digit. A file line is refused after a non-header key, after a
    // blank line, or at the start, and a line of only blanks is an empty file line. The zero-byte
    // text passes length 23: 9 bytes of "name foo", newline, 11 of "shortdesc a", then the zero,
    // 'b' and the newline. The C-string constructor would stop at the zero.
    const std::vector<Case> cases = {
        {"", "lists no package"},
        {"\n\n\n", "lists no package"},
        {"category Package\nname foo\n", "line 1: a record must begin with the package name"},
        {"name foo\nname bar\n", "line 2: a second name in one record"},
        {"name foo\n\nname foo\n", "line 3: the package foo is listed twice"},
        {"name foo\nrevision 12x\n", "line 2: the revision of foo is not a number"},
        {"name foo\nrevision -3\n", "revision of foo is not a number"},
        {"name foo\nrevision 99999999999999999999999\n", "revision of foo is not a number"},
        {"name foo\ncontainerchecksum abc\n", "not a SHA-512"},
        {"name foo\ncontainerchecksum " + std::string(127, 'a') + "g\n", "not a SHA-512"},
        {"name foo\ncontainersize big\n", "container size of foo"},
        {"name foo\nrevision 1\n tex/latex/foo.sty\n", "line 3: a file line that follows no"},
        {"name foo\n\n tex/latex/foo.sty\n", "line 3: a file line that follows no"},
        {" tex/latex/foo.sty\n", "line 1: a file line"},
        {"name foo\nrunfiles size=1\n    \n", "line 3: an empty file line"},
        {"name foo\nrunfiles size=x\n", "size of a file list"},
        {"name foo\nbinfiles size=1\n", "name no platform"},
        {"name foo\nexecute addMap\n", "without one map file"},
        {"name foo\ndepend \n", "empty requirement"},
        {"name two words\n", "one word"},
        {"name\n", "one word"},
        {"name 00texlive.config\ndepend release/twenty\n", "release is not a year"},
        {std::string("name foo\nshortdesc a\0b\n", 23), "line 2: contains a zero byte"},
    };
    for (const Case& c : cases) {
        Tlpdb db;
        std::string error;
        EXPECT_FALSE(db.Read(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
        // A refused text leaves no partial database.
        EXPECT_TRUE(db.Packages().empty());
        EXPECT_EQ(db.Find("foo"), nullptr);
    }
}

// The second text is the sample plus a duplicate foo, so it fails only at its last record, after
// every earlier record parsed. Even so, the packages, the index and the release must all be reset.
TEST(TlpdbTest, AFailedReadEmptiesAnEarlierDatabase) {
    Tlpdb db;
    std::string error;
    ASSERT_TRUE(db.Read(SmallDatabase(), error));
    EXPECT_FALSE(db.Read(SmallDatabase() + "\nname foo\n", error));
    EXPECT_NE(error.find("listed twice"), std::string::npos);
    EXPECT_EQ(db.Find("bar"), nullptr);
    EXPECT_TRUE(db.OwnersOf("foo.sty").empty());
    EXPECT_EQ(db.Release(), 0);
}

TEST(TlpdbTest, ReadsAFileAndReportsAMissingOne) {
    quire::testing::TempDir dir;
    const std::string path = (dir.path() / "texlive.tlpdb").string();
    // Binary mode writes the sample's carriage return unchanged.
    std::ofstream(path, std::ios::binary) << SmallDatabase();
    Tlpdb db;
    std::string error;
    ASSERT_TRUE(db.ReadFile(path, error)) << error;
    EXPECT_NE(db.Find("foo"), nullptr);
    // A missing file gives an error instead of an empty database.
    EXPECT_FALSE(db.ReadFile(path + ".missing", error));
    EXPECT_NE(error.find("cannot read the package database"), std::string::npos);
}

TEST(TlpdbTest, ReadsAnXzCompressedDatabaseAndRefusesADamagedOne) {
    quire::testing::TempDir dir;
    const std::string path = (dir.path() / "texlive.tlpdb").string();
    std::ofstream(path, std::ios::binary) << SmallDatabase();
    // Runs the xz command, which must be on the PATH; -k keeps the plain file and writes
    // texlive.tlpdb.xz beside it.
    ASSERT_EQ(std::system(("xz -k '" + path + "'").c_str()), 0);
    Tlpdb db;
    std::string error;
    ASSERT_TRUE(db.ReadFile(path + ".xz", error)) << error;
    EXPECT_EQ(db.Release(), 2022);
    EXPECT_NE(db.Find("bar"), nullptr);

    std::ifstream in(path + ".xz", std::ios::binary);
    const std::string packed((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    // Keeping only the first half of the compressed bytes gives a stream that ends early.
    std::ofstream(path + ".cut.xz", std::ios::binary) << packed.substr(0, packed.size() / 2);
    EXPECT_FALSE(db.ReadFile(path + ".cut.xz", error));
    EXPECT_NE(error.find("is damaged"), std::string::npos) << error;
    // The failed read also drops the database read just before it.
    EXPECT_EQ(db.Find("bar"), nullptr);
}

}  // namespace
