// The parts of the typesetting side that work without an engine: checksums,
// command lines, the kpathsea log, converted graphics, languages and formats.

#include <gtest/gtest.h>

#include <sstream>

#include "typeset/core/converted_graphics.h"
#include "typeset/core/engine_command.h"
#include "typeset/core/file_checksum.h"
#include "typeset/core/formats.h"
#include "typeset/core/kpathsea_log.h"
#include "typeset/core/language_table.h"
#include "typeset_fixture.h"

using namespace quire::typeset;
using namespace quire::testing;
namespace fs = std::filesystem;

namespace {

struct RecordingSink : quire::platform::ConsoleSink {
    std::string text;
    void Write(std::string_view t) override { text += t; }
    void Clear() override { text.clear(); }
};

// Builds a string from byte values, so case tables can hold zeros and bytes above 0x7F; each int
// is narrowed to char.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s += char(b);
    return s;
}

}  // namespace

// The last case puts byte 1 at offset 1023, the end of the first 1024-byte block, and bytes 2 and
// 3 at the start of the next. Its 0x0600 is the three-byte case's 0x0006 with its bytes swapped,
// since each byte now sits in the other half of its word.
TEST(FileChecksum, AddsLittleEndianWordsAndXorsThemSwapped) {
    struct Case {
        std::string bytes;
        uint16_t sum;
    } cases[] = {
        {"", 0},
        {Bytes({0x01, 0x02}), 0x0303},
        {Bytes({0x01, 0x02, 0x03}), 0x0006},                   // odd length: a zero byte is added
        {Bytes({0xFF, 0xFF, 0x02, 0x00}), 0x0202},             // the sum wraps at 65536
        {std::string(1023, '\0') + Bytes({1, 2, 3}), 0x0600},  // blocks of 1024: no padding
    };
    // Each case goes through a string stream, so StreamChecksum is checked apart from any file.
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        EXPECT_EQ(StreamChecksum(in), c.sum) << c.bytes.size() << " bytes";
    }
    // The file form must give the same 0x0303 as the stream for the same two bytes. A missing file
    // gives 0, like empty input.
    TempDir dir;
    WriteText(dir.path() / "a.toc", Bytes({0x01, 0x02}));
    EXPECT_EQ(FileChecksum((dir.path() / "a.toc").string()), 0x0303);
    EXPECT_EQ(FileChecksum((dir.path() / "missing.toc").string()), 0);
}

// The ninth CommandRequest field, "/f", is the format folder. A typeset run gets -src-specials,
// -progname and the quoted "&format" preload. Only the quoted file name is passed, and the file's
// directory becomes the folder. -8bit appears only for pdfetex with eightBit set (tex with
// eightBit true gets none), and extra options follow it. A program directory containing a space
// quotes the executable.
TEST(EngineCommand, BuildsTypesetAndFormatRunCommandLines) {
    struct Case {
        std::string programDirectory, engine;
        bool eightBit;
        std::string extra, file, format;
        bool formatRun;
        std::string scheme, expected, folder;
    } cases[] = {
        {"/q/", "pdfetex", true, "", "/d/doc.tex", "latex", false, "",
         "/q/pdfetex -8bit -src-specials -progname=latex \"&latex\" \"doc.tex\"", "/d"},
        {"/q/", "tex", true, "", "/d/doc.tex", "plain", false, "",
         "/q/tex -src-specials -progname=plain \"&plain\" \"doc.tex\"", "/d"},
        {"/q/", "pdfetex", false, "--output-format=pdf", "/d/doc.tex", "latex", false, "",
         "/q/pdfetex --output-format=pdf -src-specials -progname=latex \"&latex\" \"doc.tex\"",
         "/d"},
        {"/my q/", "pdfetex", true, "", "/d/doc", "latex", false, "",
         "\"/my q/pdfetex\" -8bit -src-specials -progname=latex \"&latex\" \"doc\"", "/d"},
        {"/q/", "pdfetex", true, "", "latex.ltx", "", true, "",
         "/q/pdfetex -8bit -etex -ini latex.ltx \\dump", "/f"},
        {"/q/", "pdfetex", true, "--mltex", "LATEX.LTX", "", true, "",
         "/q/pdfetex -8bit --mltex -etex -ini LATEX.LTX \\dump", "/f"},
        {"/q/", "tex", true, "", "plain", "", true, "", "/q/tex -ini plain \\dump", "/f"},
        {"/q/", "pdfetex", true, "", "/d/mylatex.ltx", "", true, "dump",
         "/q/pdfetex -8bit -ini -progname=latex \"&latex\" \"mylatex.ltx\"", "/f"},
        {"/q/", "pdfetex", true, "", "/d/doc.tex", "latex", false, "dump",
         "/q/pdfetex -8bit -src-specials -progname=latex -fmt doc-pre \"doc.tex\"", "/d"},
    };
    for (const auto& c : cases) {
        // Format runs always run in "/f". A latex.ltx macro file, in either case, also gets -etex,
        // while plain tex gets only -ini and \dump. The "dump" scheme changes both kinds: the
        // format run of mylatex.ltx preloads latex instead, and the typeset run loads "-fmt
        // doc-pre" in place of "&latex".
        CommandRequest r{c.programDirectory, c.engine,    c.eightBit, c.extra, c.file,
                         c.format,           c.formatRun, c.scheme,   "/f"};
        EngineCommand command = BuildEngineCommand(r);
        EXPECT_EQ(command.commandLine, c.expected);
        EXPECT_EQ(command.folder, c.folder) << c.expected;
    }
}

