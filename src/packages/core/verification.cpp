/*
 * Hashes files with SHA-512 through OpenSSL's EVP digest interface and checks detached signatures
 * by running gpgv as a child process. Sha512OfFile is the base of CheckSha512, and CheckSha512File
 * chains ReadChecksumFile into CheckSha512, so a file is checked against a checksum file's first
 * word. VerifySignature gives gpgv an empty temporary home folder from GpgHome and only the listed
 * keyrings. It collects gpgv's machine-readable status lines through CollectingConsole and decides
 * from those lines and the exit code, not from the human-readable messages. Every checking
 * function reports failure as false with a sentence in error.
 */
#include "packages/core/verification.h"

#include <openssl/evp.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/process.h"

namespace quire::packages {

namespace fs = std::filesystem;

namespace {

// How long gpgv may take to check one signature before it is given up.
constexpr int kGpgvTimeoutMs = 120000;

// Lower-cases ASCII letters only; other bytes, including UTF-8, pass through unchanged, which is
// enough for hexadecimal digests.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// Keeps everything gpgv writes in output; Clear does nothing, so earlier text is never lost before
// the status lines are parsed.
class CollectingConsole final : public platform::ConsoleSink {
public:
    void Write(std::string_view text) override { output += text; }
    void Clear() override {}
    std::string output;
};

// A private, empty home folder for gpgv so that no keyring of the user is consulted.
class GpgHome {
public:
    // mkdtemp replaces the trailing XXXXXX in place; when it fails m_path stays empty, which
    // VerifySignature treats as an error before running gpgv.
    GpgHome() {
        std::string tmpl = (fs::temp_directory_path() / "quiregpgXXXXXX").string();
        if (mkdtemp(tmpl.data()))
            m_path = tmpl;
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~GpgHome() {
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Splits on any run of whitespace, so repeated or trailing blanks give no empty words.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

}  // namespace

// hex is only cleared and written on success; on any failure it keeps what the caller passed in.
bool Sha512OfFile(const std::string& path, std::string& hex, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha512(), nullptr) != 1) {
        error = "cannot compute SHA-512";
        return false;
    }
    // Reads in 64 KiB blocks; the last read usually fills less and sets failbit, but gcount still
    // counts its bytes, so the tail is hashed before the loop ends.
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        const std::streamsize got = in.gcount();
        if (got > 0 && EVP_DigestUpdate(context.get(), buffer.data(), size_t(got)) != 1) {
            error = "cannot compute SHA-512";
            return false;
        }
    }
    // End of file also stops the loop, so only bad() marks a real read error.
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        error = "cannot compute SHA-512";
        return false;
    }
    // Each byte becomes two digits, high nibble first: the byte 0xA3 gives "a3", so a 64-byte
    // SHA-512 gives 128 characters.
    static const char kDigits[] = "0123456789abcdef";
    hex.clear();
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return true;
}

bool CheckSha512(const std::string& path, std::string_view expected, std::string& error) {
    std::string actual;
    if (!Sha512OfFile(path, actual, error))
        return false;
    // Only expected is lower-cased, because actual is always lower-case here.
    if (Lower(expected) != actual) {
        error = "the SHA-512 checksum of " + fs::path(path).filename().string() +
                " does not match: expected " + std::string(expected) + ", found " + actual;
        return false;
    }
    return true;
}

bool ReadChecksumFile(const std::string& checksumFile, std::string& digest, std::string& error) {
    std::ifstream in(checksumFile, std::ios::binary);
    digest.clear();
    // Reads the first whitespace-delimited word, so "DIGEST  name" yields just the digest and
    // leading blanks or line breaks are skipped.
    if (!in || !(in >> digest)) {
        error = "cannot read the checksum file " + checksumFile;
        return false;
    }
    // 128 hexadecimal characters are the 64 bytes of a SHA-512; on this failure digest keeps the
    // word that was read.
    if (digest.size() != 128 ||
        digest.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        error = "the checksum file " + checksumFile + " holds no SHA-512";
        return false;
    }
    digest = Lower(digest);
    return true;
}

bool CheckSha512File(const std::string& path, const std::string& checksumFile, std::string& error) {
    std::string expected;
    // The && stops at the first failure, so error always describes the step that failed.
    return ReadChecksumFile(checksumFile, expected, error) && CheckSha512(path, expected, error);
}

