#pragma once
// Checks that what a package repository delivers is what it signed: SHA-512 digests of
// files against the database or a checksum file, and the detached signature of the
// checksum file against trusted keyrings with gpgv.

#include <string>
#include <string_view>
#include <vector>

namespace quire::packages {

/// The SHA-512 of a file's bytes in lower-case hexadecimal; false with error when the file
/// cannot be read.
bool Sha512OfFile(const std::string& path, std::string& hex, std::string& error);

/// The SHA-512 of bytes in lower-case hexadecimal.
std::string Sha512Of(std::string_view bytes);

/// True when the file's SHA-512 equals expected (hexadecimal, either case); otherwise error
/// names the file and says what differs.
bool CheckSha512(const std::string& path, std::string_view expected, std::string& error);

/// The digest of a checksum file in the "DIGEST  NAME" form (the first word); false with
/// error when the file cannot be read or holds no SHA-512.
bool ReadChecksumFile(const std::string& checksumFile, std::string& digest, std::string& error);

/// Checks a file against a checksum file in the "DIGEST  NAME" form (the first word is the
/// digest).
bool CheckSha512File(const std::string& path, const std::string& checksumFile, std::string& error);

/// Verifies the detached signature of signedFile with gpgv against the given keyrings (files
/// of public keys; no other key is trusted). A good signature by a key that has expired since
/// is accepted when the signature was made before the key expired. gpgv is looked up on PATH
/// unless gpgvProgram names it.
bool VerifySignature(const std::string& signedFile, const std::string& signatureFile,
                     const std::vector<std::string>& keyrings, std::string& error,
                     const std::string& gpgvProgram = "gpgv");

}  // namespace quire::packages
