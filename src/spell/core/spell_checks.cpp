/*
 * Drives the three checks of an editor window through a Proofer. The interactive check reads the
 * text one line piece at a time with NextWord and keeps one ScanState across pieces. It selects
 * each misspelled or repeated word and lets a stored replace pair or the Reviewer decide, and each
 * replacement moves the limit by the change in length. ReviewActions fills the Proofer's ignore,
 * replace and personal lists, and later words of the same check consult them. The background pass
 * checks each unflagged line on its own, sending that line's words in one request, and WordAt
 * finds the letter run under a position.
 */
#include "spell/core/spell_checks.h"

#include <algorithm>

#include "spell/core/word_text.h"

namespace quire::spell {

using editor::TextBuffer;

std::string ProoferCaption(const std::string& language) {
    return "Proofer - " + language;
}

// ---- review dialog buttons ----

ReviewActions::ReviewActions(Proofer& proofer, platform::Prompter& prompter, std::string word)
    : m_proofer(proofer), m_prompter(prompter), m_word(std::move(word)) {}

std::vector<std::string> ReviewActions::Suggestions() {
    if (IsRepeated()) {
        // A repeated word is shown as the pair, so its one suggestion is the text after the last
        // space, capitalised as CapitalisationOf reads the whole pair.
        const std::string last = m_word.substr(m_word.rfind(' ') + 1);
        return {ApplyCapitalisation(last, CapitalisationOf(m_word))};
    }
    // The lower-case form is sent, so "Teh" and "teh" get the same near misses.
    return m_proofer.GetSuggestions(ToLower(m_word));
}

ReviewOutcome ReviewActions::IgnoreAll() {
    m_proofer.AddIgnore(m_word);
    return ReviewOutcome::GoOn;
}

bool ReviewActions::ConfirmReplacement(const std::string& changeTo) {
    // A replacement holding a space is taken without asking; otherwise IsCorrect tests it without
    // counting, and only a dictionary miss needs the user's Yes.
    if (changeTo.find(' ') != std::string::npos || m_proofer.IsCorrect(changeTo))
        return true;
    return m_prompter.MessageBox("Replacement word is not in dictionary.\nReplace anyway?",
                                 changeTo, platform::Buttons::YesNo,
                                 platform::Icon::Question) == platform::kYes;
}

std::optional<ReviewOutcome> ReviewActions::Replace(const std::string& changeTo,
                                                    std::string& replacement) {
    // Nothing tells the caller to keep the dialog open, and replacement is then left untouched.
    if (!ConfirmReplacement(changeTo))
        return std::nullopt;
    replacement = ApplyCapitalisation(changeTo, CapitalisationOf(m_word));
    return ReviewOutcome::Replace;
}

std::optional<ReviewOutcome> ReviewActions::ReplaceAll(const std::string& changeTo,
                                                       std::string& replacement) {
    if (!ConfirmReplacement(changeTo))
        return std::nullopt;
    // The pair is stored under the lower-case word while the replacement keeps its own spelling;
    // ReviewWord applies each occurrence's capitalisation to it later.
    m_proofer.AddReplacePair(ToLower(m_word), changeTo);
    replacement = ApplyCapitalisation(changeTo, CapitalisationOf(m_word));
    return ReviewOutcome::Replace;
}

ReviewOutcome ReviewActions::AddToDictionary() {
    std::string word = m_word;
    // Only a word with a capital prompts; any answer but Yes stores the lower-case form.
    if (HasCapital(word) &&
        m_prompter.MessageBox("Does the word require this capitalization?", word,
                              platform::Buttons::YesNo, platform::Icon::Question) != platform::kYes)
        word = ToLower(word);
    m_proofer.AddPersonal(word);
    return ReviewOutcome::GoOn;
}

// ---- interactive check ----

namespace {

// One interactive run: limit is the buffer offset where checking ends and moves with each
// replacement, stopPosition is where the caret goes afterwards, and state carries the scanner's
// context from piece to piece.
struct CheckRun {
    TextBuffer& buffer;
    Proofer& proofer;
    Reviewer& reviewer;
    ScanState state;
    int limit = 0;
    int stopPosition = -1;

