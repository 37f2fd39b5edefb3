/*
 * Small operations on an editor window's TextBuffer: moving the caret to a line, inserting
 * templates, reading text and the caret, filtering typed bytes, finding the command under the
 * caret for help, checking the print range, and turning settings into the editor's look. The
 * functions do not depend on one another. Those that can refuse tell the user through the
 * Prompter, with a beep or a message box, and return false.
 */
#include "editor/core/view_operations.h"

#include <algorithm>
#include <cstdio>

namespace quire::editor {

namespace {

// ASCII letters only, so no byte above 0x7F counts as part of a command name.
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

}  // namespace

bool GoToTeXLine(TextBuffer& buffer, int line, platform::Prompter& prompter) {
    const int pos = buffer.PositionFromLine(line - 1);
    if (pos < 0) {
        prompter.Beep();
        return false;
    }
    buffer.SetSelection(pos, pos);
    // Centre the line, but never scroll above the first line.
    int delta = buffer.VisibleFromDocLine(line - 1) - buffer.FirstVisibleLine() -
                buffer.LinesOnScreen() / 2;
    delta = std::max(delta, -buffer.FirstVisibleLine());
    buffer.LineScroll(delta);
    buffer.ScrollCaret();
    return true;
}

void InsertTemplate(TextBuffer& buffer, const std::string& text) {
    // Only the first marker splits the template; any later marker byte stays in the tail.
    const size_t marker = text.find(kTemplateCaretMarker);
    if (marker == std::string::npos) {
        buffer.ReplaceSelection(text);
        return;
    }
    const std::string head = text.substr(0, marker);
    const std::string tail = text.substr(marker + 1);
    const int start = buffer.SelectionStart();
    const int end = buffer.SelectionEnd();
    buffer.BeginUndoAction();
    // The tail goes in first, at the end, so that the start position is still valid for the head.
    buffer.InsertText(end, tail);
    buffer.InsertText(start, head);
    buffer.EndUndoAction();
    // With an empty selection the caret lands at the marker; with a selection it lands after the
    // tail, e.g. selection [5,8), head 8 bytes and tail 1 byte give 17.
    const int caret =
        static_cast<int>(start == end ? start + head.size() : end + head.size() + tail.size());
    buffer.SetSelection(caret, caret);
}

std::string GetLineText(const TextBuffer& buffer, int line) {
    const int start = buffer.PositionFromLine(line);
    // A line that does not exist gives an empty string.
    if (start < 0)
        return {};
    return buffer.GetTextRange(start, start + buffer.LineLength(line));
}

std::string GetSelectedText(const TextBuffer& buffer) {
    return buffer.GetTextRange(buffer.SelectionStart(), buffer.SelectionEnd());
}

std::string GetCaretText(const TextBuffer& buffer) {
    return std::to_string(buffer.SelectionStart());
}

bool SetCaretFromText(TextBuffer& buffer, const std::string& text) {
    int pos = 0;
    // sscanf skips leading white space and reads the leading digits, so "12abc" gives 12;
    // SetSelection clamps the number to the text.
    if (std::sscanf(text.c_str(), "%d", &pos) != 1)
        return false;
    buffer.SetSelection(pos, pos);
    return true;
}

bool AcceptTypedCharacter(int ch) {
    // Negative values, such as bytes above 0x7F read as signed char, and DEL are accepted.
    if (ch < 0 || ch >= 0x20)
        return true;
    return ch == '\t' || ch == '\n' || ch == '\r';
}

std::string PositionPaneText(const TextBuffer& buffer) {
    const int caret = buffer.CurrentPos();
    const int line = buffer.LineFromPosition(caret);
    char text[64];
    // The column counts bytes, so a tab or one byte of a multi-byte character each adds 1.
    std::snprintf(text, sizeof text, "Line:%i Col:%i", line + 1,
                  caret - buffer.PositionFromLine(line) + 1);
    return text;
}

std::optional<HelpCommand> HelpCommandAtCaret(const TextBuffer& buffer) {
    int pos = buffer.SelectionStart();
    // The byte at the caret belongs to the command only when it can be part of one.
    if (buffer.CharAt(pos) != '\\' && !IsLetter(buffer.CharAt(pos)))
        --pos;
    // Example: in "\section{A}" with the caret on A, the scan reaches the backslash at 0 and the
    // keyword is "\section"; in "\section{A B}" with the caret on B, the space ends the scan with
    // nullopt.
    for (; pos >= 0; --pos) {
        const char c = buffer.CharAt(pos);
        if (c == '\\')
            break;
        if (IsBlank(c))
            return std::nullopt;
    }
    if (pos < 0)
        return std::nullopt;
    int end = pos + 1;
    while (end < buffer.Length() && IsLetter(buffer.CharAt(end)))
        ++end;
    // At least two bytes, so a control symbol such as "\$" is kept whole; the end is clamped when
    // the backslash ends the text.
    end = std::min(std::max(end, pos + 2), buffer.Length());
    return HelpCommand{pos, end, buffer.GetTextRange(pos, end)};
}

bool AcceptPrintRange(int fromPage, int toPage, platform::Prompter& prompter) {
    if (fromPage <= toPage)
        return true;
    prompter.MessageBox("You cannot print text files in reverse page order.", "Quire",
                        platform::Buttons::Ok, platform::Icon::Warning);
    return false;
}

EditorAppearance AppearanceFromSettings(const app::Settings& settings,
                                        const app::EditorFont& font) {
    EditorAppearance a;
    a.faceName = font.faceName;
    // Divides by ten, rounding halves up: 125 gives 13, 124 gives 12.
    a.pointSize = (settings.fontSize + 5) / 10;
    a.bold = font.weight >= 600;
    a.italic = font.italic != 0;
    a.backColour = settings.backColor;
    // The complement of the background, so the caret on white 0xFFFFFF is black.
    a.caretColour = settings.backColor ^ 0xFFFFFF;
    // With colouring off, every foreground stays empty; linked commands share the command colour.
    if (settings.chromaCoding) {
        a.foregrounds[kStylePlain] = settings.fontColor;
        a.foregrounds[kStyleCommand] = settings.commandColor;
        a.foregrounds[kStyleLinked] = settings.commandColor;
        a.foregrounds[kStyleMath] = settings.mathColor;
        a.foregrounds[kStyleComment] = settings.commentColor;
        a.foregrounds[kStyleSymbol] = settings.symbolColor;
    }
    a.selectionMarginWidth = settings.editSelectColumn ? 16 : 0;
    a.wrapMode = settings.wordWrap ? 1 : 0;
    return a;
}

}  // namespace quire::editor