// Debug lines can begin in the middle of a terminal line, as the one straight after "(./doc.tex"
// does. A debug line goes to the debug side up to and including its own line feed.
TEST(KpathseaDebugSplitter, TakesDebugLinesOutOfTheTerminalTextHoweverTheyArrive) {
    const std::string stream =
        "\nkdebug:Search path for cnf files\n"
        "This is pdfTeX\n(./doc.tex"
        "kdebug:returning from generic search([article.cls]) => /t/article.cls\n"
        "\nLaTeX2e kdebu looks like debugging\n"
        "kdebug:returning from generic search([ls-r ls-R]) =>kdebug:hash_lookup(X) => (nil)\n"
        "kdebug:variable: X = (nil)\n"
        " /v/ls-R /u/ls-R\n"
        " (an indented terminal line)\n"
        "kdebug:returning from search(a.sty) => /t/a.sty\n"
        "? ";
    // The extra line feed after an embedded debug line stays here, so "(./doc.tex" and "LaTeX2e
    // ..." still end up on separate console lines. The near miss "kdebu" and the unfinished prompt
    // "? " are console text too.
    const std::string console =
        "This is pdfTeX\n(./doc.tex\nLaTeX2e kdebu looks like debugging\n"
        " (an indented terminal line)\n? ";
    // The opening line feed travels with the first debug line. The ls-R "=>" is cut off by a
    // second debug line, and its result list then arrives as the indented " /v/ls-R /u/ls-R" line,
    // which is taken as debug. The next indented line stays on the console.
    const std::string debug =
        "\nkdebug:Search path for cnf files\n"
        "kdebug:returning from generic search([article.cls]) => /t/article.cls\n"
        "kdebug:returning from generic search([ls-r ls-R]) =>kdebug:hash_lookup(X) => (nil)\n"
        "kdebug:variable: X = (nil)\n"
        " /v/ls-R /u/ls-R\n"
        "kdebug:returning from search(a.sty) => /t/a.sty\n";
    // The whole stream and pieces of 1, 3, 7 and 64 bytes must give the same split, so a "kdebug:"
    // prefix or a debug line cut across Feed calls must still be recognised. Finish hands out
    // whatever is still held.
    for (size_t piece : {stream.size(), size_t(1), size_t(3), size_t(7), size_t(64)}) {
        KpathseaDebugSplitter splitter;
        std::string c, d;
        for (size_t at = 0; at < stream.size(); at += piece)
            splitter.Feed(std::string_view(stream).substr(at, piece), c, d);
        splitter.Finish(c, d);
        EXPECT_EQ(c, console) << "pieces of " << piece;
        EXPECT_EQ(d, debug) << "pieces of " << piece;
    }

    // A possible start of a debug line is held back until the output shows what it is.
    KpathseaDebugSplitter splitter;
    // A single line feed is held, because a debug line could follow it.
    std::string c, d;
    splitter.Feed("\n", c, d);  // a first line feed that is not kpathsea's
    splitter.Feed("(./book", c, d);
    // The leading line feed is released once "(" shows no debug line follows it. Only the final
    // "k" is held back, as it could begin "kdebug:".
    EXPECT_EQ(c, "\n(./boo");
    splitter.Feed("s.tex", c, d);
    // "s" rules out a debug prefix, so the held "k" goes out along with it.
    EXPECT_EQ(c, "\n(./books.tex");
    splitter.Feed("kdeb", c, d);
    splitter.Finish(c, d);
    // At Finish the held "kdeb" cannot become a debug line and is flushed to the console, leaving
    // nothing on the debug side.
    EXPECT_EQ(c, "\n(./books.texkdeb");
    EXPECT_EQ(d, "");
}

