// Checksums and signatures of repository files, with keys made for the test by gpg.
#include "packages/core/verification.h"

#include <gtest/gtest.h>

#include <fstream>

#include "shell_tools.h"
#include "temp_dir.h"

using namespace quire::packages;
using quire::testing::RunQuietly;
using quire::testing::Shell;
using quire::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// Writes the text as raw bytes and replaces any existing file; an empty string leaves an empty
// file.
void Put(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Wraps the path in single quotes so the shell keeps paths that contain spaces as one word.
std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// SHA-512 as computed by coreutils.
std::string Sha512Sum(const fs::path& path) {
    // sha512sum prints the lowercase hex digest, two spaces and the file name; keeping everything
    // before the first space leaves only the digest.
    const std::string out = Shell("sha512sum " + Quoted(path));
    return out.substr(0, out.find(' '));
}

TEST(VerificationTest, Sha512MatchesCoreutilsAndComparesInEitherCase) {
    TempDir dir;
    const fs::path empty = dir.path() / "empty", data = dir.path() / "data.tar.xz";
    Put(empty, "");
    // The data is 200000 bytes of 'x' with every seventh byte set to its index cut to a char, so
    // it holds bytes such as 0 (at index 0) and 7 (at index 7) that text handling would mangle.
    std::string big(200000, 'x');
    for (size_t i = 0; i < big.size(); i += 7)
        big[i] = char(i);
    Put(data, big);
    std::string hex, error;
    // The empty file checks the digest of zero bytes against the tool's digest.
    ASSERT_TRUE(Sha512OfFile(empty.string(), hex, error)) << error;
    EXPECT_EQ(hex, Sha512Sum(empty));
    ASSERT_TRUE(Sha512OfFile(data.string(), hex, error)) << error;
    EXPECT_EQ(hex, Sha512Sum(data));
    // Hashing the same bytes in memory must give the same digest as hashing the file.
    EXPECT_EQ(Sha512Of(big), hex);
    EXPECT_TRUE(CheckSha512(data.string(), hex, error));
    std::string upper = hex;
    // The digest in uppercase must still match, so the comparison ignores the case of hex letters.
    for (char& c : upper)
        c = char(std::toupper(c));
    EXPECT_TRUE(CheckSha512(data.string(), upper, error));

    // One changed byte, or a digest of another file, is refused with both digests.
    std::string changed = hex;
    // Changes one hex digit: '0' becomes '1' and anything else becomes '0', so the digest always
    // differs from the real one.
    changed[5] = changed[5] == '0' ? '1' : '0';
    EXPECT_FALSE(CheckSha512(data.string(), changed, error));
    EXPECT_NE(error.find("SHA-512 checksum of data.tar.xz does not match"), std::string::npos)
        << error;
    // The message also quotes the expected digest that was passed in.
    EXPECT_NE(error.find(changed), std::string::npos);
    // An empty expected digest is refused.
    EXPECT_FALSE(CheckSha512(data.string(), "", error));
    // A missing file makes the hash fail with a read error instead of giving a digest.
    EXPECT_FALSE(Sha512OfFile((dir.path() / "missing").string(), hex, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

TEST(VerificationTest, ChecksumFileInTheSha512sumForm) {
    TempDir dir;
    const fs::path db = dir.path() / "texlive.tlpdb", sum = dir.path() / "texlive.tlpdb.sha512";
    Put(db, "name foo\n");
    // sha512sum runs inside the folder, so the checksum line names the file without a directory,
    // in the form digest, two spaces, texlive.tlpdb; a non-zero exit stops the test.
    ASSERT_EQ(std::system(("cd " + Quoted(dir.path()) +
                           " && sha512sum texlive.tlpdb > texlive.tlpdb.sha512")
                              .c_str()),
              0);
    std::string error;
    EXPECT_TRUE(CheckSha512File(db.string(), sum.string(), error)) << error;
    // The added line changes the file after its checksum was written.
    Put(db, "name foo\nrevision 2\n");
    EXPECT_FALSE(CheckSha512File(db.string(), sum.string(), error));
    EXPECT_NE(error.find("does not match"), std::string::npos);
    // An empty checksum file, a digest far too short, and a digest of the right length of 128 that
    // is not hex are each refused with a message.
    for (const std::string& bad : {std::string(), std::string("abc  texlive.tlpdb\n"),
                                   std::string(128, 'z') + "  texlive.tlpdb\n"}) {
        Put(sum, bad);
        EXPECT_FALSE(CheckSha512File(db.string(), sum.string(), error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    // A checksum file that does not exist gets its own error, distinct from a mismatch.
    EXPECT_FALSE(CheckSha512File(db.string(), (dir.path() / "none").string(), error));
    EXPECT_NE(error.find("cannot read the checksum file"), std::string::npos);
}

// Two keys made once for the suite: the repository's and a stranger's, each exported to its
// own public keyring, and a third that expired after it signed.
class SignatureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir;
        s_home = s_dir->path() / "gnupg";
        fs::create_directories(s_home);
        // gpg expects its home folder to be open only to its owner; replace leaves exactly owner
        // read, write and execute.
        fs::permissions(s_home, fs::perms::owner_all, fs::perm_options::replace);
        // Each key is made without a passphrase through the options Gpg adds, and the command must
        // exit with 0; 'sign never' gives a signing key that does not expire.
        ASSERT_EQ(Gpg("--quick-gen-key 'Repository <repo@example.org>' ed25519 sign never"), 0);
        ASSERT_EQ(Gpg("--quick-gen-key 'Stranger <other@example.org>' ed25519 sign never"), 0);
        // The key is made under a faked clock with a one-year life, so the later test can check a
        // signature that was made before the key expired.
        ASSERT_EQ(Gpg("--faked-system-time 20200101T000000! "
                      "--quick-gen-key 'Old <old@example.org>' ed25519 sign 1y"),
                  0);
        // Like TeX Live's key: a primary key that only certifies, with a signing subkey that
        // expired after it signed.
        ASSERT_EQ(Gpg("--faked-system-time 20200101T000000! "
                      "--quick-gen-key 'Sub <sub@example.org>' ed25519 cert never"),
                  0);
        // The colon listing of the key carries its fingerprint, which is needed to add the subkey.
        const std::string colons =
            Shell("GNUPGHOME=" + Quoted(s_home) + " gpg --list-keys --with-colons sub@example.org");
        // The pattern is a newline, 'fpr' and nine colons, 13 characters in all, so the
        // fingerprint starts 13 characters past the match and is 40 hex digits long; the first
        // match is the primary key's fingerprint.
        const size_t fpr = colons.find("\nfpr:::::::::");
        ASSERT_NE(fpr, std::string::npos);
        const std::string fingerprint = colons.substr(fpr + 13, 40);
        // Adds a signing subkey with a one-year life under the same faked clock, so only the
        // subkey can sign.
        ASSERT_EQ(Gpg("--faked-system-time 20200101T000000! --quick-add-key " + fingerprint +
                      " ed25519 sign 1y"),
                  0);
        // Each keyring file holds the public part of one key, so a test chooses the trusted key by
        // the keyring it passes.
        ASSERT_EQ(Gpg("--export sub@example.org > " + Quoted(Keyring("sub"))), 0);
        ASSERT_EQ(Gpg("--export repo@example.org > " + Quoted(Keyring("repo"))), 0);
        ASSERT_EQ(Gpg("--export other@example.org > " + Quoted(Keyring("other"))), 0);
        ASSERT_EQ(Gpg("--export old@example.org > " + Quoted(Keyring("old"))), 0);
    }
    static void TearDownTestSuite() {
        // gpg starts an agent that keeps running; stopping it before the folder is deleted leaves
        // no process using the removed home.
        RunQuietly("GNUPGHOME=" + Quoted(s_home) + " gpgconf --kill gpg-agent");
        delete s_dir;
        s_dir = nullptr;
    }
    // Returns the shell's status, 0 on success; batch mode with loopback pinentry and an empty
    // passphrase keeps gpg from prompting, and its error output is thrown away.
    static int Gpg(const std::string& arguments) {
        return std::system(("GNUPGHOME=" + Quoted(s_home) +
                            " gpg --batch --pinentry-mode loopback --passphrase '' " + arguments +
                            " 2>/dev/null")
                               .c_str());
    }
    // For 'repo' this gives repo.gpg in the suite's folder.
    static fs::path Keyring(const std::string& who) { return s_dir->path() / (who + ".gpg"); }
    // Signs file the way repositories do (an armored detached signature beside it).
    static void Sign(const fs::path& file, const std::string& who, const std::string& extra = "") {
        // extra comes first so it can set the clock, and --yes lets a new signature overwrite an
        // existing .asc.
        ASSERT_EQ(
            Gpg(extra + " --yes --local-user " + who + "@example.org --detach-sign --armor -o " +
                Quoted(file.string() + ".asc") + " " + Quoted(file)),
            0);
    }

    // Created in SetUpTestSuite and deleted in TearDownTestSuite, so the keys are made once for
    // all the tests, while m_dir is new for each test.
    static TempDir* s_dir;
    static fs::path s_home;
    TempDir m_dir;
};

TempDir* SignatureTest::s_dir = nullptr;
fs::path SignatureTest::s_home;

TEST_F(SignatureTest, AGoodSignatureIsAcceptedAndEverythingElseRefused) {
    const fs::path file = m_dir.path() / "texlive.tlpdb.sha512";
    const std::string asc = file.string() + ".asc";
    Put(file, std::string(128, 'a') + "  texlive.tlpdb\n");
    Sign(file, "repo");
    std::string error;
    // A file signed with the repository key checks out against the keyring that holds that key.
    EXPECT_TRUE(VerifySignature(file.string(), asc, {Keyring("repo").string()}, error)) << error;
    // An extra keyring beside the repository's changes nothing.
    EXPECT_TRUE(VerifySignature(file.string(), asc,
                                {Keyring("other").string(), Keyring("repo").string()}, error))
        << error;

    // Signed by a key that is not trusted.
    EXPECT_FALSE(VerifySignature(file.string(), asc, {Keyring("other").string()}, error));
    // Errors name the file by its base name, not by its full path.
    EXPECT_EQ(error, "the signature of texlive.tlpdb.sha512 is not made by a trusted key");

    // A changed file under the old signature.
    Put(file, std::string(128, 'b') + "  texlive.tlpdb\n");
    EXPECT_FALSE(VerifySignature(file.string(), asc, {Keyring("repo").string()}, error));
    EXPECT_EQ(error, "the signature of texlive.tlpdb.sha512 does not verify");

    // A signature that is not one, a missing signature, a missing keyring, no keyring.
    Put(asc, "-----BEGIN PGP SIGNATURE-----\n\nnonsense\n-----END PGP SIGNATURE-----\n");
    EXPECT_FALSE(VerifySignature(file.string(), asc, {Keyring("repo").string()}, error));
    EXPECT_EQ(error, "the signature of texlive.tlpdb.sha512 does not verify");
    fs::remove(asc);
    EXPECT_FALSE(VerifySignature(file.string(), asc, {Keyring("repo").string()}, error));
    // A missing signature is named by the base name of the .asc.
    EXPECT_EQ(error, "the signature texlive.tlpdb.sha512.asc does not exist");
    // The file is signed again, so the next cases fail only because of their keyrings.
    Sign(file, "repo");
    // A keyring path that does not exist is refused.
    EXPECT_FALSE(VerifySignature(file.string(), asc, {Keyring("none").string()}, error));
    EXPECT_NE(error.find("does not exist"), std::string::npos);
    // An empty keyring list is refused before any check runs.
    EXPECT_FALSE(VerifySignature(file.string(), asc, {}, error));
    EXPECT_EQ(error, "no trusted key to check the signature of texlive.tlpdb.sha512");
    // A gpgv that is not there.
    EXPECT_FALSE(VerifySignature(file.string(), asc, {Keyring("repo").string()}, error,
                                 (m_dir.path() / "no-gpgv").string()));
    EXPECT_FALSE(error.empty());
}

TEST_F(SignatureTest, ASignatureMadeBeforeTheKeyExpiredIsAccepted) {
    const fs::path file = m_dir.path() / "texlive.tlpdb.sha512";
    Put(file, std::string(128, 'c') + "  texlive.tlpdb\n");
    // Signed under a faked time inside the key's one-year life, so the signature was made before
    // the key expired.
    Sign(file, "old", "--faked-system-time 20200601T000000!");
    std::string error;
    EXPECT_TRUE(
        VerifySignature(file.string(), file.string() + ".asc", {Keyring("old").string()}, error))
        << error;
    Put(file, std::string(128, 'e') + "  texlive.tlpdb\n");
    // The same holds when the signature was made by a subkey that has since expired and the
    // primary key only certifies.
    Sign(file, "sub", "--faked-system-time 20200601T000000!");
    EXPECT_TRUE(
        VerifySignature(file.string(), file.string() + ".asc", {Keyring("sub").string()}, error))
        << error;
    // Changed content under the subkey's signature, checked against the old key's keyring, is
    // refused.
    Put(file, std::string(128, 'd') + "  texlive.tlpdb\n");
    EXPECT_FALSE(
        VerifySignature(file.string(), file.string() + ".asc", {Keyring("old").string()}, error));
}

}  // namespace
