#pragma once
// Package descriptions: ".tpm" files (small XML documents naming a package, its version, its
// requirements, its files and the font maps it registers), ZIP packages that hold one, entries
// of the online package list, and packages of a TeX Live repository offered in the same form.
// The text is read with a small tag scanner, not an XML parser: only the constructs a
// description uses are understood.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quire::packages {

struct TlpdbPackage;

/// One file of a package: a path relative to a tree root with forward slashes
/// ("texmf/tex/latex/foo/foo.sty").
struct TpmFile {
    std::string path;
    /// True for run files: a package without them does not work.
    bool essential = false;
};

/// The folders descriptions are looked for in.
struct PackageRoots {
    /// The root of the program's trees "texmf", "texmf-dist" and "texmf-doc".
    std::string tdsPath;
    /// The program directory.
    std::string programDirectory;
    /// The shared tree of a network installation ("" when there is none).
    std::string serverTree;
    /// The package repository folder the user chose ("" when none).
    std::string repositoryFolder;
    /// The online package list file ("" when none is in use).
    std::string onlineList;
    /// The tree that package files are installed into (the folder "texmf/" paths map to);
    /// "" means tdsPath + "texmf". Descriptions installed there count as installed too.
    std::string installTree;
};

class TpmPackage {
public:
    /// Fills the description from a ".tpm" file or a ZIP package; false when the file is not
    /// a package description (no "tpm.dtd" in its text, unreadable, or a ZIP without a
    /// ".tpm" entry).
    bool Parse(const std::string& path);
    /// Scans description text (the part of Parse after the file is read); false when the
    /// text does not name the "tpm.dtd" document type.
    bool ParseText(std::string_view text);
    /// Empties the description.
    void Reset();

    /// True when the source is a ZIP archive (see the .cpp for the exact rule).
    bool IsZip() const;
    /// Whether the description of this package lies in an installed tree; when it does,
    /// the source becomes that installed description.
    bool IsInstalled(const PackageRoots& roots);
    /// root + "texmf/tpm/collection/NAME.tpm" for a collection, else
    /// root + "texmf/tpm/package/NAME.tpm".
    std::string InstalledDescriptionPath(const std::string& root) const;

    const std::string& Source() const { return m_source; }
    void SetSource(std::string source) { m_source = std::move(source); }
    /// The text of an element ("" when it is missing); names compare case-sensitively.
    std::string Element(const std::string& name) const;
    void SetElement(const std::string& name, std::string text) {
        m_elements[name] = std::move(text);
    }
    const std::map<std::string, std::string>& Elements() const { return m_elements; }

    std::string Name() const { return Element("Name"); }
    std::string Date() const { return Element("Date"); }
    std::string Version() const { return Element("Version"); }
    std::string Description() const { return Element("Description"); }
    /// The "Type" element is exactly "collection".
    bool IsCollection() const;
    /// The source is an address on a server ("http://" or "https://"), or the package comes
    /// from a TeX Live repository.
    bool IsWebPackage() const;
    /// The name of the package in the TeX Live repository it comes from ("" for others).
    const std::string& RepositoryName() const { return m_repositoryName; }

    const std::vector<std::string>& Requires() const { return m_requires; }
    std::vector<std::string>& Requires() { return m_requires; }
    const std::vector<std::string>& MapFiles() const { return m_mapFiles; }
    std::vector<std::string>& MapFiles() { return m_mapFiles; }
    /// The lines of "RunFiles" (essential), then "DocFiles" and "SourceFiles"; empty lines
    /// are skipped.
    std::vector<TpmFile> Files() const;
    /// Empty when "DocFiles" has no line; else the documentation folder (the folder part of
    /// the first "DocFiles" line, "." when it has none) followed by every "DocFiles" line
    /// whose extension is pdf, dvi, htm or html (any case).
    std::vector<std::string> Documentation() const;
    /// Name, "(WEB)" for a web package, a blank, the version, " -- " and the date.
    std::string ListLabel() const;

    /// The description as ".tpm" text that Parse reads back to the same elements,
    /// requirements and map files (written for packages installed from a repository).
    std::string ToTpmText() const;

    /// A package of a TeX Live repository in this form: name, version = revision, the short
    /// description, requirements = its dependencies (without platform-specific ones), map
    /// files, source = containerAddress, and its run, documentation and source files with
    /// "RELOC/" mapped to "texmf/" (others kept as they are).
    static TpmPackage FromRepository(const TlpdbPackage& package,
                                     const std::string& containerAddress);

private:
    std::string m_source;
    std::map<std::string, std::string> m_elements;
    std::vector<std::string> m_requires;
    std::vector<std::string> m_mapFiles;
    std::string m_repositoryName;
};

/// The installed and available packages, each sorted by name without regard to case and
/// holding each name once (the first met survives).
struct PackageLists {
    std::vector<TpmPackage> installed;
    std::vector<TpmPackage> available;
};

/// Reads the descriptions of the trees, the repository folder and the online list, then
/// adds the web packages (a TeX Live repository's packages) that are not installed.
/// busy(true) is called before the work starts and busy(false) after it (the progress
/// window "Gathering package data ...").
PackageLists GatherPackages(PackageRoots roots, const std::vector<TpmPackage>& webPackages = {},
                            const std::function<void(bool)>& busy = {});

/// The window text shown while the lists are gathered.
inline constexpr std::string_view kGatheringPackagesText = "Gathering package data ...";

}  // namespace quire::packages
