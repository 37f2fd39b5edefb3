/*
 * Tests the completion list: loading from a stream, the candidate string for a prefix, finding the
 * typed prefix before the caret, and the list shared per path, plus the list shipped in
 * data/latex.auto.
 */
#include "editor/core/completion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "buffer_notation.h"
#include "scripted_prompter.h"

using namespace quire::editor;
using quire::editor::testing::Parse;

namespace {

// Loads a CompletionList from an in-memory string.
CompletionList ListOf(const std::string& text) {
    std::istringstream in(text);
    CompletionList list;
    list.Load(in);
    return list;
}

}  // namespace

TEST(Completion, LoadSkipsCommentsAndBlankLinesAndTrimsTrailingWhiteSpace) {
    const std::string longLine = "\\" + std::string(1500, 'x');
    // Only a '%' in the first column makes a comment line. A line of blanks trims to nothing and
    // is skipped, and the last line needs no line end.
    CompletionList list = ListOf("% comment\n\n\\alpha  \t\r\n   \n\\beta\n  % indented stays\n" +
                                 longLine + "\n\\gamma");
    ASSERT_EQ(list.Entries().size(), 6u);
    EXPECT_EQ(list.Entries()[0], "\\alpha");
    EXPECT_EQ(list.Entries()[1], "\\beta");
    EXPECT_EQ(list.Entries()[2], "  % indented stays");
    // Lines are read in pieces of 1023 bytes.
    EXPECT_EQ(list.Entries()[3], longLine.substr(0, 1023));
    // The 1501-byte line yields two entries, of 1023 and 478 bytes.
    EXPECT_EQ(list.Entries()[4], longLine.substr(1023));
    EXPECT_EQ(list.Entries()[5], "\\gamma");
}

TEST(Completion, CandidatesAreCutAfterTheBraceAndRepeatsDropped) {
    CompletionList list =
        ListOf("\\begin{itemize}\n\\begin{enumerate}\n\\bf\n\\Big\n\\begin{tabular}{ll}\n\\bf\n");
    // Candidates keep the matching entries in list order, each cut after the first '{' that
    // follows the prefix, joined by spaces. An entry equal to the one just before it is dropped:
    // for "\b", the cut enumerate entry goes, but the cut tabular entry after "\bf" stays.
    struct Case {
        const char* prefix;
        const char* list;
    } cases[] = {
        {"\\b", "\\begin{ \\bf \\begin{ \\bf"},  // only a repeat of the previous entry goes
        {"\\be", "\\begin{"},
        {"\\begin{", "\\begin{itemize} \\begin{enumerate} \\begin{tabular}{"},
        {"\\B", "\\Big"},  // case matters
        {"\\x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.Candidates(c.prefix), c.list) << c.prefix;
}

TEST(Completion, PrefixScanAndTheListShown) {
    CompletionList list = ListOf("\\begin{itemize}\n\\begin{enumerate}\n\\bf\n\\section\n");
    const std::string letters118(118, 'a');
    // prefixLength counts the bytes from the backslash to the caret, and text after the caret is
    // ignored. No request is made when the only candidate equals what was typed.
    struct Case {
        std::string text;  // caret after the typed byte
        std::optional<std::string> list;
        int prefixLength = 0;
    } cases[] = {
        {"\\@", std::nullopt},  // a lone backslash offers nothing
        {"x \\b@", "\\begin{ \\bf", 2},
        {"\\be@", "\\begin{", 3},
        {"\\begin{it@", "\\begin{itemize}", 9},
        {"\\bf@", std::nullopt},   // nothing longer than what was typed
        {"\\b e@", std::nullopt},  // a blank ends the scan
        {"\\se@ction", "\\section", 3},
    };
    for (const Case& c : cases) {
        MemoryTextBuffer b = Parse(c.text);
        std::optional<CompletionRequest> r = CompletionFor(b, list);
        ASSERT_EQ(r.has_value(), c.list.has_value()) << c.text;
        if (r) {
            EXPECT_EQ(r->list, *c.list) << c.text;
            EXPECT_EQ(r->prefixLength, c.prefixLength) << c.text;
        }
    }
    // The limit: a backslash 119 bytes before the caret is still found, one further is not.
    EXPECT_EQ(CompletionPrefixStart(Parse("\\" + letters118 + "@")), 0);
    EXPECT_EQ(CompletionPrefixStart(Parse("\\" + letters118 + "a@")), std::nullopt);
}

TEST(Completion, SharedListIsReadOnceAndTheShippedListIsUsable) {
    quire::testing::TempDir dir;
    const std::string path = dir.str() + "/latex.auto";
    std::ofstream(path) << "\\alpha\n";
    // The list is cached per path: the second call returns the same object, still holding "\alpha"
    // although the file now says "\beta".
    const CompletionList& first = SharedCompletionList(path);
    std::ofstream(path) << "\\beta\n";
    EXPECT_EQ(&SharedCompletionList(path), &first);
    EXPECT_EQ(first.Entries(), std::vector<std::string>{"\\alpha"});

    // QUIRE_SOURCE_DIR names the source tree, so this reads the list the program ships.
    std::ifstream in(std::string(QUIRE_SOURCE_DIR) + "/data/latex.auto", std::ios::binary);
    ASSERT_TRUE(in);
    CompletionList shipped;
    shipped.Load(in);
    const auto& entries = shipped.Entries();
    EXPECT_GT(entries.size(), 300u);
    // Byte order keeps the entries that are cut to the same text next to each other.
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
    for (const std::string& e : entries)
        EXPECT_TRUE(e[0] == '\\' && e.find(' ') == std::string::npos) << e;
    // Both "\begin" and "\begin{" appear because cutting happens only at a brace; byte order puts
    // "\begingroup" between them, since '{' sorts after letters.
    EXPECT_EQ(shipped.Candidates("\\be"), "\\begin \\begingroup \\begin{ \\beta");
    EXPECT_NE(shipped.Candidates("\\begin{").find("\\begin{itemize}"), std::string::npos);
}
