// The missing-file database: the lookup's blank-delimited matching, the identifier on its
// first line, and the database and lists written from a repository's package database.

#include "packages/core/jitdb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "packages/core/tpm_package.h"
#include "platform/config_store.h"
#include "recording_console.h"
#include "temp_dir.h"

using namespace quire;
using namespace quire::packages;
using quire::testing::RecordingConsole;
using quire::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// Creates parent folders before writing. Binary mode keeps the CR LF lines of the lookup test as
// given.
void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Reads the whole file as one string; a file that cannot be opened gives an empty string.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class JitDbTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so m_dir exists before the store is placed
    // under it, and the store exists before the profile that takes it.
    JitDbTest() : m_store(m_dir.path() / "config"), m_profile(m_store) {}

    TempDir m_dir;
    platform::ConfigStore m_store;
    app::Profile m_profile;
    RecordingConsole m_console;
};

}  // namespace

// Each record starts with a '-' line, and its url and Name lines give the address and package.
// Name keeps only its first word, so "alpha and more" gives alpha, and url drops what follows a
// blank. A file name matches only when it is whole, with the same case, and has a blank before and
// after it in a Files line.
TEST_F(JitDbTest, LookupMatchesWholeNamesBetweenBlanks) {
    const std::string db = (m_dir.path() / "jitdb.txt").string();
    WriteText(db,
              "ID: test\n"
              "Files:  orphan.sty \n"  // before any "Name: ": names no package
              "-\n"
              "url: http://host/archive/alpha.tar.xz trailing words\n"
              "Name: alpha and more\n"
              "Date: \n"
              "Files:  alpha.sty common.tex last.sty\n"
              "-\r\n"
              "url: /repo/archive/beta.tar.xz\r\n"
              "Name: beta\r\n"
              "Files:  xalpha.sty beta.cls common.tex last.sty.bak \r\n");
    struct Case {
        std::string name, package, address;
    } cases[] = {
        {"alpha.sty", "alpha", "http://host/archive/alpha.tar.xz"},
        {"common.tex", "alpha", "http://host/archive/alpha.tar.xz"},  // the first record wins
        {"last.sty", "", ""},  // the last name of a list without a blank after it
        {"lpha.sty", "", ""},  // the tail of a longer name
        {"xalpha.sty", "beta", "/repo/archive/beta.tar.xz"},
        {"beta.cls", "beta", "/repo/archive/beta.tar.xz"},  // CR LF lines
        {"orphan.sty", "", ""},
        {"Alpha.sty", "", ""},
        {"", "", ""},
    };
    // The empty name finds nothing, even though Files lines contain pairs of blanks.
    for (const Case& c : cases) {
        const MissingFileMatch match = LookupMissingFile(db, c.name, m_console);
        EXPECT_EQ(match.package, c.package) << c.name;
        EXPECT_EQ(match.address, c.address) << c.name;
    }
    // Results are keyed by name. Duplicates collapse and names not found are left out, so four
    // requests give two entries.
    auto several =
        LookupMissingFiles(db, {"beta.cls", "last.sty", "alpha.sty", "beta.cls"}, m_console);
    ASSERT_EQ(several.size(), 2u);
    EXPECT_EQ(several["alpha.sty"].package, "alpha");
    EXPECT_EQ(several["beta.cls"].package, "beta");
    // Names that are not found write nothing to the console.
    EXPECT_EQ(m_console.Text(), "");

    // A database that cannot be opened gives no match and one console line with its path.
    EXPECT_FALSE(LookupMissingFile(db + ".gone", "alpha.sty", m_console).Found());
    EXPECT_EQ(m_console.Text(), "Can't open jit db: " + db + ".gone\n");
}

