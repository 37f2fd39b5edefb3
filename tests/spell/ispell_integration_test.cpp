// The checker against the real spelling program and dictionaries staged in the program
// directory by the build.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>

#include "editor/core/memory_text_buffer.h"
#include "platform/paths.h"
#include "recording_console.h"
#include "scripted_prompter.h"
#include "spell/core/proofer.h"
#include "spell/core/spell_checks.h"
#include "temp_dir.h"

namespace quire::spell {
namespace {

using testing::RecordingConsole;
using testing::ScriptedPrompter;
using testing::TempDir;

// Folder where the build stages the spelling program and its dictionaries. The trailing slash lets
// tests append relative paths such as "ispell/ispell" directly.
const std::string kStage = std::string(QUIRE_STAGE_DIR) + "/";

// The first two folders both point at the stage folder, the third is the caller's local-data
// folder, and the last member is left empty.
SpellSetup StagedSetup(const std::string& localData) {
    return SpellSetup{kStage, kStage, localData, {}};
}

// A linear search, used to require that one expected suggestion appears somewhere in a list whose
// order and length the tests do not pin down.
bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Each test gets a fresh temporary local folder, a scripted prompter and a recording console, all
// wired into one SpellService. The members are built in declaration order, so local exists before
// service reads local.str().
class IspellTest : public ::testing::Test {
protected:
    // Without the staged program every test here is skipped rather than failed.
    void SetUp() override {
        if (!platform::PathExists(kStage + "ispell/ispell"))
            GTEST_SKIP() << "ispell is not staged";
    }
    // Returns only the success flag; the name of a language that failed to load is written into a
    // local string and dropped.
    bool Start(const std::string& language) {
        std::string failed;
        return service.Ensure(language, failed);
    }
    TempDir local;
    ScriptedPrompter prompter;
    RecordingConsole console;
    SpellService service{StagedSetup(local.str() + "/"), prompter, console};
};

TEST_F(IspellTest, AnswersOfTheProgram) {
    // The console text is printed on failure because it holds the reason the program did not
    // start.
    ASSERT_TRUE(Start("american")) << console.Text();
    struct Case {
        const char* word;
        bool correct;
        const char* suggestion;  // one of the near misses, or nullptr
    };
    // The cases cover known words, misspellings with a known near miss, and a nonsense string for
    // which no suggestion is required. They also cover a contraction, and a British spelling that
    // the American dictionary rejects.
    const Case cases[] = {
        {"test", true, nullptr},    {"tests", true, nullptr},   {"tset", false, "test"},
        {"Thiss", false, "This"},   {"xqzvwj", false, nullptr}, {"don't", true, nullptr},
        {"colour", false, "color"},
    };
    for (const Case& c : cases) {
        std::optional<IspellAnswer> a = service.Lookup(c.word);
        // A missing answer stops this test at once, before a-> dereferences an empty optional.
        ASSERT_TRUE(a) << c.word;
        EXPECT_EQ(a->correct, c.correct) << c.word;
        // Only one named suggestion is checked, because the full list and its order depend on the
        // dictionary.
        if (c.suggestion) {
            EXPECT_TRUE(Contains(a->suggestions, c.suggestion)) << c.word;
        }
    }
}

TEST_F(IspellTest, CommandCharactersAreCheckedNeverObeyed) {
    ASSERT_TRUE(Start("american"));
    // Unprefixed, "*zzqxw" would add a word to the dictionary and "!" would silence the
    // answers for correct words.
    for (const char* request : {"*zzqxw", "@zzqxw", "!", "%", "#", "~tex", "+", "-"})
        ASSERT_TRUE(service.Lookup(request)) << request;
    // "zzqxw" must still be unknown, which shows the earlier "*zzqxw" was checked as text and did
    // not add a word.
    std::optional<IspellAnswer> a = service.Lookup("zzqxw");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->correct);
    // "test" must still be judged correct, which shows "!" did not switch off the answers for
    // correct words.
    a = service.Lookup("test");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->correct);
    // An empty console means none of the odd requests produced an error message.
    EXPECT_EQ(console.Text(), "");
}

TEST_F(IspellTest, AccentedWordsInUtf8) {
    ASSERT_TRUE(Start("ngerman")) << console.Text();
    // The empty personal dictionary path and the empty second argument leave the judgement to the
    // program alone.
    Proofer proofer(service, {}, "");
    EXPECT_TRUE(
        proofer.CheckWord("Gr\xc3\xbc\xc3\x9f"
                          "e"));  // Grüße
    EXPECT_TRUE(
        proofer.CheckWord("M\xc3\xa4"
                          "dchen"));  // Mädchen
    EXPECT_FALSE(
        proofer.CheckWord("M\xc3\xb6"
                          "dchen"));  // Mödchen
    // The plain ASCII misspelling must bring back a suggestion whose accented letter is in UTF-8.
    EXPECT_TRUE(Contains(proofer.GetSuggestions("Mxdchen"),
                         "M\xc3\xa4"
                         "dchen"));

    // Another language with accented letters: the program is started again for it.
    ASSERT_TRUE(Start("french")) << console.Text();
    // A new proofer is built over the same service, which is now running for French.
    Proofer french(service, {}, "");
    EXPECT_TRUE(french.CheckWord("\xc3\xa9l\xc3\xa8ve"));  // élève
    EXPECT_FALSE(french.CheckWord("\xc3\xa9l\xc3\xa9ve"));
}

