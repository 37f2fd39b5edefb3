#pragma once
// Find and replace: the search state shared by every editor window, the
// searches behind the Find and Replace dialogs and Find Next, and where the
// dialog goes when it hides the match.

#include <optional>
#include <string>

#include "editor/core/text_buffer.h"
#include "platform/prompter.h"

namespace quire::editor {

/// The two search dialogs.
enum class FindDialogKind { Find, Replace };

/// The search state of the program, shared by all editor windows.
struct SearchState {
    std::string findText;
    std::string replaceText;
    bool matchCase = false;
    bool wholeWord = false;
    bool searchDown = false;
    bool dialogOpen = false;
    FindDialogKind dialogKind = FindDialogKind::Find;
    const void* dialogOwner = nullptr;  // the view the open dialog belongs to
};
/// The one search state of the program.
SearchState& SharedSearchState();

/// What opening a dialog from a view does with the dialog that may be open.
enum class DialogOpening { Create, BringToFront, CloseAndCreate };
/// Decides how a Find or Replace dialog opens from view.
DialogOpening PlanDialogOpening(const SearchState& state, FindDialogKind kind, const void* view);
/// The find text a new dialog proposes: the selection, else the stored find text.
std::string ProposedFindText(const TextBuffer& buffer, const SearchState& state);
/// "Find in " and the document's file name.
std::string FindDialogTitle(const std::string& documentPath);

/// Searches from the selection in the stored direction and selects the match; false when none.
bool SearchNext(TextBuffer& buffer, const SearchState& state);
/// Find Next of the dialog: searches; when nothing is found, beeps and says so.
bool DialogFindNext(TextBuffer& buffer, const SearchState& state, platform::Prompter& prompter);
/// Replace of the dialog: replaces a selection holding the find text, then searches on.
bool DialogReplace(TextBuffer& buffer, const SearchState& state, platform::Prompter& prompter);
/// Replace All of the dialog: replaces from the selection to the end (or start) and reports the
/// count.
int DialogReplaceAll(TextBuffer& buffer, const SearchState& state, platform::Prompter& prompter);
/// Find Next (F3): searches again silently; false when there is no find text or no match.
bool FindNextAgain(TextBuffer& buffer, const SearchState& state);

/// A rectangle in screen pixels (right and bottom exclusive).
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
/// Where the dialog goes so that it does not cover the match: moved up, else down, else left,
/// else right, one pixel at a time within the screen; unchanged when none of them helps.
ScreenRect MoveDialogOffMatch(const ScreenRect& dialog, const ScreenRect& match,
                              const ScreenRect& screen);

}  // namespace quire::editor