// Searches with must_exist=1 and find_all=1, as well as empty or (nil) answers, add nothing to the
// list. A second find of doc.tex is listed once. latex.ltx appears by its absolute path and sets
// loadedLatexLtx.
TEST(KpathseaLog, ListsTheFilesTheRunUsed) {
    TempDir dir;
    std::string folder = dir.str();
    WriteText(dir.path() / "doc.tex", "x");
    WriteText(dir.path() / "latex.ltx", "x");
    WriteText(dir.path() / "pics/photo.png", "x");
    WriteText(dir.path() / "converted_graphics/photo.eps", "x");
    // This record maps the converted copy back to its source, so the hit on
    // converted_graphics/photo.eps is listed as ./pics/photo.png.
    WriteText(dir.path() / "converted_graphics/photo.src", "pics/photo.png\n");
    std::string latex = folder + "/latex.ltx";
    std::istringstream log(
        "kdebug:start search(xname=texmf.cnf, must_exist=1, find_all=1, path=/x).\n"
        "kdebug:start generic search(files=[ls-r ls-R], must_exist=1, find_all=1, path=/x)\n"
        "kdebug:returning from generic search([ls-r ls-R]) => /v/ls-R /u/ls-R\n"
        "kdebug:start generic search(files=[doc.tex], must_exist=0, find_all=0, path=.)\n"
        "kdebug:returning from generic search([doc.tex]) => ./doc.tex\n"
        "kdebug:search(gone.sty) => /nowhere/gone.sty\n"
        "kdebug:start search(xname=aliases, must_exist=1, find_all=1, path=/x).\n"
        "kdebug:returning from search(aliases) =>\n"
        "kdebug:start generic search(files=[x.tex], must_exist=0, find_all=0, path=.)\n"
        "kdebug:returning from generic search([x.tex]) => (nil)\n"
        "kdebug:   casefold_readable_file(y.tex) in . => (nil)\n"
        "kdebug:start generic search(files=[doc.tex], must_exist=0, find_all=0, path=.)\n"
        "kdebug:returning from generic search([doc.tex]) => ./doc.tex\n"
        "kdebug:start generic search(files=[photo.eps], must_exist=0, find_all=0, path=.)\n"
        "kdebug:returning from generic search([photo.eps]) => ./converted_graphics/photo.eps\n"
        "kdebug:start generic search(files=[latex.ltx], must_exist=0, find_all=0, path=.)\n"
        "kdebug:returning from generic search([latex.ltx]) => " +
        latex +
        "\n"
        "kdebug:start generic search(files=[after.sty], must_exist=0, find_all=0, path=.)\n"
        "kdebug:returning from generic search([after.sty]) => /nowhere/after.sty\n");
    RecordingSink console;
    UsedFiles used = ReadKpathseaLog(log, folder, folder + "/doc.tex", console);
    EXPECT_EQ(used.files, (std::vector<std::string>{"./doc.tex", "./pics/photo.png", latex}));
    EXPECT_TRUE(used.loadedLatexLtx);
    // Only gone.sty draws a warning. after.sty, found after latex.ltx, is missing as well, but it
    // is neither reported nor listed.
    EXPECT_EQ(console.text,
              "TeX reported that it used /nowhere/gone.sty, but that file doesn't exist.\n");
}

