// Installing fonts into a user tree and typesetting with them through TeX Live.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fonts/core/font_installer.h"
#include "grey_image.h"
#include "packages/core/font_maps.h"
#include "recording_console.h"
#include "shell_tools.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using quire::testing::CoveredShare;
using quire::testing::GreyImage;
using quire::testing::ReadPng;
using namespace quire::fonts;
using namespace quire::testing;

namespace {

// TeX Live's font tree, where the URW Times outline and its AFM are taken from. The tests skip
// when they are missing.
const std::string kUrw = "/usr/share/texlive/texmf-dist/fonts";

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets its own temporary directory holding a user tree, a var tree and the staged
// program directory. FontMaps is wired so that its map files resolve inside this directory.
struct Tree {
    TempDir dir;
    // The user tree where the program puts it for XDG_DATA_HOME=<dir>/data.
    std::string user = dir.str() + "/data/Quire/My TeXMF";
    std::string var = dir.str() + "/texmf-var";
    std::string stage = QUIRE_STAGE_DIR;
    RecordingConsole console;
    // Members are initialised in declaration order, so user, var, stage and console are set before
    // this lambda reads them. The lookup captures this, so a Tree must stay where it was
    // constructed.
    quire::packages::FontMaps maps{[&] {
        quire::packages::FontMapSetup s;
        s.treeList = {user};
        s.userMap = UserMapPath(user);
        s.varTree = var;
        s.programDirectory = stage;
        s.console = &console;
        // The three map names go to fixed files in this tree, and any other name goes to
        // Kpsewhich. The second argument is ignored.
        s.lookup = [this](const std::string& name, bool) {
            if (name == "wynmapfiles.map")
                return stage + "/texmf-wyn/fonts/map/wynmapfiles.map";
            if (name == "user.map")
                return UserMapPath(user);
            if (name == "mapfiles.map")
                return var + "/fonts/map/mapfiles.map";
            return Kpsewhich(name);
        };
        return s;
    }()};

    InstallerSetup Setup() {
        InstallerSetup s;
        s.userTree = user;
        s.berryNames =
            ReadBerryLists(std::string(QUIRE_TEST_DATA) + "/../../data/texmf-wyn/fontname");
        s.console = &console;
        // A TeX name counts as taken if the font maps list it, if TeX Live has its tfm, or if a
        // tfm of that name lies anywhere under the user tree's fonts/tfm. The existence check
        // comes first because a recursive_directory_iterator on a missing directory throws.
        s.nameTaken = [this](const std::string& tex) {
            return maps.Table().Find(tex) != nullptr || !Kpsewhich(tex + ".tfm").empty() ||
                   (fs::exists(user + "/fonts/tfm") && [&] {
                       for (auto& e : fs::recursive_directory_iterator(user + "/fonts/tfm"))
                           if (e.path().filename() == tex + ".tfm")
                               return true;
                       return false;
                   }());
        };
        return s;
    }
    // The command prefix of a TeX program started as the program starts it.
    std::string Env() const {
        // env -i clears the environment so that only these variables reach TeX. The trailing colon
        // in TEXMFCNF lets kpathsea add its default path. The single quotes keep the blank in "My
        // TeXMF" inside one argument.
        return "cd '" + dir.str() + "' && env -i PATH=/usr/bin:/bin HOME='" + dir.str() +
               "' TEXMFCNF='" + stage + "/texmf-wyn/web2c:' TEXMFLOCAL='" + stage +
               "/texmf-wyn' VARTEXMF='" + var + "' MYTEXMF='" + user + "' XDG_DATA_HOME='" +
               dir.str() + "/data' QUIRE_CONFIG_HOME='" + dir.str() + "/config' ";
    }
};

bool Staged() {
    // The staged map list marks a program directory ready for the integration tests.
    return fs::exists(std::string(QUIRE_STAGE_DIR) + "/texmf-wyn/fonts/map/wynmapfiles.map");
}

}  // namespace

