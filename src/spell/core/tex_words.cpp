/*
 * Finds the words worth checking in TeX source. NextWord walks the text byte by byte and turns
 * math mode and comments on or off at $, \(, \), \[, \], eqnarray environments, % and line ends.
 * It passes each backslash to ScanCommand, which consumes the command and, when asked, the braced
 * key of a citation, reference or label. Math and comment state lives in the caller's ScanState,
 * so repeated calls with the same pos and state carry an open math block or comment from one call
 * to the next. Letter tests go through LetterLength and CharacterLength, which rest on the UTF-8
 * decoder of word_text.
 */
#include "spell/core/tex_words.h"

#include "spell/core/word_text.h"

namespace quire::spell {

namespace {

bool IsAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsLeadingPartOf(std::string_view part, std::string_view whole) {
    return !part.empty() && part.size() <= whole.size() && whole.substr(0, part.size()) == part;
}

// Citation, reference and label commands: their lower-case name holds the key word and the
// name itself holds its lower-case tail, so \Ref counts and \CITE does not.
bool SkipsArgument(std::string_view name) {
    // Example: \autoref gives "autoref", which holds "ref" in lower case and "ef" in the name, so
    // its argument is skipped. \Label holds "label" only once lowered, so it is read as an
    // ordinary command.
    const std::string lower = AsciiLower(name);
    auto has = [](std::string_view s, std::string_view part) {
        return s.find(part) != std::string_view::npos;
    };
    return (has(lower, "cite") && has(name, "cite")) || (has(lower, "ref") && has(name, "ef")) ||
           (has(lower, "label") && has(name, "label"));
}

// The command at text[pos] == '\\': moves pos past what belongs to it.
void ScanCommand(std::string_view text, size_t& pos, ScanState& state, const ScanOptions& options) {
    const size_t n = text.size();
    const size_t backslash = pos;
    const size_t nameStart = ++pos;
    while (pos < n && IsAsciiLetter(static_cast<unsigned char>(text[pos])))
        ++pos;
    // With no ASCII letter after the backslash it is a control symbol; a backslash at the very end
    // of the text consumes nothing more.
    if (pos == nameStart) {
        // A control symbol takes the character after the backslash.
        if (pos < n) {
            const char symbol = text[pos];
            if (symbol == '(' || symbol == '[')
                state.inMath = true;
            else if (symbol == ')' || symbol == ']')
                state.inMath = false;
            pos += CharacterLength(text, pos);
        }
        return;
    }
    const std::string_view name = text.substr(nameStart, pos - nameStart);
    if (!state.inMath && options.ignoreCmdArgs && SkipsArgument(name)) {
        // Blanks may sit between the name and '{'; if no brace follows, pos stays after the name
        // and the following text is scanned as usual.
        size_t p = pos;
        while (p < n && (text[p] == ' ' || text[p] == '\t'))
            ++p;
        if (p < n && text[p] == '{') {
            const size_t close = text.find('}', p);
            // The key ends at the first '}' after it, without counting nested braces; with no '}'
            // at all the rest of the text is skipped.
            pos = close == std::string_view::npos ? n : close + 1;
        }
        return;
    }
    // The name only has to be a prefix of "begin" or "end" (\b, \be, \e and so on), and '{' must
    // follow at once, with no blank.
    if ((IsLeadingPartOf(name, "begin") || IsLeadingPartOf(name, "end")) && pos < n &&
        text[pos] == '{') {
        const size_t close = text.find('}', pos);
        if (close == std::string_view::npos)
            return;
        // environment runs from the backslash to the first '}', its only '}', so being a prefix of
        // a pattern that ends in '}' means equalling it: only the exact \begin and \end forms of
        // eqnarray and eqnarray* switch math.
        const std::string_view environment = text.substr(backslash, close + 1 - backslash);
        if (IsLeadingPartOf(environment, "\\begin{eqnarray*}") ||
            IsLeadingPartOf(environment, "\\begin{eqnarray}")) {
            state.inMath = true;
            pos = close + 1;
        } else if (IsLeadingPartOf(environment, "\\end{eqnarray*}") ||
                   IsLeadingPartOf(environment, "\\end{eqnarray}")) {
            state.inMath = false;
            pos = close + 1;
        }
        // Any other environment's name is read as a word.
    }
}

}  // namespace

// Always at least 1, so a caller that steps by it moves forward even over bytes that are not
// UTF-8.
size_t CharacterLength(std::string_view text, size_t pos) {
    char32_t cp = 0;
    const size_t n = DecodeUtf8(text, pos, cp);
    return n == 0 ? 1 : n;
}

size_t LetterLength(std::string_view text, size_t pos) {
    if (pos >= text.size())
        return 0;
    const auto c = static_cast<unsigned char>(text[pos]);
    if (IsAsciiLetter(c))
        return 1;
    // Other ASCII bytes give 0. A high byte that starts no valid sequence gives 1, and a valid
    // multi-byte character gives its length only if IsLetter accepts it.
    if (c < 0x80)
        return 0;
    char32_t cp = 0;
    const size_t n = DecodeUtf8(text, pos, cp);
    if (n == 0)
        return 1;
    return IsLetter(cp) ? n : 0;
}

bool ContinuesWord(std::string_view text, size_t pos) {
    return pos < text.size() && (text[pos] == '\'' || LetterLength(text, pos) > 0);
}

std::optional<WordSpan> NextWord(std::string_view text, size_t& pos, ScanState& state,
                                 const ScanOptions& options) {
    const size_t n = text.size();
    while (pos < n) {
        const auto c = static_cast<unsigned char>(text[pos]);
        // A line end closes a % comment but never closes math.
        if (c == '\r' || c == '\n') {
            state.inComment = false;
            ++pos;
            continue;
        }
        if (c == '$') {
            // A run of dollars toggles math once, so $$ opens and closes display math just as $
            // does inline math.
            while (++pos < n && text[pos] == '$') {
            }
            state.inMath = !state.inMath;
            continue;
        }
        // Text after % is still scanned, and commands in it can switch math; words there are
        // dropped only when ignoreComments is set.
        if (c == '%') {
            state.inComment = true;
            ++pos;
            continue;
        }
        if (c == '\\') {
            ScanCommand(text, pos, state, options);
            continue;
        }
        // Digits, punctuation, apostrophes and non-letter characters are skipped whole, so a word
        // always begins with a letter.
        if (LetterLength(text, pos) == 0) {
            pos += CharacterLength(text, pos);
            continue;
        }
        const size_t start = pos;
        while (pos < n) {
            if (const size_t letter = LetterLength(text, pos)) {
                pos += letter;
            } else if (text[pos] == '\'') {
                ++pos;
            } else {
                break;
            }
        }
        size_t end = pos;
        while (end > start && text[end - 1] == '\'')
            --end;
        // Example: "John's'" first loses its trailing apostrophe, giving "John's", then the "'s",
        // giving "John". The size test keeps at least one character, so "a's" becomes "a".
        if (end - start > 2 && text.substr(end - 2, 2) == "'s")
            end -= 2;
        // Words in ignored regions are dropped after pos has already moved past them, and the
        // search goes on.
        if ((state.inMath && options.ignoreMath) || (state.inComment && options.ignoreComments))
            continue;
        return WordSpan{start, end};
    }
    return std::nullopt;
}

}  // namespace quire::spell
