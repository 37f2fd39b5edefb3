#pragma once
// The byte text of a wxStyledTextCtrl seen through the editing algorithms'
// interface. Every call is a raw (byte) message to the component, so text is
// neither converted nor re-encoded on its way in or out.

#include <string>
#include <string_view>

#include "editor/core/text_buffer.h"

class wxStyledTextCtrl;

namespace quire::editor::ui {

/// Indicator number that stands for the spelling bit of a style byte.
inline constexpr int kSpellingIndicator = 0;

/// A TextBuffer over a wxStyledTextCtrl.
class ScintillaTextBuffer final : public TextBuffer {
public:
    explicit ScintillaTextBuffer(wxStyledTextCtrl& ctrl) : m_ctrl(ctrl) {}

    wxStyledTextCtrl& Ctrl() const { return m_ctrl; }

    int Length() const override;
    char CharAt(int pos) const override;
    std::string GetTextRange(int start, int end) const override;
    int LineCount() const override;
    int LineFromPosition(int pos) const override;
    int PositionFromLine(int line) const override;
    int LineEndPosition(int line) const override;
    int LineLength(int line) const override;

    void InsertText(int pos, std::string_view text) override;
    void DeleteRange(int pos, int length) override;
    void AddText(std::string_view text) override;
    void ReplaceSelection(std::string_view text) override;
    void ClearAll() override;
    void EmptyUndoBuffer() override;
    void SetSavePoint() override;
    void BeginUndoAction() override;
    void EndUndoAction() override;

    int SelectionStart() const override;
    int SelectionEnd() const override;
    int CurrentPos() const override;
    void SetSelection(int anchor, int caret) override;

    int EndStyled() const override;
    int StyleAt(int pos) const override;
    void StartStyling(int pos, int mask) override;
    void SetStyling(int length, int style) override;

    void MarkerAdd(int line, int marker) override;
    void MarkerDelete(int line, int marker) override;
    int MarkerNext(int lineStart, unsigned mask) const override;

    int FindText(int minPos, int maxPos, std::string_view text, int flags,
                 int* matchEnd) const override;

    int FirstVisibleLine() const override;
    int LinesOnScreen() const override;
    int VisibleFromDocLine(int line) const override;
    void LineScroll(int lines) override;
    void ScrollCaret() override;

    /// Shows the component's completion list; entries are separated by single spaces.
    void ShowCompletion(int prefixLength, const std::string& list);

private:
    int Clamp(int pos) const;

    wxStyledTextCtrl& m_ctrl;
    // The component keeps whole style bytes without indicator bits, so the
    // mask and the position of the current styling run are kept here.
    int m_stylingPos = 0;
    int m_stylingMask = 0xFF;
};

}  // namespace quire::editor::ui
