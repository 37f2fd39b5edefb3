// The word count over a page typeset by TeX Live: hyphenated words, a superscript,
// ligatures and the gap between two words, with the log beside the DVI file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "output/core/word_count.h"
#include "recording_console.h"
#include "scripted_prompter.h"
#include "shell_tools.h"
#include "temp_dir.h"

using namespace quire::output;
using namespace quire::preview;
using namespace quire::testing;

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class WordCount : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        std::ofstream tex(Path("words.tex"));
        // "over-" ends its line with a hyphen, so "over-flow" is one word; the superscript
        // moves up and changes the font without ending "4th"; "fine", "office" and
        // "affluent" start with or hold ligatures; .2em (2pt) is more than the gap a 10-point
        // font allows between the letters of a word, .1em is not. The second page has one
        // word at its top.
        tex << "\\documentclass{article}\n\\pagestyle{empty}\n\\begin{document}\n"
               "\\noindent fine office affluent over-\\\\\n"
               "flow 4\\textsuperscript{th} one\\hspace{.2em}two three\\hspace{.1em}four\n"
               "\\newpage\n\\noindent Second\n\\end{document}\n";
        tex.close();
        RunQuietly("cd '" + dir->str() + "' && latex -interaction=batchmode words.tex");
    }
    static void TearDownTestSuite() { delete dir; }
    static std::string Path(const std::string& name) { return dir->str() + "/" + name; }

    std::unique_ptr<CDVIDoc> Open(const std::string& path) {
        DviEnvironment env;
        env.fonts.lookup = [](const std::string& n, bool) { return Kpsewhich(n); };
        env.fonts.console = &console;
        auto doc = std::make_unique<CDVIDoc>(env);
        EXPECT_TRUE(doc->Open(path)) << console.Text();
        return doc;
    }

    RecordingConsole console;
    static inline TempDir* dir = nullptr;
    std::tm now{0, 30, 14, 2, 5, 124, 0, 0, 0, 0, nullptr};
};

TEST_F(WordCount, CountsTheWordsOfEveryPageAndLogsThem) {
    auto doc = Open(Path("words.dvi"));
    ASSERT_EQ(doc->PageCount(), 2);
    std::string words;
    EXPECT_EQ(CountPageWords(doc->GetPageContent(0, false), nullptr, &words), 8) << words;
    EXPECT_EQ(words, " fine  office  affluent  over-flow  4th  one  two  threefour ");

    const WordCountResult result = CountWords(*doc, std::nullopt, now);
    EXPECT_EQ(result.total, 9);
    EXPECT_TRUE(result.logWritten);
    EXPECT_EQ(result.logPath, Path("words.wcl"));
    const std::string log = Read(result.logPath);
    EXPECT_EQ(log.rfind("\nWord count for " + Path("words.dvi") + "  ", 0), 0u) << log;
    EXPECT_NE(log.find("\nCounting words for page 1 (TeX page 1)\n fine "), std::string::npos)
        << log;
    EXPECT_NE(log.find("\nWord count for page 1 (TeX page 1) = 8\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nWord count for page 2 (TeX page 2) = 1\n"), std::string::npos) << log;
    EXPECT_TRUE(
        log.ends_with("\nWord count for page 2 (TeX page 2) = 1\n\n\nTotal word count = 9\n"))
        << log;
    EXPECT_EQ(WordCountMessage(result),
              "Total word count = 9\n\nSee the log " + Path("words.wcl") + " for details.");
}

TEST_F(WordCount, ASelectedAreaCountsOnlyTheWordsThatEndInIt) {
    auto doc = Open(Path("words.dvi"));
    const int64_t inch = doc->OneInch();
    // The upper half of the first page holds both lines; the lower half none of them.
    WordArea top{0, 0, 0, inch * 17 / 2, inch * 11 / 2};
    WordCountResult result = CountWords(*doc, top, now);
    EXPECT_EQ(result.total, 8);
    EXPECT_NE(Read(result.logPath).find("Word count for selected area of page 1 (TeX page 1) = 8"),
              std::string::npos);

    WordArea empty{0, 0, inch * 6, inch * 17 / 2, inch * 11};
    result = CountWords(*doc, empty, now);
    EXPECT_EQ(result.total, 0);
    EXPECT_TRUE(Read(result.logPath).ends_with("\n\nTotal word count\nfor selected text = 0\n"));
    EXPECT_EQ(WordCountMessage(result).rfind("Total word count\nfor selected text = 0\n", 0), 0u);
}

TEST_F(WordCount, ALogThatCannotBeCreatedLeavesTheCountGoing) {
    const std::string folder = Path("locked");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(Path("words.dvi"), folder + "/words.dvi");
    // A folder where the log should be: it cannot be created whoever runs the test.
    std::filesystem::create_directories(folder + "/words.wcl");
    auto doc = Open(folder + "/words.dvi");
    const WordCountResult result = CountWords(*doc, std::nullopt, now);
    EXPECT_FALSE(result.logWritten);
    EXPECT_EQ(result.total, 9);
    EXPECT_EQ(WordCountMessage(result), "Total word count = 9\n");
}

}  // namespace