namespace {

// Each call is logged as its kind plus the source and target file names. The target is written, so
// it exists and is newer than its source, and the call always reports success.
struct FakeConverter : GraphicsConverter {
    std::vector<std::string> calls;
    bool Make(const std::string& what, const std::string& from, const std::string& to) {
        calls.push_back(what + " " + fs::path(from).filename().string() + " " +
                        fs::path(to).filename().string());
        WriteText(to, "converted");
        return true;
    }
    bool ConvertToEps(const std::string& s, const std::string& t) override {
        return Make("eps", s, t);
    }
    bool ConvertBitmap(const std::string& s, const std::string& t) override {
        return Make("bitmap", s, t);
    }
    bool ConvertToPdf(const std::string& s, const std::string& t) override {
        return Make("pdf", s, t);
    }
};

// Moves a file's modification time back by the given seconds, making it older than files written
// afterwards.
void Age(const fs::path& path, int seconds) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

}  // namespace

// photo.png has a record but no copy. plot.pdf is 100 s older than figs/plot.eps. scan.eps is
// newer than its aged scan.tif, but there is no scan.pdf. The expected calls show photo getting
// only an EPS made from the bitmap. plot's PDF is remade from its EPS source, and scan.eps is kept
// while a PDF is made from it. Each conversion prints one console line.
TEST(ConvertedGraphics, MakesMissingAndOutdatedCopiesOnly) {
    TempDir dir;
    fs::path main = dir.path() / "main.tex";
    fs::path cg = dir.path() / "converted_graphics";
    WriteText(main, "x");
    WriteText(dir.path() / "photo.png", "png");
    WriteText(cg / "photo.src", "photo.png\n");
    WriteText(dir.path() / "figs/plot.eps", "eps");
    WriteText(cg / "plot.src", "figs/plot.eps\n");
    WriteText(cg / "plot.pdf", "old");
    Age(cg / "plot.pdf", 100);  // older than its EPS source
    WriteText(dir.path() / "scan.tif", "tif");
    Age(dir.path() / "scan.tif", 100);
    WriteText(cg / "scan.eps", "up to date");
    // This record holds an absolute path, unlike the two relative ones above.
    WriteText(cg / "scan.src", (dir.path() / "scan.tif").string() + "\n");

    FakeConverter converter;
    RecordingSink console;
    RefreshConvertedGraphics(main.string(), converter, console);
    EXPECT_EQ(converter.calls,
              (std::vector<std::string>{"bitmap photo.png photo.eps", "pdf plot.eps plot.pdf",
                                        "pdf scan.eps scan.pdf"}));
    EXPECT_EQ(console.text,
              "Converted photo.png to EPS for DVI/PDF compatibility\n"
              "Converted EPS to PDF for DVI/PDF compatibility\n"
              "Converted EPS to PDF for DVI/PDF compatibility\n");

    converter.calls.clear();
    // Every copy is now at least as new as its source, so the second pass converts nothing.
    RefreshConvertedGraphics(main.string(), converter, console);
    EXPECT_TRUE(converter.calls.empty());

    // A relative record maps back with "./" in front and an absolute one comes back unchanged. A
    // file that is not a converted copy gives nullopt.
    EXPECT_EQ(MapConvertedGraphic(main.string(), (cg / "plot.pdf").string()), "./figs/plot.eps");
    EXPECT_EQ(MapConvertedGraphic(main.string(), (cg / "scan.eps").string()),
              (dir.path() / "scan.tif").string());
    EXPECT_EQ(MapConvertedGraphic(main.string(), (dir.path() / "photo.png").string()),
              std::nullopt);
}

