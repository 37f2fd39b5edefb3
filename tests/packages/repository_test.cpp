// A small TeX Live repository built by the test (real containers, a database in the real
// format, a key made for the test), read from a folder and from a loopback server.
#include "packages/core/repository.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "http_server.h"
#include "packages/core/container.h"
#include "recording_console.h"
#include "shell_tools.h"
#include "temp_dir.h"
#include "test_gpg.h"

using namespace quire::packages;
using quire::testing::HttpServer;
using quire::testing::Shell;
using quire::testing::TempDir;
using quire::testing::TestGpg;
namespace fs = std::filesystem;

namespace {

void Put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Wraps the path in single quotes for the shell commands below.
std::string Q(const fs::path& path) {
    return "'" + path.string() + "'";
}

std::string Sha512Sum(const fs::path& path) {
    // The digest is the first word of sha512sum's output.
    const std::string out = Shell("sha512sum " + Q(path));
    return out.substr(0, out.find(' '));
}

class RepositoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_gpg = new TestGpg;
        s_repoKey = s_gpg->MakeKey("repo");
        s_otherKey = s_gpg->MakeKey("other");
    }
    static void TearDownTestSuite() {
        delete s_gpg;
        s_gpg = nullptr;
    }

    // Each test starts with containers for foo and bar and a signed database for release 2022.
    // work is the folder that Open is given.
    void SetUp() override {
        ASSERT_FALSE(s_repoKey.empty());
        repo = m_dir.path() / "repo";
        work = m_dir.path() / "work";
        MakeContainer("foo", "\\ProvidesPackage{foo}\\RequirePackage{bar}\n");
        MakeContainer("bar", "\\ProvidesPackage{bar}\n");
        WriteDatabase(2022);
    }
    void MakeContainer(const std::string& name, const std::string& sty) {
        const fs::path src = m_dir.path() / ("src-" + name);
        // The entries sit under RELOC, and tar's -C makes the archive paths start there. Calling
        // this again overwrites the container, which tests use to change it after signing.
        Put(src / "RELOC/tex/latex" / name / (name + ".sty"), sty);
        fs::create_directories(repo / "archive");
        ASSERT_EQ(std::system(("tar -cJf " + Q(repo / "archive" / (name + ".tar.xz")) + " -C " +
                               Q(src) + " RELOC")
                                  .c_str()),
                  0);
    }
    std::string Record(const std::string& name, const std::string& depend) {
        // containersize and containerchecksum are taken from the container file as it is now, so
        // records must be written after their containers. The blank line at the end closes the
        // record.
        const fs::path container = repo / "archive" / (name + ".tar.xz");
        return "name " + name + "\ncategory Package\nrevision 100\nshortdesc The " + name +
               " package\n" + depend + "containersize " + std::to_string(fs::file_size(container)) +
               "\ncontainerchecksum " + Sha512Sum(container) +
               "\nrelocated 1\nrunfiles size=1\n RELOC/tex/latex/" + name + "/" + name + ".sty\n\n";
    }
    // The database, its xz form, the checksum file and its signature by the repository key.
    void WriteDatabase(int release) {
        const fs::path db = repo / "tlpkg/texlive.tlpdb";
        // The config record's "depend release/N" states the release that Open compares with the
        // installed one.
        Put(db, "name 00texlive.config\ncategory ConfigFile\nrevision \ndepend release/" +
                    std::to_string(release) + "\n\n" + Record("foo", "depend bar\n") +
                    Record("bar", ""));
        ASSERT_EQ(std::system(("cd " + Q(repo / "tlpkg") +
                               " && xz -kf texlive.tlpdb && sha512sum texlive.tlpdb > "
                               "texlive.tlpdb.sha512")
                                  .c_str()),
                  0);
        // Signing the checksum file produces the .asc signature that the tests later remove.
        ASSERT_TRUE(s_gpg->Sign(repo / "tlpkg/texlive.tlpdb.sha512", "repo"));
    }
    bool Open(TexLiveRepository& r, const std::string& location, std::string& error,
              std::vector<std::string> keys = {s_repoKey}) {
        // The installed release is fixed at 2022.
        return r.Open(location, work.string(), keys, 2022, console, error);
    }

    static TestGpg* s_gpg;
    static std::string s_repoKey, s_otherKey;
    TempDir m_dir;
    fs::path repo, work;
    quire::testing::RecordingConsole console;
};

TestGpg* RepositoryTest::s_gpg = nullptr;
std::string RepositoryTest::s_repoKey, RepositoryTest::s_otherKey;

