/*
 * Implements TextBuffer over a std::string. Beside the text it keeps a string of style bytes of
 * equal length, a sorted vector of line-start offsets and one marker bit set per line. Each
 * insertion or deletion edits text and styles together, rebuilds line starts from the line before
 * the edit, shifts markers, anchor and caret, pulls the styled end back to the edit, and then
 * calls the listener with the change in line count. Search, styling and scrolling all read this
 * same state.
 */
#include "editor/core/memory_text_buffer.h"

#include <algorithm>

namespace quire::editor {

namespace {

enum class CharClass { Space, NewLine, Word, Punctuation };

// The component's default word classes.
CharClass ClassOf(char c) {
    // These classes decide whole-word matches in MatchesAt. Control bytes count as space, and
    // every byte from 0x80 up counts as a word character, so multibyte UTF-8 letters stay inside
    // words.
    unsigned char u = static_cast<unsigned char>(c);
    if (u == '\r' || u == '\n')
        return CharClass::NewLine;
    if (u < 0x20 || u == ' ')
        return CharClass::Space;
    if (u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
        u == '_')
        return CharClass::Word;
    return CharClass::Punctuation;
}

char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

MemoryTextBuffer::MemoryTextBuffer(std::string text)
    : m_text(std::move(text)), m_styles(m_text.size(), '\0') {
    RebuildLines(0);
    // One marker word per line. m_markers must stay the same size as m_lineStarts, and every edit
    // below keeps the two in step.
    m_markers.assign(m_lineStarts.size(), 0);
}

int MemoryTextBuffer::Clamp(int pos) const {
    return std::clamp(pos, 0, Length());
}

// A line starts just after each break. CR LF counts as one break, and a lone CR or LF each ends a
// line: "a\r\nb\nc" gives starts 0, 3, 5.
void MemoryTextBuffer::RebuildLines(int fromLine) {
    // Lines before fromLine are unchanged; the rest is found again.
    if (m_lineStarts.empty())
        m_lineStarts.push_back(0);
    fromLine = std::clamp(fromLine, 0, static_cast<int>(m_lineStarts.size()) - 1);
    m_lineStarts.resize(fromLine + 1);
    const int n = Length();
    for (int i = m_lineStarts.back(); i < n; ++i) {
        if (m_text[i] == '\r') {
            if (i + 1 < n && m_text[i + 1] == '\n')
                ++i;
            m_lineStarts.push_back(i + 1);
        } else if (m_text[i] == '\n') {
            m_lineStarts.push_back(i + 1);
        }
    }
}

char MemoryTextBuffer::CharAt(int pos) const {
    return (pos >= 0 && pos < Length()) ? m_text[pos] : '\0';
}

std::string MemoryTextBuffer::GetTextRange(int start, int end) const {
    start = Clamp(start);
    end = Clamp(end);
    if (end <= start)
        return {};
    return m_text.substr(start, end - start);
}

int MemoryTextBuffer::LineFromPosition(int pos) const {
    pos = Clamp(pos);
    auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), pos);
    return static_cast<int>(it - m_lineStarts.begin()) - 1;
}

int MemoryTextBuffer::PositionFromLine(int line) const {
    if (line < 0 || line >= LineCount())
        return -1;
    return m_lineStarts[line];
}

int MemoryTextBuffer::LineEndPosition(int line) const {
    if (line < 0)
        return 0;
    if (line >= LineCount())
        return Length();
    int end = (line + 1 < LineCount()) ? m_lineStarts[line + 1] : Length();
    // The end excludes the line break, and the last line ends at Length; LineLength below counts
    // the break bytes instead.
    while (end > m_lineStarts[line] && (m_text[end - 1] == '\n' || m_text[end - 1] == '\r'))
        --end;
    return end;
}

int MemoryTextBuffer::LineLength(int line) const {
    if (line < 0 || line >= LineCount())
        return 0;
    int end = (line + 1 < LineCount()) ? m_lineStarts[line + 1] : Length();
    return end - m_lineStarts[line];
}

