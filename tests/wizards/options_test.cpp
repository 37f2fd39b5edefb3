// The class and package lists, the options descriptions, and reading and writing the options
// of \documentclass and \usepackage commands.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "recording_console.h"
#include "temp_dir.h"
#include "wizards/core/options_index.h"
#include "wizards/core/options_wizard.h"

namespace quire::wizards {
namespace {

namespace fs = std::filesystem;
using testing::RecordingConsole;
using testing::TempDir;

// Creates the parent folders first so nested paths such as tpm/pkg.tpi can be written. Binary mode
// keeps "\r\n" and every other byte exactly as given.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Fields are split at "||" and trimmed. A missing title falls back to the name, and a missing
// category falls back to the title, so "foo||bar" gives foo, bar, bar. Fields after the third are
// dropped. Within a field, text from a single "|" on is cut, so "a|x" gives "a" and "|b" gives an
// empty title. That empty title is kept as is: the fallback applies only to absent fields, not to
// empty ones.
TEST(OptionsIndex, LinesAndFields) {
    struct Case {
        const char* line;
        IndexEntry entry;
    } cases[] = {
        {"geometry||Flexible page layout||Layout", {"geometry", "Flexible page layout", "Layout"}},
        {"  a  ||  b  ||  c  ", {"a", "b", "c"}},
        {"foo", {"foo", "foo", "foo"}},
        {"foo||bar", {"foo", "bar", "bar"}},
        {"", {"", "", ""}},
        {"a|x||b||c", {"a", "b", "c"}},
        {"a||b||c||d", {"a", "b", "c"}},
        {"a|||b||c", {"a", "", "c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseIndexLine(c.line, false), c.entry) << c.line;
    // With the second argument true, the title gets a " * " prefix; the name is left unchanged.
    EXPECT_EQ(ParseIndexLine("memoir||Books||Classes", true).title, " * Books");
}

// Fields are capped at kIndexFieldLimit bytes. A multi-byte character that would be split by the
// cap is dropped whole, so no partial byte sequence is left at the end.
TEST(OptionsIndex, LongFieldsAreCutAtACharacterBoundary) {
    std::string title(255, 'x');
    title += "\xC3\xA9\xC3\xA9";  // the cut falls inside the first two-byte character
    IndexEntry entry = ParseIndexLine("n||" + title + "||c", false);
    // The 255 ASCII bytes survive and neither two-byte character does. The result is one byte
    // shorter than a plain byte cut would give.
    EXPECT_EQ(entry.title, std::string(255, 'x'));
    // With single-byte text there is no character to protect, so a 300-byte name is cut exactly at
    // the limit.
    EXPECT_EQ(ParseIndexLine(std::string(300, 'y'), false).name.size(), kIndexFieldLimit);
}

// A "\r\n" ending is handled like "\n" and the "\r" is not kept. An empty line still yields an
// all-empty entry, and repeated lines are not merged. A trailing newline adds no extra entry, so
// this text gives 4 entries, not 5.
TEST(OptionsIndex, EveryLineIsOneEntry) {
    std::vector<IndexEntry> entries = ParseIndexText("a||A||x\r\n\nb\na||A||x\n", false);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], (IndexEntry{"a", "A", "x"}));
    EXPECT_EQ(entries[1], (IndexEntry{"", "", ""}));
    EXPECT_EQ(entries[2], (IndexEntry{"b", "b", "b"}));
    EXPECT_EQ(entries[3], entries[0]);
    // A last line without a newline still counts as an entry.
    EXPECT_EQ(ParseIndexText("last", false).size(), 1u);
}

// The tree list is read from tpm/pkg.tpi for packages or tpm/cls.tpi for classes. The wizard index
// comes from the program folder. Neither load in this test picks up poppkg.tpi: the All list below
// holds only the pkg.tpi lines and the wizard line.
TEST(OptionsIndex, ListIsTheTreeListFollowedByTheWizardIndex) {
    TempDir tds, program;
    Write(tds.path() / "tpm/poppkg.tpi", "geometry||Page layout||Layout\n");
    Write(tds.path() / "tpm/pkg.tpi", "zz||Zed||Misc\ngeometry||Page layout||Layout\n");
    IndexLoad failed =
        LoadIndex(tds.path().string(), program.path().string(), false, IndexMode::Common);
    // In Common mode, a missing wizard index makes the whole load fail. The message names the path
    // that WizardIndexPath gives.
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message,
              "Cannot open index file " + WizardIndexPath(program.path().string(), false));

    Write(program.path() / "texmf-wyn/wizards/packages/pkgtpx.tpi",
          "geometry||Page layout||Layout\n");
    IndexLoad all = LoadIndex(tds.path().string(), program.path().string(), false, IndexMode::All);
    ASSERT_TRUE(all.ok);
    // The result is 3 entries: zz and geometry from pkg.tpi, then geometry again from the wizard
    // index. A name found in both lists is not merged.
    ASSERT_EQ(all.entries.size(), 3u);
    EXPECT_EQ(all.entries[0].name, "zz");
    // Entries from the wizard index come last and carry the " * " title marker.
    EXPECT_EQ(all.entries[2].title, " * Page layout");
    // The title is returned without the " * " marker. A name not in the list gives the fixed
    // unknown text.
    EXPECT_EQ(IndexTitleFor(all.entries, "geometry"), "Page layout");
    EXPECT_EQ(IndexTitleFor(all.entries, "nosuch"), "** Unknown package **");

    // A missing tree list fails before the wizard index is tried.
    IndexLoad classes =
        LoadIndex(tds.path().string(), program.path().string(), true, IndexMode::All);
    EXPECT_FALSE(classes.ok);
    EXPECT_EQ(classes.message, "Cannot open index file " + tds.path().string() + "/tpm/cls.tpi");
}

// AMSmath's title " * Algebra" starts with a space, so it sorts first. babel's "languages" sorts
// before geometry's "Page layout" only because case is ignored; in byte order 'P' would come
// before 'l'.
TEST(OptionsIndex, SortingAndPreselection) {
    std::vector<IndexEntry> entries = ParseIndexText(
        "geometry||Page layout||Layout\n\nAMSmath|| * Algebra||Maths\nbabel||languages||Language\n",
        false);
    SortIndex(entries, IndexColumn::Title, true);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "AMSmath");
    EXPECT_EQ(entries[1].name, "babel");  // case does not count
    EXPECT_EQ(entries[2].name, "geometry");
    EXPECT_EQ(entries[3].name, "");  // empty texts sort last
    // Sorting descending reverses the whole order, including the rule that empty texts go last. So
    // the empty name now comes first, then geometry, babel, AMSmath.
    SortIndex(entries, IndexColumn::Name, false);
    EXPECT_EQ(entries[0].name, "");
    EXPECT_EQ(entries[1].name, "geometry");
    // Names are matched ignoring case, so "amsmath" finds AMSmath at row 3. A name that matches
    // nothing selects row 0, and an empty list gives -1.
    EXPECT_EQ(PreselectedRow(entries, "amsmath"), 3);
    EXPECT_EQ(PreselectedRow(entries, "nosuch"), 0);
    EXPECT_EQ(PreselectedRow({}, "x"), -1);