TEST_F(RepositoryTest, AVerifiedServerRepositoryDeliversCheckedContainers) {
    HttpServer server(m_dir.path());
    ASSERT_FALSE(server.Url().empty());
    TexLiveRepository r;
    std::string error;
    // A location with a trailing slash is accepted.
    ASSERT_TRUE(Open(r, server.Url() + "/repo/", error)) << error;
    ASSERT_NE(r.Database().Find("foo"), nullptr);
    // The cheap check of whether the database changed gives the digest of the one read.
    std::string digest;
    // PeekDatabaseDigest gets the digest without a full Open. It matches the open repository's
    // digest and the SHA-512 of the plain database, and fails for a location with no database.
    ASSERT_TRUE(TexLiveRepository::PeekDatabaseDigest(server.Url() + "/repo/", work.string(),
                                                      digest, error))
        << error;
    EXPECT_EQ(digest, r.DatabaseDigest());
    EXPECT_EQ(digest, Sha512Sum(repo / "tlpkg/texlive.tlpdb"));
    EXPECT_FALSE(TexLiveRepository::PeekDatabaseDigest(server.Url() + "/none", work.string(),
                                                       digest, error));
    EXPECT_EQ(r.Database().Find("foo")->depends, std::vector<std::string>{"bar"});
    // The address is the location with archive/ and the container name, with the trailing slash
    // not doubled.
    EXPECT_EQ(r.ContainerAddress(*r.Database().Find("bar")),
              server.Url() + "/repo/archive/bar.tar.xz");

    const fs::path downloads = m_dir.path() / "downloads";
    fs::create_directories(downloads);
    std::string path;
    ASSERT_TRUE(r.FetchContainer(*r.Database().Find("bar"), downloads.string(), {}, path, error))
        << error;
    EXPECT_EQ(Sha512Sum(path), Sha512Sum(repo / "archive/bar.tar.xz"));
    // The checked container unpacks into a tree.
    std::vector<std::string> installed;
    // Extraction drops the RELOC prefix and reports the installed paths relative to the tree.
    ASSERT_TRUE(ExtractContainer(path, (m_dir.path() / "texmf").string(), installed, error))
        << error;
    EXPECT_EQ(installed, std::vector<std::string>{"tex/latex/bar/bar.sty"});

    // A container changed on the server after the database was signed is refused and removed.
    MakeContainer("foo", "\\ProvidesPackage{foo}% changed\n");
    // The container rebuilt after signing fails the checksum, so the download is deleted and the
    // path cleared.
    EXPECT_FALSE(r.FetchContainer(*r.Database().Find("foo"), downloads.string(), {}, path, error));
    EXPECT_NE(error.find("SHA-512 checksum of foo.tar.xz does not match"), std::string::npos)
        << error;
    EXPECT_FALSE(fs::exists(downloads / "foo.tar.xz"));
    EXPECT_TRUE(path.empty());
}

// Each step changes the repository further, so the order matters: every case relies on the state
// left by the one before.
TEST_F(RepositoryTest, UntrustedOrMismatchedRepositoriesAreRefused) {
    HttpServer server(m_dir.path());
    ASSERT_FALSE(server.Url().empty());
    const std::string url = server.Url() + "/repo";
    TexLiveRepository r;
    std::string error;

    // Signed by a key that is not trusted.
    EXPECT_FALSE(Open(r, url, error, {s_otherKey}));
    EXPECT_NE(error.find("is not trusted: the signature of texlive.tlpdb.sha512 is not made by a "
                         "trusted key"),
              std::string::npos)
        << error;
    EXPECT_FALSE(r.IsOpen());

    // A database changed after signing (both forms, so the checksum no longer matches).
    const fs::path db = repo / "tlpkg/texlive.tlpdb";
    std::ofstream(db, std::ios::app) << "name evil\nrevision 1\n";
    // Both the plain and the .xz database now carry the extra record, and the signed checksum no
    // longer matches either.
    ASSERT_EQ(std::system(("xz -kf " + Q(db)).c_str()), 0);
    EXPECT_FALSE(Open(r, url, error));
    EXPECT_NE(error.find("does not match its checksum"), std::string::npos) << error;
    EXPECT_EQ(r.Database().Find("evil"), nullptr);

    // A checksum file changed after signing.
    ASSERT_EQ(std::system(
                  ("cd " + Q(repo / "tlpkg") + " && sha512sum texlive.tlpdb > texlive.tlpdb.sha512")
                      .c_str()),
              0);
    EXPECT_FALSE(Open(r, url, error));
    EXPECT_NE(error.find("does not verify"), std::string::npos) << error;

    // No signature on a server.
    fs::remove(repo / "tlpkg/texlive.tlpdb.sha512.asc");
    EXPECT_FALSE(Open(r, url, error));
    EXPECT_NE(error.find("is not trusted: it has no signature"), std::string::npos) << error;

    // Another release.
    WriteDatabase(2024);
    EXPECT_FALSE(Open(r, url, error));
    EXPECT_NE(error.find("is for TeX Live 2024, but the installed TeX Live is 2022"),
              std::string::npos)
        << error;
    EXPECT_FALSE(r.IsOpen());

    // Nothing there.
    EXPECT_FALSE(Open(r, server.Url() + "/none", error));
    EXPECT_NE(error.find("cannot read the package database"), std::string::npos) << error;
}

