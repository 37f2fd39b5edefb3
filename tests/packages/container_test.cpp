// Unpacking real package containers made with tar into a tree.
#include "packages/core/container.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "temp_dir.h"

using namespace quire::packages;
using quire::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// Creates the parent folders first; binary mode writes the text byte for byte.
void Put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Single quotes for the shell, so a path with spaces passes as one word.
std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Everything below a folder: relative name to contents ("->target" for links, "/" for folders).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    // A std::map keeps the names sorted, so two snapshots compare equal regardless of the order
    // the directory is walked in.
    std::map<std::string, std::string> out;
    // The iterator does not follow links by default, so a link to a folder is recorded by its
    // target and not walked into.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        // generic_string uses forward slashes, matching the names in the expected lists.
        const std::string name = it->path().lexically_relative(root).generic_string();
        if (it->is_symlink())
            out[name] = "->" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[name] = "/";
        else
            out[name] = Read(it->path());
    }
    return out;
}

// Each test gets a tree holding other.sty and an old foo.sty, and an empty src folder that
// containers are built from.
class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree = m_dir.path() / "texmf";
        src = m_dir.path() / "src";
        fs::create_directories(src);
        // other.sty is in no container, so it shows whether unpacking leaves unrelated files of
        // the tree alone.
        Put(tree / "tex/latex/other/other.sty", "kept\n");
        Put(tree / "tex/latex/foo/foo.sty", "old foo\n");
    }
    // tar -cJ of the named members of src (extra options before them).
    fs::path Tar(const std::string& name, const std::string& members,
                 const std::string& options = "") {
        const fs::path out = m_dir.path() / name;
        // -J gives xz compression; the extra options come before -cJf so that flags such as -P or
        // --sparse apply; tar's messages are discarded.
        const int rc = std::system(("tar " + options + " -cJf " + Quoted(out) + " -C " +
                                    Quoted(src) + " " + members + " 2>/dev/null")
                                       .c_str());
        // EXPECT rather than ASSERT, so a failing tar still returns the path and the test goes on
        // to check the extraction.
        EXPECT_EQ(rc, 0) << members;
        return out;
    }
    // Only the tree and the containers are beside each other: no unpacking folder is left.
    void ExpectNoStagingLeft() {
        // Only the top of the temp folder is scanned; any entry whose name starts with ".quire-"
        // counts as a left-over unpacking folder.
        for (const auto& entry : fs::directory_iterator(m_dir.path()))
            EXPECT_EQ(entry.path().filename().string().rfind(".quire-", 0), std::string::npos)
                << entry.path();
    }

    TempDir m_dir;
    fs::path tree, src;
};

