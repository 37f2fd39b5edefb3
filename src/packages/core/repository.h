#pragma once
// A TeX Live package repository, at an http(s) address or in a local folder (a mirror copy or
// a TeX Live DVD): its database "tlpkg/texlive.tlpdb[.xz]" with the checksum file
// "texlive.tlpdb.sha512" and its signature ".sha512.asc", and the package containers
// "archive/NAME.tar.xz". Nothing of a repository is used before it is verified.

#include <string>
#include <vector>

#include "packages/core/tlpdb.h"
#include "platform/console_sink.h"
#include "platform/http_download.h"

namespace quire::packages {

class TexLiveRepository {
public:
    /// Fetches and checks the database of the repository at location (an http, https or file
    /// address, or a folder) into workFolder: the xz-compressed database is tried first, its
    /// text must match the checksum file, and the checksum file's signature must verify
    /// against trustedKeyrings. A local folder without a signature is used with a console line
    /// saying so; a remote one is refused. When installedRelease is not 0, a repository of
    /// another TeX Live release is refused. On failure error says why and the repository
    /// stays closed.
    bool Open(const std::string& location, const std::string& workFolder,
              const std::vector<std::string>& trustedKeyrings, int installedRelease,
              platform::ConsoleSink& console, std::string& error);
    bool IsOpen() const { return m_open; }
    /// The SHA-512 of the database text that was read (lower-case hexadecimal).
    const std::string& DatabaseDigest() const { return m_digest; }
    /// The location as opened (a "file://" prefix and trailing slashes removed).
    const std::string& Location() const { return m_location; }
    /// The digest the repository's checksum file gives for its database, fetched without
    /// the database itself (cheap enough for every start); for a local folder without a
    /// checksum file the digest of its database. Nothing here is verified: it only tells
    /// whether the database changed since the last Open.
    static bool PeekDatabaseDigest(const std::string& location, const std::string& workFolder,
                                   std::string& digest, std::string& error);
    const Tlpdb& Database() const { return m_database; }
    /// The address (or path) of a package's container.
    std::string ContainerAddress(const TlpdbPackage& package) const;
    /// Fetches a package's container into folder as NAME.tar.xz and checks its SHA-512
    /// against the database; on failure nothing is left in folder and error says why.
    bool FetchContainer(const TlpdbPackage& package, const std::string& folder,
                        const platform::DownloadOptions& options, std::string& path,
                        std::string& error) const;

private:
    bool Fetch(const std::string& relative, const std::string& destination,
               const platform::DownloadOptions& options, std::string& error) const;

    std::string m_location;
    std::string m_digest;
    bool m_local = false;
    bool m_open = false;
    Tlpdb m_database;
};

/// True when location names a folder of this machine rather than a server.
bool IsLocalRepository(const std::string& location);

/// The release year of the TeX Live installed below texmfRoot (from its
/// "release-texlive.txt"), 0 when it cannot be read.
int InstalledTexLiveRelease(const std::string& texmfRoot);

/// The frozen final repository of a TeX Live release in the historic archive (packages of a
/// newer release need a newer LaTeX kernel).
std::string DefaultRepositoryLocation(int release);

/// The repository to use: the environment variable QUIRE_PACKAGE_REPOSITORY when set, else
/// the setting when not empty, else the default for the release.
std::string RepositoryLocation(const std::string& setting, int release);

/// The keyrings a repository signature is checked against: TeX Live's public key as the
/// system ships it below texmfRoot ("tlpkg/gpg/pubring.gpg") when present, then the extra
/// keyring of the setting, then the one named by QUIRE_TRUSTED_KEYS.
std::vector<std::string> TrustedKeyrings(const std::string& texmfRoot,
                                         const std::string& extraKeyring);

}  // namespace quire::packages