// The copies' stems, photo-1 and plot-1, differ from their sources' stems. photo-1 gets an EPS
// from the bitmap and then a PDF from that EPS. plot-1.pdf is made directly from c/plot.eps.
TEST(ConvertedGraphics, ACopyNamedAfterItsRecordGetsBothForms) {
    // A second "photo.png" from another folder was recorded as photo-1.
    TempDir dir;
    fs::path main = dir.path() / "main.tex";
    fs::path cg = dir.path() / "converted_graphics";
    WriteText(main, "x");
    WriteText(dir.path() / "b/photo.png", "png");
    WriteText(cg / "photo-1.src", "b/photo.png\n");
    WriteText(dir.path() / "c/plot.eps", "eps");
    WriteText(cg / "plot-1.src", "c/plot.eps\n");
    FakeConverter converter;
    RecordingSink console;
    RefreshConvertedGraphics(main.string(), converter, console);
    EXPECT_EQ(converter.calls,
              (std::vector<std::string>{"bitmap photo.png photo-1.eps",
                                        "pdf photo-1.eps photo-1.pdf", "pdf plot.eps plot-1.pdf"}));
    // plot-1.eps must exist even though no converter call wrote it.
    EXPECT_TRUE(fs::exists(cg / "plot-1.eps"));
    // A PDF made by way of an intermediate EPS still maps back to the original bitmap.
    EXPECT_EQ(MapConvertedGraphic(main.string(), (cg / "photo-1.pdf").string()), "./b/photo.png");
}

// Each line holds a name and a pattern file. "=name" lines add synonyms to the entry above them, a
// "%!" prefix disables an entry together with its synonyms, and other "%" lines are comments.
TEST(LanguageTable, ReadsEnablesAndWritesBackLanguageDat) {
    TempDir dir;
    fs::path dat = dir.path() / "language.dat";
    const std::string original =
        "% header comment\n"
        "english hyphen.tex % do not change!\n"
        "=usenglish\n"
        "%!german dehyph.tex\n"
        "%!=austrian\n"
        "%\n"
        "nohyphenation zerohyph.tex\n";
    WriteText(dat, original);
    LanguageDatTable table(dat.string());
    table.Load();
    // A synonym finds the same index as its main name.
    EXPECT_EQ(table.FindLanguage("usenglish"), table.FindLanguage("english"));
    EXPECT_TRUE(table.IsEnabled(table.FindLanguage("english")));
    int german = table.FindLanguage("austrian");
    ASSERT_GE(german, 0);
    EXPECT_FALSE(table.IsEnabled(german));
    // Unknown names, and words that appear only inside comments, give -1.
    EXPECT_EQ(table.FindLanguage("French"), -1);
    EXPECT_EQ(table.FindLanguage("header"), -1);

    // Enabling german removes "%!" from its line and from its "=austrian" synonym. Every other
    // line, trailing comment included, is written back byte for byte, and reloading must read
    // german as enabled.
    table.Enable(german);
    ASSERT_TRUE(table.Save());
    EXPECT_EQ(ReadText(dat),
              "% header comment\nenglish hyphen.tex % do not change!\n=usenglish\n"
              "german dehyph.tex\n=austrian\n%\nnohyphenation zerohyph.tex\n");
    table.Load();
    EXPECT_TRUE(table.IsEnabled(table.FindLanguage("german")));
}

// The first case shows the blank after the comma dropped. A line that loads babel without brackets
// gives "". Another package, a commented-out line or a longer name such as babel2 gives nullopt,
// and so does a usepackage placed after 100 empty lines.
TEST(PackageOptions, ReadsTheOptionsOfAnUncommentedUsepackageLine) {
    std::string longPreamble(100, '\n');
    struct Case {
        std::string text;
        std::optional<std::string> options;
    } cases[] = {
        {"\\documentclass{article}\n\\usepackage[english, german]{babel}\n", "english,german"},
        {"\\usepackage {babel}\n", ""},
        {"\\usepackage[utf8]{inputenc}\n", std::nullopt},
        {"% \\usepackage[french]{babel}\n", std::nullopt},
        {"\\usepackage[french]{babel2}\n", std::nullopt},
        {longPreamble + "\\usepackage[french]{babel}\n", std::nullopt},
    };
    // The text is echoed on failure so the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(PackageOptions(c.text, "babel"), c.options) << c.text;
}