    // Each Click reports the new direction, with true meaning ascending: true, then false, then
    // true again. Reload resets the state, so the next click is ascending again.
    IndexSortDirection direction;
    EXPECT_TRUE(direction.Click());
    EXPECT_FALSE(direction.Click());
    EXPECT_TRUE(direction.Click());
    direction.Reload();
    EXPECT_TRUE(direction.Click());
    // The name gets ".cls" for a class and ".sty" for a package.
    EXPECT_EQ(DocumentationFileName("memoir", true), "memoir.cls");
    EXPECT_EQ(DocumentationFileName("geometry", false), "geometry.sty");
}

// One description that covers the parser's cases: a header group, a choice with an empty value
// whose name carries the default mark, and a header line inside a group. It also has a keyval with
// a padded pattern, a keyval with an unknown kvtype and an invalid regular expression, and a
// keyval with no children at all.
const char* const kArticle = R"(<?xml version="1.0" encoding="UTF-8"?>
<documentclass>
  <name>article</name>
  <title>Standard article</title>
  <options>
    <group value="HEADER"><name>Paper</name><desc>Paper settings</desc></group>
    <group>
      <name>Paper size</name>
      <desc>The size of the paper</desc>
      <choice value=""><name>letterpaper*</name><desc>US letter</desc></choice>
      <choice value="a4paper"><name>a4paper</name><desc>A4 — 210 × 297 mm</desc></choice>
      <choice value="HEADER"><name>Other</name></choice>
    </group>
    <group>
      <name>Font size</name>
      <keyval key="fontsize">
        <kvtype>alpha</kvtype>
        <kvpattern>  [0-9]+pt  </kvpattern>
        <kvdefault>11pt</kvdefault>
      </keyval>
      <choice value="fontsize=10pt"><name>10pt</name></choice>
    </group>
    <group><name>Odd</name><keyval key="odd"><kvtype>weird</kvtype><kvpattern>([</kvpattern></keyval></group>
    <group><name>Plain</name><keyval key="plain"/></group>
  </options>
</documentclass>
)";

// A group whose value is HEADER is read as a heading and has no choices. The keyval pattern is
// trimmed and anchored, so "  [0-9]+pt  " becomes "^[0-9]+pt$". An unknown or missing kvtype falls
// back to Any, and a missing pattern is left empty.
TEST(OptionsDescription, ReadsGroupsChoicesAndValues) {
    std::optional<OptionDescription> d = ParseOptionDescription(kArticle);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, "article");
    EXPECT_EQ(d->title, "Standard article");
    ASSERT_EQ(d->groups.size(), 5u);
    EXPECT_TRUE(d->groups[0].header);
    EXPECT_TRUE(d->groups[0].choices.empty());
    const OptionGroup& paper = d->groups[1];
    EXPECT_FALSE(paper.header);
    EXPECT_FALSE(paper.keyval);
    ASSERT_EQ(paper.choices.size(), 3u);
    EXPECT_EQ(paper.choices[0].value, "");
    EXPECT_TRUE(MarksDefault(paper.choices[0].name));
    EXPECT_EQ(paper.choices[1].desc, "A4 — 210 × 297 mm");
    EXPECT_TRUE(paper.choices[2].IsHeader());
    ASSERT_TRUE(d->groups[2].keyval);
    EXPECT_EQ(d->groups[2].keyval->key, "fontsize");
    EXPECT_EQ(d->groups[2].keyval->kind, OptionKind::Alpha);
    EXPECT_EQ(d->groups[2].keyval->pattern, "^[0-9]+pt$");
    EXPECT_EQ(d->groups[2].keyval->defaultValue, "11pt");
    EXPECT_EQ(d->groups[3].keyval->kind, OptionKind::Any);
    EXPECT_EQ(d->groups[4].keyval->kind, OptionKind::Any);
    EXPECT_EQ(d->groups[4].keyval->pattern, "");

    RecordingConsole console;
    // The three definitions come from the three keyval groups: fontsize, odd and plain. The odd
    // pattern fails to compile, so its pattern is cleared to "" and a line is written to the
    // console instead of failing the whole call.
    std::vector<OptionDefinition> definitions = DefinitionsOf(&*d, console);
    ASSERT_EQ(definitions.size(), 3u);
    EXPECT_EQ(definitions[1].pattern, "");
    EXPECT_EQ(console.Text(), "*** Bad RE for odd\n");

    // Malformed XML and empty text both yield no description.
    EXPECT_FALSE(ParseOptionDescription("<a><b></a>"));
    EXPECT_FALSE(ParseOptionDescription(""));
}

// A name marks the default only when it ends in a single '*'. A star in the middle or an extra
// leading star disqualifies it.
TEST(OptionsDescription, DefaultMarks) {
    EXPECT_TRUE(MarksDefault("10pt*"));
    EXPECT_FALSE(MarksDefault("10pt"));
    EXPECT_FALSE(MarksDefault("*10pt*"));
    EXPECT_FALSE(MarksDefault("10*pt"));
}

// Every .tpx file in the class folder is tried. A file that fails to parse is reported with its
// path and skipped, so 3 of the 4 files load. report.tpx and scrreprt.tpx have a <c> root and
// still load, and scrreprt has no title at all.
TEST(OptionsDescription, LoadingAndFinding) {
    TempDir program;
    fs::path classes = program.path() / "texmf-wyn/wizards/documentclass";
    Write(classes / "article.tpx", kArticle);
    Write(classes / "broken.tpx", "<documentclass><name>x</documentclass>");
    Write(classes / "report.tpx", "<c><name>report</name><title>Report</title></c>");
    Write(classes / "scrreprt.tpx", "<c><name>scrreprt</name></c>");
    RecordingConsole console;
    std::vector<OptionDescription> docs =
        LoadDescriptions(program.path().string(), true, "", console);
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(console.Text(), "Couldn't load: " + (classes / "broken.tpx").string() + "\n");
    // Prefix, case-insensitive, from the second document round to the first.
    EXPECT_EQ(FindDescription(docs, "ARTICLE")->name, "article");
    EXPECT_EQ(FindDescription(docs, "re")->name, "report");
    EXPECT_EQ(FindDescription(docs, "")->name, "report");
    EXPECT_EQ(FindDescription(docs, "book"), nullptr);

    // With a package name, only packages/<name>.tpx is read, and a name with no such file gives an
    // empty list.
    Write(program.path() / "texmf-wyn/wizards/packages/geometry.tpx",
          "<package><name>geometry</name></package>");
    EXPECT_EQ(LoadDescriptions(program.path().string(), false, "geometry", console).size(), 1u);
    EXPECT_TRUE(LoadDescriptions(program.path().string(), false, "nosuch", console).empty());
    // A name that climbs out of the packages folder gives nothing, even though article.tpx exists
    // at that relative path.
    EXPECT_TRUE(
        LoadDescriptions(program.path().string(), false, "../documentclass/article", console)
            .empty());
}

// The key is the trimmed text before the first '=', and the value is the rest with all leading '='
// and spaces removed: "x==  y" gives key x and value y. Text with no '=' is all key with an empty
// value. Text starting with '-' gives an empty key and keeps the whole text as the value.
TEST(OptionText, KeyAndValue) {
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    } cases[] = {
        {"fontsize=11pt", "fontsize", "11pt"},
        {"a4paper", "a4paper", ""},
        {"margin = 1in", "margin", "1in"},
        {"x==  y", "x", "y"},
        {"-draft", "", "-draft"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OptionKey(c.text), c.key) << c.text;
        EXPECT_EQ(OptionValue(c.text), c.value) << c.text;
    }
}

