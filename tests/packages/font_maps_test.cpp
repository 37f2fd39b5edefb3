/*
 * Tests the font map code: single map lines parsed into entries, the list of map files rebuilt
 * from what is found under the program's trees, and the dvips and pdfTeX maps regenerated from the
 * two list files along with the table built from them. Each fixture test lays out a temporary
 * tree, writes map and package files with Put, builds FontMaps from the shared FontMapSetup and
 * reads the results back with Read to compare whole texts. The setup's lookup closure searches the
 * five trees by file name and counts its calls, and stopLookup only counts its calls. The last
 * test replaces stopLookup so that it calls back into the object under test while a regeneration
 * is running.
 */
#include "packages/core/font_maps.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "scripted_prompter.h"
#include "recording_console.h"

using quire::testing::RecordingConsole;

using namespace quire::packages;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps newlines exactly as written, so whole texts can be compared. A file that
// cannot be opened gives an empty string.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Creates missing parent folders first, because the tests write deep paths into an empty temporary
// directory.
void Put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A program directory with trees, and a lookup that finds files by name below them.
class FontMapsTest : public ::testing::Test {
protected:
    // The tree order matters: the user tree, then the program's own, var, dist and doc trees. The
    // lookup below walks them in this order, so the first tree holding a name wins.
    void SetUp() override {
        root = m_dir.path();
        setup.treeList = {(root / "user").string(), (root / "prog/texmf-wyn").string(),
                          (root / "prog/texmf-var").string(), (root / "prog/texmf-dist").string(),
                          (root / "prog/texmf-doc").string()};
        setup.userMap = (root / "user/dvips/base/user.map").string();
        setup.varTree = (root / "prog/texmf-var").string();
        setup.programDirectory = (root / "prog").string() + "/";
        setup.console = &console;
        // The boolean argument is ignored. The first file whose name matches is returned, and an
        // empty string means the name was not found.
        setup.lookup = [this](const std::string& name, bool) -> std::string {
            ++lookups;
            for (const auto& tree : setup.treeList) {
                std::error_code ec;
                // The error_code overloads keep a missing or unreadable tree from throwing. A
                // failed construction compares equal to the end iterator, so that tree is simply
                // skipped.
                for (auto it = fs::recursive_directory_iterator(tree, ec);
                     it != fs::recursive_directory_iterator(); it.increment(ec))
                    if (it->path().filename() == name) return it->path().string();
            }
            return {};
        };
        setup.stopLookup = [this] { ++stops; };
    }
    quire::testing::TempDir m_dir;
    fs::path root;
    FontMapSetup setup;
    RecordingConsole console;
    int lookups = 0, stops = 0;
};

}  // namespace

// Each case gives a map line, whether ParseMapLine accepts it and the fields expected. The two
// lines naming 8r.enc count as reencoded and leave encoding empty, while the line using another
// encoding file with ReEncodeFont is not reencoded and keeps that file's name.
TEST(FontMapLine, EntriesFromMapLines) {
    struct Case {
        const char* line;
        bool parsed;
        const char* tex;
        const char* ps;
        const char* outline;
        bool reencoded;
        // Defaults to empty, so only the case with its own encoding file has to give one.
        const char* encoding = "";
    } cases[] = {
        {"ptmr8r Times-Roman \"TeXBase1Encoding ReEncodeFont\" <8r.enc <ptmr8a.pfb", true,
         "ptmr8r", "Times-Roman", "ptmr8a.pfb", true},
        {"cmr10 CMR10 <cmr10.pfb", true, "cmr10", "CMR10", "cmr10.pfb", false},
        {"phvr8r Helvetica \" .82 ExtendFont \" <<8r.enc <[uhvr8a.pfb", true, "phvr8r",
         "Helvetica", "uhvr8a.pfb", true},
        {"ecrm1000 SFRM1000 \" T1Encoding ReEncodeFont \" <cm-super-t1.enc <sfrm1000.pfb", true,
         "ecrm1000", "SFRM1000", "sfrm1000.pfb", false, "cm-super-t1.enc"},
        {"arial ArialMT <arial.ttf", true, "arial", "ArialMT", "arial.ttf", false},
        {"pzdr ZapfDingbats", true, "pzdr", "ZapfDingbats", "", false},
        {"% comment <x.pfb", false, "", "", "", false},
        {"*star line", false, "", "", "", false},
        {" indented x <y.pfb", false, "", "", "", false},
        {"lonely", false, "", "", "", false},
    };
    for (const auto& c : cases) {
        FontMapEntry e;
        EXPECT_EQ(FontMaps::ParseMapLine(c.line, e), c.parsed) << c.line;
        // Fields of a refused line are not checked. Lines starting with % or *, lines starting
        // with a blank and a one-word line are all refused.
        if (!c.parsed) continue;
        EXPECT_EQ(e.texName, c.tex);
        EXPECT_EQ(e.postScriptName, c.ps);
        // The outline loses its < or <[ prefix, and a line with no font file gives an empty
        // outline.
        EXPECT_EQ(e.outline, c.outline) << c.line;
        EXPECT_EQ(e.reencoded, c.reencoded) << c.line;
        EXPECT_EQ(e.encoding, c.encoding) << c.line;
    }
}

