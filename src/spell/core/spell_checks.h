#pragma once
// The three ways the text of an editor window is checked: the interactive
// check that reviews word after word, the background pass that underlines
// misspelled words in the visible lines, and the word under the right button.

#include <optional>
#include <string>
#include <vector>

#include "editor/core/line_tracker.h"
#include "editor/core/text_buffer.h"
#include "platform/prompter.h"
#include "spell/core/proofer.h"

namespace quire::spell {

/// What the review of one word ends with.
enum class ReviewOutcome { Stop, GoOn, Replace };

/// The review dialog as the interactive check sees it.
class Reviewer {
public:
    virtual ~Reviewer() = default;
    /// Shows the word (a misspelled word, or a repeated word as "word word"); on Replace
    /// the replacement holds the text to put in its place.
    virtual ReviewOutcome Review(const std::string& word, std::string& replacement) = 0;
};

/// "Proofer - " + language.
std::string ProoferCaption(const std::string& language);

/// The buttons of the review dialog, apart from the window.
class ReviewActions {
public:
    ReviewActions(Proofer& proofer, platform::Prompter& prompter, std::string word);

    const std::string& Word() const { return m_word; }
    /// A repeated word ("the the") rather than a misspelled one.
    bool IsRepeated() const { return m_word.find(' ') != std::string::npos; }
    /// For a repeated word the last word written like the pair; otherwise the near misses of
    /// the word in lower case.
    std::vector<std::string> Suggestions();
    /// Ignore All: the word goes to the ignore list.
    ReviewOutcome IgnoreAll();
    /// Replace: nothing when the user keeps the dialog open (a replacement not in the
    /// dictionary, declined); otherwise Replace with the replacement written like the word.
    std::optional<ReviewOutcome> Replace(const std::string& changeTo, std::string& replacement);
    /// Replace All: as Replace, and the pair is remembered for the rest of the check.
    std::optional<ReviewOutcome> ReplaceAll(const std::string& changeTo, std::string& replacement);
    /// Add to Custom Dictionary (asking whether a capital is needed).
    ReviewOutcome AddToDictionary();

private:
    bool ConfirmReplacement(const std::string& changeTo);

    Proofer& m_proofer;
    platform::Prompter& m_prompter;
    std::string m_word;
};

/// The interactive check of a window: from the selection's start to its end, or from the
/// caret to the end and then, when the user agrees, from the beginning to the caret. Ends
/// with the completion message and an empty selection where checking stopped.
void RunInteractiveCheck(editor::TextBuffer& buffer, Proofer& proofer, Reviewer& reviewer,
                         platform::Prompter& prompter, const std::string& language);

/// The completion message for the two counters.
std::string CompletionMessage(int scanned, int corrected);

/// Checks the lines [firstLine, endLine) whose tracker flag is clear: clears their underline,
/// underlines each misspelled word and sets the flag. Returns how many lines were checked.
int BackgroundPass(editor::TextBuffer& buffer, editor::LineTracker& tracker, Proofer& proofer,
                   int firstLine, int endLine);

/// The word under a position: the run of letters around it, extended to the right over
/// apostrophes; nothing when no letter is there.
std::optional<WordSpan> WordAt(const editor::TextBuffer& buffer, int position);

}  // namespace quire::spell