// The first line must start with "ID: " in exactly that case and with the blank. The value runs to
// the end of the line without CR and is stored under Settings/JitDbId.
TEST_F(JitDbTest, IdentifierOfTheFirstLine) {
    const std::string db = (m_dir.path() / "jitdb.txt").string();
    struct Case {
        std::string firstLine, id, console;
    } cases[] = {
        {"ID: r100 w1 /repo\n-\n", "r100 w1 /repo", ""},
        {"ID: r100 w1 /repo\r\nName: x\n", "r100 w1 /repo", ""},
        {"ID:r100\n", "", "No jitdb ID\n"},
        {"Id: r100\n", "", "No jitdb ID\n"},
        {"", "", "No jitdb ID\n"},
        {"ID: " + std::string(300, 'x') + "\n", std::string(251, 'x'), ""},  // 255 characters
    };
    for (const Case& c : cases) {
        WriteText(db, c.firstLine);
        // Clearing the stored identifier keeps the switch message out of every case: with an empty
        // stored value, reading a new identifier prints nothing.
        m_profile.PutString("Settings", "JitDbId", "");
        // A fresh console per case, so each expectation sees only that case's output.
        RecordingConsole console;
        // The first line is read up to 255 characters. "ID: " takes 4 of them, leaving 251 of the
        // 300 x characters.
        EXPECT_EQ(ReadMissingFileDatabaseId(db, m_profile, console), c.id) << c.firstLine;
        EXPECT_EQ(console.Text(), c.console) << c.firstLine;
        EXPECT_EQ(m_profile.GetString("Settings", "JitDbId", ""), c.id) << c.firstLine;
    }

    // A new identifier replaces the stored one with a console line; the same one says nothing.
    WriteText(db, "ID: new one\n");
    m_profile.PutString("Settings", "JitDbId", "old one");
    EXPECT_EQ(ReadMissingFileDatabaseId(db, m_profile, m_console), "new one");
    // The second read finds the stored identifier already equal, so the switch message appears
    // once.
    EXPECT_EQ(ReadMissingFileDatabaseId(db, m_profile, m_console), "new one");
    EXPECT_EQ(m_console.Text(), "Switching archives from: old one to: new one\n");
    EXPECT_EQ(m_profile.GetString("Settings", "JitDbId", ""), "new one");

    // With the file gone, the identifier read is empty and the error goes to the console, while
    // the stored identifier is kept.
    fs::remove(db);
    EXPECT_EQ(ReadMissingFileDatabaseId(db, m_profile, m_console), "");
    EXPECT_EQ(m_console.Text(),
              "Switching archives from: old one to: new one\nCan't open jitdb: " + db + "\n");
    EXPECT_EQ(m_profile.GetString("Settings", "JitDbId", ""), "new one");
}

namespace {

// A repository database: the configuration record, packages with classes and styles (one
// name in two folders, a description with the list separator), a binary package, a package
// that is not relocatable and a collection without files.
std::string RepositoryDatabase(int configRevision, int extraRevision) {
    // The configuration record's own revision line is blank, and its revision comes from the
    // depend line revision/N. The second argument sets geometry's revision, while the other
    // packages stay at 900 or below.
    return "name 00texlive.config\n"
           "category ConfigFile\n"
           "revision \n"
           "depend release/2022\n"
           "depend revision/" +
           std::to_string(configRevision) +
           "\n\n"
           "name base\n"
           "category Package\n"
           "revision 900\n"
           "shortdesc The basic classes\n"
           "relocated 1\n"
           "runfiles size=4\n"
           " RELOC/tex/latex/base/article.cls\n"
           " RELOC/tex/latex/base/report.cls\n"
           " RELOC/tex/latex/base/size10.clo\n"
           " RELOC/tex/latex/base/ifthen.sty\n"
           "\n"
           "name geometry\n"
           "category Package\n"
           "revision " +
           std::to_string(extraRevision) +
           "\n"
           "shortdesc Page | layout \n"
           "relocated 1\n"
           "runfiles size=3\n"
           " RELOC/tex/latex/geometry/geometry.sty\n"
           " RELOC/tex/latex/geometry/geometry.cfg\n"
           " RELOC/tex/latex/geometry/old/geometry.sty\n"
           "\n"
           "name odd\n"
           "category Package\n"
           "revision 5\n"
           "shortdesc Odd styles\n"
           "relocated 1\n"
           "runfiles size=2\n"
           " RELOC/tex/latex/odd/ifthen.sty\n"
           " RELOC/tex/latex/odd/oddclass.cls\n"
           "\n"
           "name odd.x86_64-linux\n"
           "category Package\n"
           "revision 5\n"
           "binfiles arch=x86_64-linux size=1\n"
           " bin/x86_64-linux/odd\n"
           "\n"
           "name fixed\n"
           "category Package\n"
           "revision 6\n"
           "shortdesc Not relocatable\n"
           "runfiles size=1\n"
           " texmf-dist/tex/latex/fixed/fixed.sty\n"
           "\n"
           "name collection-basic\n"
           "category Collection\n"
           "revision 7\n"
           "depend base\n";
}

}  // namespace