void MemoryTextBuffer::InsertText(int pos, std::string_view text) {
    if (text.empty())
        return;
    pos = Clamp(pos);
    const int line = LineFromPosition(pos);
    const int before = LineCount();
    // Like the component: lines inserted at a line start push that line's markers down.
    const bool atLineStart = pos == m_lineStarts[line];
    const int n = static_cast<int>(text.size());
    m_text.insert(pos, text);
    m_styles.insert(pos, text.size(), '\0');
    // Rebuilding from the previous line catches a CR at the end of that line joining an LF
    // inserted at pos into a single break. A line of -1 is clamped to 0.
    RebuildLines(line - 1);
    const int added = LineCount() - before;
    if (added > 0)
        m_markers.insert(m_markers.begin() + line + (atLineStart ? 0 : 1), added, 0u);
    // Only positions strictly after pos shift, so a caret sitting at pos stays in front of the
    // inserted text.
    if (m_anchor > pos)
        m_anchor += n;
    if (m_caret > pos)
        m_caret += n;
    // Styling has to be redone from the edit onward, so EndStyled never reaches past it.
    m_endStyled = std::min(m_endStyled, pos);
    m_modified = true;
    if (m_listener)
        m_listener(pos, added);
}

void MemoryTextBuffer::DeleteRange(int pos, int length) {
    pos = Clamp(pos);
    // The length is clipped at the end of the text; a zero or negative length changes nothing.
    length = std::min(length, Length() - pos);
    if (length <= 0)
        return;
    const int line = LineFromPosition(pos);
    const int before = LineCount();
    m_text.erase(pos, length);
    m_styles.erase(pos, length);
    RebuildLines(line - 1);
    const int removed = before - LineCount();
    // The markers of removed lines join the line where the deletion happened.
    for (int i = 1; i <= removed; ++i)
        m_markers[line] |= m_markers[line + i];
    m_markers.erase(m_markers.begin() + line + 1, m_markers.begin() + line + 1 + removed);
    // A position inside the deleted span collapses to pos, and a position after it moves back by
    // length.
    auto move = [&](int& p) {
        if (p >= pos + length)
            p -= length;
        else if (p > pos)
            p = pos;
    };
    move(m_anchor);
    move(m_caret);
    m_endStyled = std::min(m_endStyled, pos);
    m_modified = true;
    if (m_listener)
        m_listener(pos, -removed);
}

// The text goes in at the caret, and the caret then sits after it with an empty selection.
void MemoryTextBuffer::AddText(std::string_view text) {
    const int pos = m_caret;
    InsertText(pos, text);
    m_anchor = m_caret = pos + static_cast<int>(text.size());
}

void MemoryTextBuffer::ReplaceSelection(std::string_view text) {
    const int start = SelectionStart();
    // The selection is deleted first and the new text inserted at its start, so each step keeps
    // the line and marker bookkeeping of a single edit.
    DeleteRange(start, SelectionEnd() - start);
    InsertText(start, text);
    m_anchor = m_caret = start + static_cast<int>(text.size());
    ScrollCaret();
}

void MemoryTextBuffer::ClearAll() {
    DeleteRange(0, Length());
    m_anchor = m_caret = 0;
    m_firstVisible = 0;
}

void MemoryTextBuffer::SetSelection(int anchor, int caret) {
    m_anchor = Clamp(anchor);
    m_caret = Clamp(caret);
    ScrollCaret();
}

int MemoryTextBuffer::StyleAt(int pos) const {
    return (pos >= 0 && pos < Length()) ? static_cast<unsigned char>(m_styles[pos]) : 0;
}

void MemoryTextBuffer::StartStyling(int pos, int mask) {
    m_stylingPos = Clamp(pos);
    // Only the low 8 bits are kept, because each style is stored in one byte.
    m_stylingMask = mask & 0xFF;
    m_endStyled = m_stylingPos;
}

