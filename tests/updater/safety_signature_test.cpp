/*
 * Tests the updater's guards. SafeTarget must keep listing paths inside the program directory.
 * Stamps are SHA-256 digests, and listings carry Ed25519 signatures. A running main program is
 * asked to close over its instance channel, and the install folder is read from the main program's
 * config store. The signing key is read from a PEM file named at build time, and a freshly
 * generated key shows that only kUpdatePublicKey verifies.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/instance_channel.h"
#include "temp_dir.h"
#include "updater/core/crypto.h"
#include "updater/core/system.h"
#include "updater/update_public_key.h"

using namespace quire::updater;
namespace fs = std::filesystem;

namespace {

std::string DevPrivateKey() {
    // QUIRE_UPDATE_DEV_PRIVATE_KEY is a path fixed at build time, and the whole file is read as
    // PEM text.
    std::ifstream in(QUIRE_UPDATE_DEV_PRIVATE_KEY);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Generates a new Ed25519 key and returns only its public half as PEM. The text is copied out of
// the memory BIO before the BIO and the key are freed.
std::string OtherPublicKey() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, size_t(n));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return pem;
}

}  // namespace

// texmf-dist links to a folder outside prog, bin-link links to prog/bin inside it, and file-link
// is itself a link entry in prog. Anything through texmf-dist is refused, even into folders that
// do not exist yet. Absolute paths, "..", and spellings that are not plain relative paths (empty,
// a trailing slash, a "." part or a "./" prefix) are refused too.
TEST(UpdateSafety, ListingPathsStayInsideTheProgramDirectory) {
    quire::testing::TempDir tmp;
    const fs::path prog = tmp.path() / "prog";
    fs::create_directories(prog / "bin");
    fs::create_directories(tmp.path() / "system" / "tree");
    fs::create_directory_symlink(tmp.path() / "system" / "tree", prog / "texmf-dist");
    fs::create_directory_symlink(prog / "bin", prog / "bin-link");
    fs::create_symlink(tmp.path() / "system" / "tree", prog / "file-link");
    struct Case {
        std::string path;
        bool ok;
    };
    const Case cases[] = {
        {"quirev6", true},
        {"bin/new/deep/file", true},
        {"bin-link/x", true},  // a link that stays inside
        {"file-link", true},   // the link itself is replaced, nothing written through it
        {"/etc/passwd", false},
        {"../outside", false},
        {"bin/../../outside", false},
        {"texmf-dist/tex/evil.sty", false},
        {"texmf-dist/new/folder/evil.sty", false},
        {"", false},
        {"bin/", false},
        {"bin/.", false},
        {"./quirev6", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        const auto target = SafeTarget(prog, c.path, error);
        EXPECT_EQ(target.has_value(), c.ok);
        if (c.ok) {
            // The parent must start with the canonical program directory, so links inside prog are
            // resolved before the comparison. A refusal always carries this exact error text.
            EXPECT_EQ(target->parent_path().string().rfind(fs::canonical(prog).string(), 0), 0u);
        } else {
            EXPECT_EQ(error, "Unsafe path in listing: " + c.path);
        }
    }
}

TEST(UpdateStamps, Sha256InUpperCaseComparedWithoutCase) {
    // Stamps are upper-case hex.
    EXPECT_EQ(StampOfBytes("abc"),
              "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    quire::testing::TempDir tmp;
    // A missing file stamps as "".
    EXPECT_EQ(StampOfFile(tmp.path() / "missing"), "");
    const std::string s = StampOfBytes("abc");
    std::string lower = s;
    for (char& c : lower)
        c = char(std::tolower(c));
    // Case is ignored, but empty stamps and 32-character stamps never match, even when equal.
    EXPECT_TRUE(StampsMatch(s, lower));
    EXPECT_FALSE(StampsMatch("", ""));
    EXPECT_FALSE(StampsMatch(s.substr(0, 32), s.substr(0, 32)));  // a short stamp never matches
    EXPECT_FALSE(StampsMatch(s, StampOfBytes("abd")));
}

// The dev key signs with a 64-byte signature. Flipping the low bit of byte 10, an empty signature,
// another public key or text that is not a key each fail verification, and Sign refuses a non-key.
TEST(UpdateSignature, OnlyTheMakersKeyOverTheExactBytesIsAccepted) {
    const std::string listing = "LISTING\nquirev6\n\tSHA256:" + StampOfBytes("x") + "\n";
    const auto signature = Sign(listing, DevPrivateKey());
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->size(), 64u);
    EXPECT_TRUE(VerifySignature(listing, *signature, kUpdatePublicKey));
    std::string tampered = listing;
    tampered[10] ^= 1;
    EXPECT_FALSE(VerifySignature(tampered, *signature, kUpdatePublicKey));
    EXPECT_FALSE(VerifySignature(listing, "", kUpdatePublicKey));
    EXPECT_FALSE(VerifySignature(listing, *signature, OtherPublicKey()));
    EXPECT_FALSE(VerifySignature(listing, *signature, "not a key"));
    EXPECT_FALSE(Sign(listing, "not a key"));
}

TEST(UpdateCloseRequest, TheRunningProgramIsAskedToCloseThroughItsChannel) {
    quire::testing::TempDir tmp;
    const std::string socket = InstanceSocketPath(tmp.path());
    // With nothing listening on the socket, asking reports success at once.
    EXPECT_TRUE(AskMainProgramToClose(socket, 200));  // nothing running: nothing to ask

    for (const bool obeys : {true, false}) {
        SCOPED_TRACE(obeys);
        // The thread plays the running program and polls its channel every 10 ms. The obeying
        // program destroys its channel as soon as it is asked, and the ask then returns true. The
        // other program keeps listening, and the ask returns false. Either way the request must
        // have reached it.
        auto program = std::make_unique<quire::platform::InstanceChannel>(tmp.path());
        ASSERT_TRUE(program->Listen());
        ASSERT_EQ(program->SocketPath(), socket);
        std::atomic<bool> stop{false}, asked{false};
        std::thread loop([&] {
            while (!stop) {
                program->Poll();
                if (program->TakeCloseRequest()) {
                    asked = true;
                    if (obeys) {
                        program.reset();  // the program ends and its socket goes
                        return;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        EXPECT_EQ(AskMainProgramToClose(socket, 1000), obeys);
        stop = true;
        loop.join();
        EXPECT_TRUE(asked);
    }
}

TEST(UpdateSettings, TheInstallFolderIsReadFromTheMainProgramsStore) {
    quire::testing::TempDir tmp;
    // An empty config folder gives "".
    EXPECT_EQ(ReadInstallDirectory(tmp.path()), "");
    // The value comes from the Directories section, not from the same key under Settings, and the
    // other value in that section does not disturb it. The escaped quotes and the hex escape are
    // decoded, as the expected string shows.
    std::ofstream(tmp.path() / "HKCU.conf") << "QUIRE-CONFIG 1\n"
                                               "[\"Software/Marlowe Inc/Quire6/Settings\"]\n"
                                               "\"Install\"=\"/wrong\"\n\n"
                                               "[\"Software/Marlowe Inc/Quire6/Directories\"]\n"
                                               "\"Other\"=dword:00000001\n"
                                               "\"Install\"=\"/opt/My \\\"Quire\\\"\\x21\"\n";
    EXPECT_EQ(ReadInstallDirectory(tmp.path()), "/opt/My \"Quire\"!");
}