    // The word under review, selected: a replace pair answers at once, else the dialog.
    ReviewOutcome ReviewWord(const std::string& word, std::string& replacement) {
        // A stored replace-throughout pair answers without the dialog, takes the capitalisation of
        // this occurrence and counts as a correction.
        if (std::optional<std::string> stored = proofer.ReplacementFor(word)) {
            replacement = ApplyCapitalisation(*stored, CapitalisationOf(word));
            proofer.CountCorrection();
            return ReviewOutcome::Replace;
        }
        const ReviewOutcome outcome = reviewer.Review(word, replacement);
        if (outcome == ReviewOutcome::Replace)
            proofer.CountCorrection();
        return outcome;
    }

    // Checks from pos up to the limit, a line at a time; false when the user stopped.
    bool Check(int pos) {
        const bool findRepeated = proofer.Options().findRepeated != 0;
        const ScanOptions options = proofer.Options().Scan();
        while (pos < limit) {
            const int line = buffer.LineFromPosition(pos);
            int lineEnd = buffer.PositionFromLine(line + 1);
            // When the next line's start is negative or not past pos, the piece runs to the
            // buffer's end.
            if (lineEnd < 0 || lineEnd <= pos)
                lineEnd = buffer.Length();
            const int pieceEnd = std::min(lineEnd, limit);
            // The text is read again each round, because a replacement in the round before changed
            // the buffer.
            const std::string text = buffer.GetTextRange(pos, pieceEnd);
            size_t p = 0;
            bool reviewed = false;
            while (std::optional<WordSpan> w = NextWord(text, p, state, options)) {
                const std::string word = text.substr(w->start, w->end - w->start);
                size_t end = w->end;
                std::string shown = word;
                // A correct word is still reviewed when it is written twice: findRepeated on,
                // exactly one space, the same bytes, and nothing continuing the second word. "the
                // the." is shown as "the the", while "the  the" and "the The" pass.
                if (proofer.CheckWord(word)) {
                    const size_t second = w->end + 1;
                    if (!findRepeated || w->end >= text.size() || text[w->end] != ' ' ||
                        text.compare(second, word.size(), word) != 0 ||
                        second + word.size() > text.size() ||
                        ContinuesWord(text, second + word.size()))
                        continue;
                    end = second + word.size();
                    shown = text.substr(w->start, end - w->start);
                }
                // Offsets within the piece become buffer offsets by adding pos, where the piece
                // starts.
                const int start = pos + int(w->start);
                const int stop = pos + int(end);
                buffer.SetSelection(start, stop);
                std::string replacement;
                const ReviewOutcome outcome = ReviewWord(shown, replacement);
                if (outcome == ReviewOutcome::Stop) {
                    // Stop leaves the caret at the start of the word under review.
                    stopPosition = start;
                    return false;
                }
                if (outcome == ReviewOutcome::Replace) {
                    buffer.SetSelection(start, stop);
                    buffer.ReplaceSelection(replacement);
                    // The limit follows the length change: replacing 5 bytes with 7 at a limit of
                    // 100 gives 102, so the same text still ends the check. pos goes past the
                    // replacement, which is not checked again.
                    limit += int(replacement.size()) - (stop - start);
                    pos = start + int(replacement.size());
                } else {
                    pos = stop;
                }
                reviewed = true;
                // After one review the piece is read again from pos, and state stays as the
                // scanner left it after that word.
                break;
            }
            if (!reviewed)
                pos = pieceEnd;
        }
        stopPosition = pos;
        return true;
    }
};

}  // namespace

// The singular is used only for exactly one: (1, 0) gives "1 word scanned, 0 words corrected".
std::string CompletionMessage(int scanned, int corrected) {
    return "Spelling Check is complete.\n  (" + std::to_string(scanned) + " word" +
           (scanned == 1 ? "" : "s") + " scanned, " + std::to_string(corrected) + " word" +
           (corrected == 1 ? "" : "s") + " corrected)";
}

void RunInteractiveCheck(TextBuffer& buffer, Proofer& proofer, Reviewer& reviewer,
                         platform::Prompter& prompter, const std::string& language) {
    const int selStart = buffer.SelectionStart();
    const int selEnd = buffer.SelectionEnd();
    const bool selection = selStart != selEnd;
    const int start = selection ? selStart : buffer.CurrentPos();
    // The counters are cleared so the completion message covers this check only, the wrap-around
    // part included.
    proofer.ResetCounters();

    CheckRun run{buffer, proofer, reviewer, ScanState{}};
    run.limit = selection ? selEnd : buffer.Length();
    // The offer to go on comes only when the first part ran to its limit, there is no selection
    // and the caret was not at the start. The second part begins with a fresh state and ends where
    // the first began.
    if (run.Check(start) && !selection && start != 0 &&
        prompter.MessageBox("Continue checking at the\nbeginning of the document?",
                            ProoferCaption(language), platform::Buttons::YesNo,
                            platform::Icon::Question) == platform::kYes) {
        run.state = ScanState{};
        run.limit = start;
        run.Check(0);
    }
    prompter.MessageBox(CompletionMessage(proofer.WordsLookedUp(), proofer.WordsCorrected()),
                        ProoferCaption(language), platform::Buttons::Ok,
                        platform::Icon::Information);
    // The clamp keeps the caret inside the buffer, whose length the replacements may have changed.
    const int at = std::clamp(run.stopPosition, 0, buffer.Length());
    buffer.SetSelection(at, at);
}

// ---- background pass ----

int BackgroundPass(TextBuffer& buffer, editor::LineTracker& tracker, Proofer& proofer,
                   int firstLine, int endLine) {
    // The tracker is sized to the current line count before any flag is read.
    tracker.Resize(buffer.LineCount());
    endLine = std::min(endLine, buffer.LineCount());
    const ScanOptions options = proofer.Options().Scan();
    int checked = 0;
    for (int line = std::max(firstLine, 0); line < endLine; ++line) {
        if (tracker.IsChecked(line))
            continue;
        const int lineStart = buffer.PositionFromLine(line);
        if (lineStart < 0)
            break;
        const int length = buffer.LineLength(line);
        // The whole line's underline is cleared first, so a word that has been corrected loses its
        // mark; only words still misspelled are marked again below.
        buffer.StartStyling(lineStart, editor::kIndicatorSpelling);
        buffer.SetStyling(length, 0);
        const std::string text = buffer.GetTextRange(lineStart, lineStart + length);
        // The words of the line go to the spelling program together.
        ScanState state;
        size_t pos = 0;
        std::vector<WordSpan> spans;
        std::vector<std::string_view> words;
        // Each line starts from a fresh ScanState, so unlike the interactive check, nothing
        // carries over from the lines above.
        while (std::optional<WordSpan> w = NextWord(text, pos, state, options)) {
            spans.push_back(*w);
            words.push_back(std::string_view(text).substr(w->start, w->end - w->start));
        }
        // There is one verdict per word in order, so correct[i] belongs to spans[i].
        const std::vector<bool> correct = proofer.CheckWords(words);
        for (size_t i = 0; i < spans.size(); ++i) {
            if (correct[i])
                continue;
            buffer.StartStyling(lineStart + int(spans[i].start), editor::kIndicatorSpelling);
            buffer.SetStyling(int(spans[i].end - spans[i].start), editor::kIndicatorSpelling);
        }
        // The flag is set even when nothing was misspelled, so the line is skipped until the
        // tracker clears it.
        tracker.SetChecked(line);
        ++checked;
    }
    return checked;
}

std::optional<WordSpan> WordAt(const TextBuffer& buffer, int position) {
    // A position equal to the buffer length is accepted, as the caret after the last character.
    if (position < 0 || position > buffer.Length())
        return std::nullopt;
    const int line = buffer.LineFromPosition(position);
    const int lineStart = buffer.PositionFromLine(line);
    if (lineStart < 0)
        return std::nullopt;
    const std::string text = buffer.GetTextRange(lineStart, lineStart + buffer.LineLength(line));
    const size_t offset = size_t(position - lineStart);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t letter = LetterLength(text, pos);
        if (letter == 0) {
            pos += CharacterLength(text, pos);
            continue;
        }
        const size_t start = pos;
        while ((letter = LetterLength(text, pos)) > 0)
            pos += letter;
        // The offset must fall inside the letter run, so the first letter matches and the place
        // just past the last does not. The end then grows over whatever ContinuesWord accepts, by
        // one byte for a non-letter.
        if (offset >= start && offset < pos) {
            size_t end = pos;
            while (ContinuesWord(text, end))
                end += std::max<size_t>(LetterLength(text, end), 1);
            return WordSpan{size_t(lineStart) + start, size_t(lineStart) + end};
        }
        // Runs come in order, so a run starting past the offset means the position is on a
        // non-letter.
        if (start > offset)
            break;
    }
    return std::nullopt;
}

}  // namespace quire::spell
