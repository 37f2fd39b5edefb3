// The checker's lists, options, personal dictionary and the three checks over a text held in
// memory, with a word list standing in for the spelling program.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "editor/core/memory_text_buffer.h"
#include "platform/config_store.h"
#include "recording_console.h"
#include "scripted_prompter.h"
#include "spell/core/proofer.h"
#include "spell/core/spell_checks.h"
#include "temp_dir.h"

namespace quire::spell {
namespace {

using editor::MemoryTextBuffer;
using testing::RecordingConsole;
using testing::ScriptedPrompter;
using testing::TempDir;

// Knows a fixed set of words and suggests "test" for everything else.
class FakeLookup : public WordLookup {
public:
    // Lookups are exact, case-sensitive string matches, so the capitalised forms "We" and "This"
    // are listed separately.
    std::set<std::string> known{"is", "a", "test", "this", "the", "cat", "saw", "We", "This"};
    std::vector<std::string> asked;
    // Never fails to answer. Unknown words get the suggestions "test" then "this".
    std::optional<IspellAnswer> Lookup(std::string_view word) override {
        asked.emplace_back(word);
        if (known.count(std::string(word)))
            return IspellAnswer{true, {}};
        return IspellAnswer{false, {"test", "this"}};
    }
};

// Binary mode keeps line ends exactly as written, so "\r\n" or stray bytes would show in the
// comparison.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first character of the line decides the answer. "*" and "+" are correct; "&" is wrong and
// lists the suggestions after the colon, split on ", " and possibly containing spaces or hyphens.
// "#", "?", "-" and a bare "&" are wrong and give no suggestions.
TEST(IspellAnswers, FirstLineDecides) {
    struct Case {
        const char* line;
        bool correct;
        std::vector<std::string> suggestions;
    };
    const Case cases[] = {
        {"*", true, {}},
        {"+ GRUSSEN", true, {}},
        {"& tset 7 12: set, test, Tet", false, {"set", "test", "Tet"}},
        {"& Thiss 2 1: This s, This-s", false, {"This s", "This-s"}},
        {"# xqzvw 0", false, {}},
        {"? dchen 0 3: d+chen", false, {}},
        {"- foo", false, {}},
        {"&", false, {}},
    };
    for (const Case& c : cases) {
        const IspellAnswer a = ParseAnswer(c.line);
        EXPECT_EQ(a.correct, c.correct) << c.line;
        EXPECT_EQ(a.suggestions, c.suggestions) << c.line;
    }
}

TEST(PersonalDictionary, ReadsUpToTheFirstEmptyLineWhateverTheLineLengths) {
    const std::string longWord(5000, 'q');
    // The "\r" before a line end is dropped, and reading stops at the first empty line, so "after"
    // is not read. The 5000-byte word shows no line length limit applies.
    std::istringstream in("alpha\r\nbeta\n" + longWord + "\n\nafter\n");
    EXPECT_EQ(ReadWordList(in), (std::vector<std::string>{"alpha", "beta", longWord}));
    // A last line without a line end is still read.
    std::istringstream lastWithoutLineEnd("one\ntwo");
    EXPECT_EQ(ReadWordList(lastWithoutLineEnd), (std::vector<std::string>{"one", "two"}));
}

TEST(PersonalDictionary, WritesAtomicallyIntoANewFolder) {
    TempDir dir;
    // The path is the local folder plus "ispell/ispell_" plus the language and ".dic".
    const std::string path = PersonalDictionaryPath(dir.str() + "/", "american");
    EXPECT_EQ(path, dir.str() + "/ispell/ispell_american.dic");
    // A dictionary file that does not exist reads as an empty list.
    EXPECT_TRUE(ReadPersonalDictionary(path).empty());
    // The folder is created, the empty entry and the entry holding a line break are dropped, and
    // the rest are written one per line.
    ASSERT_TRUE(WritePersonalDictionary(path, {"Quire", "", "bad\nword", "zebu"}));
    EXPECT_EQ(ReadFile(path), "Quire\nzebu\n");
    // A second write replaces the whole content.
    ASSERT_TRUE(WritePersonalDictionary(path, {"only"}));
    EXPECT_EQ(ReadFile(path), "only\n");
    // Nothing but the dictionary is left in the folder.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "ispell"))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(PersonalDictionary, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.str() + "/ispell/ispell_american.dic";
    ASSERT_TRUE(WritePersonalDictionary(path, {"kept"}));
    // Read and search rights only, so no new file can be created in the folder.
    std::filesystem::permissions(dir.path() / "ispell", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_exec);
    // Some users can write regardless of the permission bits, and the test cannot fail the write
    // for them.
    if (::access((dir.str() + "/ispell").c_str(), W_OK) == 0)
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    EXPECT_FALSE(WritePersonalDictionary(path, {"lost"}));
    // Full owner rights are restored so the folder is writable again after the test.
    std::filesystem::permissions(dir.path() / "ispell", std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadFile(path), "kept\n");
}

TEST(PersonalDictionary, TwoWindowsAddingWordsKeepBoth) {
    TempDir dir;
    const std::string path = dir.str() + "/ispell/ispell_american.dic";
    ASSERT_TRUE(WritePersonalDictionary(path, {"first"}));
    FakeLookup lookup;
    // Both proofers read the same file, and each then adds its own word.
    Proofer a(lookup, {}, path), b(lookup, {}, path);
    a.LoadPersonal();
    b.LoadPersonal();
    a.AddPersonal("alpha");
    b.AddPersonal("beta");
    b.AddPersonal("first");  // already there: no change
    ASSERT_TRUE(a.SavePersonal());
    // b saves after a, yet a's "alpha" survives. b's save merges with what the file now holds
    // instead of overwriting it with b's own list, and b then knows "alpha".
    ASSERT_TRUE(b.SavePersonal());
    EXPECT_EQ(ReadFile(path), "first\nalpha\nbeta\n");
    EXPECT_TRUE(b.IsPersonal("alpha"));
}

TEST(PersonalDictionary, OldCustomDictionaryMovesInOnceOnly) {
    TempDir program, local;
    { std::ofstream(program.path() / "CUSTOM.DIC") << "legacy\n"; }
    MigrateCustomDictionary(program.str() + "/", local.str() + "/");
    const std::string american = PersonalDictionaryPath(local.str() + "/", "american");
    EXPECT_EQ(ReadFile(american), "legacy\n");
    ASSERT_TRUE(WritePersonalDictionary(american, {"mine"}));
    // A second migration does nothing once the American dictionary exists, so the user's newer
    // content is kept.
    MigrateCustomDictionary(program.str() + "/", local.str() + "/");
    EXPECT_EQ(ReadFile(american), "mine\n");
}

TEST(ProoferOptions, DefaultsThenStoredValues) {
    TempDir dir;
    platform::ConfigStore store(dir.path());
    app::ConfigPaths paths(store);
    RecordingConsole console;
    ProoferOptions options;
    ReadProoferOptions(paths, options, console);
    // A fresh configuration store yields exactly the default-constructed options.
    EXPECT_EQ(options, ProoferOptions{});
    options.ignoreComments = 1;
    options.findRepeated = 0;
    WriteProoferOptions(paths, options, console);
    // The 7 is a sentinel: reading 1 proves ReadDword really wrote the stored value.
    uint32_t stored = 7;
    ASSERT_TRUE(
        paths.ReadDword("/HKCU/Software/Marlowe Inc/Quire6/Proofer/IgnoreComments", stored));
    EXPECT_EQ(stored, 1u);
    ProoferOptions again;
    ReadProoferOptions(paths, again, console);
    EXPECT_EQ(again, options);
    EXPECT_EQ(console.Text(), "");
}

TEST(Proofer, ListsFollowTheCapitalisationRule) {
    FakeLookup lookup;
    // The personal dictionary file does not exist; AddPersonal works in memory and marks the list
    // as changed.
    Proofer proofer(lookup, {}, "/nonexistent/ispell_american.dic");
    EXPECT_FALSE(proofer.CheckWord("zebu"));
    proofer.AddPersonal("zebu");
    EXPECT_TRUE(proofer.PersonalChanged());
    // A word added in lower case matches the lower-case, initial-capital and all-capital forms,
    // but not mixed case.
    EXPECT_TRUE(proofer.CheckWord("Zebu"));
    EXPECT_TRUE(proofer.CheckWord("ZEBU"));
    EXPECT_FALSE(proofer.CheckWord("zEbu"));
    proofer.AddIgnore("Knuth");
    // A word listed with an initial capital matches itself and its all-capital form, but not the
    // all-lower form.
    EXPECT_TRUE(proofer.CheckWord("KNUTH"));
    EXPECT_FALSE(proofer.CheckWord("knuth"));
    // Single characters and commands never reach the spelling program.
    lookup.asked.clear();
    EXPECT_TRUE(proofer.CheckWord("q"));
    EXPECT_TRUE(proofer.CheckWord("\xc3\xa9"));
    EXPECT_TRUE(proofer.CheckWord("\\frobnicate"));
    EXPECT_TRUE(lookup.asked.empty());
    // With ignoreTeX off the command is sent to the lookup, which does not know it.
    proofer.Options().ignoreTeX = 0;
    EXPECT_FALSE(proofer.CheckWord("\\frobnicate"));
    // 10 equals every CheckWord call so far, including those answered without a lookup.
    EXPECT_EQ(proofer.WordsLookedUp(), 10);
}

TEST(FindNextMisspelled, SkipsMarkupAndResumes) {
    FakeLookup lookup;
    Proofer proofer(lookup, {}, "");
    // The citation key and the math content are skipped, while the word in the comment is still
    // checked.
    const std::string text = "this \\cite{smyth} is $badd$ a tset % tsst\n";
    size_t pos = 0;
    auto w = FindNextMisspelled(text, pos, proofer);
    ASSERT_TRUE(w);
    EXPECT_EQ(text.substr(w->start, w->end - w->start), "tset");
    w = FindNextMisspelled(text, pos, proofer);
    ASSERT_TRUE(w);
    EXPECT_EQ(text.substr(w->start, w->end - w->start), "tsst");
    // pos is now past "tsst", so the third call finds nothing.
    EXPECT_FALSE(FindNextMisspelled(text, pos, proofer));
}

// A reviewer that answers from a script and records what it was shown.
class ScriptedReviewer : public Reviewer {
public:
    struct Answer {
        ReviewOutcome outcome;
        std::string replacement;
    };
    std::vector<std::string> shown;
    // Answers are used front first, one per review; once they run out, each review returns GoOn.
    std::vector<Answer> answers;
    ReviewOutcome Review(const std::string& word, std::string& replacement) override {
        shown.push_back(word);
        if (answers.empty())
            return ReviewOutcome::GoOn;
        Answer a = answers.front();
        answers.erase(answers.begin());
        replacement = a.replacement;
        return a.outcome;
    }
};

TEST(InteractiveCheck, ReviewsMisspelledAndRepeatedWordsAndReportsTheCounts) {
    FakeLookup lookup;
    Proofer proofer(lookup, {}, "");
    // Every word is known to FakeLookup except "Thiss" and "tset".
    MemoryTextBuffer buffer("We saw the the cat\nthe\nthe cat  cat. Thiss tset\n");
    buffer.SetSelection(0, 0);
    ScriptedReviewer reviewer;
    // In order: the repeated pair becomes "the", "Thiss" becomes "This", and "tset" is left.
    reviewer.answers = {{ReviewOutcome::Replace, "the"},
                        {ReviewOutcome::Replace, "This"},
                        {ReviewOutcome::GoOn, ""}};
    ScriptedPrompter prompter;
    // The text holds 11 words; the count of 10 matches the text after the pair is reduced to one
    // word. The two corrections are the pair and "Thiss".
    prompter.Expect("Spelling Check is complete.\n  (10 words scanned, 2 words corrected)");
    RunInteractiveCheck(buffer, proofer, reviewer, prompter, "american");
    // "the\nthe" across a line end and "cat  cat" with two spaces are not offered as repeats.
    EXPECT_EQ(reviewer.shown, (std::vector<std::string>{"the the", "Thiss", "tset"}));
    EXPECT_EQ(buffer.Text(), "We saw the cat\nthe\nthe cat  cat. This tset\n");
    EXPECT_TRUE(prompter.AllAnswered());
}

TEST(InteractiveCheck, WrapsToTheBeginningWhenAskedAndStopsAtTheStart) {
    FakeLookup lookup;
    Proofer proofer(lookup, {}, "");
    MemoryTextBuffer buffer("aaa bbb\nccc ddd\n");
    // The caret is at the start of the second line. The check reaches the end, asks about
    // wrapping, gets yes, and stops on reaching the caret again, so each word is shown once.
    buffer.SetSelection(8, 8);
    ScriptedReviewer reviewer;
    ScriptedPrompter prompter;
    prompter.Expect("Continue checking at the\nbeginning of the document?", platform::kYes);
    prompter.Expect("Spelling Check is complete.\n  (4 words scanned, 0 words corrected)");
    RunInteractiveCheck(buffer, proofer, reviewer, prompter, "american");
    EXPECT_EQ(reviewer.shown, (std::vector<std::string>{"ccc", "ddd", "aaa", "bbb"}));

    // Replace All: the next match is replaced without the dialog, written like the word.
    MemoryTextBuffer second("Tsst tsst TSST\n");
    second.SetSelection(0, 0);
    ScriptedReviewer stop;
    ScriptedPrompter p2;
    // ReviewActions shares the proofer, so the Replace All choice is kept there and applies to the
    // later run over another buffer.
    ReviewActions actions(proofer, p2, "Tsst");
    std::string replacement;
    ASSERT_EQ(actions.ReplaceAll("test", replacement), ReviewOutcome::Replace);
    // The replacement takes the capitalisation of the reviewed word "Tsst".
    EXPECT_EQ(replacement, "Test");
    p2.Expect("Spelling Check is complete.\n  (3 words scanned, 3 words corrected)");
    RunInteractiveCheck(second, proofer, stop, p2, "american");
    EXPECT_TRUE(stop.shown.empty());
    // Each match, whatever its case, is rewritten in the capitalisation of the word found there:
    // "tsst" gives "test" and "TSST" gives "TEST".
    EXPECT_EQ(second.Text(), "Test test TEST\n");
}

TEST(InteractiveCheck, SelectionLimitsTheCheckAndStopLeavesTheCaretThere) {
    FakeLookup lookup;
    Proofer proofer(lookup, {}, "");
    MemoryTextBuffer buffer("xxa yyb zzc");
    // The selection covers "yyb zzc". Every word is unknown to FakeLookup, so "yyb" is the first
    // one shown.
    buffer.SetSelection(4, 11);
    ScriptedReviewer reviewer;
    reviewer.answers = {{ReviewOutcome::Stop, ""}};
    ScriptedPrompter prompter;
    prompter.Expect("Spelling Check is complete.\n  (1 word scanned, 0 words corrected)");
    RunInteractiveCheck(buffer, proofer, reviewer, prompter, "american");
    EXPECT_EQ(reviewer.shown, (std::vector<std::string>{"yyb"}));
    // Stop collapses the selection to the start of the word being reviewed.
    EXPECT_EQ(buffer.SelectionStart(), 4);
    EXPECT_EQ(buffer.SelectionEnd(), 4);
}

TEST(ReviewActions, QuestionsOfTheButtons) {
    FakeLookup lookup;
    Proofer proofer(lookup, {}, "");
    ScriptedPrompter prompter;
    ReviewActions actions(proofer, prompter, "Zebu");
    std::string replacement;
    // A replacement the lookup rejects asks first. No gives nullopt, which keeps the review open.
    prompter.Expect("Replacement word is not in dictionary.\nReplace anyway?", platform::kNo);
    EXPECT_EQ(actions.Replace("zebra", replacement), std::nullopt);
    prompter.Expect("Replacement word is not in dictionary.\nReplace anyway?", platform::kYes);
    EXPECT_EQ(actions.Replace("zebra", replacement), ReviewOutcome::Replace);
    // The replacement takes the capitalisation of "Zebu".
    EXPECT_EQ(replacement, "Zebra");
    // A replacement containing a space is accepted without the question.
    EXPECT_EQ(actions.Replace("two words", replacement), ReviewOutcome::Replace);
    prompter.Expect("Does the word require this capitalization?", platform::kNo);
    // Answering no to the capitalisation question stores the word in lower case, as the check of
    // PersonalWords shows.
    EXPECT_EQ(actions.AddToDictionary(), ReviewOutcome::GoOn);
    EXPECT_EQ(proofer.PersonalWords(), std::vector<std::string>{"zebu"});
    EXPECT_TRUE(prompter.AllAnswered());

    // Given the pair directly, ReviewActions treats "The the" as repeated, and its only suggestion
    // is the first word.
    ReviewActions repeated(proofer, prompter, "The the");
    EXPECT_TRUE(repeated.IsRepeated());
    EXPECT_EQ(repeated.Suggestions(), std::vector<std::string>{"The"});
}

TEST(BackgroundPass, UnderlinesWholeWordsOnceAndSparesCheckedLines) {
    FakeLookup lookup;
    Proofer proofer(lookup, {}, "");
    MemoryTextBuffer buffer("xtset is\n(wrod $badd$\ntsst\n");
    editor::LineTracker tracker;
    EXPECT_EQ(BackgroundPass(buffer, tracker, proofer, 0, 2), 2);
    // True only when every byte in [from, to) carries the spelling indicator bit.
    auto underlined = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            if (!(buffer.StyleAt(i) & editor::kIndicatorSpelling))
                return false;
        return true;
    };
    // Whole words from their first byte, at the line start and one byte into the line.
    EXPECT_TRUE(underlined(0, 5));
    // Byte 5 is the space after "xtset"; "is" is known, so nothing follows it.
    EXPECT_FALSE(buffer.StyleAt(5) & editor::kIndicatorSpelling);
    // The "(" is not part of the word, so underlining starts at "wrod".
    EXPECT_FALSE(buffer.StyleAt(9) & editor::kIndicatorSpelling);
    EXPECT_TRUE(underlined(10, 14));
    EXPECT_FALSE(buffer.StyleAt(14) & editor::kIndicatorSpelling);
    EXPECT_FALSE(buffer.StyleAt(17) & editor::kIndicatorSpelling);  // math
    EXPECT_FALSE(buffer.StyleAt(22) & editor::kIndicatorSpelling);  // not a visible line
    // Checked lines are not looked at again; a cleared flag clears the old underline.
    lookup.asked.clear();
    EXPECT_EQ(BackgroundPass(buffer, tracker, proofer, 0, 3), 1);
    EXPECT_EQ(lookup.asked, std::vector<std::string>{"tsst"});
    proofer.AddIgnore("xtset");
    tracker.SetChecked(0, false);
    EXPECT_EQ(BackgroundPass(buffer, tracker, proofer, 0, 3), 1);
    EXPECT_FALSE(buffer.StyleAt(0) & editor::kIndicatorSpelling);
}

TEST(WordAt, RunOfLettersExtendedOverApostrophes) {
    MemoryTextBuffer buffer("say don't \\emph{caf\xc3\xa9} 42\n");
    auto word = [&](int pos) {
        auto w = WordAt(buffer, pos);
        // "-" stands for no word at that position.
        return w ? buffer.GetTextRange(int(w->start), int(w->end)) : std::string("-");
    };
    EXPECT_EQ(word(0), "say");
    // From inside "don't" the run extends back to "d" and forward across the apostrophe.
    EXPECT_EQ(word(5), "don't");
    // Starting just after the apostrophe, the word is only "t": the run is not extended backward
    // across the apostrophe.
    EXPECT_EQ(word(8), "t");
    // Position 17 lies inside the braces after the command. The two-byte UTF-8 letter counts as
    // part of the word.
    EXPECT_EQ(word(17), "caf\xc3\xa9");
    // A space gives no word, and so does a digit at 24.
    EXPECT_EQ(word(3), "-");
    EXPECT_EQ(word(24), "-");
}

}  // namespace
}  // namespace quire::spell
