#pragma once
// A TeX Live package repository built by a test: containers made with tar and xz holding real
// files, the database in the repository's format with the containers' sizes and SHA-512
// checksums, its compressed form, its checksum file and a signature by a key of TestGpg.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "shell_tools.h"
#include "test_gpg.h"

namespace quire::testing {

struct RepoPackage {
    std::string name;
    std::vector<std::string> depends;
    /// Path below the tree root ("tex/latex/foo/foo.sty") to content; stored under "RELOC/".
    std::map<std::string, std::string> files;
    /// Map files registered with addMap.
    std::vector<std::string> maps;
    /// Extra container entries given as they are (for damaged containers): tar arguments
    /// run in the source folder after the regular files, e.g. "--transform=s,^x,../x, x".
    std::string extraTarArguments;
};

class TestRepository {
public:
    /// A repository in folder for release; packages are added with Add and written with
    /// Write.
    TestRepository(std::filesystem::path folder, int release = 2022)
        : m_folder(std::move(folder)), m_release(release) {}

    const std::filesystem::path& Folder() const { return m_folder; }
    void Add(RepoPackage package) { m_packages.push_back(std::move(package)); }

    /// Writes containers, database, checksum and (when gpg is given) the signature by
    /// keyName. False when a tool failed.
    bool Write(const TestGpg* gpg, const std::string& keyName) {
        namespace fs = std::filesystem;
        fs::create_directories(m_folder / "archive");
        fs::create_directories(m_folder / "tlpkg");
        std::string db =
            "name 00texlive.config\ncategory ConfigFile\nrevision \n"
            "depend container_format/xz\ndepend release/" +
            std::to_string(m_release) + "\n\n";
        int revision = 1000;
        for (const RepoPackage& p : m_packages) {
            const fs::path src =
                m_folder.parent_path() / (m_folder.filename().string() + "-src") / p.name;
            fs::remove_all(src);
            fs::create_directories(src);
            std::string runFiles;
            for (const auto& [path, content] : p.files) {
                const fs::path file = src / "RELOC" / path;
                fs::create_directories(file.parent_path());
                std::ofstream(file, std::ios::binary) << content;
                runFiles += " RELOC/" + path + "\n";
            }
            const fs::path container = m_folder / "archive" / (p.name + ".tar.xz");
            std::string entries = p.files.empty() ? std::string() : "RELOC";
            fs::create_directories(src / "tlpkg/tlpobj");
            std::ofstream(src / "tlpkg/tlpobj" / (p.name + ".tlpobj")) << "name " << p.name << "\n";
            entries += " tlpkg";
            if (std::system(("cd '" + src.string() + "' && tar -cJf '" + container.string() + "' " +
                             p.extraTarArguments + " " + entries)
                                .c_str()) != 0)
                return false;
            db += "name " + p.name + "\ncategory Package\nrevision " + std::to_string(revision++) +
                  "\nshortdesc The " + p.name + " package\n";
            for (const auto& d : p.depends)
                db += "depend " + d + "\n";
            for (const auto& m : p.maps)
                db += "execute addMap " + m + "\n";
            db += "containersize " + std::to_string(fs::file_size(container)) +
                  "\ncontainerchecksum " + Sha512(container) + "\nrelocated 1\n";
            if (!runFiles.empty())
                db += "runfiles size=1\n" + runFiles;
            db += "\n";
        }
        std::ofstream(m_folder / "tlpkg/texlive.tlpdb", std::ios::binary) << db;
        if (std::system(("cd '" + (m_folder / "tlpkg").string() +
                         "' && xz -kf texlive.tlpdb && sha512sum texlive.tlpdb > "
                         "texlive.tlpdb.sha512")
                            .c_str()) != 0)
            return false;
        return !gpg || gpg->Sign(m_folder / "tlpkg/texlive.tlpdb.sha512", keyName);
    }

    static std::string Sha512(const std::filesystem::path& path) {
        const std::string out = Shell("sha512sum '" + path.string() + "'");
        return out.substr(0, out.find(' '));
    }

private:
    std::filesystem::path m_folder;
    int m_release;
    std::vector<RepoPackage> m_packages;
};

}  // namespace quire::testing
