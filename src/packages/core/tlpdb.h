#pragma once
// The package database of a TeX Live package repository ("texlive.tlpdb"): records separated
// by blank lines, one "key value" per line, file lists as indented lines below their key.
// Reading keeps what installing needs (names, revisions, requirements, run files, map files,
// container checksums) and indexes the run files by file name.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quire::packages {

/// A map file that a package registers ("execute addMap" or "execute addMixedMap").
struct TlpdbMap {
    std::string file;
    /// True for addMixedMap (a map whose fonts also exist as bitmaps).
    bool mixed = false;
};

/// One package of the database.
struct TlpdbPackage {
    std::string name;
    std::string category;
    int64_t revision = 0;
    std::string shortDescription;
    std::string longDescription;
    /// The "depend" lines in order (platform-specific ones end in ".ARCH").
    std::vector<std::string> depends;
    /// Run files as listed (relocatable packages begin theirs with "RELOC/").
    std::vector<std::string> runFiles;
    std::vector<std::string> docFiles;
    std::vector<std::string> sourceFiles;
    /// The platforms with binaries ("binfiles arch=...").
    std::vector<std::string> binaryPlatforms;
    std::vector<TlpdbMap> maps;
    /// Lower-case hexadecimal SHA-512 of NAME.tar.xz ("" when the database names none).
    std::string containerChecksum;
    int64_t containerSize = -1;
    bool relocated = false;
};

class Tlpdb {
public:
    Tlpdb() = default;
    // The indexes point into the records, so a copy would point into the original.
    Tlpdb(const Tlpdb&) = delete;
    Tlpdb& operator=(const Tlpdb&) = delete;
    Tlpdb(Tlpdb&&) = default;
    Tlpdb& operator=(Tlpdb&&) = default;

    /// Reads a whole database; on failure error says which line is wrong and why, and the
    /// database is left empty.
    bool Read(std::string_view text, std::string& error);
    /// Reads a database file, plain or xz-compressed (see Read).
    bool ReadFile(const std::string& path, std::string& error);

    const std::vector<TlpdbPackage>& Packages() const { return m_packages; }
    /// The package of that name, nullptr when the database has none.
    const TlpdbPackage* Find(std::string_view name) const;
    /// The packages whose run files include a file of that name (the last path component,
    /// compared exactly), in database order.
    std::vector<const TlpdbPackage*> OwnersOf(std::string_view fileName) const;
    /// The TeX Live release the repository belongs to ("depend release/YEAR" of
    /// 00texlive.config), 0 when the database does not say.
    int Release() const { return m_release; }
    /// True when the repository is a frozen final one ("depend frozen/1").
    bool Frozen() const { return m_frozen; }

private:
    void Clear();

    std::vector<TlpdbPackage> m_packages;
    std::unordered_map<std::string_view, uint32_t> m_byName;
    std::unordered_map<std::string_view, std::vector<uint32_t>> m_byFile;
    int m_release = 0;
    bool m_frozen = false;
};

/// The text of a database file, unpacked when it is xz-compressed; false with error when
/// the file cannot be read or does not unpack.
bool ReadDatabaseText(const std::string& path, std::string& text, std::string& error);

}  // namespace quire::packages
