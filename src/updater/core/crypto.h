#pragma once
// Stamps (SHA-256) and the Ed25519 signature of the listing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quire::updater {

/// The SHA-256 digest of bytes as 64 upper-case hexadecimal digits.
std::string StampOfBytes(std::string_view bytes);
/// The stamp of a file; empty when it cannot be read.
std::string StampOfFile(const std::filesystem::path& file);
/// Two stamps match when both are 64 hexadecimal digits equal without regard to case; an
/// empty or malformed stamp never matches.
bool StampsMatch(std::string_view a, std::string_view b);

/// True when signature (64 raw bytes) is a valid Ed25519 signature of data under the public
/// key in PEM form.
bool VerifySignature(std::string_view data, std::string_view signature,
                     std::string_view publicKeyPem);
/// The raw 64-byte Ed25519 signature of data with the private key in PEM form.
std::optional<std::string> Sign(std::string_view data, std::string_view privateKeyPem);

}  // namespace quire::updater