TEST_F(ContainerTest, RelocatableFilesLandBelowTheTreeRoot) {
    // Members under RELOC are expected at the same path below the tree root, and tree/RELOC must
    // not appear.
    Put(src / "RELOC/tex/latex/foo/foo.sty", "\\ProvidesPackage{foo}\n");
    Put(src / "RELOC/fonts/map/dvips/foo/foo.map", "foo Foo <foo.pfb\n");
    Put(src / "RELOC/scripts/foo/run.sh", "#!/bin/sh\n");
    // owner_all sets read, write and execute for the owner, so the execute bit can be checked
    // after installing.
    fs::permissions(src / "RELOC/scripts/foo/run.sh", fs::perms::owner_all);
    fs::create_symlink("foo.sty", src / "RELOC/tex/latex/foo/alias.sty");
    // tlpkg is not under RELOC and keeps its path as it is.
    Put(src / "tlpkg/tlpobj/foo.tlpobj", "name foo\n");
    const fs::path container = Tar("foo.tar.xz", "RELOC tlpkg");

    std::vector<std::string> installed;
    std::string error;
    ASSERT_TRUE(ExtractContainer(container.string(), tree.string(), installed, error)) << error;
    // installed holds tree-relative file and link names in sorted order; folders are not listed.
    EXPECT_EQ(installed,
              (std::vector<std::string>{"fonts/map/dvips/foo/foo.map", "scripts/foo/run.sh",
                                        "tex/latex/foo/alias.sty", "tex/latex/foo/foo.sty",
                                        "tlpkg/tlpobj/foo.tlpobj"}));
    EXPECT_EQ(Read(tree / "tex/latex/foo/foo.sty"), "\\ProvidesPackage{foo}\n");
    // Reading through alias.sty follows the link to the new foo.sty.
    EXPECT_EQ(Read(tree / "tex/latex/foo/alias.sty"), "\\ProvidesPackage{foo}\n");
    EXPECT_EQ(Read(tree / "tex/latex/other/other.sty"), "kept\n");
    EXPECT_FALSE(fs::exists(tree / "RELOC"));
    EXPECT_NE(fs::status(tree / "scripts/foo/run.sh").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    ExpectNoStagingLeft();

    // A tree that does not exist yet is made.
    const fs::path fresh = m_dir.path() / "fresh";
    // A fresh tree path is passed with no folders made beforehand.
    ASSERT_TRUE(ExtractContainer(container.string(), fresh.string(), installed, error)) << error;
    EXPECT_TRUE(fs::is_regular_file(fresh / "fonts/map/dvips/foo/foo.map"));
}

TEST_F(ContainerTest, UnsafeOrDamagedContainersLeaveTheTreeUnchanged) {
    // Each container also holds a harmless file first, which must not appear either.
    Put(src / "RELOC/tex/latex/foo/foo.sty", "new foo\n");
    // outside.sty lies beside tree and src, so "../outside.sty" taken from src reaches it.
    Put(m_dir.path() / "outside.sty", "outside\n");
    struct Case {
        std::string label;
        std::function<fs::path()> make;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"dot-dot entry", [&] { return Tar("dots.tar.xz", "RELOC ../outside.sty", "-P"); },
         "has an entry outside the tree: ../outside.sty"},
        {"dot-dot inside a name",
         [&] { return Tar("inner.tar.xz", "RELOC ../src/RELOC/tex/latex/foo/foo.sty", "-P"); },
         "has an entry outside the tree"},
        {"absolute entry",
         [&] { return Tar("abs.tar.xz", "RELOC " + Quoted(m_dir.path() / "outside.sty"), "-P"); },
         "has an entry outside the tree: /"},
        {"link out",
         [&] {
             fs::remove_all(src / "RELOC/tex/evil");
             fs::create_directories(src / "RELOC/tex/evil");
             // Once RELOC maps to the tree root, three levels up from tex/evil is the tree's
             // parent, where outside.sty lies.
             fs::create_symlink("../../../outside.sty", src / "RELOC/tex/evil/link.sty");
             auto out = Tar("linkout.tar.xz", "RELOC");
             fs::remove_all(src / "RELOC/tex/evil");
             return out;
         },
         "has a link that points outside: RELOC/tex/evil/link.sty"},
        {"absolute link",
         [&] {
             fs::create_directories(src / "RELOC/tex/evil");
             fs::create_symlink("/etc/passwd", src / "RELOC/tex/evil/passwd");
             auto out = Tar("abslink.tar.xz", "RELOC");
             fs::remove_all(src / "RELOC/tex/evil");
             return out;
         },
         "has a link that points outside"},
        {"link chain out",
         [&] {
             // "up" is the tree root; "up/.." then is the tree's parent.
             fs::create_directories(src / "RELOC/tex/evil");
             // "up" points at RELOC itself, which becomes the tree root.
             fs::create_symlink(".", src / "RELOC/up");
             // Read lexically from RELOC/tex, the target reduces to RELOC/outside.sty, which stays
             // inside the tree; only resolving "up" first shows that it reaches the tree's parent.
             fs::create_symlink("../up/../outside.sty", src / "RELOC/tex/chain.sty");
             auto out = Tar("chain.tar.xz", "RELOC");
             fs::remove(src / "RELOC/up");
             fs::remove(src / "RELOC/tex/chain.sty");
             fs::remove_all(src / "RELOC/tex/evil");
             return out;
         },
         "has a link that points outside"},
        {"write through a link",
         [&] {
             // The first archive makes RELOC/tex a link to real; the appended entry
             // RELOC/tex/x.sty would then be written through that link.
             const fs::path stage = m_dir.path() / "stage";
             fs::create_directories(stage / "RELOC/real");
             fs::create_symlink("real", stage / "RELOC/tex");
             Put(m_dir.path() / "stage2/RELOC/tex/x.sty", "x\n");
             const fs::path out = m_dir.path() / "through.tar";
             // tar -r appends only to an uncompressed archive, so it is built plain and compressed
             // afterwards; xz -f turns through.tar into through.tar.xz, the path returned below.
             std::system(("tar -cf " + Quoted(out) + " -C " + Quoted(stage) + " RELOC && tar -rf " +
                          Quoted(out) + " -C " + Quoted(m_dir.path() / "stage2") +
                          " RELOC/tex/x.sty && xz -f " + Quoted(out))
                             .c_str());
             return fs::path(out.string() + ".xz");
         },
         "writes through a link"},
        {"special file",
         [&] {
             // A named pipe is neither a regular file, a folder nor a link.
             mkfifo((src / "RELOC/fifo").c_str(), 0644);
             auto out = Tar("fifo.tar.xz", "RELOC");
             fs::remove(src / "RELOC/fifo");
             return out;
         },
         "has a special file: RELOC/fifo"},
        {"sparse entry claiming more than a disk",
         [&] {
             // A hole of 9 GB takes no room in the container nor on this disk.
             fs::create_directories(src / "RELOC/tex/latex/foo");
             std::system(
                 ("truncate -s 9G " + Quoted(src / "RELOC/tex/latex/foo/huge.tex")).c_str());
             // --sparse stores the hole compactly, so the archive stays small while its entry
             // claims 9 GB, above the 8 GB limit named in the expected error.
             auto out = Tar("sparse.tar.xz", "RELOC", "--sparse");
             fs::remove(src / "RELOC/tex/latex/foo/huge.tex");
             return out;
         },
         "unpacks to more than 8 GB"},
        {"truncated container",
         [&] {
             // Bytes that do not compress, so that the cut falls into the file's data.
             std::string noise(300000, ' ');
             // A fixed seed gives the same bytes on every run; each byte is the top eight bits of
             // the state.
             uint32_t state = 12345;
             for (char& c : noise) {
                 state = state * 1103515245u + 12345u;
                 c = char(state >> 24);
             }
             Put(src / "RELOC/tex/latex/foo/big.tex", noise);
             fs::path full = Tar("full.tar.xz", "RELOC");
             fs::remove(src / "RELOC/tex/latex/foo/big.tex");
             const std::string bytes = Read(full);
             const fs::path cut = m_dir.path() / "cut.tar.xz";
             // Keeping only the first half of the compressed bytes ends the stream in the middle
             // of big.tex's data.
             Put(cut, bytes.substr(0, bytes.size() / 2));
             return cut;
         },
         "is damaged"},
        {"not a container",
         [&] {
             // Plain text under a .tar.xz name, so the error is expected to name the file.
             Put(m_dir.path() / "junk.tar.xz", "this is not xz data at all\n");
             return m_dir.path() / "junk.tar.xz";
         },
         "junk.tar.xz"},
        {"missing container", [&] { return m_dir.path() / "missing.tar.xz"; },
         "cannot open the container missing.tar.xz"},
    };
    for (const Case& c : cases) {
        const fs::path container = c.make();
        const auto before = Snapshot(tree);
        // installed starts non-empty, so the later check shows that a failure leaves it cleared.
        std::vector<std::string> installed{"stale"};
        std::string error;
        EXPECT_FALSE(ExtractContainer(container.string(), tree.string(), installed, error))
            << c.label;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.label << ": " << error;
        EXPECT_TRUE(installed.empty()) << c.label;
        // After each failure the tree, the file outside it and the temp folder must all be as they
        // were.
        EXPECT_EQ(Snapshot(tree), before) << c.label;
        EXPECT_EQ(Read(m_dir.path() / "outside.sty"), "outside\n") << c.label;
        ExpectNoStagingLeft();
    }
}

