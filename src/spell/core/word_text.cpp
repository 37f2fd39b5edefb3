/*
 * Handles words held as UTF-8 that may contain stray Latin-1 bytes. DecodeUtf8 reads one character
 * or returns 0 for a byte that starts none, and the other functions then treat such a byte as a
 * Latin-1 character of its own. Case is known only for ASCII and Latin-1 letters, through the four
 * Cp helpers. MapCharacters applies them to a whole word, and WithCapital, CapitalisationOf,
 * ApplyCapitalisation and MatchesEntry build the word-list case rules on top of it. ToLatin1 and
 * FromLatin1 convert between UTF-8 and 8-bit text.
 */
#include "spell/core/word_text.h"

namespace quire::spell {

namespace {

bool IsUpperCp(char32_t cp) {
    // Code points above 0xFF count as neither case here, so capitals of other scripts do not
    // affect HasCapital or CapitalisationOf.
    return (cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7);
}

bool IsLowerCp(char32_t cp) {
    // 0xDF and 0xFF count as lower case but have no upper-case partner in this range, so UpperCp
    // leaves them as they are.
    return (cp >= 'a' && cp <= 'z') || (cp >= 0xDF && cp <= 0xFF && cp != 0xF7);
}

char32_t UpperCp(char32_t cp) {
    // Upper and lower case differ by 0x20 here; for example, 0xE9 gives 0xC9.
    if ((cp >= 'a' && cp <= 'z') || (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7))
        return cp - 0x20;
    return cp;
}

char32_t LowerCp(char32_t cp) {
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7))
        return cp + 0x20;
    return cp;
}

// Applies f to every character; bytes that are not UTF-8 are taken as Latin-1 and kept as
// single bytes.
template <typename F>
std::string MapCharacters(std::string_view word, F f) {
    std::string out;
    out.reserve(word.size());
    for (size_t pos = 0; pos < word.size();) {
        char32_t cp = 0;
        size_t n = DecodeUtf8(word, pos, cp);
        // A byte that is not UTF-8 is mapped by its own value and written back as a single byte,
        // so a Latin-1 word stays Latin-1. With the Cp maps the output keeps the byte length of
        // the input.
        if (n == 0) {
            const char32_t mapped = f(static_cast<unsigned char>(word[pos]));
            out += static_cast<char>(mapped <= 0xFF ? mapped : word[pos]);
            ++pos;
            continue;
        }
        AppendUtf8(out, f(cp));
        pos += n;
    }
    return out;
}

}  // namespace

