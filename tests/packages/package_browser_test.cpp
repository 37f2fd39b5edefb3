/*
 * Tests the package browser's helpers: sorting a path into a TeX Live repository, a TPM folder or
 * an invalid source; reducing a package file's path to its package name; turning a package's
 * documentation paths into chooser entries and mapping a chosen entry back to a path; and running
 * a file lookup with the path-search trace switched on. Each test works on literal inputs, a
 * temporary directory or recording fakes, so nothing carries over between tests. Only the lookup
 * test touches process environment variables, and it checks that they end up empty.
 */
#include "packages/core/package_browser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "recording_console.h"
#include "temp_dir.h"

using namespace quire::packages;
namespace fs = std::filesystem;

namespace {

// The tree gives three folders: tl holds a plain database file, tlxz holds only its .xz form, and
// tpm holds a folder where the database would be. The expected kinds say that an http or https
// address is a repository, with upper-case HTTPS counted too. A folder is a repository when either
// database form is a file there, and a TPM folder otherwise. Plain files, missing paths, the empty
// string and other schemes are Invalid.
TEST(PackageSource, AddressesRepositoriesFoldersAndMissingPaths) {
    quire::testing::TempDir dir;
    const fs::path tl = dir.path() / "tl";
    const fs::path tlxz = dir.path() / "tlxz";
    const fs::path tpm = dir.path() / "tpm";
    fs::create_directories(tl / "tlpkg");
    fs::create_directories(tlxz / "tlpkg");
    fs::create_directories(tpm / "tlpkg/texlive.tlpdb");  // a folder, not a database
    std::ofstream(tl / "tlpkg/texlive.tlpdb") << "name a\n";
    std::ofstream(tlxz / "tlpkg/texlive.tlpdb.xz") << "x";
    std::ofstream(dir.path() / "file") << "x";
    const struct {
        std::string path;
        PackageSourceKind kind;
    } cases[] = {
        {"http://127.0.0.1:8000/", PackageSourceKind::TexLiveRepository},
        {"HTTPS://example.invalid/tlnet", PackageSourceKind::TexLiveRepository},
        {tl.string(), PackageSourceKind::TexLiveRepository},
        {tlxz.string(), PackageSourceKind::TexLiveRepository},
        {tpm.string(), PackageSourceKind::TpmFolder},
        {(dir.path() / "file").string(), PackageSourceKind::Invalid},
        {(dir.path() / "missing").string(), PackageSourceKind::Invalid},
        {"", PackageSourceKind::Invalid},
        {"ftp://example.invalid/", PackageSourceKind::Invalid},
    };
    // The path is streamed into the failure message so that a failing row names its input.
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyPackageSource(c.path), c.kind) << c.path;
}

TEST(PackageSource, PackageNameLosesTwoExtensions) {
    // Both ".zip.tpm" and ".zip" are stripped, a copy number in parentheses goes too, and a bare
    // name stays as it is.
    EXPECT_EQ(PackageNameOfFile("/d/foo.zip.tpm"), "foo");
    EXPECT_EQ(PackageNameOfFile("/d/foo.zip"), "foo");
    EXPECT_EQ(PackageNameOfFile("/d/foo(2).zip"), "foo");
    EXPECT_EQ(PackageNameOfFile("foo"), "foo");
}

TEST(DocumentationChooser, ChoicesAndTheirTargets) {
    // The first entry is the documentation folder itself, and the others are files inside it, two
    // of them sharing a base name.
    const std::vector<std::string> docs = {"texmf/doc/foo", "texmf/doc/foo/a/guide.pdf",
                                           "texmf/doc/foo/index.html", "texmf/doc/foo/b/guide.pdf"};
    // The choices are the base names of the entries after the folder, in order and with duplicates
    // kept, headed by the directory entry only when the flag is true.
    EXPECT_EQ(DocumentationChoices(docs, true),
              (std::vector<std::string>{"<show documentation directory>", "guide.pdf", "index.html",
                                        "guide.pdf"}));
    EXPECT_EQ(DocumentationChoices(docs, false),
              (std::vector<std::string>{"guide.pdf", "index.html", "guide.pdf"}));
    // Only the folder (documentation of other kinds): no chooser.
    EXPECT_TRUE(DocumentationChoices({"texmf/doc/foo"}, true).empty());
    EXPECT_TRUE(DocumentationChoices({}, true).empty());

    // The directory label maps back to the folder entry.
    EXPECT_EQ(ChosenDocumentation(docs, "<show documentation directory>"), "texmf/doc/foo");
    // Two documents of the same name: the last one is opened.
    EXPECT_EQ(ChosenDocumentation(docs, "guide.pdf"), "texmf/doc/foo/b/guide.pdf");
    EXPECT_EQ(ChosenDocumentation(docs, "index.html"), "texmf/doc/foo/index.html");
    // Matching is case-sensitive: a name that differs only in case gives an empty string.
    EXPECT_EQ(ChosenDocumentation(docs, "Index.html"), "");
}

TEST(LocateFile, TracesTheSearchAndReportsTheResult) {
    // The test runs once with a lookup that finds the file and once with one that does not.
    for (const bool found : {true, false}) {
        quire::testing::RecordingConsole console;
        std::vector<std::string> asked;
        bool stopped = false;
        std::string traceDuringLookup;
        // The fake lookup records each name it is asked for and, at the moment of the call, checks
        // that the stop callback already ran and that the trace variables are set. It also keeps
        // the trace output path the code chose.
        auto find = [&](const std::string& name) -> std::string {
            asked.push_back(name);
            // The lookup program must be started anew with the trace switched on.
            EXPECT_TRUE(stopped);
            EXPECT_STREQ(std::getenv("KPATHSEA_DEBUG"), "32");
            traceDuringLookup = std::getenv("KPATHSEA_DEBUG_OUTPUT");
            return found ? "/tex/latex/base/" + name : "";
        };
        const std::string trace = LocateFileWithTrace(
            "article.cls", find, [&] { stopped = true; }, console);
        EXPECT_EQ(trace, traceDuringLookup);
        EXPECT_NE(fs::path(trace).filename().string().find("quire"), std::string::npos);
        EXPECT_TRUE(fs::exists(trace));
        // After the requested name, the code is expected to look up cmr10.tfm as well, whether or
        // not the first lookup succeeded.
        EXPECT_EQ(asked, (std::vector<std::string>{"article.cls", "cmr10.tfm"}));
        const std::string result =
            found ? "Found at /tex/latex/base/article.cls\n" : std::string("NOT found\n");
        EXPECT_EQ(console.Text(),
                  "\nkpsearch for article.cls\n" + result + "See also " + trace + "\n");
        // Both variables are left set to empty strings rather than unset, since the string
        // comparison tells a null pointer apart from "".
        EXPECT_STREQ(std::getenv("KPATHSEA_DEBUG"), "");
        EXPECT_STREQ(std::getenv("KPATHSEA_DEBUG_OUTPUT"), "");
        // The trace file outlives the call so the console can point to it, so the test removes it
        // itself.
        fs::remove(trace);
    }
}

}  // namespace