TEST(FontInstaller, Type1FontWithAfmTypesetsAndIsEmbeddedByDvips) {
    if (!Staged())
        GTEST_SKIP() << "program directory not staged";
    if (!fs::exists(kUrw + "/type1/urw/times/utmr8a.pfb"))
        GTEST_SKIP() << "no URW fonts";
    Tree t;
    const std::string folder = t.dir.str() + "/in";
    fs::create_directories(folder);
    fs::copy_file(kUrw + "/type1/urw/times/utmr8a.pfb", folder + "/times.pfb");
    fs::copy_file(kUrw + "/afm/urw/times/utmr8a.afm", folder + "/times.afm");
    InstallerSetup setup = t.Setup();

    // The AFM beside the outline is found from the outline's path.
    auto font = PrepareFontFile(folder + "/times.pfb", setup);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->metricsSource, kMetricsAfm);
    EXPECT_EQ(font->texName, "utmr8r");  // Berry name utmr8a, re-encoded
    EXPECT_TRUE(font->reencoded);
    EXPECT_EQ(font->foundry, "urw");
    EXPECT_EQ(font->postScriptName, "NimbusRomNo9L-Regu");

    // TeX Live has a utmr8r already: it is not replaced.
    InstallResult refused = InstallFont(*font, setup);
    // TeX Live's existing utmr8r.tfm makes nameTaken true. The refusal happens before anything is
    // written, so neither the fonts directory nor the user map exists.
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.message.find("exists already"), std::string::npos);
    EXPECT_FALSE(fs::exists(t.user + "/fonts"));
    EXPECT_FALSE(fs::exists(UserMapPath(t.user)));

    font->texName = "xutmr8r";
    InstallResult r = InstallFont(*font, setup);
    ASSERT_TRUE(r.ok) << r.message << t.console.Text();
    // The outline keeps the Berry "8a" base under the new prefix and is filed under the foundry,
    // while the tfm carries the re-encoded "8r" name.
    EXPECT_EQ(r.outline, t.user + "/fonts/pfb/urw/xutmr8a.pfb");
    EXPECT_EQ(r.tfm, t.user + "/fonts/tfm/urw/xutmr8r.tfm");
    EXPECT_EQ(
        Slurp(UserMapPath(t.user)),
        "xutmr8r NimbusRomNo9L-Regu \" TeXBase1Encoding ReEncodeFont \" <8r.enc <xutmr8a.pfb\n");
    // The metrics are afm2tfm's for the TeXBase1 encoding.
    EXPECT_NE(Shell("tftopl '" + r.tfm + "'").find("(CODINGSCHEME TEXBASE1ENCODING)"),
              std::string::npos);
    // Installing the same name again is refused.
    t.maps.RebuildMapList();
    // After the rebuild, the user map is part of the map table, which reports the installed
    // outline for the new name.
    ASSERT_TRUE(t.maps.RegenerateFontMaps());
    EXPECT_FALSE(InstallFont(*font, setup).ok);
    EXPECT_EQ(t.maps.Table().OutlineFile("xutmr8r"), "xutmr8a.pfb");

    // Plain TeX loads the font directly by its TeX name, so typesetting succeeds only if the
    // installed tfm is found.
    std::ofstream(t.dir.str() + "/doc.tex") << "\\font\\x=xutmr8r \\x Hello Type One\\bye\n";
    ASSERT_EQ(RunQuietly(t.Env() + "tex -interaction=batchmode doc.tex"), 0)
        << Slurp(t.dir.str() + "/doc.log");
    ASSERT_EQ(RunQuietly(t.Env() + "dvips -q doc.dvi -o doc.ps"), 0);
    // The BeginFont comment shows that dvips found the outline through the map and embedded it.
    EXPECT_NE(Slurp(t.dir.str() + "/doc.ps").find("%%BeginFont: NimbusRomNo9L-Regu"),
              std::string::npos);
    // The previewer's own renderer draws the new font as Ghostscript (whose glyphs come from
    // FreeType) draws the font dvips embedded: nearly all ink of each lies within one pixel
    // of the other's.
    const std::string log =
        Shell(t.Env() + "'" + t.stage + "/dvirender' --dpi 150 --mono -o page-%d.png doc.dvi 2>&1");
    ASSERT_EQ(RunQuietly(t.Env() + "gs -q -dSAFER -dBATCH -dNOPAUSE -r150 -sDEVICE=pngmono "
                                   "-sOutputFile=gs.png doc.ps"),
              0);
    const GreyImage ours = ReadPng(t.dir.str() + "/page-1.png");
    const GreyImage theirs = ReadPng(t.dir.str() + "/gs.png");
    ASSERT_GT(ours.width, 0) << log;
    ASSERT_GT(theirs.width, 0);
    // The 500-pixel floor keeps two blank pages from passing, since they would cover each other
    // completely.
    long inked = 0;
    EXPECT_GE(CoveredShare(ours, theirs, &inked), 0.97) << log;
    EXPECT_GT(inked, 500) << "the text is not drawn: " << log;
    EXPECT_GE(CoveredShare(theirs, ours), 0.97);
    // The lookup program's search (kpathsea with the program's configuration) finds the outline.
    EXPECT_EQ(Shell(t.Env() + "kpsewhich xutmr8a.pfb"), r.outline + "\n");
}