size_t DecodeUtf8(std::string_view text, size_t pos, char32_t& cp) {
    if (pos >= text.size())
        return 0;
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    size_t n;
    char32_t value;
    // Lead bytes 0xC0 and 0xC1 are refused because they could only start over-long two-byte forms;
    // continuation bytes and 0xF5-0xFF reach the final else.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        value = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is not a character.
    if (pos + n > text.size())
        return 0;
    for (size_t i = 1; i < n; ++i) {
        const auto t = static_cast<unsigned char>(text[pos + i]);
        if ((t & 0xC0) != 0x80)
            return 0;
        // Example: bytes C3 A9 start with value 0x03, then (0x03 << 6) | 0x29 = 0xE9, and the
        // length is 2.
        value = (value << 6) | (t & 0x3F);
    }
    // Over-long forms, surrogates and values beyond Unicode are not characters.
    if ((n == 3 && value < 0x800) || (n == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    cp = value;
    return n;
}

void AppendUtf8(std::string& out, char32_t cp) {
    // Example: 0xE9 is below 0x800, so it is written as 0xC0 | 0x03 = 0xC3 followed by 0x80 | 0x29
    // = 0xA9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsLetter(char32_t cp) {
    if (cp < 0x80)
        return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
    // Only three code points count in 0x80-0xBF. All of 0xC0-0x1FFF counts except 0xD7 and 0xF7,
    // which takes in combining marks and non-ASCII digits in that range.
    if (cp < 0xC0)
        return cp == 0xAA || cp == 0xB5 || cp == 0xBA;
    if (cp < 0x2000)
        return cp != 0xD7 && cp != 0xF7;
    // Punctuation, super- and subscripts, currency, letter-like and number forms, arrows,
    // mathematical operators and the other symbol blocks.
    if (cp < 0x2C00)
        return false;
    if (cp >= 0x3000 && cp <= 0x303F)
        return false;
    if (cp >= 0xE000 && cp <= 0xF8FF)
        return false;
    if (cp >= 0xFE00 && cp <= 0xFE6F)
        return false;
    if (cp >= 0xFF00 && cp <= 0xFF20)
        return false;
    // Code points from 0x2C00 up to 0xFFEF count unless they fall in a listed block; from 0xFFF0
    // on, including everything above 0xFFFF, nothing counts.
    return cp < 0xFFF0;
}

std::string AsciiLower(std::string_view s) {
    // Working byte by byte is enough, because every byte of a multi-byte UTF-8 character is 0x80
    // or above.
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ToUpper(std::string_view word) {
    return MapCharacters(word, UpperCp);
}

std::string ToLower(std::string_view word) {
    return MapCharacters(word, LowerCp);
}

std::string WithCapital(std::string_view word) {
    if (word.empty())
        return {};
    char32_t cp = 0;
    // A first byte that is not UTF-8 is capitalised as a single Latin-1 byte.
    size_t n = DecodeUtf8(word, 0, cp);
    if (n == 0)
        n = 1;
    return ToUpper(word.substr(0, n)) + std::string(word.substr(n));
}

Capitalisation CapitalisationOf(std::string_view word) {
    Capitalisation result;
    bool first = true;
    bool anyLetter = false;
    bool allUpper = true;
    for (size_t pos = 0; pos < word.size();) {
        char32_t cp = 0;
        size_t n = DecodeUtf8(word, pos, cp);
        if (n == 0) {
            cp = static_cast<unsigned char>(word[pos]);
            n = 1;
        }
        // firstUpper looks at the first character, not the first letter, so "'Tis" is not
        // first-upper.
        if (first)
            result.firstUpper = IsUpperCp(cp);
        first = false;
        // Characters without case, such as digits, hyphens or letters above 0xFF, are skipped.
        // Examples: "USA-2" sets both flags, "STRAßE" sets only firstUpper because 0xDF is lower
        // case, and "42" sets neither.
        if (IsUpperCp(cp) || IsLowerCp(cp)) {
            anyLetter = true;
            if (!IsUpperCp(cp))
                allUpper = false;
        }
        pos += n;
    }
    result.allUpper = anyLetter && allUpper;
    return result;
}

std::string ApplyCapitalisation(std::string_view replacement, Capitalisation capitalisation) {
    // All capitals wins over a capital first letter: the replacement "the" becomes "THE" for "TEH"
    // and "The" for "Teh".
    if (capitalisation.allUpper)
        return ToUpper(replacement);
    if (capitalisation.firstUpper)
        return WithCapital(replacement);
    return std::string(replacement);
}

bool MatchesEntry(std::string_view entry, std::string_view word) {
    // The case maps never change the byte length, so entries of another length cannot match.
    // Examples: entry "paris" or "Paris" accepts "PARIS" and "Paris", but the word "paris" matches
    // only the entry "paris".
    if (entry.size() != word.size() || word.empty())
        return false;
    const Capitalisation c = CapitalisationOf(word);
    if (c.allUpper)
        return ToLower(entry) == ToLower(word);
    if (c.firstUpper)
        return WithCapital(entry) == word;
    return entry == word;
}

bool HasCapital(std::string_view word) {
    for (size_t pos = 0; pos < word.size();) {
        char32_t cp = 0;
        size_t n = DecodeUtf8(word, pos, cp);
        if (n == 0) {
            cp = static_cast<unsigned char>(word[pos]);
            n = 1;
        }
        // Only ASCII and Latin-1 capitals are found; a stray byte from 0xC0 to 0xDE other than
        // 0xD7 also counts as one.
        if (IsUpperCp(cp))
            return true;
        pos += n;
    }
    return false;
}

std::optional<std::string> ToLatin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t cp = 0;
        const size_t n = DecodeUtf8(utf8, pos, cp);
        if (n == 0) {
            // Bytes that are not UTF-8 are copied unchanged, so text already in Latin-1 passes
            // straight through.
            out += utf8[pos++];
            continue;
        }
        // A single character above 0xFF makes the whole word unconvertible.
        if (cp > 0xFF)
            return std::nullopt;
        out += static_cast<char>(cp);
        pos += n;
    }
    return out;
}

std::string FromLatin1(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    // Each byte becomes one code point: ASCII stays one byte, and 0x80-0xFF become two bytes.
    for (unsigned char c : latin1)
        AppendUtf8(out, c);
    return out;
}

}  // namespace quire::spell