// Only the mask bits change: with mask 0x1F and style 0x03, an old byte of 0xE5 becomes 0xE3.
void MemoryTextBuffer::SetStyling(int length, int style) {
    const int end = std::min(Length(), m_stylingPos + std::max(length, 0));
    for (int i = m_stylingPos; i < end; ++i) {
        int old = static_cast<unsigned char>(m_styles[i]);
        m_styles[i] = static_cast<char>((old & ~m_stylingMask) | (style & m_stylingMask));
    }
    // Later SetStyling calls carry on where this one stopped, and EndStyled follows them.
    m_stylingPos = end;
    m_endStyled = end;
}

void MemoryTextBuffer::MarkerAdd(int line, int marker) {
    // marker is a bit index into the line's word; lines out of range are ignored.
    if (line >= 0 && line < LineCount())
        m_markers[line] |= 1u << marker;
}

void MemoryTextBuffer::MarkerDelete(int line, int marker) {
    if (line >= 0 && line < LineCount())
        m_markers[line] &= ~(1u << marker);
}

int MemoryTextBuffer::MarkerNext(int lineStart, unsigned mask) const {
    // Returns the first line at or after lineStart that has any bit of mask set, or -1 when there
    // is none.
    for (int line = std::max(lineStart, 0); line < LineCount(); ++line)
        if (m_markers[line] & mask)
            return line;
    return -1;
}

// Expects pos + text.size() <= Length(), which both loops of FindText keep.
bool MemoryTextBuffer::MatchesAt(int pos, std::string_view text, int flags) const {
    const int n = static_cast<int>(text.size());
    for (int i = 0; i < n; ++i) {
        char a = m_text[pos + i], b = text[i];
        if ((flags & kFindMatchCase) ? a != b : FoldCase(a) != FoldCase(b))
            return false;
    }
    if (!(flags & kFindWholeWord))
        return true;
    // Whole word: the match begins and ends at a change of character class.
    auto wordStart = [&](int p) {
        // A match start counts when its first byte is a word or punctuation byte whose class
        // differs from the byte before it. The start of the text always counts, so "foo" in
        // "a.foo" begins on a boundary.
        if (p <= 0)
            return true;
        CharClass c = ClassOf(m_text[p]);
        return (c == CharClass::Word || c == CharClass::Punctuation) && c != ClassOf(m_text[p - 1]);
    };
    auto wordEnd = [&](int p) {
        if (p >= Length())
            return true;
        CharClass c = ClassOf(m_text[p - 1]);
        return (c == CharClass::Word || c == CharClass::Punctuation) && c != ClassOf(m_text[p]);
    };
    return wordStart(pos) && wordEnd(pos + n);
}

// Searches forward when minPos <= maxPos and backward otherwise. The backward scan begins at
// minPos - 1 and returns the nearest match that ends by minPos: "ab" in "abab" searched from 4 to
// 0 is found at 2.
int MemoryTextBuffer::FindText(int minPos, int maxPos, std::string_view text, int flags,
                               int* matchEnd) const {
    const int n = static_cast<int>(text.size());
    // An empty search text never matches.
    if (n == 0)
        return -1;
    minPos = Clamp(minPos);
    maxPos = Clamp(maxPos);
    const int limit = std::max(minPos, maxPos);
    auto found = [&](int pos) {
        if (matchEnd)
            *matchEnd = pos + n;
        return pos;
    };
    if (minPos <= maxPos) {
        for (int pos = minPos; pos + n <= limit; ++pos)
            if (MatchesAt(pos, text, flags))
                return found(pos);
    } else {
        for (int pos = minPos - 1; pos >= maxPos; --pos)
            if (pos + n <= limit && MatchesAt(pos, text, flags))
                return found(pos);
    }
    return -1;
}

void MemoryTextBuffer::LineScroll(int lines) {
    // The first visible line stays between 0 and the last line.
    m_firstVisible = std::clamp(m_firstVisible + lines, 0, std::max(0, LineCount() - 1));
}

void MemoryTextBuffer::ScrollCaret() {
    const int line = LineFromPosition(m_caret);
    if (line < m_firstVisible)
        m_firstVisible = line;
    else if (line >= m_firstVisible + m_linesOnScreen)
        m_firstVisible = line - m_linesOnScreen + 1;
}

}  // namespace quire::editor
