// Installing and removing packages: descriptions with their files in a folder, ZIP packages,
// package files opened from anywhere, and TeX Live repository packages served by a real
// server on the loopback address from a repository the test builds and signs.
#include "packages/core/package_installer.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "http_server.h"
#include "recording_console.h"
#include "scripted_prompter.h"
#include "temp_dir.h"
#include "test_gpg.h"
#include "test_repository.h"

using namespace quire::packages;
using quire::testing::HttpServer;
using quire::testing::RecordingConsole;
using quire::testing::RepoPackage;
using quire::testing::ScriptedPrompter;
using quire::testing::TempDir;
using quire::testing::TestGpg;
using quire::testing::TestRepository;
namespace fs = std::filesystem;

namespace {

void Put(const fs::path& path, const std::string& text) {
    // The parent folders are created first so a deep path can be written in one call. Binary mode
    // keeps the bytes exactly as Read will compare them.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file and folder below root, relative, with the size of files.
std::set<std::string> Snapshot(const fs::path& root) {
    // Folders are listed with a trailing "/" and files with their size, and a missing root gives
    // an empty set. Comparing two snapshots therefore catches added, removed or resized entries,
    // but not a change of content that keeps the size.
    std::set<std::string> out;
    if (!fs::exists(root))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out.insert(fs::relative(e.path(), root).string() +
                   (e.is_regular_file() ? " " + std::to_string(e.file_size()) : "/"));
    return out;
}

// Builds a minimal TPM description. runFiles is newline-separated text inserted as it stands, each
// entry of needs becomes one Requires element, and an addMap step is written only when maps is not
// empty.
std::string Tpm(const std::string& name, const std::vector<std::string>& needs,
                const std::string& runFiles, const std::string& docFiles = "",
                const std::string& maps = "") {
    std::string text =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE rdf:RDF SYSTEM \"../../tpm.dtd\">\n"
        "<rdf:RDF><rdf:Description about=\"x\">\n<TPM:Name>" +
        name + "</TPM:Name>\n<TPM:Version>1.0</TPM:Version>\n<TPM:Date>2022/01/01</TPM:Date>\n" +
        "<TPM:RunFiles size=\"1\">\n" + runFiles + "</TPM:RunFiles>\n<TPM:DocFiles>" + docFiles +
        "</TPM:DocFiles>\n<TPM:Requires>\n";
    for (const auto& r : needs)
        text += "<TPM:Package name=\"" + r + "\"/>\n";
    text += "</TPM:Requires>\n<TPM:Installation>\n";
    if (!maps.empty())
        text += "<TPM:Execute function=\"addMap\" parameter=\"" + maps + "\"/>\n";
    text += "</TPM:Installation>\n</rdf:Description></rdf:RDF>\n";
    return text;
}

// A ZIP archive with the given entries, written with libarchive.
void Zip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    fs::create_directories(path.parent_path());
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_filename(a, path.c_str());
    // Each entry is a regular file with permissions 0644. Its size is set on the entry before the
    // header is written, and its data follows in one write.
    for (const auto& [name, data] : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_size(e, la_int64_t(data.size()));
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_write_header(a, e);
        archive_write_data(a, data.data(), data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// Answers OK to everything and keeps the texts.
class LenientPrompter : public ScriptedPrompter {
public:
    // Returns OK whatever buttons are offered, and keeps each text in order so a test can check
    // what the user would have seen.
    int MessageBox(const std::string& text, const std::string&, quire::platform::Buttons,
                   quire::platform::Icon) override {
        texts.push_back(text);
        return quire::platform::kOk;
    }
    std::vector<std::string> texts;
};

// tds serves as both the TeX tree root and the program directory, and local is the per-user data
// folder. repo is created only when a test first writes into it.
class InstallerTest : public ::testing::Test {
protected:
    InstallerTest() {
        tds = m_dir.path() / "prog";
        local = m_dir.path() / "local";
        repo = m_dir.path() / "repo";
        fs::create_directories(tds / "texmf");
        fs::create_directories(local);
    }
    // Each call builds a fresh setup over the same folders and the shared console. The prompter is
    // read from activePrompter at call time, so a test must switch activePrompter before calling
    // this. Database regeneration is only counted.
    InstallerSetup MakeSetup() {
        InstallerSetup s;
        s.roots.tdsPath = tds.string();
        s.roots.programDirectory = tds.string();
        s.roots.repositoryFolder = repo.string();
        s.localDataPath = local.string();
        s.prompter = activePrompter;
        s.console = &console;
        s.regenerateDatabases = [this] { ++regenerations; };
        return s;
    }
    // A description in the repository folder's texmf/tpm/packages with its run files.
    void RepoTpm(const std::string& name, const std::vector<std::string>& needs) {
        // The run-file list names both the .sty and the description itself, so installing the
        // package also copies its description.
        const std::string sty = "texmf/tex/latex/" + name + "/" + name + ".sty";
        Put(repo / sty, "\\ProvidesPackage{" + name + "}\n");
        Put(repo / "texmf/tpm/packages" / (name + ".tpm"),
            Tpm(name, needs, sty + "\ntexmf/tpm/packages/" + name + ".tpm\n"));
    }

    TempDir m_dir;
    fs::path tds, local, repo;
    ScriptedPrompter prompter;
    quire::platform::Prompter* activePrompter = &prompter;
    RecordingConsole console;
    int regenerations = 0;
};

// Only the tree and data paths are set, because Target, SourceFolder and PackageFileName are
// checked on names alone.
TEST(PackageInstallerNames, TargetsSourceFoldersAndStoreNames) {
    InstallerSetup s;
    s.roots.tdsPath = "/opt/q";
    s.localDataPath = "/home/u/.local/share/Quire";
    PackageInstaller installer(s);
    // texmf, texmf-dist and texmf-doc all land in tdsPath/texmf, and the plural tpm folders become
    // singular. templates go under localDataPath. A wrong case, leading spaces, "..", an absolute
    // path or a bare "texmf/" gives an empty target.
    const std::pair<const char*, const char*> targets[] = {
        {"texmf/tex/latex/foo/foo.sty", "/opt/q/texmf/tex/latex/foo/foo.sty"},
        // The system's tree behind "texmf-dist" is never written.
        {"texmf-dist/tex/latex/foo/foo.sty", "/opt/q/texmf/tex/latex/foo/foo.sty"},
        {"texmf-doc/doc/foo.pdf", "/opt/q/texmf/doc/foo.pdf"},
        {"texmf/tpm/packages/foo.tpm", "/opt/q/texmf/tpm/package/foo.tpm"},
        {"texmf/tpm/collections/c.tpm", "/opt/q/texmf/tpm/collection/c.tpm"},
        {"templates/article/a.tex", "/home/u/.local/share/Quire/templates/article/a.tex"},
        {"Texmf/tex/x.sty", ""},
        {"  texmf/tex/x.sty", ""},
        {"doc/readme", ""},
        {"texmf/../../etc/passwd", ""},
        {"texmf/tex/../../../x", ""},
        {"/texmf/tex/x.sty", ""},
        {"texmf/", ""},
    };
    for (auto [path, target] : targets)
        EXPECT_EQ(installer.Target(path), target) << path;

    // The expected folders end just before the description's texmf, tpm or texmfiles part, and a
    // user name that merely contains "tpm" is not taken for one. With none of these parts, the
    // result is the file's own folder.
    EXPECT_EQ(PackageInstaller::SourceFolder("/repo/texmf/tpm/package/foo.tpm"), "/repo");
    EXPECT_EQ(PackageInstaller::SourceFolder("/repo/tpm/foo.tpm"), "/repo");
    EXPECT_EQ(PackageInstaller::SourceFolder("/home/tpmuser/texmfiles/x/foo.tpm"), "/home/tpmuser");
    EXPECT_EQ(PackageInstaller::SourceFolder("/cd/foo.tpm"), "/cd");

    // The copy number is dropped whether it is in parentheses or brackets, yet "foo(12).zip"
    // without a folder is expected back unchanged.
    EXPECT_EQ(PackageFileName("/dl/foo(2).zip"), "foo.zip");
    EXPECT_EQ(PackageFileName("/dl/foo[1].zip.tpm"), "foo.zip.tpm");
    EXPECT_EQ(PackageFileName("foo(12).zip"), "foo(12).zip");
}

TEST_F(InstallerTest, RequirementsFirstForceReinstallsAndUninstallKeepsWhatOthersNeed) {
    RepoTpm("a", {"b"});
    RepoTpm("b", {});
    RepoTpm("c", {"b"});
    // A template file and a description whose folder uses the old plural name.
    Put(repo / "templates/article/a.tex", "\\documentclass{article}\n");
    Put(repo / "texmf/tpm/packages/t.tpm",
        Tpm("t", {}, "templates/article/a.tex\ntexmf/tpm/packages/t.tpm\n"));

    PackageInstaller installer(MakeSetup());
    // Gather must run before InstallByName can find packages by name.
    installer.Gather();
    // a requires b, so both are installed, and the description goes to the singular tpm/package
    // folder.
    ASSERT_TRUE(installer.InstallByName("a", false));
    EXPECT_TRUE(fs::exists(tds / "texmf/tex/latex/a/a.sty"));
    EXPECT_TRUE(fs::exists(tds / "texmf/tex/latex/b/b.sty"));
    EXPECT_TRUE(fs::exists(tds / "texmf/tpm/package/a.tpm"));
    EXPECT_TRUE(installer.DatabasesChanged());
    ASSERT_TRUE(installer.InstallByName("t", false));
    EXPECT_TRUE(fs::exists(local / "templates/article/a.tex"));

    // b is installed: installing c leaves it alone, unless forced.
    Put(tds / "texmf/tex/latex/b/b.sty", "% changed by the user\n");
    // Without force, the already-installed requirement b is not copied over, so the user's edit
    // survives.
    ASSERT_TRUE(installer.InstallByName("c", false));
    EXPECT_EQ(Read(tds / "texmf/tex/latex/b/b.sty"), "% changed by the user\n");
    ASSERT_TRUE(installer.InstallByName("c", true));
    EXPECT_EQ(Read(tds / "texmf/tex/latex/b/b.sty"), "\\ProvidesPackage{b}\n");
    // An unknown package name makes InstallByName return false.
    EXPECT_FALSE(installer.InstallByName("none", false));

    // A new installer reads the installed list back from the tree: a, b, c and t.
    PackageInstaller batch(MakeSetup());
    batch.Gather();
    ASSERT_EQ(batch.Lists().installed.size(), 4u);
    // c still needs b.
    batch.Uninstall("a");
    EXPECT_FALSE(fs::exists(tds / "texmf/tex/latex/a"));
    EXPECT_TRUE(fs::exists(tds / "texmf/tex/latex/b/b.sty"));
    // Once c is gone, nothing needs b any more, so b is removed along with its description and its
    // emptied folders.
    batch.Uninstall("c");
    EXPECT_FALSE(fs::exists(tds / "texmf/tex/latex/b"));
    EXPECT_FALSE(fs::exists(tds / "texmf/tpm/package/b.tpm"));
    EXPECT_TRUE(fs::exists(tds / "texmf"));  // the tree itself stays
    // The count is 1: the first installer's installs marked the databases changed but never called
    // FinishChanges. FinishChanges regenerates once for this batch and clears the flag.
    batch.FinishChanges();
    EXPECT_EQ(regenerations, 1);
    EXPECT_FALSE(batch.DatabasesChanged());

    // A missing essential file asks; Cancel stops the installation.
    fs::remove(repo / "texmf/tex/latex/a/a.sty");
    // Gather runs again so the installer sees the repository without a.sty.
    batch.Gather();
    prompter.Expect("Warning: could not copy file:\n " +
                        (repo / "texmf/tex/latex/a/a.sty").string() + "\nto\n" +
                        (tds / "texmf/tex/latex/a/a.sty").string() + "\n",
                    quire::platform::kCancel);
    // Cancel makes the installation fail even when forced, after the prompt has been answered.
    EXPECT_FALSE(batch.InstallByName("a", true));
    EXPECT_TRUE(prompter.AllAnswered()) << console.Text();
    EXPECT_NE(console.Text().find("Warning: could not copy '" +
                                  (repo / "texmf/tex/latex/a/a.sty").string() + "'"),
              std::string::npos);
}

TEST_F(InstallerTest, ZipPackagesAndPackageFilesOpenedFromAnywhere) {
    // The run file is missing from the archive but lies loose beside it.
    const fs::path downloads = m_dir.path() / "Downloads";
    // The archive's name carries a copy number, and its description lists loose.sty, which the
    // archive lacks, together with a document and a map.
    Zip(downloads / "z(2).zip",
        {{"texmf/tpm/package/z.tpm",
          Tpm("z", {}, "texmf/tex/latex/z/z.sty\ntexmf/tex/latex/z/loose.sty\n",
              "texmf/doc/z/z.pdf", "z.map")},
         {"texmf/tex/latex/z/z.sty", "\\ProvidesPackage{z}\n"},
         {"texmf/doc/z/z.pdf", "%PDF"}});
    // The loose file is placed in the tpm folder, where the archive's copy will be stored.
    Put(tds / "tpm/loose.sty", "% loose\n");

    PackageInstaller installer(MakeSetup());
    // The archive is stored as tpm/z.zip without the copy number, and loose.sty is taken from that
    // folder. Installing a package file regenerates the databases itself, as the count of 1 shows.
    ASSERT_TRUE(installer.InstallPackageFile((downloads / "z(2).zip").string(), true));
    EXPECT_TRUE(fs::exists(tds / "tpm/z.zip"));
    EXPECT_EQ(Read(tds / "texmf/tex/latex/z/z.sty"), "\\ProvidesPackage{z}\n");
    EXPECT_EQ(Read(tds / "texmf/tex/latex/z/loose.sty"), "% loose\n");
    EXPECT_TRUE(fs::exists(tds / "texmf/doc/z/z.pdf"));
    EXPECT_EQ(regenerations, 1);

    // Opened again: the store copy exists, so the user is asked; No leaves it.
    prompter.Expect(
        "A package 'z.zip' is already present in Quire.\nWould you like to install this on top "
        "of the existing package?",
        quire::platform::kNo);
    // No makes the second install return false.
    EXPECT_FALSE(installer.InstallPackageFile((downloads / "z(2).zip").string(), true));
    EXPECT_TRUE(prompter.AllAnswered());
}

TEST_F(InstallerTest, ACancelledDownloadLeavesNoFile) {
    // A 1 MiB file served over loopback, large enough for the progress callback to see it arrive
    // in steps.
    Put(m_dir.path() / "www/big.zip", std::string(1 << 20, 'x'));
    HttpServer server(m_dir.path() / "www");
    ASSERT_FALSE(server.Url().empty());
    InstallerSetup s = MakeSetup();
    std::vector<std::string> shown;
    s.progress.show = [&](const std::string& text) { shown.push_back(text); };
    // step returns false once 100000 bytes have arrived, which cancels the download.
    s.progress.step = [](int64_t done, int64_t) { return done < 100000; };
    PackageInstaller installer(s);
    const fs::path target = tds / "tpm/big.zip";
    fs::create_directories(target.parent_path());
    // Download returns false, removes the partial target, and shows the progress text once with
    // the file's base name.
    EXPECT_FALSE(installer.Download(target.string(), server.Url() + "/big.zip"));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(shown, std::vector<std::string>{"Retrieving big.zip"});

    // A web package that cannot be fetched says so.
    TpmPackage web;
    // The source points at a file the server does not have, so the download fails and a single
    // message is expected.
    web.SetSource(server.Url() + "/none.zip");
    prompter.Expect("Download of web package failed");
    EXPECT_FALSE(installer.DownloadWebPackage(web));
    EXPECT_TRUE(prompter.AllAnswered());
}

// The keyring helper and both keys are made once for the whole suite, and SetUp stops a test early
// if key creation gave an empty key. Each test gets its own www folder, served by a fresh server.
class RepositoryInstallTest : public InstallerTest {
protected:
    static void SetUpTestSuite() {
        s_gpg = new TestGpg;
        s_key = s_gpg->MakeKey("repo");
        s_other = s_gpg->MakeKey("other");
    }
    static void TearDownTestSuite() {
        delete s_gpg;
        s_gpg = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(s_key.empty());
        www = m_dir.path() / "www";
        fs::create_directories(www);
        server = std::make_unique<HttpServer>(www);
        ASSERT_FALSE(server->Url().empty());
    }
    // The file path is relative to the tree, with no texmf prefix.
    RepoPackage Package(const std::string& name, std::vector<std::string> depends = {}) {
        RepoPackage p;
        p.name = name;
        p.depends = std::move(depends);
        p.files["tex/latex/" + name + "/" + name + ".sty"] = "\\ProvidesPackage{" + name + "}\n";
        return p;
    }
    // Installs name from a repository at location with keys; the installer's result.
    bool Install(const std::string& location, const std::string& name,
                 std::vector<std::string> keys = {}) {
        // Each call builds a new repository source and installer, replacing the previous ones, and
        // keeps them as members so the test can query them afterwards. The release is fixed at
        // 2022, and the suite's repo key is the only keyring unless keys are given.
        OpenOnDemandRepository::Config c;
        c.location = location;
        c.workFolder = (m_dir.path() / "work").string();
        c.keyrings = keys.empty() ? std::vector<std::string>{s_key} : keys;
        c.release = 2022;
        c.console = &console;
        // Pretends the system's TeX Live has exactly the files named in systemFiles, giving a path
        // under its tree for those and an empty string for anything else.
        c.findFile = [this](const std::string& file) {
            return systemFiles.count(file) ? "/usr/share/texlive/texmf-dist/tex/" + file
                                           : std::string();
        };
        source = std::make_unique<OpenOnDemandRepository>(c);
        InstallerSetup s = MakeSetup();
        s.repository = source.get();
        installer = std::make_unique<PackageInstaller>(s);
        installer->Gather();
        return installer->InstallByName(name, false);
    }

    static TestGpg* s_gpg;
    static std::string s_key, s_other;
    fs::path www;
    std::unique_ptr<HttpServer> server;
    std::set<std::string> systemFiles;
    std::unique_ptr<OpenOnDemandRepository> source;
    std::unique_ptr<PackageInstaller> installer;
};

TestGpg* RepositoryInstallTest::s_gpg = nullptr;
std::string RepositoryInstallTest::s_key, RepositoryInstallTest::s_other;

TEST_F(RepositoryInstallTest, InstallsAPackageWithItsRequirementAndRemovesBoth) {
    TestRepository r(www / "tlnet");
    // foo depends on bar, on sysdep and on foo.ARCH. The console messages expected below show
    // sysdep skipped as present on the system and foo.ARCH skipped as binaries.
    r.Add(Package("foo", {"bar", "sysdep", "foo.ARCH"}));
    r.Add(Package("bar"));
    r.Add(Package("sysdep"));
    RepoPackage fonts = Package("fontpkg");
    fonts.files["fonts/map/dvips/fontpkg/fontpkg.map"] = "fontpkgr FontPkg-Regular <fontpkg.pfb\n";
    fonts.maps = {"fontpkg.map"};
    r.Add(fonts);
    ASSERT_TRUE(r.Write(s_gpg, "repo"));
    // Setting systemFiles here, before Install, makes the lookup report sysdep.sty as already
    // present.
    systemFiles = {"sysdep.sty"};

    ASSERT_TRUE(Install(server->Url() + "/tlnet", "foo")) << console.Text();
    const fs::path tree = tds / "texmf";
    EXPECT_EQ(Read(tree / "tex/latex/foo/foo.sty"), "\\ProvidesPackage{foo}\n");
    EXPECT_TRUE(fs::exists(tree / "tex/latex/bar/bar.sty"));
    // The system's TeX Live has sysdep already, and binaries are not installed.
    EXPECT_FALSE(fs::exists(tree / "tex/latex/sysdep"));
    EXPECT_NE(console.Text().find("sysdep: provided by the installed TeX Live"), std::string::npos)
        << console.Text();
    EXPECT_NE(console.Text().find("foo.ARCH: binaries are not installed"), std::string::npos);

    // The descriptions are where the installed list finds them, as repository packages.
    PackageInstaller again(MakeSetup());
    again.Gather();
    std::vector<std::string> installed;
    for (const auto& p : again.Lists().installed)
        installed.push_back(p.Name());
    EXPECT_EQ(installed, (std::vector<std::string>{"bar", "foo"}));
    EXPECT_EQ(again.Lists().installed[1].Requires(), (std::vector<std::string>{"bar", "sysdep"}));
    EXPECT_TRUE(installer->DatabasesChanged());

    // Uninstalling foo also removes bar, which nothing else needs, leaving no entry at all below
    // the tree.
    again.Uninstall("foo");
    EXPECT_EQ(Snapshot(tree), std::set<std::string>{}) << "everything removed";

    // A map file of the package is registered with the font maps.
    ASSERT_TRUE(Install(server->Url() + "/tlnet", "fontpkg")) << console.Text();
    EXPECT_TRUE(fs::exists(tree / "fonts/map/dvips/fontpkg/fontpkg.map"));
    EXPECT_TRUE(installer->FontMapsChanged());
}

TEST_F(RepositoryInstallTest, BadRepositoriesAndContainersAreRefusedAndLeaveTheTreeAsItWas) {
    Put(tds / "texmf/tex/latex/mine/mine.sty", "% the user's own\n");
    // The user's own file is part of the snapshot, so each refused install must leave it and every
    // other entry untouched.
    const auto before = Snapshot(tds);
    LenientPrompter lenient;
    activePrompter = &lenient;
    // A file outside any repository, which the escaping entries below try to overwrite.
    Put(www / "outside.sty", "% outside\n");
    struct Case {
        const char* what;
        std::function<std::string()> make;  // returns the repository address
        const char* message;
    };
    // Builds a repository under www/folder holding bar and the given foo, signed with the named
    // key, and returns its address.
    auto repository = [&](const std::string& folder, RepoPackage evil, const char* key) {
        TestRepository r(www / folder);
        r.Add(Package("bar"));
        r.Add(std::move(evil));
        EXPECT_TRUE(r.Write(s_gpg, key));
        return server->Url() + "/" + folder;
    };
    const Case cases[] = {
        {"changed container",
         [&] {
             std::string url = repository("changed", Package("foo", {"bar"}), "repo");
             // Appends a line to foo.sty in the source that the repository helper keeps beside the
             // repository, then rebuilds the container after the database was signed, so its
             // checksum no longer matches.
             std::system(("cd '" + (www / "changed-src/foo").string() +
                          "' && echo '% changed' >> RELOC/tex/latex/foo/foo.sty && tar -cJf '" +
                          (www / "changed/archive/foo.tar.xz").string() + "' RELOC tlpkg")
                             .c_str());
             return url;
         },
         "foo.tar.xz"},
        {"untrusted signature",
         [&] { return repository("untrusted", Package("foo", {"bar"}), "other"); },
         "is not trusted"},
        {"dot-dot entry",
         [&] {
             RepoPackage evil = Package("foo", {"bar"});
             // tar's -P option keeps leading "/" and ".." in entry names, so the container holds
             // an entry aimed outside the tree.
             evil.extraTarArguments = "-P ../../outside.sty";
             return repository("dots", evil, "repo");
         },
         "has an entry outside the tree"},
        {"absolute entry",
         [&] {
             RepoPackage evil = Package("foo", {"bar"});
             evil.extraTarArguments = "-P '" + (www / "outside.sty").string() + "'";
             return repository("absolute", evil, "repo");
         },
         "has an entry outside the tree"},
        {"truncated download",
         [&] {
             repository("cut", Package("foo", {"bar"}), "repo");
             return server->Url() + "/cut-containers/cut";
         },
         "the connection closed before the whole file arrived"},
    };
    for (const Case& c : cases) {
        // The console and dialog texts are cleared per case, so each message check sees only that
        // case's output.
        console.Clear();
        lenient.texts.clear();
        const std::string url = c.make();
        EXPECT_FALSE(Install(url, "foo")) << c.what;
        // A refused container is shown to the user as well as written to the console.
        if (source->Repository()) {
            EXPECT_TRUE(lenient.texts.size() == 1 &&
                        lenient.texts[0].rfind("Could not install ", 0) == 0)
                << c.what;
        }
        EXPECT_NE(console.Text().find(c.message), std::string::npos) << c.what << "\n"
                                                                     << console.Text();
        // Every case must leave the tree exactly as it was and the outside file unchanged.
        EXPECT_EQ(Snapshot(tds), before) << c.what;
        EXPECT_EQ(Read(www / "outside.sty"), "% outside\n");
    }
}

}  // namespace
