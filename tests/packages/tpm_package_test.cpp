// Package descriptions: the tag scanner, ZIP packages, installed checks, the package lists,
// repository packages written as descriptions, and the ZIP operations under them.
#include "packages/core/tpm_package.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "packages/core/tlpdb.h"
#include "packages/core/zip_access.h"
#include "temp_dir.h"

using namespace quire::packages;
namespace fs = std::filesystem;

namespace {

// Creates missing parent folders first, so callers can write deep tree paths in one call. Binary
// mode keeps carriage returns as given, which the online list below needs.
void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Returns the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Names are sorted because directory_iterator gives no defined order. An empty folder gives an
// empty vector, which the tests use to show that temporary files were removed.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// A ZIP archive with these entries in this order (a name ending in "/" is a folder).
void MakeZip(const fs::path& path, const Entries& entries) {
    fs::create_directories(path.parent_path());
    // The archive is written with libarchive, and entries go in the given order, which ListEntries
    // is later expected to report unchanged.
    archive* zip = archive_write_new();
    ASSERT_EQ(archive_write_set_format_zip(zip), ARCHIVE_OK);
    ASSERT_EQ(archive_write_open_filename(zip, path.c_str()), ARCHIVE_OK);
    for (const auto& [name, data] : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        const bool folder = !name.empty() && name.back() == '/';
        archive_entry_set_filetype(entry, folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, folder ? 0755 : 0644);
        // Folders get size 0 and no data; files declare their exact size before the data is
        // written.
        archive_entry_set_size(entry, folder ? 0 : la_int64_t(data.size()));
        ASSERT_EQ(archive_write_header(zip, entry), ARCHIVE_OK) << name;
        if (!folder) {
            // archive_write_data returns the count of bytes written, which must be the whole
            // entry.
            ASSERT_EQ(archive_write_data(zip, data.data(), data.size()), la_ssize_t(data.size()));
        }
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive; without it the file is not a complete ZIP.
    ASSERT_EQ(archive_write_close(zip), ARCHIVE_OK);
    archive_write_free(zip);
}

// A description of that name with more elements.
std::string Tpm(const std::string& name, const std::string& body = "") {
    // The DOCTYPE naming tpm.dtd is what makes the scanner accept the text. The body goes after
    // the Name element, inside the one Description.
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE rdf:RDF SYSTEM \"tpm.dtd\">\n"
           "<rdf:RDF>\n<rdf:Description>\n  <TPM:Name>" +
           name + "</TPM:Name>\n" + body + "</rdf:Description>\n</rdf:RDF>\n";
}

// The temporary folder of the program pointed at a folder of the test.
class TempFolderScope {
public:
    // Sets TMPDIR for the lifetime of the object, so descriptions extracted from archives land in
    // a test folder that can be checked for leftovers. The destructor restores the earlier value,
    // or unsets the variable if there was none.
    explicit TempFolderScope(const std::string& folder) {
        if (const char* old = std::getenv("TMPDIR"))
            m_old = old, m_had = true;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TempFolderScope() {
        if (m_had)
            setenv("TMPDIR", m_old.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    // Holds the earlier value of TMPDIR, meaningful only when m_had is set.
    std::string m_old;
    // Records whether TMPDIR was set at all, so a variable that was unset is unset again rather
    // than set.
    bool m_had = false;
};

TEST(TpmScannerTest, ReadsTheConstructsOfADescription) {
    // ok is the expected ParseText result, and needs and maps are the expected requirement and map
    // lists. Each listed element is checked by name, and with exact set the whole element map must
    // match.
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        std::vector<std::string> needs, maps;
        std::map<std::string, std::string> elements;  // the whole map when exact is set
        bool exact = false;
    };
    // Without a DOCTYPE nothing is recorded. A Package outside Requires is a plain element that
    // keeps its text, and an Execute outside Installation is ignored. An element's text loses its
    // outer blanks but inner lines keep theirs, a carriage return before a newline is dropped, and
    // a DOCTYPE naming tpm.dtd is enough whatever root it names. In the last case "<TPM:Title
    // <TPM:Name>" is one tag ending at Name's ">", so "foo" becomes Title's text. "<TPM:Version
    // <TPM:Date" has no ">" left, so it records nothing.
    const std::vector<Case> cases = {
        {"valid elements without the document type are no description",
         "<?xml version=\"1.0\"?>\n<rdf:RDF><TPM:Name>foo</TPM:Name><TPM:Requires>"
         "<TPM:Package name=\"graphics\"/></TPM:Requires></rdf:RDF>\n",
         false,
         {},
         {},
         {},
         true},
        {"a Package tag is a requirement only inside Requires",
         Tpm("foo",
             "<TPM:Requires>\n  <TPM:Package name=\"graphics\"/>\n"
             "  <TPM:Package name=\"color\" />\n</TPM:Requires>\n"
             "<TPM:Package name=\"outside\"/>stray</TPM:Package>\n"),
         true,
         {"graphics", "color"},
         {},
         {{"Name", "foo"}, {"Package", "stray"}}},
        {"addMap with and without the mode, across lines, only inside Installation",
         Tpm("foo",
             "<TPM:Installation>\n"
             "<TPM:Execute function=\"addMap\" mode=\"mixed\" parameter=\"foo.map\"/>\n"
             "<TPM:Execute function=\"addMap\" parameter=\"bar.map\"/>\n"
             "<TPM:Execute function=\"addMap\"\n   mode=\"mixed\"\n   "
             "parameter=\"nl.map\"/>\n</TPM:Installation>\n"
             "<TPM:Execute function=\"addMap\" parameter=\"outside.map\"/>\n"),
         true,
         {},
         {"foo.map", "bar.map", "nl.map"},
         {{"Name", "foo"}}},
        {"another installation step does not hide the map files after it",
         Tpm("foo",
             "<TPM:Installation><TPM:Execute function=\"addDvipsMap\" "
             "parameter=\"x.map\"/><TPM:Execute function=\"addMap\" "
             "parameter=\"y.map\"/></TPM:Installation>"),
         true,
         {},
         {"y.map"},
         {}},
        {"the first file line is trimmed, later lines keep their blanks",
         Tpm("foo",
             "<TPM:RunFiles size=\"3\">\n   texmf/a.sty\n  texmf/b.sty\ntexmf/c.sty  \n"
             "</TPM:RunFiles>\n"),
         true,
         {},
         {},
         {{"RunFiles", "texmf/a.sty\n  texmf/b.sty\ntexmf/c.sty"}}},
        {"line ends of either kind",
         "<!DOCTYPE x SYSTEM \"tpm.dtd\">\r\n<TPM:RunFiles>\r\ntexmf/a.sty\r\ntexmf/b.sty\r\n"
         "</TPM:RunFiles>\r\n",
         true,
         {},
         {},
         {{"RunFiles", "texmf/a.sty\ntexmf/b.sty"}},
         true},
        {"a later text replaces an earlier one, the text after the last tag is dropped",
         "<!DOCTYPE x SYSTEM \"tpm.dtd\"><TPM:Version>1</TPM:Version>"
         "<TPM:Version>2</TPM:Version> outside <TPM:Date>tail",
         true,
         {},
         {},
         {{"Version", "2"}},
         true},
        {"a tag runs to the next end of a tag, or to the next tag when none is left",
         "<!DOCTYPE x SYSTEM \"tpm.dtd\"><TPM:Title <TPM:Name>foo</TPM:Name> after "
         "<TPM:Version <TPM:Date",
         true,
         {},
         {},
         {{"Title", "foo"}},
         true},
    };
    for (const Case& c : cases) {
        // Tags every failure below with the case description.
        SCOPED_TRACE(c.what);
        TpmPackage package;
        // A fresh package is used for each case, so no element carries over.
        EXPECT_EQ(package.ParseText(c.text), c.ok);
        EXPECT_EQ(package.Requires(), c.needs);
        EXPECT_EQ(package.MapFiles(), c.maps);
        if (c.exact) {
            EXPECT_EQ(package.Elements(), c.elements);
        }
        // This runs even when exact is set, so the single lookup through Element must agree with
        // the map.
        for (const auto& [name, text] : c.elements)
            EXPECT_EQ(package.Element(name), text) << name;
    }
}

TEST(TpmPackageTest, FilesDocumentationAndListLabel) {
    TpmPackage package;
    ASSERT_TRUE(package.ParseText(
        Tpm("foo",
            "<TPM:Version>1.2</TPM:Version><TPM:Date>2004/01/01</TPM:Date>\n"
            "<TPM:RunFiles>texmf/tex/foo.sty\n  texmf/tex/foo.cfg\n</TPM:RunFiles>\n"
            "<TPM:DocFiles>texmf/doc/foo/README\n\ntexmf/doc/foo/foo.PDF\n"
            "texmf/doc/foo/x.html\ntexmf/doc/foo/y.Htm\ntexmf/doc/foo/z.dvi\n"
            "texmf/doc/foo/w.ps\ntexmf/doc.pdf/noext</TPM:DocFiles>\n"
            "<TPM:SourceFiles>texmf/source/foo.dtx</TPM:SourceFiles>\n")));
    // RunFiles entries are essential; DocFiles and SourceFiles entries are not. The blank DocFiles
    // line yields no entry. The second RunFiles line keeps its two leading blanks, because only
    // the element's outer blanks are trimmed.
    std::vector<std::pair<std::string, bool>> files;
    for (const TpmFile& file : package.Files())
        files.emplace_back(file.path, file.essential);
    EXPECT_EQ(files, (std::vector<std::pair<std::string, bool>>{{"texmf/tex/foo.sty", true},
                                                                {"  texmf/tex/foo.cfg", true},
                                                                {"texmf/doc/foo/README", false},
                                                                {"texmf/doc/foo/foo.PDF", false},
                                                                {"texmf/doc/foo/x.html", false},
                                                                {"texmf/doc/foo/y.Htm", false},
                                                                {"texmf/doc/foo/z.dvi", false},
                                                                {"texmf/doc/foo/w.ps", false},
                                                                {"texmf/doc.pdf/noext", false},
                                                                {"texmf/source/foo.dtx", false}}));
    // Documentation lists the folder of the first doc file, then the doc files whose extension is
    // pdf, html, htm or dvi in any letter case. README, w.ps and noext are left out, although
    // noext sits in a folder named doc.pdf.
    EXPECT_EQ(
        package.Documentation(),
        (std::vector<std::string>{"texmf/doc/foo", "texmf/doc/foo/foo.PDF", "texmf/doc/foo/x.html",
                                  "texmf/doc/foo/y.Htm", "texmf/doc/foo/z.dvi"}));

    // A bare file name gives "." as its folder, and backslash paths are split at the backslash.
    // other.txt has no listed extension, so only the first line's file appears.
    const std::vector<std::pair<std::string, std::vector<std::string>>> documentation = {
        {"", {}},
        {"plain.pdf", {".", "plain.pdf"}},
        {"doc\\win\\manual.pdf\ndoc/other.txt", {"doc\\win", "doc\\win\\manual.pdf"}},
    };
    for (const auto& [docFiles, expected] : documentation) {
        TpmPackage p;
        p.SetElement("DocFiles", docFiles);
        EXPECT_EQ(p.Documentation(), expected) << docFiles;
    }

    for (const auto& [source, label] : std::vector<std::pair<std::string, std::string>>{
             {"/trees/tpm/foo.tpm", "foo 1.2 -- 2004/01/01"},
             {"http://example.org/foo.zip", "foo(WEB) 1.2 -- 2004/01/01"},
             {"https://example.org/foo.zip", "foo(WEB) 1.2 -- 2004/01/01"}}) {
        package.SetSource(source);
        EXPECT_EQ(package.ListLabel(), label);
    }
}

TEST(TpmPackageTest, ParsesDescriptionsAndZipPackages) {
    // dir holds the inputs, and temp becomes TMPDIR, so anything Parse extracts can be looked for
    // afterwards.
    quire::testing::TempDir dir, temp;
    const TempFolderScope scope(temp.str());
    const fs::path d = dir.path();
    // These are the four signature bytes that open a ZIP local file header.
    const std::string zipHead = "PK\x03\x04";
    WriteFile(d / "plain.tpm", Tpm("plain"));
    WriteFile(d / "sibling.tpm", Tpm("sibling"));
    MakeZip(d / "sibling.zip", {{"texmf/tex/sibling.sty", "x"}});
    const Entries package = {{"texmf/tex/foo.sty", "\\ProvidesPackage{foo}"},
                             {"texmf/tpm/package/foo.tpm", Tpm("foo")},
                             {"texmf/tpm/package/second.tpm", Tpm("second")}};
    // This is a ZIP under a .tpm name, to show that the content, not the name, decides how Parse
    // reads it.
    MakeZip(d / "foo.zip.tpm", package);
    MakeZip(d / "foo.zip", package);
    MakeZip(d / "upper.zip", {{"UPPER.TPM", Tpm("upper")}});
    // This is a ZIP with no extension at all.
    MakeZip(d / "download", package);
    MakeZip(d / "notpm.zip", {{"texmf/tex/foo.sty", "x"}});
    MakeZip(d / "nodtd.zip", {{"nodtd.tpm", "<rdf:RDF><TPM:Name>x</TPM:Name></rdf:RDF>"}});
    // The file starts with the ZIP signature but is no archive, so reading it as one must fail.
    WriteFile(d / "damaged.zip", zipHead + "not really an archive");
    WriteFile(d / "nodtd.tpm", "<TPM:Name>nodtd</TPM:Name>");

    struct Case {
        std::string file;
        bool ok;
        std::string name, source;
    };
    // sibling.tpm is parsed, but its source becomes the sibling.zip beside it. An archive yields
    // its first .tpm entry, here foo rather than second, and an upper-case .TPM name counts. A
    // description lacking the DOCTYPE fails whether it is plain or inside an archive.
    for (const Case& c : std::vector<Case>{
             {"plain.tpm", true, "plain", "plain.tpm"},
             {"sibling.tpm", true, "sibling", "sibling.zip"},
             {"foo.zip.tpm", true, "foo", "foo.zip.tpm"},
             {"foo.zip", true, "foo", "foo.zip"},
             {"upper.zip", true, "upper", "upper.zip"},
             {"download", true, "foo", "download"},
             {"notpm.zip", false, "", ""},
             {"nodtd.zip", false, "", ""},
             {"damaged.zip", false, "", ""},
             {"nodtd.tpm", false, "", ""},
             {"missing.tpm", false, "", ""},
         }) {
        SCOPED_TRACE(c.file);
        TpmPackage p;
        // Parse takes a path and reports success; Name and Source are compared only for the
        // successes.
        EXPECT_EQ(p.Parse((d / c.file).string()), c.ok);
        if (c.ok) {
            EXPECT_EQ(p.Name(), c.name);
            EXPECT_EQ(p.Source(), (d / c.source).string());
        }
    }
    // Every description taken out of an archive was removed again.
    EXPECT_EQ(Listing(temp.path()), std::vector<std::string>{});

    // pk.tpm and pk.bin hold just the ZIP signature, while text.bin holds a valid description.
    WriteFile(d / "pk.tpm", zipHead);
    WriteFile(d / "pk.bin", zipHead);
    WriteFile(d / "text.bin", Tpm("text"));
    // IsZip accepts a .zip or .zip.tpm name in any letter case without opening the file, since
    // any.ZIP does not exist. A .tpm name is not taken as a ZIP even with the signature. Other
    // names are decided by the signature, so a missing file gives false.
    for (const auto& [source, zip] :
         std::vector<std::pair<std::string, bool>>{{"any.ZIP", true},
                                                   {"any.Zip.Tpm", true},
                                                   {"pk.tpm", false},
                                                   {"pk.bin", true},
                                                   {"text.bin", false},
                                                   {"missing.bin", false}}) {
        TpmPackage p;
        p.SetSource((d / source).string());
        EXPECT_EQ(p.IsZip(), zip) << source;
    }
}

TEST(TpmPackageTest, IsInstalledLooksInEveryTreeInOrder) {
    quire::testing::TempDir dir;
    const fs::path d = dir.path();
    PackageRoots roots;
    // tdsPath ends in a slash while the other roots do not, so both forms must join correctly.
    roots.tdsPath = (d / "tds").string() + "/";
    roots.serverTree = (d / "server").string();
    roots.installTree = (d / "user").string();

    // The files are created before the check, and the first one is the path expected as the new
    // source when installed is true.
    struct Case {
        std::string name;
        bool collection;
        std::vector<std::string> files;  // the first is the one found
        bool installed;
    };
    // The TDS root is searched in texmf/tpm, texmf-dist/tpm, texmf-doc/tpm and texmf/tpm/package.
    // The server tree is searched in texmf/tpm/collection for a collection and in texmf-dist/tpm.
    // The install tree is searched in tpm/package, where collection h is not found. i exists only
    // in tds/tpm and as a .zip, so it is not installed. j exists in two trees and the TDS copy
    // wins. ../k is refused, though tds/texmf/tpm/../k.tpm is the file written.
    for (const Case& c : std::vector<Case>{
             {"a", false, {"tds/texmf/tpm/a.tpm"}, true},
             {"b", false, {"tds/texmf-dist/tpm/b.tpm"}, true},
             {"c", false, {"tds/texmf-doc/tpm/c.tpm"}, true},
             {"d", false, {"tds/texmf/tpm/package/d.tpm"}, true},
             {"e", true, {"server/texmf/tpm/collection/e.tpm"}, true},
             {"f", false, {"server/texmf-dist/tpm/f.tpm"}, true},
             {"g", false, {"user/tpm/package/g.tpm"}, true},
             {"h", true, {"user/tpm/package/h.tpm"}, false},
             {"i", false, {"tds/tpm/i.tpm", "tds/texmf/tpm/i.zip"}, false},
             {"j", false, {"tds/texmf-dist/tpm/j.tpm", "server/texmf/tpm/j.tpm"}, true},
             {"../k", false, {"tds/texmf/k.tpm"}, false},
         }) {
        SCOPED_TRACE(c.name);
        // Files of earlier cases stay in place; each case uses its own name, so they do not
        // interfere.
        for (const std::string& file : c.files)
            WriteFile(d / file, Tpm(c.name));
        TpmPackage p;
        p.SetElement("Name", c.name);
        if (c.collection)
            p.SetElement("Type", "collection");
        // A failed check must leave this source as it is.
        p.SetSource("/elsewhere/x.tpm");
        EXPECT_EQ(p.IsInstalled(roots), c.installed);
        // The comparison is made after lexically_normal, so separators or dot segments in the
        // joined path do not matter.
        EXPECT_EQ(fs::path(p.Source()).lexically_normal(),
                  c.installed ? d / c.files.front() : fs::path("/elsewhere/x.tpm"));
    }

    TpmPackage p;
    p.SetElement("Name", "n");
    // The path under a root is texmf/tpm/package or texmf/tpm/collection plus the name and .tpm. A
    // root with a trailing slash gets no doubled separator.
    EXPECT_EQ(p.InstalledDescriptionPath("/r"), "/r/texmf/tpm/package/n.tpm");
    p.SetElement("Type", "collection");
    EXPECT_EQ(p.InstalledDescriptionPath("/r/"), "/r/texmf/tpm/collection/n.tpm");
}

TEST(TpmPackageTest, GatherPackagesReadsEverySourceOnce) {
    quire::testing::TempDir dir, temp;
    const TempFolderScope scope(temp.str());
    const fs::path d = dir.path();
    // Wraps a version in a Version element for the body passed to Tpm.
    auto version = [](const std::string& v) { return "<TPM:Version>" + v + "</TPM:Version>\n"; };
    // Installed.
    WriteFile(d / "tds/texmf/tpm/collection/coll.tpm",
              Tpm("coll", "<TPM:Type>collection</TPM:Type>"));
    WriteFile(d / "tds/texmf/tpm/package/inst.tpm", Tpm("inst"));
    WriteFile(d / "tds/texmf-dist/tpm/Zed.TPM", Tpm("Zed"));
    // This file has no DOCTYPE, so it must be skipped rather than listed.
    WriteFile(d / "tds/texmf/tpm/broken.tpm", "<TPM:Name>broken</TPM:Name>");
    WriteFile(d / "prog/texmf/tpm/prog.tpm", Tpm("prog"));
    WriteFile(d / "server/texmf-doc/tpm/srv.tpm", Tpm("srv"));
    WriteFile(d / "user/tpm/package/mine.tpm", Tpm("mine"));
    // Available.
    WriteFile(d / "tds/tpm/packages/avail.tpm", Tpm("avail", version("1.0")));
    WriteFile(d / "tds/tpm/packages/inst.tpm", Tpm("inst"));
    MakeZip(d / "tds/tpm/zipped.zip", {{"tpm/zipped.tpm", Tpm("zipped")}});
    // notes.txt holds a valid description but is not listed, so its .txt name keeps it out.
    WriteFile(d / "tds/tpm/notes.txt", Tpm("notes"));
    WriteFile(d / "prog/tpm/collection/pc.tpm", Tpm("pc"));
    WriteFile(d / "server/texmf/tpm/packages/sp.tpm", Tpm("sp"));
    // Foo and foo differ only in case, and only the first one read, Foo with version 1, is listed.
    WriteFile(d / "repo/Foo.tpm", Tpm("Foo", version("1")));
    WriteFile(d / "repo/tpm/foo.tpm", Tpm("foo", version("2")));
    // Online records are separated by "-----" lines. The leading ID record has no url and lists
    // nothing. The Date line ending in a carriage return must still read as 2005/01/01. avail
    // repeats a folder package, and last has no closing separator.
    WriteFile(d / "online.txt",
              "ID: 17\n-----\nurl: http://host/web1.zip\nName: web1\nDate: 2005/01/01\r\n"
              "Version: 3\nDescription: The first one\nFiles:  web1.sty \n-----\n"
              "url: http://host/avail.zip\nName: avail\nVersion: 9\n-----\n"
              "url: http://host/last.zip\nName: last\n");

    PackageRoots roots;
    roots.tdsPath = (d / "tds").string() + "/";
    roots.programDirectory = (d / "prog").string();
    // The server root is given with a trailing slash and the program root without one.
    roots.serverTree = (d / "server").string() + "/";
    roots.repositoryFolder = (d / "repo").string();
    roots.onlineList = (d / "online.txt").string();
    roots.installTree = (d / "user").string();

    // inst is already installed, so its repository entry is not listed as available; tlweb is
    // listed.
    TlpdbPackage fresh, installed;
    fresh.name = "tlweb";
    installed.name = "inst";
    // Records each call of the busy callback.
    std::vector<bool> busy;
    const PackageLists lists =
        GatherPackages(roots,
                       {TpmPackage::FromRepository(fresh, "http://mirror/archive/tlweb.tar.xz"),
                        TpmPackage::FromRepository(installed, "http://mirror/archive/inst.tar.xz")},
                       [&](bool on) { busy.push_back(on); });
    // The callback is told once that work starts and once that it ends.
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));

    auto names = [](const std::vector<TpmPackage>& list) {
        std::vector<std::string> out;
        for (const TpmPackage& p : list)
            out.push_back(p.Name());
        return out;
    };
    // Both lists are sorted ignoring letter case: a byte order would put Zed before srv and Foo
    // before avail. broken is absent, and the available copies of inst are dropped because inst is
    // installed.
    EXPECT_EQ(names(lists.installed),
              (std::vector<std::string>{"coll", "inst", "mine", "prog", "srv", "Zed"}));
    ASSERT_EQ(names(lists.available), (std::vector<std::string>{"avail", "Foo", "last", "pc", "sp",
                                                                "tlweb", "web1", "zipped"}));
    const auto& available = lists.available;
    EXPECT_EQ(available[0].Version(), "1.0");  // the folder's, met before the online list's
    EXPECT_EQ(available[1].Version(), "1");    // the repository's first file
    EXPECT_EQ(available[2].Source(), "http://host/last.zip");
    // web1 came from the online list, so its source is a web address and its label carries (WEB).
    EXPECT_EQ(available[6].ListLabel(), "web1(WEB) 3 -- 2005/01/01");
    EXPECT_EQ(available[6].Description(), "The first one");
    // A package found inside an archive keeps the archive as its source.
    EXPECT_EQ(available[7].Source(), (d / "tds/tpm/zipped.zip").string());
    EXPECT_TRUE(lists.installed[0].IsCollection());
    // Nothing extracted from zipped.zip is left in TMPDIR.
    EXPECT_EQ(Listing(temp.path()), std::vector<std::string>{});

    // A source without a folder is not the current folder.
    const fs::path before = fs::current_path();
    // The working folder is switched to the one holding Foo.tpm, so listing that folder would show
    // up here. It is restored before the checks, so later tests see the old folder.
    fs::current_path(d / "repo");
    PackageRoots onlyTds;
    onlyTds.tdsPath = roots.tdsPath;
    // This call passes no busy callback, which the signature leaves optional.
    const PackageLists fewer = GatherPackages(onlyTds);
    fs::current_path(before);
    // Without the other roots, mine, prog and srv drop out, and only the TDS available packages
    // remain.
    EXPECT_EQ(names(fewer.installed), (std::vector<std::string>{"coll", "inst", "Zed"}));
    EXPECT_EQ(names(fewer.available), (std::vector<std::string>{"avail", "zipped"}));
}

TEST(TpmPackageTest, RepositoryPackagesWrittenAsDescriptionsReadBackTheSame) {
    // The dependencies mix a plain name, a .ARCH name, platform suffixes, and texlive.infra, whose
    // dot is not followed by a platform.
    TlpdbPackage package;
    package.name = "foo";
    package.category = "Package";
    package.revision = 61234;
    package.shortDescription = " Fonts <b>for</b> you & me ";
    package.depends = {"bar",           "foo.ARCH",    "baz.x86_64-linux",
                       "texlive.infra", "qux.windows", "quux.aarch64-linux"};
    package.runFiles = {"RELOC/tex/latex/foo/foo.sty", "texmf-dist/scripts/foo/foo.pl",
                        "RELOC/fonts/map/dvips/foo/foo.map"};
    package.docFiles = {"RELOC/doc/latex/foo/foo.pdf"};
    package.maps = {{"foo.map", false}, {"foo-mixed.map", true}};
    TlpdbPackage collection;
    collection.name = "collection-foo";
    collection.category = "Collection";
    collection.revision = 7;
    collection.depends = {"foo", "collection-basic"};

    // FromRepository turns the revision into the version and gives no date. It trims the short
    // description and turns its angle brackets into parentheses, while & stays. Requirements keep
    // bar and texlive.infra and drop every .ARCH or platform-suffixed name. A leading RELOC/ in a
    // file path becomes texmf/, other paths are kept, and the lines are joined with newlines.
    const TpmPackage tpm = TpmPackage::FromRepository(package, "http://m/archive/foo.tar.xz");
    EXPECT_EQ(tpm.Name(), "foo");
    EXPECT_EQ(tpm.Version(), "61234");
    EXPECT_EQ(tpm.Date(), "");
    EXPECT_EQ(tpm.Description(), "Fonts (b)for(/b) you & me");
    EXPECT_FALSE(tpm.IsCollection());
    EXPECT_EQ(tpm.Requires(), (std::vector<std::string>{"bar", "texlive.infra"}));
    EXPECT_EQ(tpm.MapFiles(), (std::vector<std::string>{"foo.map", "foo-mixed.map"}));
    EXPECT_EQ(tpm.Element("RunFiles"),
              "texmf/tex/latex/foo/foo.sty\n"
              "texmf-dist/scripts/foo/foo.pl\n"
              "texmf/fonts/map/dvips/foo/foo.map");
    EXPECT_EQ(tpm.Element("DocFiles"), "texmf/doc/latex/foo/foo.pdf");
    EXPECT_EQ(tpm.Source(), "http://m/archive/foo.tar.xz");
    // The repository name is the package name, and a repository package counts as a web package.
    EXPECT_EQ(tpm.RepositoryName(), "foo");
    EXPECT_TRUE(tpm.IsWebPackage());

    const TpmPackage coll = TpmPackage::FromRepository(collection, "/repo/archive/c.tar.xz");
    EXPECT_TRUE(coll.IsCollection());
    // A local archive path still gives a web package, so the flag follows the repository origin,
    // not the URL scheme. The Collection category makes a collection.
    EXPECT_TRUE(coll.IsWebPackage());
    // With no date, the label ends in " -- ".
    EXPECT_EQ(coll.ListLabel(), "collection-foo(WEB) 7 -- ");

    // Writing each package as a description and scanning it back must give the same elements,
    // requirements, map files and documentation. The web flag is not part of the written text, so
    // the copy read back is not a web package.
    for (const TpmPackage* original : {&tpm, &coll}) {
        SCOPED_TRACE(original->Name());
        TpmPackage back;
        ASSERT_TRUE(back.ParseText(original->ToTpmText()));
        EXPECT_EQ(back.Elements(), original->Elements());
        EXPECT_EQ(back.Requires(), original->Requires());
        EXPECT_EQ(back.MapFiles(), original->MapFiles());
        EXPECT_EQ(back.Documentation(), original->Documentation());
        EXPECT_FALSE(back.IsWebPackage());
    }
}

TEST(ZipAccessTest, ListsInArchiveOrderAndExtractsOneEntryWhole) {
    quire::testing::TempDir dir;
    const fs::path d = dir.path();
    // The 300000 bytes come from a generator seeded with 5, so the content is the same on every
    // run and far larger than the other entries.
    std::string big(300000, '\0');
    std::mt19937 random(5);
    for (char& c : big)
        c = char(random());
    // Readme and README differ only in case, A/ is a folder entry, and ../escape.txt climbs out of
    // the archive folder.
    const Entries entries = {{"z/last.txt", "zzz"}, {"A/", ""},           {"A/b.sty", "bbb"},
                             {"Readme", "first"},   {"README", "second"}, {"../escape.txt", "evil"},
                             {"big.bin", big},      {"empty", ""}};
    MakeZip(d / "a.zip", entries);
    std::vector<std::string> names;
    ASSERT_TRUE(ListEntries((d / "a.zip").string(), names));
    std::vector<std::string> expected;
    for (const auto& entry : entries)
        expected.push_back(entry.first);
    // ListEntries reports every name as written, folders and ../ included, in archive order.
    EXPECT_EQ(names, expected);

    const fs::path out = d / "out";
    fs::create_directories(out);
    struct Case {
        std::string entry;
        bool ok;
        std::string data;
    };
    // An exact name wins, so README gives "second". Otherwise the first entry that matches
    // regardless of case is taken: readme gives Readme's "first", and a/B.STY gives A/b.sty.
    // ../escape.txt is written only to the target, a folder entry cannot be extracted, and an
    // empty entry gives an empty file.
    for (const Case& c : std::vector<Case>{{"README", true, "second"},
                                           {"readme", true, "first"},
                                           {"a/B.STY", true, "bbb"},
                                           {"../escape.txt", true, "evil"},
                                           {"big.bin", true, big},
                                           {"empty", true, ""},
                                           {"missing", false, ""},
                                           {"A/", false, ""}}) {
        SCOPED_TRACE(c.entry);
        const fs::path target = out / "target";
        EXPECT_EQ(ExtractEntry((d / "a.zip").string(), c.entry, target.string()), c.ok);
        EXPECT_EQ(fs::exists(target), c.ok);
        if (c.ok) {
            EXPECT_TRUE(ReadFile(target) == c.data);
        }
        // Only the target may appear in out, so no temporary file is left beside it.
        EXPECT_EQ(Listing(out),
                  c.ok ? std::vector<std::string>{"target"} : std::vector<std::string>{});
        fs::remove(target);
    }
    // The ../ entry did not create a file next to the archive.
    EXPECT_FALSE(fs::exists(d / "escape.txt"));

    // A replaced file is whole or untouched.
    const fs::path target = out / "kept.sty";
    // A failed extraction must keep the old file and a successful one must replace it. A target
    // whose folder does not exist fails.
    WriteFile(target, "old");
    EXPECT_FALSE(ExtractEntry((d / "a.zip").string(), "missing", target.string()));
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_TRUE(ExtractEntry((d / "a.zip").string(), "A/b.sty", target.string()));
    EXPECT_EQ(ReadFile(target), "bbb");
    EXPECT_FALSE(ExtractEntry((d / "a.zip").string(), "A/b.sty", (d / "none/x.sty").string()));

    // A damaged archive: cut inside the big entry.
    const std::string whole = ReadFile(d / "a.zip");
    WriteFile(d / "cut.zip", whole.substr(0, whole.size() / 2));
    EXPECT_FALSE(ExtractEntry((d / "cut.zip").string(), "big.bin", target.string()));
    EXPECT_EQ(ReadFile(target), "bbb");
    EXPECT_EQ(Listing(out), std::vector<std::string>{"kept.sty"});

    // A file that starts with PK but is no ZIP fails to list and leaves names empty, though names
    // held the earlier listing. A missing file also fails.
    WriteFile(d / "text.zip", "PK but no archive");
    EXPECT_FALSE(ListEntries((d / "text.zip").string(), names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(ListEntries((d / "nothing.zip").string(), names));
}

}  // namespace
