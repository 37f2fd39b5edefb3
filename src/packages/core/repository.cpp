/*
 * Reads TeX Live repositories, whether local folders or http(s) servers, through one Fetch path:
 * local files are copied in, remote ones downloaded. Open normalizes the location, clears old work
 * files, fetches the database, checks its signature and checksum, parses it and checks the
 * release. Only a fully successful Open sets m_open. FetchContainer refuses to work until then and
 * relies on the parsed database for each container's size and checksum. PeekDatabaseDigest uses a
 * throwaway instance to read only the checksum, so it never touches an open repository's state.
 */
#include "packages/core/repository.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "packages/core/verification.h"

namespace quire::packages {

namespace fs = std::filesystem;

namespace {

// rfind with start position 0 can only match at index 0, so this is a prefix test that never scans
// the rest of the text.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

// Only the two http prefixes count as remote; every other string, including any other scheme, is
// treated as a folder.
bool IsLocalRepository(const std::string& location) {
    return !StartsWith(location, "http://") && !StartsWith(location, "https://");
}

// Only the first line is read. The year is the number after the last "version ", and atoi stops at
// the first non-digit. For "... version 2022", at points to 'v', skipping the 8 characters of
// "version " leaves "2022", which is in range and returned.
int InstalledTexLiveRelease(const std::string& texmfRoot) {
    std::ifstream in(fs::path(texmfRoot) / "release-texlive.txt");
    std::string line;
    if (!std::getline(in, line))
        return 0;
    // "TeX Live (https://tug.org/texlive) version 2022"
    const size_t at = line.rfind("version ");
    if (at == std::string::npos)
        return 0;
    const int year = std::atoi(line.c_str() + at + 8);
    return year >= 1996 && year <= 9999 ? year : 0;
}

std::string DefaultRepositoryLocation(int release) {
    return "https://ftp.math.utah.edu/pub/tex/historic/systems/texlive/" + std::to_string(release) +
           "/tlnet-final";
}

// An environment value beats the setting, and the setting beats the release default; an empty
// variable counts as unset.
std::string RepositoryLocation(const std::string& setting, int release) {
    if (const char* own = std::getenv("QUIRE_PACKAGE_REPOSITORY"); own && *own)
        return own;
    if (!setting.empty())
        return setting;
    return DefaultRepositoryLocation(release);
}

// The std::error_code overload keeps a missing or unreadable system keyring from throwing; that
// keyring is then simply left out.
std::vector<std::string> TrustedKeyrings(const std::string& texmfRoot,
                                         const std::string& extraKeyring) {
    std::vector<std::string> keyrings;
    std::error_code ec;
    const fs::path system = fs::path(texmfRoot) / "tlpkg/gpg/pubring.gpg";
    if (!texmfRoot.empty() && fs::is_regular_file(system, ec))
        keyrings.push_back(system.string());
    if (!extraKeyring.empty())
        keyrings.push_back(extraKeyring);
    if (const char* own = std::getenv("QUIRE_TRUSTED_KEYS"); own && *own)
        keyrings.push_back(own);
    return keyrings;
}

// A remote fetch succeeds only when the download reports kDone; any other status is a failure.
bool TexLiveRepository::Fetch(const std::string& relative, const std::string& destination,
                              const platform::DownloadOptions& options, std::string& error) const {
    const std::string address = m_location + "/" + relative;
    if (m_local) {
        std::error_code ec;
        if (!fs::is_regular_file(address, ec)) {
            error = "the package repository has no " + relative;
            return false;
        }
        // The copy goes to "destination.part" and is renamed only when complete, so destination
        // never holds a partial copy; on any error the part file is removed.
        const fs::path part = destination + ".part";
        fs::copy_file(address, part, fs::copy_options::overwrite_existing, ec);
        if (!ec)
            fs::rename(part, destination, ec);
        if (ec) {
            fs::remove(part, ec);
            error = "cannot copy " + address + ": " + ec.message();
            return false;
        }
        return true;
    }
    return platform::DownloadFile(address, destination, options, error) ==
           platform::DownloadStatus::kDone;
}

bool TexLiveRepository::Open(const std::string& location, const std::string& workFolder,
                             const std::vector<std::string>& trustedKeyrings, int installedRelease,
                             platform::ConsoleSink& console, std::string& error) {
    // State is reset first, so a failed Open leaves the repository closed with an empty database,
    // whatever an earlier Open had loaded.
    m_open = false;
    m_database = Tlpdb();
    m_location = location;
    if (StartsWith(m_location, "file://"))
        m_location = m_location.substr(7);
    // The size check keeps a lone "/" from being stripped to an empty location.
    while (m_location.size() > 1 && m_location.back() == '/')
        m_location.pop_back();
    m_local = IsLocalRepository(m_location);
    if (m_location.empty()) {
        error = "no package repository is set";
        return false;
    }

    std::error_code ec;
    fs::create_directories(workFolder, ec);
    const fs::path work(workFolder);
    // Files of an earlier visit must not stand in for missing ones.
    for (const char* name :
         {"texlive.tlpdb", "texlive.tlpdb.xz", "texlive.tlpdb.sha512", "texlive.tlpdb.sha512.asc"})
        fs::remove(work / name, ec);

    platform::DownloadOptions options;
    std::string database = (work / "texlive.tlpdb.xz").string();
    std::string why;
    // The xz attempt's error goes to the scratch string and is dropped; only the plain database's
    // failure is reported.
    if (!Fetch("tlpkg/texlive.tlpdb.xz", database, options, why)) {
        database = (work / "texlive.tlpdb").string();
        if (!Fetch("tlpkg/texlive.tlpdb", database, options, error)) {
            error = "cannot read the package database of " + location + ": " + error;
            return false;
        }
    }
    std::string text;
    if (!ReadDatabaseText(database, text, error))
        return false;

    const std::string sums = (work / "texlive.tlpdb.sha512").string();
    const std::string signature = sums + ".asc";
    // The signature is fetched only when the checksum file exists, so haveSignature implies
    // haveSums.
    const bool haveSums = Fetch("tlpkg/texlive.tlpdb.sha512", sums, options, why);
    const bool haveSignature =
        haveSums && Fetch("tlpkg/texlive.tlpdb.sha512.asc", signature, options, why);
    // With a signature, it must verify. Without one, a local folder goes on after a console line,
    // while a remote repository is refused.
    if (haveSignature) {
        if (!VerifySignature(sums, signature, trustedKeyrings, error)) {
            error = "the package repository " + location + " is not trusted: " + error;
            return false;
        }
    } else if (m_local) {
        console.Write("The package repository " + location +
                      " is not verified: it has no signature.\n");
    } else {
        error = "the package repository " + location + " is not trusted: it has no signature";
        return false;
    }
    if (haveSums) {
        std::string expected;
        if (!ReadChecksumFile(sums, expected, error))
            return false;
        if (Sha512Of(text) != expected) {
            error = "the package database of " + location + " does not match its checksum";
            return false;
        }
    } else if (haveSignature || !m_local) {
        error = "the package repository " + location + " has no checksum of its database";
        return false;
    }

    m_digest = Sha512Of(text);
    if (!m_database.Read(text, error)) {
        error = "the package database of " + location + " is damaged: " + error;
        return false;
    }
    // A release mismatch also drops the parsed database, so nothing of the wrong release stays
    // reachable. A database that gives no release (0) gets its own message.
    if (installedRelease > 0 && m_database.Release() != installedRelease) {
        error = m_database.Release() == 0
                    ? "the package repository " + location + " does not say its TeX Live release"
                    : "the package repository " + location + " is for TeX Live " +
                          std::to_string(m_database.Release()) +
                          ", but the installed TeX Live is " + std::to_string(installedRelease);
        m_database = Tlpdb();
        return false;
    }
    m_open = true;
    return true;
}

bool TexLiveRepository::PeekDatabaseDigest(const std::string& location,
                                           const std::string& workFolder, std::string& digest,
                                           std::string& error) {
    // The probe repeats Open's normalization but never opens, so only Fetch is used on it.
    TexLiveRepository probe;
    probe.m_location = StartsWith(location, "file://") ? location.substr(7) : location;
    while (probe.m_location.size() > 1 && probe.m_location.back() == '/')
        probe.m_location.pop_back();
    probe.m_local = IsLocalRepository(probe.m_location);
    std::error_code ec;
    fs::create_directories(workFolder, ec);
    const std::string sums = (fs::path(workFolder) / "peek.sha512").string();
    platform::DownloadOptions options;
    // The checksum file is small; the 4096-byte cap keeps a start-time check cheap even if the
    // server sends more.
    options.maxBytes = 4096;
    std::string why;
    bool ok = probe.Fetch("tlpkg/texlive.tlpdb.sha512", sums, options, why) &&
              ReadChecksumFile(sums, digest, error);
    // The peek file is removed whether or not reading worked, so no stale checksum is left in the
    // work folder.
    fs::remove(sums, ec);
    // A remote result is final. If the download failed before ReadChecksumFile could set error,
    // the Fetch reason is used instead. A local folder falls through to hashing its database.
    if (ok || !probe.m_local) {
        if (!ok && error.empty())
            error = why;
        return ok;
    }
    // A local copy without checksums: the digest of the database text itself.
    std::string text;
    for (const char* name : {"tlpkg/texlive.tlpdb.xz", "tlpkg/texlive.tlpdb"}) {
        const std::string path = probe.m_location + "/" + name;
        if (fs::is_regular_file(path, ec) && ReadDatabaseText(path, text, error)) {
            digest = Sha512Of(text);
            return true;
        }
    }
    error = "the package repository " + location + " has no package database";
    return false;
}

// This only builds the address; nothing is fetched or checked.
std::string TexLiveRepository::ContainerAddress(const TlpdbPackage& package) const {
    return m_location + "/archive/" + package.name + ".tar.xz";
}

bool TexLiveRepository::FetchContainer(const TlpdbPackage& package, const std::string& folder,
                                       const platform::DownloadOptions& options, std::string& path,
                                       std::string& error) const {
    // Clearing path first means a failed call never leaves the caller holding an earlier path.
    path.clear();
    if (!m_open) {
        error = "the package repository is not open";
        return false;
    }
    if (package.containerChecksum.empty()) {
        error = "the package database gives no checksum for " + package.name;
        return false;
    }
    platform::DownloadOptions limited = options;
    // The database gives the exact size; more bytes than that cannot be the container.
    if (package.containerSize >= 0 &&
        (limited.maxBytes < 0 || limited.maxBytes > package.containerSize))
        limited.maxBytes = package.containerSize;
    const std::string target = (fs::path(folder) / (package.name + ".tar.xz")).string();
    if (!Fetch("archive/" + package.name + ".tar.xz", target, limited, error))
        return false;
    // A container whose checksum does not match is deleted, so only verified files remain in the
    // folder.
    if (!CheckSha512(target, package.containerChecksum, error)) {
        std::error_code ec;
        fs::remove(target, ec);
        return false;
    }
    path = target;
    return true;
}

}  // namespace quire::packages
