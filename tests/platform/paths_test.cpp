/*
 * Checks the path and temp-file helpers from platform, in a scratch folder from TempDir. The
 * string helpers get fixed inputs. CreateFolders and RemoveStaleTempFiles act on real files. The
 * last test then holds the per-user lock on that folder from outside, to show that
 * RemoveStaleTempFiles leaves files alone while another holder shares the lock.
 */
#include "platform/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/temp_files.h"
#include "scripted_prompter.h"

using namespace quire::platform;

TEST(Paths, PartsOfAPath) {
    // JoinPath adds a slash only when the folder lacks one, and an empty folder gives back the
    // bare name.
    EXPECT_EQ(JoinPath("/a/b/", "c.tex"), "/a/b/c.tex");
    EXPECT_EQ(JoinPath("/a/b", "c/d.tex"), "/a/b/c/d.tex");
    EXPECT_EQ(JoinPath("", "c.tex"), "c.tex");
    // FolderPart keeps the trailing slash, so joining it with a name needs no extra separator.
    EXPECT_EQ(FolderPart("/a/b/c.tex"), "/a/b/");
    EXPECT_EQ(FolderPart("c.tex"), "");
    // A dot in a folder name is no extension: only the last component is looked at.
    EXPECT_EQ(FileNamePart("/a/b.d/c"), "c");
    EXPECT_EQ(Extension("/a/b.d/c"), "");
    EXPECT_EQ(Extension("/a/b/c.TeX"), "TeX");
    EXPECT_EQ(StripExtension("/a/b.d/c"), "/a/b.d/c");
    EXPECT_EQ(StripExtension("/a/b/c.tex"), "/a/b/c");
    EXPECT_TRUE(IsAbsolutePath("/x"));
    EXPECT_FALSE(IsAbsolutePath("x/y"));
    EXPECT_TRUE(EqualNoCase("My TeXMF", "my texmf"));
    EXPECT_FALSE(EqualNoCase("abc", "abcd"));
}

TEST(Paths, CreateFoldersMakesParents) {
    quire::testing::TempDir dir;
    std::string deep = dir.str() + "/x/y/z";
    EXPECT_TRUE(CreateFolders(deep));
    EXPECT_TRUE(IsFolder(deep));
    // Creating a folder that already exists still reports success.
    EXPECT_TRUE(CreateFolders(deep));
}

TEST(TempFiles, StaleRemovalTouchesOnlyOurOwnNames) {
    quire::testing::TempDir dir;
    auto touch = [&](const std::string& name) { std::ofstream(dir.str() + "/" + name) << "x"; };
    touch("quireAb12Cd.tmp");   // ours
    touch("quick.tmp");         // someone else's
    touch("quireAb12Cd.tmpx");  // not our pattern
    touch("quire.tmp");
    // The link has our name pattern but points outside; a count of 1 shows only the regular file
    // is removed, and its target survives.
    ASSERT_EQ(symlink("/etc/hostname", (dir.str() + "/quireLINKED.tmp").c_str()), 0);
    // Only quireAb12Cd.tmp matches: quire.tmp has nothing between prefix and suffix, and .tmpx
    // doesn't end in .tmp.
    EXPECT_EQ(RemoveStaleTempFiles(dir.str()), 1);
    EXPECT_FALSE(PathExists(dir.str() + "/quireAb12Cd.tmp"));
    EXPECT_TRUE(PathExists(dir.str() + "/quick.tmp"));
    EXPECT_TRUE(PathExists(dir.str() + "/quireAb12Cd.tmpx"));
    EXPECT_TRUE(PathExists(dir.str() + "/quire.tmp"));
    EXPECT_TRUE(PathExists("/etc/hostname"));

    setenv("TMPDIR", dir.str().c_str(), 1);
    std::string made = MakeTempFile();
    unsetenv("TMPDIR");
    // 15 characters, the same length as quireAb12Cd.tmp: 5 for the prefix, 6 in the middle, 4 for
    // .tmp.
    EXPECT_EQ(FileNamePart(made).size(), 15u);
    EXPECT_EQ(RemoveStaleTempFiles(dir.str()), 1);

    // While another program runs (it holds its lock on the folder), its files are in use.
    std::ofstream(dir.str() + "/quireXy12Zw.tmp") << "in use";
    // Opened without O_CREAT, so the lock file must already exist after the calls above.
    const int other = ::open((dir.str() + "/quire-" + std::to_string(::getuid()) + ".lock").c_str(),
                             O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);  // shared with this program's own lock
    // While another holder shares the lock, nothing is removed.
    EXPECT_EQ(RemoveStaleTempFiles(dir.str()), 0);
    EXPECT_TRUE(PathExists(dir.str() + "/quireXy12Zw.tmp"));
    ::close(other);  // that program ended
    // Once that descriptor closes and its lock goes, the same file counts as stale again.
    EXPECT_EQ(RemoveStaleTempFiles(dir.str()), 1);
}
