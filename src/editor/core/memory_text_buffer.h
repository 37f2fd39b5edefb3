#pragma once
// A TextBuffer held in memory: the text of tests and of tools that run the
// editing algorithms without a window. It imitates the editing component where
// the algorithms depend on it (styling position, markers moving with their
// lines, whole-word search, scrolling by display lines without wrapping).

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "editor/core/text_buffer.h"

namespace quire::editor {

/// A TextBuffer held in memory.
class MemoryTextBuffer final : public TextBuffer {
public:
    /// Called after every insertion or deletion with its position and the lines added (< 0:
    /// removed).
    using ModificationListener = std::function<void(int position, int linesAdded)>;

    explicit MemoryTextBuffer(std::string text = {});

    /// The whole text.
    const std::string& Text() const { return m_text; }
    /// The whole text's style bytes.
    const std::string& Styles() const { return m_styles; }
    /// True after an edit that followed the last save point.
    bool IsModified() const { return m_modified; }
    /// Sets the listener of insertions and deletions.
    void SetModificationListener(ModificationListener listener) {
        m_listener = std::move(listener);
    }
    /// Sets how many lines the imagined window shows.
    void SetLinesOnScreen(int lines) { m_linesOnScreen = lines; }

    int Length() const override { return static_cast<int>(m_text.size()); }
    char CharAt(int pos) const override;
    std::string GetTextRange(int start, int end) const override;
    int LineCount() const override { return static_cast<int>(m_lineStarts.size()); }
    int LineFromPosition(int pos) const override;
    int PositionFromLine(int line) const override;
    int LineEndPosition(int line) const override;
    int LineLength(int line) const override;

    void InsertText(int pos, std::string_view text) override;
    void DeleteRange(int pos, int length) override;
    void AddText(std::string_view text) override;
    void ReplaceSelection(std::string_view text) override;
    void ClearAll() override;
    void EmptyUndoBuffer() override {}
    void SetSavePoint() override { m_modified = false; }
    void BeginUndoAction() override { ++m_undoDepth; }
    void EndUndoAction() override { --m_undoDepth; }
    /// Open undo groups (0 when every BeginUndoAction was ended).
    int UndoDepth() const { return m_undoDepth; }

    int SelectionStart() const override { return std::min(m_anchor, m_caret); }
    int SelectionEnd() const override { return std::max(m_anchor, m_caret); }
    int CurrentPos() const override { return m_caret; }
    void SetSelection(int anchor, int caret) override;

    int EndStyled() const override { return m_endStyled; }
    int StyleAt(int pos) const override;
    void StartStyling(int pos, int mask) override;
    void SetStyling(int length, int style) override;

    void MarkerAdd(int line, int marker) override;
    void MarkerDelete(int line, int marker) override;
    int MarkerNext(int lineStart, unsigned mask) const override;

    int FindText(int minPos, int maxPos, std::string_view text, int flags,
                 int* matchEnd) const override;

    int FirstVisibleLine() const override { return m_firstVisible; }
    int LinesOnScreen() const override { return m_linesOnScreen; }
    int VisibleFromDocLine(int line) const override { return line; }
    void LineScroll(int lines) override;
    void ScrollCaret() override;

private:
    int Clamp(int pos) const;
    void RebuildLines(int fromLine);
    bool MatchesAt(int pos, std::string_view text, int flags) const;

    std::string m_text;
    std::string m_styles;
    std::vector<int> m_lineStarts;
    std::vector<unsigned> m_markers;
    int m_anchor = 0;
    int m_caret = 0;
    int m_endStyled = 0;
    int m_stylingPos = 0;
    int m_stylingMask = 0xFF;
    bool m_modified = false;
    int m_undoDepth = 0;
    int m_firstVisible = 0;
    int m_linesOnScreen = 20;
    ModificationListener m_listener;
};

}  // namespace quire::editor
