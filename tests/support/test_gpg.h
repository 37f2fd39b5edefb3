#pragma once
// Keys made for a test: a private GnuPG home that gpg generates keys in, exports public
// keyrings from and signs with.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace quire::testing {

class TestGpg {
public:
    TestGpg() {
        m_home = m_dir.path() / "gnupg";
        std::filesystem::create_directories(m_home);
        std::filesystem::permissions(m_home, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    }
    ~TestGpg() {
        std::system(("GNUPGHOME='" + m_home.string() + "' gpgconf --kill gpg-agent >/dev/null 2>&1")
                        .c_str());
    }
    /// Runs gpg in the home without a passphrase; its exit status.
    int Gpg(const std::string& arguments) const {
        return std::system(("GNUPGHOME='" + m_home.string() +
                            "' gpg --batch --pinentry-mode loopback --passphrase '' " + arguments +
                            " >/dev/null 2>&1")
                               .c_str());
    }
    /// Makes a signing key for "NAME <name@example.org>" and exports its public keyring to
    /// the returned path; "" on failure.
    std::string MakeKey(const std::string& name) const {
        const std::string keyring = (m_dir.path() / (name + ".gpg")).string();
        if (Gpg("--quick-gen-key '" + name + " <" + name + "@example.org>' ed25519 sign never") !=
                0 ||
            Gpg("--output '" + keyring + "' --export " + name + "@example.org") != 0)
            return "";
        return keyring;
    }
    /// Writes the armored detached signature FILE.asc as name.
    bool Sign(const std::filesystem::path& file, const std::string& name) const {
        return Gpg("--yes --local-user " + name + "@example.org --detach-sign --armor -o '" +
                   file.string() + ".asc' '" + file.string() + "'") == 0;
    }

private:
    TempDir m_dir;
    std::filesystem::path m_home;
};

}  // namespace quire::testing