// Pieces are trimmed and empty pieces are dropped. Text that is only whitespace gives no pieces.
TEST(OptionsText, SplitsAtCommasOutsideBraces) {
    EXPECT_EQ(SplitOptionsText("a4paper, twoside"),
              (std::vector<std::string>{"a4paper", "twoside"}));
    // A comma inside braces does not split, and nesting is tracked: in {a{b,c}d} the comma stays
    // inside. The ",," and the newline produce no extra piece.
    EXPECT_EQ(SplitOptionsText("margin={1in,2in},  top=1cm,,\n  x={a{b,c}d}"),
              (std::vector<std::string>{"margin={1in,2in}", "top=1cm", "x={a{b,c}d}"}));
    // An escaped "\{" does not open a group, so the comma after it still splits.
    EXPECT_EQ(SplitOptionsText("a=\\{,b"), (std::vector<std::string>{"a=\\{", "b"}));
    EXPECT_TRUE(SplitOptionsText("  ").empty());
    // A '%' hides the commas up to the end of its line. The comment text stays in the piece, so "%
    // b, c\n d=1 % e,f" is one piece.
    EXPECT_EQ(SplitOptionsText("a, % b, c\n d=1 % e,f\n,g"),
              (std::vector<std::string>{"a", "% b, c\n d=1 % e,f", "g"}));
    // Reading strips the comments from that piece and leaves key d with value 1. An escaped "\%"
    // is not a comment and is kept in the value "50\%".
    OptionsRead read = ReadOptionsText("a, % b, c\n d = 1 % e,f\n,g=50\\%", {});
    ASSERT_EQ(read.selected.size(), 3u);
    EXPECT_EQ(read.selected[1].key, "d");
    EXPECT_EQ(read.selected[1].value, "1");
    EXPECT_EQ(read.selected[2].value, "50\\%");
}

