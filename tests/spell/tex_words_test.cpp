// The TeX word scanner and the characters of words, without the spelling program.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spell/core/tex_words.h"
#include "spell/core/word_text.h"

namespace quire::spell {
namespace {

// Joins every word NextWord finds, in order, with '|' between them, so "don't stop" gives
// "don't|stop" and a text with no words gives "". A fresh ScanState per call means no math mode or
// other state carries in from an earlier text. NextWord advances pos itself, and the loop ends
// when it returns nothing.
std::string Words(std::string_view text, ScanOptions options = {}) {
    std::string out;
    ScanState state;
    size_t pos = 0;
    while (auto w = NextWord(text, pos, state, options)) {
        // The bar goes only between words, so a single word comes back without one.
        if (!out.empty())
            out += '|';
        // A word is the half-open range from start up to end, so end minus start is its length in
        // bytes.
        out += text.substr(w->start, w->end - w->start);
    }
    return out;
}

// One row of the table: a text and the words expected from it, joined as Words joins them.
struct ScanCase {
    const char* text;
    const char* words;
};

TEST(TexWords, DefaultOptionsTable) {
    // Under the default options the rows show these rules. The "'s" of a possessive and the quotes
    // around 'quoted' are dropped, and "don't" stays one word. Math between $, $$, \( \) and \[ \]
    // is skipped, and so is eqnarray with or without its star, but equation is not. The braced
    // argument of \cite, \label, \ref, \Ref and \pageref is skipped only when the brace follows
    // the name at once, while \REF and \CITE keep theirs. Digits and '_' end a word. UTF-8 letters
    // and the Latin-1 byte 0xdf count as letters, and the literals are split so that "e" is not
    // read as part of the hex escape.
    const ScanCase cases[] = {
        {"Thiss is a tset.", "Thiss|is|a|tset"},
        {"don't stop", "don't|stop"},
        {"John's car", "John|car"},
        {"the boys' toys", "the|boys|toys"},
        {"as's 'quoted'", "as|quoted"},
        {"see $x+yy$ here", "see|here"},
        {"see $$abc$$ here", "see|here"},
        {"a \\(foo\\) b \\[bar\\] c", "a|b|c"},
        {"\\begin{eqnarray}xx yy\\end{eqnarray} zz", "zz"},
        {"\\begin{eqnarray*}xx\\end{eqnarray*} zz", "zz"},
        {"\\begin{equation}foo\\end{equation}", "equation|foo|equation"},
        {"\\cite{smith99} and \\label{sec:intro}", "and"},
        {"\\citep [x]{key} y", "x|key|y"},  // no brace right after the name
        {"\\ref {abc} \\Ref{def} \\REF{ghi}", "ghi"},
        {"\\CITE{abc} \\pageref{pp}", "abc"},
        {"\\textbf{bold} \\emph{word}", "bold|word"},
        {"\\%not a comment", "not|a|comment"},
        {"text % comment\nmore", "text|comment|more"},
        {"caf\xc3\xa9 na\xc3\xafve", "caf\xc3\xa9|na\xc3\xafve"},
        {"em\xe2\x80\x94"
         "dash \xe2\x80\x9cquoted\xe2\x80\x9d",
         "em|dash|quoted"},
        {"Stra\xdf"
         "e latin1",
         "Stra\xdf"
         "e|latin"},
        {"x_1 and 2nd", "x|and|nd"},
    };
    // Streaming the text makes a failing row name itself in the test output.
    for (const ScanCase& c : cases)
        EXPECT_EQ(Words(c.text), c.words) << c.text;
}

TEST(TexWords, OptionsChangeWhatIsSkipped) {
    // With all three flags false, nothing is skipped: the \cite and \label arguments and the math
    // all give words, and "smith99" is cut at its digits.
    ScanOptions all{false, false, false};
    EXPECT_EQ(Words("\\cite{smith99} $x+yy$ \\label{sec:intro}", all), "smith|x|yy|sec|intro");
    // With all three flags true, comments are skipped as well.
    ScanOptions comments{true, true, true};
    // A comment ends at the line end, whatever the line end is.
    EXPECT_EQ(Words("a % bb\nc % dd\r\ne % ff\rg", comments), "a|c|e|g");
    // The default options still read the words inside a comment.
    EXPECT_EQ(Words("a % bb\nc", {}), "a|bb|c");
}

// A ScanState kept between calls lets a math span that opens in one buffer be closed in the next.
TEST(TexWords, StateCarriesAcrossPieces) {
    ScanState state;
    ScanOptions options;
    size_t pos = 0;
    std::string first = "before $inside";
    // "before" is found, and the '$' after it puts the state into math.
    EXPECT_TRUE(NextWord(first, pos, state, options));
    // "inside" lies in math, so the first piece gives no more words.
    EXPECT_FALSE(NextWord(first, pos, state, options));
    EXPECT_TRUE(state.inMath);
    std::string second = "still$ out";
    // Only the position is reset for the new buffer. The state still says math, so "still" is
    // skipped up to the closing '$' and "out" is the first word.
    pos = 0;
    auto w = NextWord(second, pos, state, options);
    ASSERT_TRUE(w);
    EXPECT_EQ(second.substr(w->start, w->end - w->start), "out");
}

TEST(TexWords, AnyBytesGiveWordsInsideTheText) {
    // Random bytes from the characters that steer the scanner and arbitrary high bytes.
    const std::string alphabet = "ab'$%\\{}()[]\r\n citeflbgnqs\xc3\xa9\x80\xe2\xff";
    // A fixed seed gives the same 2000 texts on every run, so a failure can be reproduced.
    unsigned seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (int i = 0; i < 40; ++i) {
            // A linear congruential step. Unsigned arithmetic wraps modulo 2^32, which is well
            // defined.
            seed = seed * 1103515245 + 12345;
            // The higher bits are used because the low bits of such a generator repeat with short
            // periods.
            text += alphabet[(seed >> 16) % alphabet.size()];
        }
        // The default options, and a set with only the first flag on, both have to keep the rules
        // below.
        for (ScanOptions options : {ScanOptions{}, ScanOptions{true, false, false}}) {
            ScanState state;
            size_t pos = 0;
            size_t last = 0;
            // Each word must be non-empty, lie inside the text, begin no earlier than the end of
            // the word before it, and start with a letter.
            while (auto w = NextWord(text, pos, state, options)) {
                ASSERT_LT(w->start, w->end) << text;
                ASSERT_LE(w->end, text.size()) << text;
                ASSERT_GE(w->start, last) << text;
                ASSERT_GT(LetterLength(text, w->start), 0u) << text;
                last = w->end;
            }
            // The scanner consumes the whole text, whatever bytes it holds.
            EXPECT_EQ(pos, text.size());
        }
    }
}

// A lower-case entry matches the word in lower case, with an initial capital or in all capitals,
// but not in mixed case. A capitalised entry does not match the lower-case word, and an
// all-capital entry matches only itself. The same holds for two-byte UTF-8 letters.
TEST(WordText, CapitalisationRule) {
    struct Case {
        const char* entry;
        const char* word;
        bool matches;
    };
    const Case cases[] = {
        {"quire", "quire", true},
        {"quire", "Quire", true},
        {"quire", "QUIRE", true},
        {"quire", "qUire", false},
        {"Quire", "quire", false},
        {"Quire", "Quire", true},
        {"Quire", "QUIRE", true},
        {"QUIRE", "Quire", false},
        {"quires", "quire", false},
        {"\xc3\xa9t\xc3\xa9", "\xc3\x89t\xc3\xa9", true},  // été / Été
        {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", true},  // été / ÉTÉ
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesEntry(c.entry, c.word), c.matches) << c.entry << " / " << c.word;

    // The capitalisation of the misspelt word is copied onto the suggestion: an initial capital,
    // all capitals, or none.
    EXPECT_EQ(ApplyCapitalisation("this", CapitalisationOf("Thiss")), "This");
    EXPECT_EQ(ApplyCapitalisation("this", CapitalisationOf("THISS")), "THIS");
    EXPECT_EQ(ApplyCapitalisation("this", CapitalisationOf("thiss")), "this");
    // The first letter of "été" becomes "É" even though the model word "Ete" is plain ASCII.
    EXPECT_EQ(ApplyCapitalisation("\xc3\xa9t\xc3\xa9", CapitalisationOf("Ete")),
              "\xc3\x89t\xc3\xa9");
}

TEST(WordText, Latin1BothWays) {
    // The literal is split so that the "e" after "\x9f" is not taken into the hex escape.
    EXPECT_EQ(ToLatin1("Gr\xc3\xbc\xc3\x9f"
                       "e"),
              std::string("Gr\xfc\xdf"
                          "e"));
    EXPECT_EQ(FromLatin1("Gr\xfc\xdf"
                         "e"),
              "Gr\xc3\xbc\xc3\x9f"
              "e");
    // A character with no Latin-1 form makes the whole conversion fail, with nothing returned.
    EXPECT_EQ(ToLatin1("\xc5\x93uvre"), std::nullopt);       // œ has no Latin-1 form
    // Bytes that are not valid UTF-8 are returned unchanged, as text that is already Latin-1.
    EXPECT_EQ(ToLatin1("raw\xe9"), std::string("raw\xe9"));  // not UTF-8: already Latin-1
}

}  // namespace
}  // namespace quire::spell