TEST_F(JitDbTest, WrittenFromTheRepositoryDatabase) {
    Tlpdb db;
    std::string error;
    ASSERT_TRUE(db.Read(RepositoryDatabase(500, 1234), error)) << error;
    // The identifier is r followed by the highest of the configuration's revision/N and every
    // package revision, then w1 and the repository. 500 against geometry's 1234 gives r1234, and a
    // configuration at 5000 gives r5000.
    EXPECT_EQ(MissingFileDatabaseId(db, "/repo"), "r1234 w1 /repo");
    Tlpdb newer;
    ASSERT_TRUE(newer.Read(RepositoryDatabase(5000, 1234), error)) << error;
    EXPECT_EQ(MissingFileDatabaseId(newer, "https://host/tlnet"), "r5000 w1 https://host/tlnet");

    const fs::path tpm = m_dir.path() / "tds/tpm";
    auto address = [](const TlpdbPackage& p) { return "/repo/archive/" + p.name + ".tar.xz"; };
    // Records are written only for base, geometry and odd. The binary package, fixed, which is not
    // relocatable, and the collection without files get none.
    ASSERT_TRUE(WriteMissingFileDatabase(db, address, "r1234 w1 /repo", tpm.string(), error))
        << error;
    // Files holds bare names with a blank before and after each, so the last name is found too.
    // geometry's second geometry.sty, in old/, is written once.
    EXPECT_EQ(ReadText(tpm / "jitdb.txt"),
              "ID: r1234 w1 /repo\n"
              "-\n"
              "url: /repo/archive/base.tar.xz\n"
              "Name: base\n"
              "Date: \n"
              "Version: 900\n"
              "Description: The basic classes\n"
              "Files:  article.cls report.cls size10.clo ifthen.sty \n"
              "-\n"
              "url: /repo/archive/geometry.tar.xz\n"
              "Name: geometry\n"
              "Date: \n"
              "Version: 1234\n"
              "Description: Page | layout \n"
              "Files:  geometry.sty geometry.cfg \n"
              "-\n"
              "url: /repo/archive/odd.tar.xz\n"
              "Name: odd\n"
              "Date: \n"
              "Version: 5\n"
              "Description: Odd styles\n"
              "Files:  ifthen.sty oddclass.cls \n");
    // Class names lose .cls and are sorted, followed by the short description and the package,
    // separated by ||. size10.clo is not listed.
    EXPECT_EQ(ReadText(tpm / "cls.tpi"),
              "article||The basic classes||base\n"
              "oddclass||Odd styles||odd\n"
              "report||The basic classes||base\n");
    // The '|' in geometry's description becomes '/', so it cannot be read as the separator. ifthen
    // appears once, for base, the first package holding it.
    EXPECT_EQ(ReadText(tpm / "pkg.tpi"),
              "geometry||Page / layout||geometry\n"
              "ifthen||The basic classes||base\n");
    EXPECT_EQ(ReadText(tpm / "popcls.tpi"),
              "article||The basic classes||base\n"
              "report||The basic classes||base\n");
    EXPECT_EQ(ReadText(tpm / "poppkg.tpi"),
              "geometry||Page / layout||geometry\n"
              "ifthen||The basic classes||base\n");

    // Every run file of a record is found again; files of other packages are not.
    const std::string jitdb = (tpm / "jitdb.txt").string();
    for (const TlpdbPackage& package : db.Packages()) {
        for (const std::string& file : package.runFiles) {
            // Every run file here has a folder, so rfind finds a slash and the +1 starts at the
            // bare name.
            const std::string name = file.substr(file.rfind('/') + 1);
            const MissingFileMatch match = LookupMissingFile(jitdb, name, m_console);
            // ifthen.sty is in both base and odd and resolves to base, so it is checked once below
            // instead of for each package. geometry's old/geometry.sty still finds geometry.
            if (HasMissingFileRecord(package) && name != "ifthen.sty") {
                EXPECT_EQ(match.package, package.name) << name;
                EXPECT_EQ(match.address, address(package)) << name;
            } else if (!HasMissingFileRecord(package)) {
                EXPECT_FALSE(match.Found()) << name;
            }
        }
    }
    EXPECT_EQ(LookupMissingFile(jitdb, "ifthen.sty", m_console).package, "base");
    EXPECT_EQ(m_console.Text(), "");

    // The package lists read the same file as the packages that can be fetched.
    PackageRoots roots;
    // onlineList points GatherPackages at the database just written. The packages that can be
    // fetched are read from it in file order.
    roots.tdsPath = (m_dir.path() / "tds/").string();
    roots.onlineList = jitdb;
    const PackageLists lists = GatherPackages(roots);
    ASSERT_EQ(lists.available.size(), 3u);
    EXPECT_EQ(lists.available[1].Name(), "geometry");
    EXPECT_EQ(lists.available[1].Version(), "1234");
    // Unlike pkg.tpi, this keeps the '|' and the trailing blank.
    EXPECT_EQ(lists.available[1].Description(), "Page | layout ");
    EXPECT_EQ(lists.available[1].Source(), "/repo/archive/geometry.tar.xz");
}