// One Alpha definition, fontsize, whose pattern accepts digits followed by pt, with 11pt as the
// default.
std::vector<OptionDefinition> FontsizeDefinitions() {
    OptionDefinition fontsize;
    fontsize.key = "fontsize";
    fontsize.pattern = "^[0-9]+pt$";
    fontsize.kind = OptionKind::Alpha;
    fontsize.defaultValue = "11pt";
    return {fontsize};
}

// An option with no definition and no value, such as a4paper, is typed Bool. A braced value such
// as margin keeps its braces.
TEST(OptionsText, ReadsOptionsWithTheirDefinitions) {
    OptionsRead read =
        ReadOptionsText("a4paper, fontsize = 12pt, margin={1in,2in}", FontsizeDefinitions());
    ASSERT_TRUE(read.ok);
    ASSERT_EQ(read.selected.size(), 3u);
    EXPECT_EQ(read.selected[0].key, "a4paper");
    EXPECT_EQ(read.selected[0].kind, OptionKind::Bool);
    EXPECT_EQ(read.selected[1].key, "fontsize");
    EXPECT_EQ(read.selected[1].value, "12pt");
    EXPECT_EQ(read.selected[1].kind, OptionKind::Alpha);
    EXPECT_EQ(read.selected[2].value, "{1in,2in}");

    // Any value that fails its pattern makes the whole read fail. The selection is emptied and
    // only the message is returned.
    OptionsRead bad = ReadOptionsText("a4paper,fontsize=abc", FontsizeDefinitions());
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.selected.empty());
    EXPECT_EQ(bad.message,
              "Cannot read the value for 'fontsize'.\n  Please correct and try again.");
    // A pattern must match the whole value, braces around it allowed; a bare key is accepted.
    EXPECT_FALSE(ReadOptionsText("fontsize=x12pt", FontsizeDefinitions()).ok);
    // The braces around "{12pt}" are stripped before the pattern is matched. A bare "fontsize"
    // with no value is not checked against the pattern.
    EXPECT_TRUE(ReadOptionsText("fontsize={12pt}", FontsizeDefinitions()).ok);
    EXPECT_TRUE(ReadOptionsText("fontsize", FontsizeDefinitions()).ok);
}

