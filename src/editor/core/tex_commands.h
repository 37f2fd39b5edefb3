#pragma once
// The TeX-aware commands of an editor window: matching and checking braces
// and dollar signs, block comments, the bookmark, deleting a line, list
// environments, and what follows a typed character.

#include <optional>
#include <string>
#include <string_view>

#include "editor/core/completion.h"
#include "editor/core/text_buffer.h"
#include "platform/prompter.h"

namespace quire::editor {

/// Range of the Go To TeX Line field.
inline constexpr int kMinTeXLine = 1;
inline constexpr int kMaxTeXLine = 1000000;

/// A byte found by SearchDelimiter and its position.
struct FoundDelimiter {
    char byte = 0;
    int position = -1;
};
/// Nearest byte of set from start onwards (forward) or before start (backward), read in 1024-byte
/// chunks.
std::optional<FoundDelimiter> SearchDelimiter(const TextBuffer& buffer, int start, bool forward,
                                              std::string_view set);
/// True when the byte before pos is a backslash.
bool IsEscaped(const TextBuffer& buffer, int pos);
/// True for a parenthesis or bracket sized by \big, \bigX or \biggX (any case).
bool IsSizedDelimiter(const TextBuffer& buffer, int pos);

/// The environments of the Insert Lists commands.
enum class ListKind { Itemize, Enumerate, Description };

/// What Goto Typeset DVI hands to the previewer.
struct DviRequest {
    std::string dviPath;     // the main file with the extension "dvi"
    std::string sourceName;  // the document's file name without folder
    int line = 0;            // the caret's 1-based line
};
/// Builds the request for a document of the project whose main file is given.
DviRequest MakeDviRequest(const TextBuffer& buffer, const std::string& documentPath,
                          const std::string& mainFile);

/// The TeX commands of one editor window and the state they keep.
class TexCommands {
public:
    TexCommands(TextBuffer& buffer, platform::Prompter& prompter);

    /// Selects the partner of the brace, bracket, parenthesis or dollar at the selection start.
    void MatchBraceOrDollar();
    /// Selects the first unbalanced delimiter from the selection start on.
    void FindMismatched();
    /// Comments the selected lines, or uncomments them when all begin with "%".
    void BlockCommentUncomment();
    /// Sets the bookmark at the caret, or removes it when it is on the caret's line.
    void SetBookmark();
    /// Moves the caret to the bookmark.
    void JumpToBookmark();
    /// True while a bookmark is set.
    bool HasBookmark() const { return m_bookmarkLine >= 0; }
    /// Deletes the selection, else the rest of the line (Emacs style) or the line's text.
    void DeleteLine(bool emacsLineKill);
    /// Replaces the selection with a list environment holding one item.
    void InsertList(ListKind kind);
    /// Continues an item list after a typed line end; true when an item was inserted.
    bool ContinueListItem(int ch);
    /// Runs after the component took a typed character: list items, then completion.
    std::optional<CompletionRequest> OnCharAdded(int ch, bool autoComplete,
                                                 const CompletionList& list);

    /// Remembers a click on a linked command until the mouse button is released.
    void OnHotspotClick(int position) { m_hotspotClick = position; }
    /// The remembered click position (-1 when none), forgotten by this call.
    int TakeHotspotClick();

private:
    void MatchBracket(int pos, char c);
    void MatchDollar(int pos, bool hasSelection);
    void Select(int start, int end) { m_buffer.SetSelection(start, end); }

    TextBuffer& m_buffer;
    platform::Prompter& m_prompter;
    bool m_dollarForward = true;
    int m_lastDollarMatch = -1;
    int m_bookmarkLine = -1;
    int m_bookmarkColumn = 0;
    int m_hotspotClick = -1;
};

}  // namespace quire::editor
