/*
 * Implements the TextBuffer interface by forwarding each call to a wxStyledTextCtrl, clamping
 * positions to the range 0 to Length() and answering out-of-range lines and positions with fixed
 * values instead of passing them on. Text goes in and out as raw bytes with explicit lengths.
 * Styling keeps its own run state: StartStyling records a position and a mask, then each
 * SetStyling writes the masked style bits and the spelling indicator for the next bytes and
 * advances that position. Callers must therefore call StartStyling before a series of SetStyling
 * calls. A few component messages are sent directly through SendMsg.
 */
#include "editor/ui/scintilla_buffer.h"

#include <wx/stc/stc.h>

#include <algorithm>

namespace quire::editor::ui {

namespace {

// Messages the wx wrapper offers only with text conversion, or not at all.
constexpr int kSciFindText = 2150;
constexpr int kSciAutoCShow = 2100;
constexpr int kSciSetStylingEx = 2073;
constexpr int kSciSetSel = 2160;

// The component's search request (Sci_TextToFind with its long ranges).
struct RawRange {
    // Long fields, so that the layout matches the request structure the component reads.
    long cpMin;
    long cpMax;
};
// Its address is passed as the message's pointer argument, so the field order and types must match
// the component's structure; the component writes the found range into chrgText.
struct RawTextToFind {
    RawRange chrg;
    const char* lpstrText;
    RawRange chrgText;
};

}  // namespace

// Pins a position to the nearest end of the text: with a length of 10, -3 becomes 0 and 12 becomes
// 10.
int ScintillaTextBuffer::Clamp(int pos) const {
    return std::clamp(pos, 0, Length());
}

int ScintillaTextBuffer::Length() const {
    return m_ctrl.GetLength();
}

// Outside the text this returns '\0', which a caller cannot tell apart from a NUL byte stored in
// the text.
char ScintillaTextBuffer::CharAt(int pos) const {
    if (pos < 0 || pos >= Length())
        return '\0';
    return static_cast<char>(m_ctrl.GetCharAt(pos));
}

// Both ends are clamped first, so a reversed range, or one lying wholly outside the text, yields
// an empty string instead of reaching the component.
std::string ScintillaTextBuffer::GetTextRange(int start, int end) const {
    start = Clamp(start);
    end = Clamp(end);
    if (end <= start)
        return {};
    const char* bytes = m_ctrl.GetRangePointer(start, end - start);
    // The bytes are copied at once with an explicit length, so embedded NUL bytes are kept and
    // later edits cannot move them.
    return bytes ? std::string(bytes, static_cast<size_t>(end - start)) : std::string();
}

int ScintillaTextBuffer::LineCount() const {
    return m_ctrl.GetLineCount();
}

int ScintillaTextBuffer::LineFromPosition(int pos) const {
    return m_ctrl.LineFromPosition(Clamp(pos));
}

int ScintillaTextBuffer::PositionFromLine(int line) const {
    // Unlike LineEndPosition, an invalid line is reported as -1 rather than pinned to an end.
    if (line < 0 || line >= LineCount())
        return -1;
    return m_ctrl.PositionFromLine(line);
}

int ScintillaTextBuffer::LineEndPosition(int line) const {
    // A negative line gives the start of the text, and a line past the last one gives its end.
    if (line < 0)
        return 0;
    if (line >= LineCount())
        return Length();
    return m_ctrl.GetLineEndPosition(line);
}

int ScintillaTextBuffer::LineLength(int line) const {
    if (line < 0 || line >= LineCount())
        return 0;
    return m_ctrl.LineLength(line);
}

void ScintillaTextBuffer::InsertText(int pos, std::string_view text) {
    if (text.empty())
        return;
    // Through the target, which takes a length, so NUL bytes are inserted too.
    pos = Clamp(pos);
    m_ctrl.SetTargetRange(pos, pos);
    m_ctrl.ReplaceTargetRaw(text.data(), static_cast<int>(text.size()));
}

// The length is cut to what remains after the clamped position: with a length of 10, pos 8 and
// length 5 delete 2 bytes, and a zero or negative length deletes nothing.
void ScintillaTextBuffer::DeleteRange(int pos, int length) {
    pos = Clamp(pos);
    length = std::min(length, Length() - pos);
    if (length > 0)
        m_ctrl.DeleteRange(pos, length);
}

void ScintillaTextBuffer::AddText(std::string_view text) {
    if (!text.empty())
        m_ctrl.AddTextRaw(text.data(), static_cast<int>(text.size()));
}

void ScintillaTextBuffer::ReplaceSelection(std::string_view text) {
    // Both ends are read before the replacement, because the replacement changes the selection.
    const int start = SelectionStart();
    const int end = SelectionEnd();
    // One undo action, so a single Undo restores the replaced text. An empty text still runs and
    // deletes the selection.
    m_ctrl.BeginUndoAction();
    m_ctrl.SetTargetRange(start, end);
    m_ctrl.ReplaceTargetRaw(text.data(), static_cast<int>(text.size()));
    m_ctrl.EndUndoAction();
    // The caret lands just after the inserted bytes.
    m_ctrl.GotoPos(start + static_cast<int>(text.size()));
}

void ScintillaTextBuffer::ClearAll() {
    m_ctrl.ClearAll();
}

void ScintillaTextBuffer::EmptyUndoBuffer() {
    m_ctrl.EmptyUndoBuffer();
}

void ScintillaTextBuffer::SetSavePoint() {
    m_ctrl.SetSavePoint();
}

void ScintillaTextBuffer::BeginUndoAction() {
    m_ctrl.BeginUndoAction();
}

void ScintillaTextBuffer::EndUndoAction() {
    m_ctrl.EndUndoAction();
}

int ScintillaTextBuffer::SelectionStart() const {
    return m_ctrl.GetSelectionStart();
}

int ScintillaTextBuffer::SelectionEnd() const {
    return m_ctrl.GetSelectionEnd();
}

int ScintillaTextBuffer::CurrentPos() const {
    return m_ctrl.GetCurrentPos();
}

void ScintillaTextBuffer::SetSelection(int anchor, int caret) {
    // The wrapper's SetSelection sets start and end one after the other, which
    // collapses a selection whose caret lies before its anchor.
    m_ctrl.SendMsg(kSciSetSel, Clamp(anchor), Clamp(caret));
}

int ScintillaTextBuffer::EndStyled() const {
    return m_ctrl.GetEndStyled();
}

int ScintillaTextBuffer::StyleAt(int pos) const {
    if (pos < 0 || pos >= Length())
        return 0;
    // Only the low byte of the component's style is kept, and the spelling indicator is reported
    // as the kIndicatorSpelling bit on top of it.
    int style = m_ctrl.GetStyleAt(pos) & 0xFF;
    if (m_ctrl.IndicatorValueAt(kSpellingIndicator, pos) != 0)
        style |= kIndicatorSpelling;
    return style;
}

void ScintillaTextBuffer::StartStyling(int pos, int mask) {
    m_stylingPos = Clamp(pos);
    // The mask is cut to one byte.
    m_stylingMask = mask & 0xFF;
    // The spelling bit alone is an indicator: the style bytes and the component's
    // styled end stay as they are, so nothing is coloured again.
    if (m_stylingMask & kStyleBitsMask)
        m_ctrl.StartStyling(m_stylingPos);
}

void ScintillaTextBuffer::SetStyling(int length, int style) {
    // The run is cut at the end of the text: with a length of 100 and a styling position of 95, a
    // request for 10 bytes styles 5.
    length = std::min(length, Length() - m_stylingPos);
    if (length <= 0)
        return;
    const int styleBits = m_stylingMask & kStyleBitsMask;
    if (styleBits == 0) {
        // Only the indicator below.
    } else if (styleBits == kStyleBitsMask) {
        m_ctrl.SetStyling(length, style & kStyleBitsMask);
    } else {
        // Style bits outside the mask keep their values.
        std::string bytes(static_cast<size_t>(length), '\0');
        // Each new byte takes the masked bits from style and the other style bits from the byte
        // already stored at that position.
        for (int i = 0; i < length; ++i) {
            const int old = m_ctrl.GetStyleAt(m_stylingPos + i) & kStyleBitsMask;
            bytes[i] = static_cast<char>((old & ~styleBits) | (style & styleBits));
        }
        // The whole run is written in one message, continuing from the component's styling
        // position that StartStyling set.
        m_ctrl.SendMsg(kSciSetStylingEx, length, reinterpret_cast<wxIntPtr>(bytes.data()));
    }
    // The spelling bit lives in an indicator of the component.
    if (m_stylingMask & kIndicatorSpelling) {
        m_ctrl.SetIndicatorCurrent(kSpellingIndicator);
        if (style & kIndicatorSpelling) {
            // The indicator is filled with value 1, which is the non-zero value StyleAt tests for.
            m_ctrl.SetIndicatorValue(1);
            m_ctrl.IndicatorFillRange(m_stylingPos, length);
        } else {
            m_ctrl.IndicatorClearRange(m_stylingPos, length);
        }
    }
    // Advancing the position lets consecutive SetStyling calls style adjacent runs without another
    // StartStyling.
    m_stylingPos += length;
}

void ScintillaTextBuffer::MarkerAdd(int line, int marker) {
    m_ctrl.MarkerAdd(line, marker);
}

void ScintillaTextBuffer::MarkerDelete(int line, int marker) {
    m_ctrl.MarkerDelete(line, marker);
}

int ScintillaTextBuffer::MarkerNext(int lineStart, unsigned mask) const {
    // The cast is needed only because the wrapper declares this query non-const.
    return const_cast<wxStyledTextCtrl&>(m_ctrl).MarkerNext(lineStart, static_cast<int>(mask));
}

int ScintillaTextBuffer::FindText(int minPos, int maxPos, std::string_view text, int flags,
                                  int* matchEnd) const {
    // An empty pattern answers -1 without asking the component.
    if (text.empty())
        return -1;
    const std::string pattern(text);  // NUL-terminated for the component
    // The text range starts at -1,-1 and is filled in only on a match. A maxPos below minPos asks
    // the component to search backwards.
    RawTextToFind find{{Clamp(minPos), Clamp(maxPos)}, pattern.c_str(), {-1, -1}};
    const int pos =
        static_cast<int>(m_ctrl.SendMsg(kSciFindText, flags, reinterpret_cast<wxIntPtr>(&find)));
    // matchEnd is left untouched when nothing is found.
    if (pos >= 0 && matchEnd)
        *matchEnd = static_cast<int>(find.chrgText.cpMax);
    return pos;
}

int ScintillaTextBuffer::FirstVisibleLine() const {
    return m_ctrl.GetFirstVisibleLine();
}

int ScintillaTextBuffer::LinesOnScreen() const {
    return m_ctrl.LinesOnScreen();
}

int ScintillaTextBuffer::VisibleFromDocLine(int line) const {
    // The cast is needed only because the wrapper declares this query non-const.
    return const_cast<wxStyledTextCtrl&>(m_ctrl).VisibleFromDocLine(line);
}

void ScintillaTextBuffer::LineScroll(int lines) {
    m_ctrl.LineScroll(0, lines);
}

void ScintillaTextBuffer::ScrollCaret() {
    m_ctrl.EnsureCaretVisible();
}

void ScintillaTextBuffer::ShowCompletion(int prefixLength, const std::string& list) {
    // The list goes in as raw bytes and must stay alive for the duration of the call.
    m_ctrl.SendMsg(kSciAutoCShow, prefixLength, reinterpret_cast<wxIntPtr>(list.c_str()));
}

}  // namespace quire::editor::ui
