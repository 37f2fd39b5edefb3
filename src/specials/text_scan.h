#pragma once
// Small scanners for the text of specials and PostScript comments. Numbers are read and written
// the same way whatever the process locale is: PostScript always wants a decimal point.

#include <string>
#include <string_view>

namespace quire::specials {

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

/// Drops leading white space.
void SkipBlanks(std::string_view& text);

/// True when text begins with prefix, ignoring the case of letters.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

/// Reads a decimal number ([+-]digits[.digits][e[+-]digits]) after optional white space and
/// removes it from text; false (text unchanged) when none is there or it is not finite.
bool ReadNumber(std::string_view& text, double& value);

/// A number as "%f" writes it, with a decimal point in every locale.
std::string FormatFixed(double value, int decimals = 6);

/// A number truncated towards zero to an int (clamped to the int range).
int TruncateToInt(double value);

}  // namespace quire::specials