// SetUpMissingFileDatabase compares the identifier in the file with the one computed for the
// repository. It rewrites the database and lists only when they differ, stores the identifier in
// the profile and returns it.
TEST_F(JitDbTest, StartUpWritesOnlyWhenTheRepositoryChanged) {
    Tlpdb db;
    std::string error;
    ASSERT_TRUE(db.Read(RepositoryDatabase(500, 1234), error)) << error;
    auto address = [](const TlpdbPackage& p) { return "/repo/archive/" + p.name + ".tar.xz"; };
    const fs::path tpm = m_dir.path() / "tds/tpm";
    const fs::path jitdb = tpm / "jitdb.txt";

    // No repository and no database: only the message.
    EXPECT_EQ(
        SetUpMissingFileDatabase(nullptr, "/repo", address, tpm.string(), m_profile, m_console),
        "");
    // Without a database, it only tries to read the file, which does not exist yet.
    EXPECT_EQ(m_console.Text(), "Can't open jitdb: " + jitdb.string() + "\n");

    RecordingConsole console;
    EXPECT_EQ(SetUpMissingFileDatabase(&db, "/repo", address, tpm.string(), m_profile, console),
              "r1234 w1 /repo");
    // The first write prints no switch message, because no identifier had been stored.
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(m_profile.GetString("Settings", "JitDbId", ""), "r1234 w1 /repo");
    EXPECT_TRUE(fs::exists(tpm / "poppkg.tpi"));

    // The same edition is not written again.
    WriteText(jitdb, "ID: r1234 w1 /repo\n-\nName: kept\n");
    // The identifier on disk already matches, so the body written by hand survives the call.
    SetUpMissingFileDatabase(&db, "/repo", address, tpm.string(), m_profile, console);
    EXPECT_EQ(ReadText(jitdb), "ID: r1234 w1 /repo\n-\nName: kept\n");

    // The whole repository part must match: the prefix /rep does not, and a missing file is not
    // current.
    EXPECT_TRUE(MissingFileDatabaseIsCurrent(jitdb.string(), "/repo"));
    EXPECT_FALSE(MissingFileDatabaseIsCurrent(jitdb.string(), "/other"));
    EXPECT_FALSE(MissingFileDatabaseIsCurrent(jitdb.string(), "/rep"));
    EXPECT_FALSE(MissingFileDatabaseIsCurrent((tpm / "gone.txt").string(), "/repo"));

    // A new revision is.
    Tlpdb newer;
    ASSERT_TRUE(newer.Read(RepositoryDatabase(500, 1300), error)) << error;
    // geometry at 1300 raises the identifier to r1300, and the stored r1234 differs, so the
    // database is rewritten and the switch is printed.
    EXPECT_EQ(SetUpMissingFileDatabase(&newer, "/repo", address, tpm.string(), m_profile, console),
              "r1300 w1 /repo");
    EXPECT_EQ(console.Text(), "Switching archives from: r1234 w1 /repo to: r1300 w1 /repo\n");
    EXPECT_EQ(LookupMissingFile(jitdb.string(), "geometry.sty", console).package, "geometry");

    // A folder that cannot be made leaves the old database in use.
    const fs::path blocked = m_dir.path() / "file";
    // A plain file blocks creating the tpm folder below it. Both the creation failure and the
    // failed read are reported, the call returns empty and the stored identifier stays r1300.
    WriteText(blocked, "x");
    RecordingConsole failed;
    EXPECT_EQ(SetUpMissingFileDatabase(&db, "/repo", address, (blocked / "tpm").string(), m_profile,
                                       failed),
              "");
    EXPECT_EQ(failed.Text(), "Cannot create jit directory " + (blocked / "tpm").string() +
                                 "\nCan't open jitdb: " + (blocked / "tpm/jitdb.txt").string() +
                                 "\n");
    EXPECT_EQ(m_profile.GetString("Settings", "JitDbId", ""), "r1300 w1 /repo");

    // An identifier longer than the first line can hold is cut, and still recognised.
    const std::string far = "/" + std::string(300, 'x');
    const fs::path farTpm = m_dir.path() / "far/tpm";
    // A slash plus 300 x characters makes an identifier longer than 251 characters, so it is cut
    // to what fits after "ID: ". The cut value still equals the computed identifier and marks the
    // file current.
    const std::string farId =
        SetUpMissingFileDatabase(&newer, far, address, farTpm.string(), m_profile, console);
    EXPECT_EQ(farId.size(), 251u);
    EXPECT_EQ(farId, MissingFileDatabaseId(newer, far));
    EXPECT_TRUE(MissingFileDatabaseIsCurrent((farTpm / "jitdb.txt").string(), far));
}

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Without a repository the lists come from the classes and packages installed in the trees.
TEST(InstalledIndexes, ListsTitleEveryInstalledClassAndPackageOnce) {
    // Each .cls and .sty file found in the trees is listed under its file name, with the folder
    // holding it as package. The title is the bracket text after its Provides line, without the
    // date and version words.
    TempDir dir;
    const fs::path tree = dir.path() / "texmf-dist";
    auto put = [](const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    };
    // The bracket text runs over two lines. Dropping the date and version leaves "Standard LaTeX
    // document class".
    put(tree / "tex/latex/base/article.cls",
        "%% comment\n\\ProvidesClass{article}\n              [2022/07/02 v1.4n\n"
        " Standard LaTeX document class]\n");
    put(tree / "tex/latex/geometry/geometry.sty",
        "\\ProvidesPackage{geometry} % the package\n  [2020/01/02 v5.9 Page layout|margins]\n");
    // A file without a Provides line is still listed, with an empty title.
    put(tree / "tex/latex/odd/odd.sty", "\\def\\x{no provides line}\n");
    // A title without date and version is kept whole, and the package is the folder odd.
    put(tree / "tex/latex/odd/plain.sty", "\\ProvidesPackage{plain}[just a title]\n");
    // A second tree's copy of a name already listed does not replace the first.
    put(dir.path() / "texmf/tex/latex/mine/geometry.sty",
        "\\ProvidesPackage{geometry}[2024/01/01 v9 Another]\n");
    // Not a .cls or .sty file, so it is not listed.
    put(tree / "tex/latex/base/readme.txt", "not a class\n");

    std::string error;
    const fs::path tpm = dir.path() / "tpm";
    // A tree that does not exist does not make the call fail.
    ASSERT_TRUE(WriteInstalledIndexes({tree.string(), (dir.path() / "texmf").string(),
                                       (dir.path() / "none").string()},
                                      tpm.string(), error))
        << error;
    EXPECT_EQ(ReadAll(tpm / "cls.tpi"), "article||Standard LaTeX document class||base\n");
    EXPECT_EQ(ReadAll(tpm / "pkg.tpi"),
              "geometry||Page layout/margins||geometry\nodd||||odd\nplain||just a title||odd\n");
    EXPECT_EQ(ReadAll(tpm / "popcls.tpi"), "article||Standard LaTeX document class||base\n");
    EXPECT_EQ(ReadAll(tpm / "poppkg.tpi"), "geometry||Page layout/margins||geometry\n");
    // Lists taken from the installed trees come without a jitdb.txt.
    EXPECT_FALSE(fs::exists(tpm / "jitdb.txt"));
}

}  // namespace