TEST_F(RepositoryTest, ALocalFolderIsVerifiedWhenSignedAndUsedWithANoteWhenNot) {
    TexLiveRepository r;
    std::string error;
    ASSERT_TRUE(Open(r, repo.string(), error)) << error;
    EXPECT_EQ(console.Text().find("not verified"), std::string::npos);
    // A local folder that is signed is still refused when the signing key is not trusted.
    EXPECT_FALSE(Open(r, repo.string(), error, {s_otherKey}));

    // Without the compressed form and without signature and checksum: used, with a note.
    fs::remove(repo / "tlpkg/texlive.tlpdb.xz");
    fs::remove(repo / "tlpkg/texlive.tlpdb.sha512.asc");
    fs::remove(repo / "tlpkg/texlive.tlpdb.sha512");
    ASSERT_TRUE(Open(r, "file://" + repo.string(), error)) << error;
    std::string digest;
    ASSERT_TRUE(TexLiveRepository::PeekDatabaseDigest(repo.string(), work.string(), digest, error));
    EXPECT_EQ(digest, r.DatabaseDigest());
    EXPECT_NE(console.Text().find("The package repository file://" + repo.string() +
                                  " is not verified: it has no signature."),
              std::string::npos)
        << console.Text();
    const fs::path downloads = m_dir.path() / "downloads";
    fs::create_directories(downloads);
    std::string path;
    ASSERT_TRUE(r.FetchContainer(*r.Database().Find("foo"), downloads.string(), {}, path, error))
        << error;
    EXPECT_TRUE(fs::is_regular_file(downloads / "foo.tar.xz"));
}

}  // namespace

namespace {

TEST(RepositoryLocationTest, ReleaseDefaultSettingAndEnvironment) {
    TempDir dir;
    Put(dir.path() / "release-texlive.txt",
        "TeX Live (https://tug.org/texlive) version 2022\n\nThis file is public domain.\n");
    // The release is the number after "version" in release-texlive.txt. A missing file or a line
    // without a number gives 0.
    EXPECT_EQ(InstalledTexLiveRelease(dir.str()), 2022);
    EXPECT_EQ(InstalledTexLiveRelease((dir.path() / "none").string()), 0);
    Put(dir.path() / "release-texlive.txt", "TeX Live version soon\n");
    EXPECT_EQ(InstalledTexLiveRelease(dir.str()), 0);

    EXPECT_EQ(DefaultRepositoryLocation(2022),
              "https://ftp.math.utah.edu/pub/tex/historic/systems/texlive/2022/tlnet-final");
    unsetenv("QUIRE_PACKAGE_REPOSITORY");
    // The environment variable overrides the configured location, which overrides the default for
    // the release; an empty setting gives the default.
    EXPECT_EQ(RepositoryLocation("", 2022), DefaultRepositoryLocation(2022));
    EXPECT_EQ(RepositoryLocation("/media/dvd", 2022), "/media/dvd");
    setenv("QUIRE_PACKAGE_REPOSITORY", "http://127.0.0.1:9/repo", 1);
    EXPECT_EQ(RepositoryLocation("/media/dvd", 2022), "http://127.0.0.1:9/repo");
    unsetenv("QUIRE_PACKAGE_REPOSITORY");

    unsetenv("QUIRE_TRUSTED_KEYS");
    // The keyrings are the tree's tlpkg/gpg/pubring.gpg when it exists, then the site keyring,
    // with the environment variable's keyring appended last. The variables are unset at the end so
    // other tests do not see them.
    EXPECT_TRUE(TrustedKeyrings(dir.str(), "").empty());
    Put(dir.path() / "tlpkg/gpg/pubring.gpg", "keys");
    EXPECT_EQ(TrustedKeyrings(dir.str(), "/etc/site.gpg"),
              (std::vector<std::string>{(dir.path() / "tlpkg/gpg/pubring.gpg").string(),
                                        "/etc/site.gpg"}));
    setenv("QUIRE_TRUSTED_KEYS", "/tmp/test.gpg", 1);
    EXPECT_EQ(TrustedKeyrings("", "").back(), "/tmp/test.gpg");
    unsetenv("QUIRE_TRUSTED_KEYS");
}

}  // namespace
