#pragma once
// Splits TeX source into the words worth a dictionary look-up: control words,
// math, comments (on request) and the keys of citations, references and labels
// are passed over; a possessive "'s" and trailing apostrophes are cut off.
//
// The text is UTF-8. A multi-byte character counts as a letter unless it is
// punctuation or a symbol; a byte that starts no valid sequence (a Latin-1
// file) counts as a letter on its own.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quire::spell {

/// Which parts of the text the scanner leaves out.
struct ScanOptions {
    bool ignoreComments = false;
    bool ignoreMath = true;
    bool ignoreCmdArgs = true;
};

/// What the scanner carries from one piece of text to the next.
struct ScanState {
    bool inMath = false;
    bool inComment = false;
};

/// A word as byte offsets [start, end) into the scanned text.
struct WordSpan {
    size_t start = 0;
    size_t end = 0;
};

/// The next word to look up in text from pos on; pos moves past it (and past whatever the
/// word's run of letters and apostrophes held beyond the word). Nothing at the end of the text.
std::optional<WordSpan> NextWord(std::string_view text, size_t& pos, ScanState& state,
                                 const ScanOptions& options);

/// Bytes of the letter at pos (1 for an ASCII letter, 2-4 for a multi-byte letter), or 0 when
/// no letter starts there.
size_t LetterLength(std::string_view text, size_t pos);

/// Bytes of the character at pos (a byte that starts no UTF-8 sequence counts alone).
size_t CharacterLength(std::string_view text, size_t pos);

/// True when a letter or an apostrophe starts at pos (a word would go on there).
bool ContinuesWord(std::string_view text, size_t pos);

}  // namespace quire::spell
