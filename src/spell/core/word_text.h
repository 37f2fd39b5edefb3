#pragma once
// Characters of words: UTF-8 decoding, letters, upper and lower case of the
// Latin-1 letters, the capitalisation rule of the word lists, and the
// conversion between the editor's UTF-8 and the 8-bit dictionaries.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quire::spell {

/// Decodes the UTF-8 sequence at pos: its length, or 0 when none starts there (cp untouched).
size_t DecodeUtf8(std::string_view text, size_t pos, char32_t& cp);
/// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);
/// True for a code point that belongs in a word (letters of any script; not punctuation
/// or symbols).
bool IsLetter(char32_t cp);

/// ASCII letters in lower case, every other byte unchanged.
std::string AsciiLower(std::string_view s);
/// Upper case of ASCII and Latin-1 letters; other characters unchanged.
std::string ToUpper(std::string_view word);
/// Lower case of ASCII and Latin-1 letters; other characters unchanged.
std::string ToLower(std::string_view word);
/// The word with its first character in upper case.
std::string WithCapital(std::string_view word);

/// How a word is written.
struct Capitalisation {
    bool firstUpper = false;
    bool allUpper = false;
};
/// The capitalisation of a word: first letter upper case; all letters upper case.
Capitalisation CapitalisationOf(std::string_view word);
/// The replacement written like the word: all in capitals, or with a capital first letter.
std::string ApplyCapitalisation(std::string_view replacement, Capitalisation capitalisation);
/// True when a list entry accepts the word: an all-capitals word matches ignoring case, a
/// capitalised word matches an entry whose first letter in upper case gives it, any other
/// word matches only itself.
bool MatchesEntry(std::string_view entry, std::string_view word);
/// True when the word has an upper-case letter.
bool HasCapital(std::string_view word);

/// The word in Latin-1, or nothing when it holds a character Latin-1 lacks. Bytes that
/// are not UTF-8 are taken as Latin-1 already.
std::optional<std::string> ToLatin1(std::string_view utf8);
/// Latin-1 text in UTF-8.
std::string FromLatin1(std::string_view latin1);

}  // namespace quire::spell