// Only extra.map, cm.map and times.map end up in the list; doc.map and wyn.map do not appear.
// times.map is active because times.tpm calls addMap on it, while cm.map, named only by
// cm.zip.tpm, is written commented out.
TEST_F(FontMapsTest, MapListMarksRegisteredMapsAndSkipsOurOwnAndDocTrees) {
    Put(root / "prog/texmf-dist/fonts/map/dvips/times/times.map", "ptmr8r Times-Roman\n");
    Put(root / "prog/texmf-dist/fonts/map/dvips/cm/cm.map", "cmr10 CMR10 <cmr10.pfb\n");
    Put(root / "prog/texmf-dist/dvips/extra/extra.map", "x X\n");
    Put(root / "prog/texmf-doc/fonts/map/doc.map", "d D\n");
    Put(root / "prog/texmf-wyn/fonts/map/wyn.map", "w W\n");
    Put(root / "prog/texmf-dist/tpm/package/times.tpm",
        "<!DOCTYPE rdf>\n<TPM:Execute function=\"addMap\" parameter=\"times.map\"/>\n");
    Put(root / "prog/texmf-dist/tpm/package/cm.zip.tpm",
        "<!DOCTYPE rdf>\n<TPM:Execute function=\"addMap\" parameter=\"cm.map\"/>\n");
    FontMaps maps(setup);
    maps.RebuildMapList();
    // With no list yet, the rebuild reports the missing file once and then writes it.
    EXPECT_EQ(console.Text(), "Could not find map file " + maps.MapFilesPath() + ".\n");
    const std::string dist = (root / "prog/texmf-dist").string();
    // Entries are grouped under a header for the folder they were found in, dvips before
    // fonts/map/dvips. An entry that is not installed is prefixed with %.
    EXPECT_EQ(Read(maps.MapFilesPath()),
              "% All map files: % - not installed, remove % to install it\n"
              "\n%% From path: " + dist + "/dvips\n\n"
              "% PD extra.map\n"
              "\n%% From path: " + dist + "/fonts/map/dvips\n\n"
              "% PD cm.map\n"
              "PD times.map\n");
    // What is installed stays installed at the next rebuild.
    maps.RegisterMap("cm.map");
    // RegisterMap removed the % from cm.map's line, and rebuilding must keep it that way.
    maps.RebuildMapList();
    EXPECT_NE(Read(maps.MapFilesPath()).find("\nPD cm.map\n"), std::string::npos);
    // Unregistering drops the line entirely rather than commenting it out again.
    maps.UnregisterMap("cm.map");
    EXPECT_EQ(Read(maps.MapFilesPath()).find("cm.map"), std::string::npos);
}