// Each command here covers one quirk that must survive a round trip unchanged: spacing after
// commas, newlines, spaces around '=', empty brackets, no brackets, a space before the brackets,
// empty entries, and '%' comments.
TEST(OptionsCommand, UnchangedCommandsAreWrittenBackByteForByte) {
    const char* commands[] = {
        "\\documentclass[a4paper,twoside]{article}",
        "\\documentclass[a4paper, twoside]{article}",
        "\\documentclass[a4paper,\n  twoside,\n  11pt]{article}",
        "\\usepackage[margin={1in,2in}]{geometry}",
        "\\usepackage[left = 2cm , right=2cm]{geometry}",
        "\\usepackage[]{hyperref}",
        "\\usepackage{amsmath,amssymb}",
        "\\usepackage [utf8] {inputenc}",
        "\\usepackage[colorlinks,urlcolor={rgb:red,1;blue,2}]{hyperref}",
        "\\usepackage[style=authoryear-comp,backend=biber]{biblatex}",
        "\\usepackage[english,,ngerman]{babel}",
        "\\usepackage[T1]{fontenc}",
        "\\documentclass[fontsize=12pt]{scrartcl}",
        "\\usepackage[a4paper, % the paper, not the text\n  margin=1in % all four\n]{geometry}",
        "\\usepackage[*]{stars}",
        "\\usepackage[bookmarks=false,%\n  pdftitle={A, B \\% C}]{hyperref}",
    };
    for (const char* text : commands) {
        // "\n%x" after the command shows that parsing stops at the closing brace of the name and
        // that the command's text excludes the rest.
        std::optional<OptionsCommand> command = ParseOptionsCommand(std::string(text) + "\n%x");
        ASSERT_TRUE(command) << text;
        EXPECT_EQ(command->text, text);
        OptionsRead read = ReadOptionsText(command->optionsText, FontsizeDefinitions());
        ASSERT_TRUE(read.ok) << text;
        // When the selection is exactly what was read, the original text is given back, including
        // "amsmath,amssymb" as the name.
        EXPECT_EQ(ComposeReplacement(*command, read.selected, command->name), text);
    }
}