TEST(FontInstaller, TrueTypeFileGetsSynthesizedMetricsAndIsEmbeddedByPdftex) {
    if (!Staged())
        GTEST_SKIP() << "program directory not staged";
    const std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!fs::exists(ttf))
        GTEST_SKIP() << "no DejaVu fonts";
    Tree t;
    InstallerSetup setup = t.Setup();
    auto font = PrepareFontFile(ttf, setup);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->trueType);
    EXPECT_FALSE(font->reencoded);
    EXPECT_EQ(font->metricsSource, kMetricsSynthesized);
    EXPECT_EQ(font->foundry, "unknown");
    // The file has no Berry name, so its base name is used. The map line and the file names below
    // use it in lower case.
    EXPECT_EQ(font->texName, "DejaVuSans");  // no Berry name: the file's name
    InstallResult r = InstallFont(*font, setup);
    ASSERT_TRUE(r.ok) << r.message << t.console.Text();
    EXPECT_EQ(r.outline, t.user + "/fonts/ttf/unknown/dejavusans.ttf");
    EXPECT_EQ(Slurp(UserMapPath(t.user)), "dejavusans DejaVuSans <<dejavusans.ttf\n");
    t.maps.RebuildMapList();
    ASSERT_TRUE(t.maps.RegenerateFontMaps());

    std::ofstream(t.dir.str() + "/doc.tex")
        << "\\pdfoutput=1 \\font\\x=dejavusans \\x Hello True Type\\bye\n";
    ASSERT_EQ(RunQuietly(t.Env() + "pdftex -interaction=batchmode doc.tex"), 0)
        << Slurp(t.dir.str() + "/doc.log");
    const std::string fonts = Shell("pdffonts '" + t.dir.str() + "/doc.pdf'");
    EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
    // pdffonts lists DejaVuSans, and its embedded column reads "yes".
    EXPECT_NE(fonts.find("yes"), std::string::npos) << fonts;
}

TEST(FontInstaller, DesktopFontKeepsItsOutlineWhereItIs) {
    auto fonts = DesktopTrueTypeFonts();
    ASSERT_FALSE(fonts.empty());
    std::string dejavu;
    for (const auto& f : fonts)
        if (fs::path(f).filename() == "DejaVuSans-Bold.ttf")
            dejavu = f;
    if (dejavu.empty())
        GTEST_SKIP() << "no DejaVu Sans Bold";
    Tree t;
    auto font = PrepareDesktopFont(dejavu);
    ASSERT_TRUE(font);
    // A desktop font gets a synthesized TeX name instead of its file name.
    EXPECT_EQ(font->texName, "dejvsb");
    EXPECT_EQ(font->foundry, "windows");
    InstallerSetup setup = t.Setup();
    setup.programDirectory = t.stage;
    InstallResult r = InstallFont(*font, setup);
    ASSERT_TRUE(r.ok) << r.message << t.console.Text();
    // The outline is referenced where it already lies. Only the tfm is written into the user tree,
    // and no ttf directory is made.
    EXPECT_EQ(r.outline, dejavu);
    EXPECT_EQ(r.tfm, t.user + "/fonts/tfm/user/dejvsb.tfm");
    EXPECT_EQ(Slurp(UserMapPath(t.user)), "dejvsb DejaVuSans-Bold <<DejaVuSans-Bold.ttf\n");
    EXPECT_FALSE(fs::exists(t.user + "/fonts/ttf"));
}

TEST(FontInstaller, NoFontIsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    std::ofstream(dir.str() + "/fake.ttf") << "not a font";
    InstallerSetup setup;
    setup.userTree = dir.str() + "/tree";
    // Neither entry point accepts a file that is not a font, and the user tree is never created.
    EXPECT_FALSE(PrepareFontFile(dir.str() + "/fake.ttf", setup));
    EXPECT_FALSE(PrepareDesktopFont(dir.str() + "/fake.ttf"));
    EXPECT_FALSE(fs::exists(setup.userTree));
}

// Metrics that lie beside the font are taken as they are; the outline keeps its extension.
TEST(FontInstaller, TfmBesideTheFontIsCopied) {
    const std::string pfb = kUrw + "/type1/urw/times/utmr8a.pfb";
    const std::string tfm = Kpsewhich("utmr8r.tfm");
    if (!fs::exists(pfb) || tfm.empty())
        GTEST_SKIP() << "no URW fonts";
    Tree t;
    const std::string folder = t.dir.str() + "/in";
    fs::create_directories(folder);
    fs::copy_file(pfb, folder + "/Times.PFB");
    fs::copy_file(tfm, folder + "/Times.tfm");
    InstallerSetup setup = t.Setup();
    auto font = PrepareFontFile(folder + "/Times.PFB", setup);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->metricsSource, kMetricsTfm);
    EXPECT_FALSE(font->trueType);
    // The capitalised name is lower-cased in the installed file names, while the outline keeps its
    // upper-case extension.
    font->texName = "Yutmr8r";
    font->foundry = "../../escape";
    InstallResult r = InstallFont(*font, setup);
    ASSERT_TRUE(r.ok) << r.message << t.console.Text();
    // The "../" parts of the foundry are dropped, so the outline stays inside the user tree under
    // "escape".
    EXPECT_EQ(r.outline, t.user + "/fonts/pfb/escape/yutmr8a.PFB");
    // Metrics found beside the font are copied byte for byte.
    EXPECT_EQ(Slurp(r.tfm), Slurp(tfm));
    EXPECT_EQ(
        Slurp(UserMapPath(t.user)),
        "yutmr8r NimbusRomNo9L-Regu \" TeXBase1Encoding ReEncodeFont \" <8r.enc <yutmr8a.PFB\n");
}
