/*
 * Parsing and formatting helpers that never consult the C locale: blanks and letter case are
 * tested against fixed ASCII sets, and numbers go through from_chars and to_chars.
 */
#include "specials/text_scan.h"

#include <charconv>
#include <climits>
#include <cmath>

namespace quire::specials {

void SkipBlanks(std::string_view& text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    text.remove_prefix(i);
}

// Only ASCII A to Z are folded, so the locale never matters; a prefix longer than text never
// matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z')
            a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = char(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

bool ReadNumber(std::string_view& text, double& value) {
    // Works on a copy, so text is left as it was on every failure. The sign is taken by hand
    // because from_chars does not accept a leading plus. For example, " -2.5e3x" gives -2500 and
    // leaves "x"; ".5" is read, but "." and "+inf" are not.
    std::string_view rest = text;
    SkipBlanks(rest);
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    // from_chars would also take "inf" and "nan"; a number starts with a digit or a point.
    if (rest.empty() || !((rest[0] >= '0' && rest[0] <= '9') ||
                          (rest[0] == '.' && rest.size() > 1 && rest[1] >= '0' && rest[1] <= '9')))
        return false;
    double parsed = 0;
    auto [end, ec] =
        std::from_chars(rest.data(), rest.data() + rest.size(), parsed, std::chars_format::general);
    if (ec != std::errc() || !std::isfinite(parsed))
        return false;
    value = negative ? -parsed : parsed;
    text = rest.substr(size_t(end - rest.data()));
    return true;
}

std::string FormatFixed(double value, int decimals) {
    char buffer[400];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "0";
    return std::string(buffer, end);
}

int TruncateToInt(double value) {
    // The comparisons are negated so that NaN falls into the first case and yields INT_MIN; 3.9
    // gives 3 and -3.9 gives -3.
    if (!(value > double(INT_MIN)))
        return INT_MIN;
    if (!(value < double(INT_MAX)))
        return INT_MAX;
    return int(value);
}

}  // namespace quire::specials