TEST(OptionsCommand, ChangedCommandsAreComposed) {
    std::optional<OptionsCommand> command =
        ParseOptionsCommand("\\documentclass[a4paper, twoside]{article}");
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->classes);
    EXPECT_EQ(command->name, "article");
    OptionsRead read = ReadOptionsText(command->optionsText, {});
    // ComposeCommand joins the options with the separator passed in.
    EXPECT_EQ(ComposeCommand(true, read.selected, "article", ", "),
              "\\documentclass[a4paper, twoside]{article}");
    OptionDefinition added;
    added.key = "11pt";
    read.selected.push_back(added);
    // Once an option is added, the options are rejoined with a bare ",". The ", " spacing of the
    // original is not kept.
    EXPECT_EQ(ComposeReplacement(*command, read.selected, "article"),
              "\\documentclass[a4paper,twoside,11pt]{article}");

    // Unchanged options keep their text; a changed value is written as key=value.
    std::optional<OptionsCommand> geometry =
        ParseOptionsCommand("\\usepackage[margin = {1in,2in}, top=1cm]{geometry}");
    ASSERT_TRUE(geometry);
    OptionsRead options = ReadOptionsText(geometry->optionsText, {});
    // Only the changed option is rewritten, as top=2cm. The untouched margin option keeps its
    // original spacing and braces.
    options.selected[1].value = "2cm";
    EXPECT_EQ(ComposeReplacement(*geometry, options.selected, "geometry"),
              "\\usepackage[margin = {1in,2in},top=2cm]{geometry}");
    // Options the reader cannot name are kept as they stood.
    OptionsRead odd = ReadOptionsText("{x}, a", {});
    ASSERT_EQ(odd.selected.size(), 2u);
    EXPECT_EQ(ComposeCommand(false, odd.selected, "p", ","), "\\usepackage[{x},a]{p}");
    // Removing every option drops the brackets; a new name is taken.
    EXPECT_EQ(ComposeReplacement(*geometry, {}, "geometry"), "\\usepackage{geometry}");
    // Passing a different name still composes the command in the class form that was parsed.
    EXPECT_EQ(ComposeReplacement(*command, read.selected, "report").substr(0, 15),
              "\\documentclass[");
}

TEST(OptionsCommand, RejectsOtherText) {
    const char* texts[] = {"\\usepackagex{a}", "\\usepackage[a{geometry}",
                           "\\usepackage[a]",  "\\usepackage{a",
                           "usepackage{a}",    "\\input{a}"};
    for (const char* text : texts)
        EXPECT_FALSE(ParseOptionsCommand(text)) << text;
}

}  // namespace
}  // namespace quire::wizards
