/*
 * Computes SHA-256 stamps and makes and checks Ed25519 signatures through OpenSSL's EVP interface.
 * A Digest object feeds bytes into one SHA-256 context and turns the result into upper-case hex;
 * the bytes come either from memory or from a file read in 64 KiB blocks. StampsMatch compares two
 * stamps digit by digit without regard to case. Signing and verifying each load a PEM key from a
 * memory BIO, require an Ed25519 key and run a one-shot sign or verify over the whole message,
 * with every OpenSSL object held by Owned so each early return frees what was made.
 */
#include "updater/core/crypto.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <memory>

namespace quire::updater {

namespace {

// One deleter overloaded by pointer type, so the single Owned alias serves each OpenSSL object.
struct Free {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

std::string Hex(const unsigned char* bytes, size_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        // High nibble first: byte 0x3C gives '3' then 'C'.
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

class Digest {
public:
    Digest() : m_ctx(EVP_MD_CTX_new()) {
        // m_ok stays false once any step fails, so Finish returns an empty stamp rather than a
        // digest of partial input.
        m_ok = m_ctx && EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr) == 1;
    }
    void Add(const void* data, size_t n) {
        m_ok = m_ok && EVP_DigestUpdate(m_ctx.get(), data, n) == 1;
    }
    std::string Finish() {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        if (!m_ok || EVP_DigestFinal_ex(m_ctx.get(), md, &len) != 1)
            return "";
        return Hex(md, len);
    }

private:
    Owned<EVP_MD_CTX> m_ctx;
    bool m_ok = false;
};

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string StampOfBytes(std::string_view bytes) {
    Digest d;
    d.Add(bytes.data(), bytes.size());
    return d.Finish();
}

std::string StampOfFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return "";
    Digest d;
    char buf[65536];
    while (in) {
        in.read(buf, sizeof buf);
        // The last read ends the loop with a short count that is still added; a read that starts
        // exactly at end of file adds 0 bytes.
        d.Add(buf, size_t(in.gcount()));
    }
    // eof and fail alone only mean the end was reached; bad means a read error, and the partial
    // digest is discarded.
    if (in.bad())
        return "";
    return d.Finish();
}

bool StampsMatch(std::string_view a, std::string_view b) {
    if (a.size() != 64 || b.size() != 64)
        return false;
    for (size_t i = 0; i < 64; ++i) {
        const int x = HexValue(a[i]), y = HexValue(b[i]);
        // x < 0 rejects a non-hex digit in a; a non-hex digit in b gives y = -1, which never
        // equals a valid x.
        if (x < 0 || x != y)
            return false;
    }
    return true;
}

bool VerifySignature(std::string_view data, std::string_view signature,
                     std::string_view publicKeyPem) {
    // Ed25519 signatures are 64 bytes, so any other length is refused before the key is parsed.
    if (signature.size() != 64)
        return false;
    Owned<BIO> bio(BIO_new_mem_buf(publicKeyPem.data(), int(publicKeyPem.size())));
    if (!bio)
        return false;
    Owned<EVP_PKEY> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return false;
    Owned<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
    // No digest is named because Ed25519 hashes the message itself, which is why the whole data
    // goes through one EVP_DigestVerify call.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                            data.size()) == 1;
}

std::optional<std::string> Sign(std::string_view data, std::string_view privateKeyPem) {
    Owned<BIO> bio(BIO_new_mem_buf(privateKeyPem.data(), int(privateKeyPem.size())));
    if (!bio)
        return std::nullopt;
    Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return std::nullopt;
    Owned<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::nullopt;
    // 64 bytes is the Ed25519 signature size; len comes back as the bytes written, and the resize
    // trims to it.
    std::string sig(64, '\0');
    size_t len = sig.size();
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
        return std::nullopt;
    sig.resize(len);
    return sig;
}

}  // namespace quire::updater