std::string Sha512Of(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha512(), nullptr);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

bool VerifySignature(const std::string& signedFile, const std::string& signatureFile,
                     const std::vector<std::string>& keyrings, std::string& error,
                     const std::string& gpgvProgram) {
    const std::string name = fs::path(signedFile).filename().string();
    std::error_code ec;
    // With no keyring nothing could vouch for the signature, so the check refuses before starting
    // gpgv.
    if (keyrings.empty()) {
        error = "no trusted key to check the signature of " + name;
        return false;
    }
    if (!fs::is_regular_file(signatureFile, ec)) {
        error = "the signature " + fs::path(signatureFile).filename().string() + " does not exist";
        return false;
    }
    GpgHome home;
    if (home.Path().empty()) {
        error = "cannot make a temporary folder to check the signature of " + name;
        return false;
    }
    // "--status-fd 1" makes gpgv write its "[GNUPG:]" status lines to standard output, which the
    // console below collects.
    std::vector<std::string> argv{gpgvProgram, "--homedir", home.Path(), "--status-fd", "1"};
    for (const std::string& keyring : keyrings) {
        if (!fs::is_regular_file(keyring, ec)) {
            error = "the trusted keyring " + keyring + " does not exist";
            return false;
        }
        // gpgv reads a keyring name without a slash from its home folder.
        argv.push_back("--keyring");
        argv.push_back(fs::absolute(keyring, ec).string());
    }
    // "--" ends the options, so file names that begin with a dash are taken as files.
    argv.push_back("--");
    argv.push_back(signatureFile);
    argv.push_back(signedFile);

    platform::PipeProcess process;
    if (!process.StartArgs(argv, "")) {
        error = "cannot start " + gpgvProgram + " to check the signature of " + name;
        return false;
    }
    CollectingConsole console;
    // A false Drain is treated as gpgv not finishing within kGpgvTimeoutMs; the process is then
    // stopped so it does not outlive the check.
    if (!process.Drain(kGpgvTimeoutMs, console)) {
        process.Terminate();
        error = gpgvProgram + " did not finish checking the signature of " + name;
        return false;
    }
    const int exitCode = process.ExitCode();

    bool good = false, expiredKey = false, valid = false, bad = false;
    long long signedAt = -1, keyExpiredAt = -1;
    std::istringstream lines(console.output);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind with position 0 tests only for the prefix; substr(9) drops the nine characters of
        // "[GNUPG:] ".
        if (line.rfind("[GNUPG:] ", 0) != 0)
            continue;
        const std::vector<std::string> words = Words(line.substr(9));
        if (words.empty())
            continue;
        const std::string& status = words[0];
        if (status == "GOODSIG") {
            good = true;
        } else if (status == "EXPKEYSIG") {
            expiredKey = true;
        } else if (status == "VALIDSIG" && words.size() > 3) {
            valid = true;
            // The fourth field of VALIDSIG is taken as the signing time; atoll gives 0 for text
            // that is not a number, which the checks below reject.
            signedAt = std::atoll(words[3].c_str());
        } else if (status == "KEYEXPIRED" && words.size() > 1) {
            keyExpiredAt = std::atoll(words[1].c_str());
        } else if (status == "BADSIG" || status == "ERRSIG" || status == "REVKEYSIG" ||
                   status == "NO_PUBKEY" || status == "NODATA") {
            bad = true;
        }
    }
    // A plain good signature needs a zero exit code, a VALIDSIG line, a GOODSIG line and none of
    // the failure statuses.
    if (exitCode == 0 && valid && !bad && good)
        return true;
    // The second way in: an expired key is accepted only when both times were read and the
    // signature is older, e.g. signedAt 1000 and keyExpiredAt 2000 pass, while 2000 and 1000 fail.
    if (exitCode == 0 && valid && !bad && expiredKey && signedAt > 0 && keyExpiredAt > 0 &&
        signedAt < keyExpiredAt)
        return true;
    // The expired-key message is chosen before the NO_PUBKEY one, so a run reporting both is
    // described as an expired key.
    if (expiredKey)
        error = "the signature of " + name + " was made by a key that had expired";
    else if (console.output.find("NO_PUBKEY") != std::string::npos)
        error = "the signature of " + name + " is not made by a trusted key";
    else
        error = "the signature of " + name + " does not verify";
    return false;
}

}  // namespace quire::packages