TEST_F(IspellTest, Latin1DictionaryGetsWordsInLatin1AndGivesUtf8) {
    // Drives SpellProcess directly, bypassing SpellService, with the program, its folder, the
    // dictionary and the character set name "latin1".
    SpellProcess process;
    ASSERT_TRUE(process.Start(kStage + "ispell/ispell", kStage + "ispell",
                              kStage + "texmf/ispell/ngerman", "latin1"));
    // The word is passed in UTF-8. A correct answer shows it was converted to the dictionary's
    // character set before being asked.
    std::optional<IspellAnswer> a = process.Ask(
        "Gr\xc3\xbc\xc3\x9f"
        "e");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->correct);
    // The suggestion must come back converted to UTF-8.
    a = process.Ask("Mxdchen");
    ASSERT_TRUE(a);
    EXPECT_TRUE(Contains(a->suggestions,
                         "M\xc3\xa4"
                         "dchen"));
    a = process.Ask("\xc5\x93uvre");  // no Latin-1 form: not judged
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->correct);
}

TEST_F(IspellTest, MisspelledWordsOfATexText) {
    ASSERT_TRUE(Start("american"));
    Proofer proofer(service, {}, "");
    struct Case {
        const char* text;
        const char* misspelled;
    };
    // Each expected field lists the misspellings joined by '|', and empty means the whole text
    // passes. Citation keys, labels, references and math are skipped, apostrophes stay inside
    // words, and text after an environment ends is checked again.
    const Case cases[] = {
        {"As \\cite{smiht99} shows, $x = \\mathrm{wrng}$ is fine.", ""},
        {"\\label{sec:intoduction} See \\ref{fig:grpah}.", ""},
        {"John's book and the students' notes, don't you think?", ""},
        {"\\begin{eqnarray} abcq &=& defq \\end{eqnarray} Thiss", "Thiss"},
        {"\\begin{itemize} \\item Frist point % commment\n", "Frist|commment"},
        {"Thiss is a tset.", "Thiss|tset"},
        {"\\emph{recieve} the \\textbf{mesage}", "recieve|mesage"},
    };
    for (const Case& c : cases) {
        std::string found;
        std::string_view text = c.text;
        // pos is carried across calls. FindNextMisspelled moves it past each word it returns, so
        // the loop resumes after that word and ends when nothing is left.
        size_t pos = 0;
        while (auto w = FindNextMisspelled(text, pos, proofer)) {
            if (!found.empty())
                found += '|';
            // start and end are byte offsets into text.
            found += text.substr(w->start, w->end - w->start);
        }
        EXPECT_EQ(found, c.misspelled) << c.text;
    }
}

// Reviews by choosing the first suggestion that equals want (in lower case).
class ChoosingReviewer : public Reviewer {
public:
    ChoosingReviewer(Proofer& proofer, platform::Prompter& prompter)
        : m_proofer(proofer), m_prompter(prompter) {}
    // Every word or repeated pair offered for review, in the order offered.
    std::vector<std::string> shown;
    // Asks ReviewActions for the same suggestions the dialog would show, then replaces with the
    // first wanted word present. The optional from Replace is dereferenced directly, so the test
    // relies on it holding an outcome for these words.
    ReviewOutcome Review(const std::string& word, std::string& replacement) override {
        shown.push_back(word);
        ReviewActions actions(m_proofer, m_prompter, word);
        const std::vector<std::string> suggestions = actions.Suggestions();
        for (const char* want : {"this", "test", "the"})
            if (Contains(suggestions, want))
                return *actions.Replace(want, replacement);
        // When no wanted word is among the suggestions, the word is left as it is and checking
        // goes on.
        return ReviewOutcome::GoOn;
    }

private:
    Proofer& m_proofer;
    platform::Prompter& m_prompter;
};

TEST_F(IspellTest, InteractiveCheckCorrectsTheText) {
    ASSERT_TRUE(Start("american"));
    Proofer proofer(service, {}, "");
    // Repeated means the same bytes: "The the" is not, "the the" is.
    editor::MemoryTextBuffer buffer("Thiss is a tset.\nThe the, the the end\nthe\nthe end.\n");
    // With the caret at the start the check covers the whole text, so no question about wrapping
    // is asked.
    buffer.SetSelection(0, 0);
    ChoosingReviewer reviewer(proofer, prompter);
    prompter.Expect("Spelling Check is complete.\n  (11 words scanned, 3 words corrected)");
    RunInteractiveCheck(buffer, proofer, reviewer, prompter, "american");
    // "the, the" is split by a comma and "the\nthe" by a line end; neither pair is offered.
    EXPECT_EQ(reviewer.shown, (std::vector<std::string>{"Thiss", "tset", "the the"}));
    EXPECT_EQ(buffer.Text(), "This is a test.\nThe the, the end\nthe\nthe end.\n");
}