// notes.txt is skipped while PLAIN.FMT counts, so the extension is matched in either case. The
// expected order comes from a second directory listing, so the test holds for whatever order the
// file system returns.
TEST(FormatList, ListsFormatsWithFriendlyNamesAndMenuIds) {
    TempDir dir;
    std::string folder = dir.str() + "/formats";
    for (const char* name : {"latex.fmt", "mine.fmt", "PLAIN.FMT", "notes.txt"})
        WriteText(folder + "/" + name, "x");
    std::vector<std::string> order;  // directory order, as the list keeps it
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() != ".txt")
            order.push_back(FriendlyFormatName(e.path().filename().string()));

    FormatList list;
    list.Rebuild(folder);
    ASSERT_EQ(list.Entries().size(), 3u);
    std::vector<std::string> names;
    for (const auto& item : list.MenuItems()) {
        // Menu ids run on from kFormatMenuFirstId in list order. Each text is three spaces
        // followed by the friendly name, and with no remembered choice only the first item is
        // checked.
        EXPECT_EQ(item.id, kFormatMenuFirstId + int(names.size()));
        EXPECT_TRUE(item.enabled);
        EXPECT_EQ(item.checked, names.empty());  // nothing remembered: the first
        names.push_back(item.text.substr(3));
        EXPECT_EQ(item.text.substr(0, 3), "   ");
    }
    EXPECT_EQ(names, order);
    EXPECT_EQ(list.BoxItems().size(), 3u);

    // Matching ignores case. The current path is the folder plus the file stem without its
    // extension, and the current name is the friendly one.
    ASSERT_TRUE(list.SelectByName("LATEX"));  // as Typeset/Format holds it
    EXPECT_EQ(list.CurrentPath(), folder + "/latex");
    EXPECT_EQ(list.CurrentName(), "LaTeX");
    // "plain tex" is not the stem of PLAIN.FMT, yet it still selects that file.
    ASSERT_TRUE(list.SelectByName("plain tex"));  // as projects hold it
    EXPECT_EQ(list.CurrentFileName(), "PLAIN");
    EXPECT_FALSE(list.SelectByName("AMSTeX"));
    // Rebuilding over the same folder keeps PLAIN selected instead of falling back to the first
    // entry.
    list.Rebuild(folder);  // the choice survives a rebuild
    EXPECT_EQ(list.CurrentFileName(), "PLAIN");

    // A known stem gets its set name whatever its case; any other stem is used as its own name.
    EXPECT_EQ(FriendlyFormatName("AmsPlain.FMT"), "AMSTeX");
    EXPECT_EQ(FriendlyFormatName("mine.fmt"), "mine");

    // A folder that does not exist yields a single disabled menu item, a single box entry and an
    // empty current path.
    FormatList empty;
    empty.Rebuild(dir.str() + "/none");
    ASSERT_EQ(empty.MenuItems().size(), 1u);
    EXPECT_EQ(empty.MenuItems()[0].text, "No Formats Available");
    EXPECT_FALSE(empty.MenuItems()[0].enabled);
    EXPECT_EQ(empty.BoxItems(), std::vector<std::string>{"No Formats"});
    EXPECT_EQ(empty.CurrentPath(), "");
}

