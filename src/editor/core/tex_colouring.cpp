/*
 * Computes a style byte for every byte of a TeX line from that line alone, then writes those
 * styles into the text buffer. TexLineStyles does the scan of one line; ColourTexLines clamps a
 * line range, starts styling once and feeds each line's styles to SetStyling as runs.
 * OnStyleNeeded picks the range from the styled end and, for log paths, styles it plain without
 * scanning.
 */
#include "editor/core/tex_colouring.h"

#include <algorithm>

namespace quire::editor {

namespace {

// Only ASCII letters count, so any other byte, including the bytes of multi-byte characters, ends
// a control word.
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsSymbol(char c) {
    switch (c) {
        case '#':
        case '$':
        case '&':
        case '^':
        case '_':
        case '{':
        case '}':
        case '~':
            return true;
        default:
            return false;
    }
}

// Longer control words are never linked through "ref" or "cite".
constexpr size_t kLinkScanLimit = 512;

}  // namespace

bool IsColouredPath(std::string_view path) {
    return path.find(".log") == std::string_view::npos;
}

bool IsLinkedCommand(std::string_view word) {
    if (word == "\\includegraphics" || word == "\\documentclass" || word == "\\usepackage")
        return true;
    // Checked after the three fixed names, so a long word is linked only when it is one of them;
    // this also bounds the lowercase copy made below.
    if (word.size() >= kLinkScanLimit)
        return false;
    std::string lower(word);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
    // A substring test, so \ref, \eqref and \citep are linked, as is any word holding these
    // letters, such as \preface.
    return lower.find("ref") != std::string::npos || lower.find("cite") != std::string::npos;
}

std::string TexLineStyles(std::string_view line) {
    const size_t n = line.size();
    // Every byte starts plain and later steps only overwrite, so the result always has exactly one
    // byte per input byte.
    std::string styles(n, char(kStylePlain));
    size_t i = 0;
    while (i < n) {
        const char c = line[i];
        // A comment runs to the end of the line, line end included; "\%" never gets here because
        // the backslash branch takes the byte after it.
        if (c == '%') {
            std::fill(styles.begin() + i, styles.end(), char(kStyleComment));
            break;
        }
        if (c == '\\') {
            // Example: in "\section{A}" bytes 0 to 7 get the command style, "{" and "}" the symbol
            // style, and "A" stays plain.
            if (i + 1 < n && IsLetter(line[i + 1])) {
                size_t end = i + 1;
                while (end < n && IsLetter(line[end]))
                    ++end;
                const char style =
                    IsLinkedCommand(line.substr(i, end - i)) ? kStyleLinked : kStyleCommand;
                std::fill(styles.begin() + i, styles.begin() + end, style);
                i = end;
            } else {
                // A control symbol: the backslash and whatever byte follows it.
                const size_t end = std::min(i + 2, n);
                std::fill(styles.begin() + i, styles.begin() + end, char(kStyleCommand));
                i = end;
            }
            continue;
        }
        if (IsSymbol(c))
            styles[i] = kStyleSymbol;
        ++i;
    }
    return styles;
}

void ColourTexLines(TextBuffer& buffer, int firstLine, int lastLine) {
    // A range lying wholly outside the buffer's lines styles nothing.
    firstLine = std::max(firstLine, 0);
    lastLine = std::min(lastLine, buffer.LineCount() - 1);
    if (firstLine > lastLine)
        return;
    // Styling starts once and then advances by the lengths passed to SetStyling, so the runs must
    // cover every byte of each line, line end included, in order.
    buffer.StartStyling(buffer.PositionFromLine(firstLine), kColouringMask);
    for (int line = firstLine; line <= lastLine; ++line) {
        const int start = buffer.PositionFromLine(line);
        const std::string styles =
            TexLineStyles(buffer.GetTextRange(start, start + buffer.LineLength(line)));
        // One SetStyling call per run of equal styles.
        size_t runStart = 0;
        // Example: styles "aab" give SetStyling(2, 'a') then SetStyling(1, 'b'); the pass with i
        // equal to the size flushes the last run, and an empty line makes no call.
        for (size_t i = 1; i <= styles.size(); ++i) {
            if (i == styles.size() || styles[i] != styles[runStart]) {
                buffer.SetStyling(static_cast<int>(i - runStart), styles[runStart]);
                runStart = i;
            }
        }
    }
}

void OnStyleNeeded(TextBuffer& buffer, int position, std::string_view path) {
    // Work restarts at the start of the line holding the styled end, so a partly styled line is
    // styled again whole.
    const int firstLine = buffer.LineFromPosition(buffer.EndStyled());
    const int lastLine = position < 0 ? buffer.LineCount() - 1 : buffer.LineFromPosition(position);
    if (IsColouredPath(path)) {
        ColourTexLines(buffer, firstLine, lastLine);
        return;
    }
    // Log files stay plain; styling them so still moves the styled end on,
    // so the component stops asking.
    const int start = buffer.PositionFromLine(firstLine);
    const int lastStart = buffer.PositionFromLine(lastLine);
    // A negative line start means there is no such line, and nothing is styled.
    if (start < 0 || lastStart < 0)
        return;
    buffer.StartStyling(start, kColouringMask);
    // One plain run covers the first line's start through the last line's end, line end included.
    buffer.SetStyling(lastStart + buffer.LineLength(lastLine) - start, kStylePlain);
}

}  // namespace quire::editor