TEST_F(ContainerTest, AFileCannotReplaceAFolderOfTheTree) {
    Put(src / "RELOC/tex/latex/foo/a.sty", "a\n");
    // A regular file at tex/latex/other, where the tree has a folder of that name.
    Put(src / "RELOC/tex/latex/other", "a file where the tree has a folder\n");
    const fs::path container = Tar("clash.tar.xz", "RELOC");
    const auto before = Snapshot(tree);
    std::vector<std::string> installed;
    std::string error;
    EXPECT_FALSE(ExtractContainer(container.string(), tree.string(), installed, error));
    EXPECT_NE(error.find("cannot place tex/latex/other: a folder of that name"), std::string::npos)
        << error;
    // a.sty, which has no clash, must not be installed either.
    EXPECT_EQ(Snapshot(tree), before);
    ExpectNoStagingLeft();
}

TEST_F(ContainerTest, AFailureWhileMovingPutsTheTreeBack) {
    // An immutable file of the tree cannot be replaced (needs root and a file system with
    // the attribute); the files moved before it must go back.
    Put(tree / "tex/latex/foo/b.sty", "old b\n");
    // The test skips where the immutable attribute cannot be set, as without it no move would
    // fail.
    if (std::system(
            ("chattr +i " + Quoted(tree / "tex/latex/foo/b.sty") + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot make a file immutable here";
    Put(src / "RELOC/tex/latex/foo/a.sty", "new a\n");
    Put(src / "RELOC/tex/latex/foo/b.sty", "new b\n");
    Put(src / "RELOC/tex/latex/foo/foo.sty", "new foo\n");
    // a.sty replaces an existing file and zzz is a new folder; after the failure neither change
    // may remain.
    Put(src / "RELOC/tex/latex/zzz/z.sty", "new z\n");
    const fs::path container = Tar("foo.tar.xz", "RELOC");
    // Written after the container is built, so the tree has an old a.sty that must be put back.
    Put(tree / "tex/latex/foo/a.sty", "old a\n");
    const auto before = Snapshot(tree);
    std::vector<std::string> installed;
    std::string error;
    const bool ok = ExtractContainer(container.string(), tree.string(), installed, error);
    // The attribute is cleared right after the call, before any check, so the temp folder can be
    // removed afterwards.
    std::system(("chattr -i " + Quoted(tree / "tex/latex/foo/b.sty")).c_str());
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    EXPECT_TRUE(installed.empty());
    EXPECT_EQ(Snapshot(tree), before);
    ExpectNoStagingLeft();
}

}  // namespace