// The dialog opens on 4100, whose file is latex.ltx. 4096 shows the stored myplain, 4098 shows
// amsplain even though "Void" was stored for it, and 4099, with nothing stored, shows "".
TEST(InitexDialog, OffersRememberedMacroFilesAndRefusesAnEmptyOne) {
    TempDir dir;
    quire::platform::ConfigStore store(dir.path());
    quire::app::Profile profile(store);
    profile.PutString("IniTexPlain", "FormatFile", "myplain");
    profile.PutString("IniTexAmstex", "FormatFile", "Void");

    InitexDialogModel dialog(profile);
    EXPECT_EQ(dialog.SelectedId(), 4100);
    EXPECT_EQ(dialog.MacroFile(), "latex.ltx");
    dialog.Select(4096);
    EXPECT_EQ(dialog.MacroFile(), "myplain");
    dialog.Select(4098);
    EXPECT_EQ(dialog.MacroFile(), "amsplain");
    dialog.Select(4099);
    EXPECT_EQ(dialog.MacroFile(), "");

    ScriptedPrompter prompter;
    // With no macro file, Accept must raise exactly this prompt and fail; AllAnswered then
    // confirms the prompt was shown.
    prompter.Expect("No Format file specified");
    EXPECT_FALSE(dialog.Accept(prompter));
    dialog.SetMacroFile("lplain");
    dialog.SetMultilingual(true);
    // With a file given and multilingual set, Accept succeeds, yields "--mltex" and stores the
    // file under IniTexOther, the section for the selected 4099.
    EXPECT_TRUE(dialog.Accept(prompter));
    EXPECT_EQ(dialog.ExtraOptions(), "--mltex");
    EXPECT_EQ(profile.GetString("IniTexOther", "FormatFile"), "lplain");
    EXPECT_TRUE(prompter.AllAnswered());
}

// Leading blanks, a 0x prefix, a sign and trailing text are all accepted. Text that does not begin
// with a number, or a missing file, gives nullopt.
TEST(FormatSerial, ReadsTheFirstIntegerWithCSyntax) {
    TempDir dir;
    std::string path = dir.str() + "/formatserial";
    struct Case {
        std::string text;
        std::optional<long> serial;
    } cases[] = {{"7\n", 7}, {"0x10", 16}, {"  -1 comment", -1}, {"serial 3", std::nullopt}};
    for (const auto& c : cases) {
        WriteText(path, c.text);
        EXPECT_EQ(ReadFormatSerial(path), c.serial) << c.text;
    }
    EXPECT_EQ(ReadFormatSerial(dir.str() + "/missing"), std::nullopt);
}

TEST(PdfViewerLink, SaysWhenTheViewerIsMissingAndKeepsItsList) {
    TempDir dir;
    const std::string pdf = dir.str() + "/a paper.pdf";
    std::ofstream(pdf) << "%PDF-1.4\n";
    RecordingSink console;
    // The command's first word names the program. When that program cannot be found, either by
    // bare name or at a path that does not exist, OpenPdf fails with this console message and
    // records nothing.
    PdfViewer viewer("quire-no-such-viewer --flag");
    viewer.SetConsole(&console);
    EXPECT_FALSE(viewer.OpenPdf(pdf));
    EXPECT_EQ(console.text, "\nPDF reader not installed\n");
    EXPECT_FALSE(viewer.IsOpen(pdf));
    console.text.clear();
    viewer.SetCommand(dir.str() + "/missing/viewer");
    EXPECT_FALSE(viewer.OpenPdf(pdf));
    EXPECT_EQ(console.text, "\nPDF reader not installed\n");

    // A viewer that is there gets the file once on the list; an unreadable file is not given.
    viewer.SetCommand("true");
    // "true" exists and exits at once. Opening the same file twice keeps a single list entry, and
    // a file that does not exist is refused without being added.
    EXPECT_TRUE(viewer.OpenPdf(pdf));
    EXPECT_TRUE(viewer.OpenPdf(pdf));
    EXPECT_EQ(viewer.OpenFiles(), std::vector<std::string>{pdf});
    EXPECT_FALSE(viewer.OpenPdf(dir.str() + "/none.pdf"));
    // CloseAllPdfs and ExitPdfViewer both empty the list, and opening still works between them.
    viewer.CloseAllPdfs();
    EXPECT_FALSE(viewer.IsOpen(pdf));
    EXPECT_TRUE(viewer.OpenPdf(pdf));
    viewer.ExitPdfViewer();
    EXPECT_TRUE(viewer.OpenFiles().empty());
}