TEST_F(IspellTest, ADeadProgramIsStartedAgainForTheWord) {
    ASSERT_TRUE(Start("american"));
    // The id of the running program is taken so it can be killed and its replacement told apart.
    const pid_t first = service.ProcessId();
    ASSERT_GT(first, 0);
    ::kill(first, SIGKILL);
    std::optional<IspellAnswer> a = service.Lookup("tset");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->correct);
    EXPECT_TRUE(Contains(a->suggestions, "test"));
    // A different id proves that a new process answered.
    EXPECT_NE(service.ProcessId(), first);
    // The restart is silent: nothing is written to the console.
    EXPECT_EQ(console.Text(), "");
}

TEST_F(IspellTest, AProgramThatCannotBeStartedAgainIsGivenUpWithAMessage) {
    // A TeX root of its own whose dictionary goes away while the program runs.
    TempDir root;
    // A symlink to the staged hash file sits in this test's own TeX root. Removing the link later
    // takes the dictionary away from this service only and leaves the staged file untouched.
    std::filesystem::create_directories(root.path() / "texmf/ispell");
    const auto hash = root.path() / "texmf/ispell/american.hash";
    std::filesystem::create_symlink(
        std::filesystem::canonical(kStage + "texmf/ispell/american.hash"), hash);
    // The program still comes from the stage folder, but its dictionaries are looked up under the
    // temporary root.
    SpellService own(SpellSetup{kStage, root.str() + "/", local.str() + "/", {}}, prompter,
                     console);
    std::string failed;
    ASSERT_TRUE(own.Ensure("american", failed));
    Proofer proofer(own, {}, "");
    EXPECT_FALSE(proofer.CheckWord("tset"));
    // The dictionary link is removed first and the program killed second, so the restart that
    // follows cannot find its dictionary.
    std::filesystem::remove(hash);
    ::kill(own.ProcessId(), SIGKILL);
    EXPECT_TRUE(proofer.CheckWord("wrnog"));  // nothing answers: the word passes
    EXPECT_NE(console.Text().find("The spell checker stopped answering - american\n"),
              std::string::npos)
        << console.Text();
    EXPECT_FALSE(own.Ensure("american", failed));  // given up for this language
}

TEST_F(IspellTest, ManyWordsInOneRequestAnswerInOrder) {
    ASSERT_TRUE(Start("american"));
    Proofer proofer(service, {}, "");
    // Eight words go in one call. The results keep the order of the request, and the command
    // "\\emph" passes.
    const std::vector<bool> correct = proofer.CheckWords(
        {"This", "iz", "a", "tset", "\\emph", "caf\xc3\xa9", "\xc5\x93uvre", "of"});
    // The American dictionary reads UTF-8: "œuvre" is judged, and not found.
    EXPECT_EQ(correct, (std::vector<bool>{true, false, true, false, true, true, false, true}));
    // The counter counts every word handed over, including the command, not only those the program
    // answered.
    EXPECT_EQ(proofer.WordsLookedUp(), 8);
}

TEST_F(IspellTest, UnknownDictionaryIsReportedOnceAndCheckingStaysOff) {
    std::string failed;
    // The prompter expects this message exactly once; a second message would be unexpected.
    prompter.Expect("Could not load spell check dictionary - klingon");
    EXPECT_FALSE(service.Ensure("klingon", failed));
    EXPECT_EQ(failed, "klingon");
    EXPECT_FALSE(service.Ensure("klingon", failed));  // no second attempt, no second message
    EXPECT_TRUE(prompter.AllAnswered());
    // Another language may be tried.
    EXPECT_TRUE(service.Ensure("american", failed));
    EXPECT_EQ(failed, "");
}

TEST_F(IspellTest, ProgramThatCannotStartIsReportedInTheConsole) {
    TempDir empty;
    // The program folder is empty, so the program is missing, while dictionaries still come from
    // the stage folder. That is why the report shows the staged word list path.
    SpellSetup setup{empty.str() + "/", kStage, local.str() + "/", {}};
    SpellService broken(setup, prompter, console);
    std::string failed;
    EXPECT_FALSE(broken.Ensure("american", failed));
    // The message names the language and the dictionary path, with the banner and option empty
    // because the program never answered.
    EXPECT_EQ(console.Text(),
              "Could not start spell checker - american\nBanner = , option = , wordlist = " +
                  kStage + "texmf/ispell/american\n");
    Proofer proofer(broken, {}, "");
    EXPECT_TRUE(proofer.CheckWord("tset"));  // without the program every word passes
}

}  // namespace
}  // namespace quire::spell
