#pragma once
// The byte text of an editor window as the editing algorithms see it. The
// operations mirror the editing component's messages one to one, so the view
// implements this interface by forwarding; tests use MemoryTextBuffer.
//
// Positions are byte offsets; lines are 0-based. A line's text includes its
// line end ("\n", "\r\n" or "\r").

#include <string>
#include <string_view>

namespace quire::editor {

/// Style numbers of TeX text.
enum TexStyle : int {
    kStylePlain = 0,
    kStyleCommand = 1,
    kStyleMath = 2,
    kStyleComment = 3,
    kStyleSymbol = 4,
    kStyleLinked = 5,
    kStyleDefault = 32,
};

/// The style byte holds 5 style bits and 3 indicator bits.
inline constexpr int kStyleBitsMask = 0x1F;
/// Indicator bit of misspelled words; colouring leaves it alone.
inline constexpr int kIndicatorSpelling = 0x20;
/// The other two indicator bits, cleared by every colouring pass.
inline constexpr int kIndicatorOther = 0x40 | 0x80;
/// Mask of the colouring pass: everything but the spelling indicator.
inline constexpr int kColouringMask = 0xDF;

/// Marker number and mask of the bookmark.
inline constexpr int kBookmarkMarker = 1;
inline constexpr unsigned kBookmarkMask = 1u << kBookmarkMarker;

/// Search flags with the component's values.
inline constexpr int kFindWholeWord = 2;
inline constexpr int kFindMatchCase = 4;

/// The text, styles, selection, markers and scrolling of one editor window.
class TextBuffer {
public:
    virtual ~TextBuffer() = default;

    /// Number of bytes in the text.
    virtual int Length() const = 0;
    /// The byte at pos, or 0 outside the text.
    virtual char CharAt(int pos) const = 0;
    /// The bytes of [start, end), both clamped to the text.
    virtual std::string GetTextRange(int start, int end) const = 0;
    /// Number of lines (an empty text and a text ending in a line end count one more line).
    virtual int LineCount() const = 0;
    /// The line holding pos (clamped to the text).
    virtual int LineFromPosition(int pos) const = 0;
    /// Start of a line, or -1 when the line does not exist (negative or >= LineCount()).
    virtual int PositionFromLine(int line) const = 0;
    /// Position of the line end of a line (before "\r\n", "\n" or "\r").
    virtual int LineEndPosition(int line) const = 0;
    /// Bytes of a line including its line end.
    virtual int LineLength(int line) const = 0;

    /// Inserts text at pos; the selection moves with the text after it.
    virtual void InsertText(int pos, std::string_view text) = 0;
    /// Deletes length bytes at pos.
    virtual void DeleteRange(int pos, int length) = 0;
    /// Inserts at the caret and puts an empty selection after the inserted text.
    virtual void AddText(std::string_view text) = 0;
    /// Replaces the selection and puts an empty selection after the new text.
    virtual void ReplaceSelection(std::string_view text) = 0;
    /// Empties the text.
    virtual void ClearAll() = 0;
    /// Forgets the undo history.
    virtual void EmptyUndoBuffer() = 0;
    /// Marks the current text as saved.
    virtual void SetSavePoint() = 0;
    /// Starts a group of edits undone as one.
    virtual void BeginUndoAction() = 0;
    /// Ends the group begun by BeginUndoAction.
    virtual void EndUndoAction() = 0;

    /// Lower end of the selection.
    virtual int SelectionStart() const = 0;
    /// Upper end of the selection.
    virtual int SelectionEnd() const = 0;
    /// The caret position.
    virtual int CurrentPos() const = 0;
    /// Sets anchor and caret (clamped) and scrolls the caret into view.
    virtual void SetSelection(int anchor, int caret) = 0;

    /// Position up to which the text is styled.
    virtual int EndStyled() const = 0;
    /// The style byte at pos (style bits and indicator bits), 0 outside the text.
    virtual int StyleAt(int pos) const = 0;
    /// Begins styling at pos; later SetStyling calls change only the bits in mask.
    virtual void StartStyling(int pos, int mask) = 0;
    /// Styles the next length bytes and advances the styling position.
    virtual void SetStyling(int length, int style) = 0;

    /// Adds a marker to a line.
    virtual void MarkerAdd(int line, int marker) = 0;
    /// Removes a marker from a line.
    virtual void MarkerDelete(int line, int marker) = 0;
    /// First line from lineStart on that carries a marker of mask, or -1.
    virtual int MarkerNext(int lineStart, unsigned mask) const = 0;

    /// Finds text in [minPos, maxPos] (backwards, last match first, when minPos > maxPos);
    /// returns the match start and sets matchEnd, or -1. Flags: kFindWholeWord, kFindMatchCase.
    virtual int FindText(int minPos, int maxPos, std::string_view text, int flags,
                         int* matchEnd) const = 0;

    /// First document line shown in the window (a display line when wrapping).
    virtual int FirstVisibleLine() const = 0;
    /// Number of whole display lines the window shows.
    virtual int LinesOnScreen() const = 0;
    /// Display line of a document line.
    virtual int VisibleFromDocLine(int line) const = 0;
    /// Scrolls the window by a number of display lines.
    virtual void LineScroll(int lines) = 0;
    /// Scrolls the caret into view.
    virtual void ScrollCaret() = 0;
};

}  // namespace quire::editor