// Both list files are combined. PD lines feed both outputs, D only the dvips map and P only the
// pdfTeX map, which is why cmr10 appears only in the dvips map and pdf1 only in the pdfTeX one.
TEST_F(FontMapsTest, RegenerationCombinesSortsAndBuildsTheTable) {
    // gone.map is listed but has no file, which gives the warning checked below without stopping
    // the rest.
    Put(root / "prog/texmf-wyn/fonts/map/wynmapfiles.map",
        "% ours\nPD times.map\nD dvipsonly.map\nPD gone.map\n");
    Put(root / "prog/texmf-var/fonts/map/mapfiles.map", "PD times.map\nP pdfonly.map\n");
    Put(root / "prog/texmf-dist/fonts/map/times.map",
        "% Times\nptmr8r Times-Roman \"TeXBase1Encoding ReEncodeFont\" <8r.enc <ptmr8a.pfb\n"
        "\n"
        "pzdr ZapfDingbats\n"
        "pcrr8r Courier <8r.enc\n");
    // ab is a one-word line and does not reach the output.
    Put(root / "prog/texmf-dist/fonts/map/dvipsonly.map", "cmr10 CMR10 <cmr10.pfb\nab\n");
    Put(root / "prog/texmf-dist/fonts/map/pdfonly.map", "pdf1 PDF1 <pdf1.pfb\n");
    // The file is named after Courier, the PostScript name in the pcrr8r line. Because it can be
    // found, pcrr8r's outline becomes its full path. pzdr's ZapfDingbats has no such file and gets
    // !PS plus the name instead.
    Put(root / "prog/texmf-wyn/fonts/pfb/Quire/PS35/Courier.pfb", "");
    FontMaps maps(setup);
    EXPECT_TRUE(maps.RegenerateFontMaps());
    EXPECT_TRUE(fs::exists(setup.userMap));
    EXPECT_NE(console.Text().find("Warning: could not find fontmap file gone.map\n"),
              std::string::npos);
    // times.map is in both lists; its lines appear once, sorted; short lines are dropped.
    EXPECT_EQ(Read(maps.DvipsMapPath()),
              "cmr10 CMR10 <cmr10.pfb\n"
              "pcrr8r Courier <8r.enc\n"
              "ptmr8r Times-Roman \"TeXBase1Encoding ReEncodeFont\" <8r.enc <ptmr8a.pfb\n"
              "pzdr ZapfDingbats\n");
    EXPECT_EQ(Read(maps.PdftexMapPath()),
              "pcrr8r Courier <8r.enc\n"
              "pdf1 PDF1 <pdf1.pfb\n"
              "ptmr8r Times-Roman \"TeXBase1Encoding ReEncodeFont\" <8r.enc <ptmr8a.pfb\n"
              "pzdr ZapfDingbats\n");
    // The table is built from the dvips map: pdf1 is absent, names come back sorted, and a name
    // missing from the table counts as reencoded.
    const FontMapTable& t = maps.Table();
    EXPECT_EQ(t.OutlineFile("ptmr8r"), "ptmr8a.pfb");
    EXPECT_TRUE(t.IsReencoded("ptmr8r"));
    EXPECT_FALSE(t.IsReencoded("cmr10"));
    EXPECT_EQ(t.OutlineFile("pzdr"), "!PS ZapfDingbats");
    EXPECT_EQ(t.OutlineFile("pcrr8r"),
              (root / "prog/texmf-wyn/fonts/pfb/Quire/PS35/Courier.pfb").string());
    EXPECT_EQ(t.OutlineFile("pdf1"), "");  // only in the pdfTeX list
    EXPECT_TRUE(t.IsReencoded("unknown"));
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"cmr10", "pcrr8r", "ptmr8r", "pzdr"}));
    EXPECT_EQ(stops, 2);
}

// stopLookup calls RegenerateFontMaps again while the first call is still running. That inner call
// must return false, while the outer one succeeds even though neither list file exists.
TEST_F(FontMapsTest, MissingListsAreReportedAndNestedCallsReturnAtOnce) {
    FontMaps* self = nullptr;
    // Starts true, so a false can only come from the inner call.
    bool nested = true;
    setup.stopLookup = [&] {
        if (self) nested = self->RegenerateFontMaps();
    };
    FontMaps maps(setup);
    // Set after construction, so a stopLookup call made while the object is being built does
    // nothing.
    self = &maps;
    EXPECT_TRUE(maps.RegenerateFontMaps());
    EXPECT_FALSE(nested);
    EXPECT_NE(console.Text().find("Warning: could not find wynmapfiles.map!\n"), std::string::npos);
    EXPECT_NE(console.Text().find("Warning: could not find mapfiles.map!\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(maps.DvipsMapPath()));
}
