/*
 * Implements find and replace on a TextBuffer through one process-wide SearchState that all views
 * and dialogs share. SearchNext is the core: it selects the next match down or up from the current
 * selection and never wraps. The dialog commands build on it, adding a beep and message when
 * nothing is found and scrolling to the caret. Replace relies on the selection holding the find
 * text, which is exactly what a successful SearchNext leaves behind. Helpers also decide whether a
 * dialog is created, raised or recreated, and move the dialog so it does not cover the match.
 */
#include "editor/core/find_replace.h"

#include "editor/core/view_operations.h"
#include "platform/paths.h"

namespace quire::editor {

namespace {

int Flags(const SearchState& state) {
    return (state.matchCase ? kFindMatchCase : 0) | (state.wholeWord ? kFindWholeWord : 0);
}

bool SelectionHoldsFindText(const TextBuffer& buffer, const SearchState& state) {
    const std::string selected = GetSelectedText(buffer);
    // An empty find text never counts as selected. The size check lets a mismatch skip the
    // comparison.
    if (state.findText.empty() || selected.size() != state.findText.size())
        return false;
    return state.matchCase ? selected == state.findText
                           : platform::EqualNoCase(selected, state.findText);
}

// Replaces the selection; the next search starts past the new text in the
// search direction, so a replacement that contains the find text is not found again.
void ReplaceSelected(TextBuffer& buffer, const SearchState& state) {
    const int start = buffer.SelectionStart();
    buffer.ReplaceSelection(state.replaceText);
    // Upward, collapsing to the old start means the next search, which ends at the selection
    // start, cannot reach the new text.
    if (!state.searchDown)
        buffer.SetSelection(start, start);
}

void ReportNotFound(const SearchState& state, platform::Prompter& prompter) {
    prompter.Beep();
    prompter.MessageBox("Could not find string '" + state.findText + "'", "Quire",
                        platform::Buttons::Ok, platform::Icon::Information);
}

bool Intersects(const ScreenRect& a, const ScreenRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

ScreenRect Shifted(ScreenRect r, int dx, int dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    return r;
}

}  // namespace

SearchState& SharedSearchState() {
    static SearchState state;
    return state;
}

DialogOpening PlanDialogOpening(const SearchState& state, FindDialogKind kind, const void* view) {
    if (!state.dialogOpen)
        return DialogOpening::Create;
    // The open dialog is only raised when both its kind and its view match. Otherwise it is closed
    // and a new one is created.
    if (state.dialogKind == kind && state.dialogOwner == view)
        return DialogOpening::BringToFront;
    return DialogOpening::CloseAndCreate;
}

std::string ProposedFindText(const TextBuffer& buffer, const SearchState& state) {
    std::string selected = GetSelectedText(buffer);
    // A non-empty selection wins over the remembered find text.
    return selected.empty() ? state.findText : selected;
}

std::string FindDialogTitle(const std::string& documentPath) {
    return "Find in " + platform::FileNamePart(documentPath);
}

bool SearchNext(TextBuffer& buffer, const SearchState& state) {
    if (state.findText.empty())
        return false;
    int end = 0;
    // Upwards the match must end at or before the selection start.
    const int found = state.searchDown ? buffer.FindText(buffer.SelectionEnd(), buffer.Length(),
                                                         state.findText, Flags(state), &end)
                                       : buffer.FindText(buffer.SelectionStart(), 0, state.findText,
                                                         Flags(state), &end);
    // No match leaves the selection unchanged.
    if (found < 0)
        return false;
    // Selecting the match is what lets the replace functions recognise it afterwards.
    buffer.SetSelection(found, end);
    return true;
}

bool DialogFindNext(TextBuffer& buffer, const SearchState& state, platform::Prompter& prompter) {
    const bool found = SearchNext(buffer, state);
    if (!found)
        ReportNotFound(state, prompter);
    buffer.ScrollCaret();
    return found;
}

bool DialogReplace(TextBuffer& buffer, const SearchState& state, platform::Prompter& prompter) {
    // The first press on a selection that is not a match only finds one. The next press replaces
    // it and moves on.
    if (SelectionHoldsFindText(buffer, state))
        ReplaceSelected(buffer, state);
    return DialogFindNext(buffer, state, prompter);
}

int DialogReplaceAll(TextBuffer& buffer, const SearchState& state, platform::Prompter& prompter) {
    int count = 0;
    // If the selection is not a match, one search lands on the first match. Matches before the
    // starting point in the search direction are never reached.
    if (!SelectionHoldsFindText(buffer, state))
        SearchNext(buffer, state);
    if (SelectionHoldsFindText(buffer, state)) {
        buffer.BeginUndoAction();
        // Every replacement in the loop is one undo step, ending when SearchNext finds nothing
        // more.
        do {
            ++count;
            ReplaceSelected(buffer, state);
        } while (SearchNext(buffer, state));
        buffer.EndUndoAction();
    }
    // The count is reported even when it is zero.
    prompter.MessageBox("Replaced " + std::to_string(count) + " occurrences", "Quire",
                        platform::Buttons::Ok, platform::Icon::Information);
    buffer.ScrollCaret();
    return count;
}

bool FindNextAgain(TextBuffer& buffer, const SearchState& state) {
    return SearchNext(buffer, state);
}

ScreenRect MoveDialogOffMatch(const ScreenRect& dialog, const ScreenRect& match,
                              const ScreenRect& screen) {
    if (!Intersects(dialog, match))
        return dialog;
    struct Move {
        int dx, dy;
    };
    // Directions are tried in the order up, down, left, right, one unit per step.
    const Move moves[] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    for (const Move& m : moves) {
        ScreenRect r = dialog;
        auto inside = [&](const ScreenRect& s) {
            // Only the edge in the direction of movement is checked, so a move stops when that
            // edge reaches the screen border. For example, a dialog spanning 100..200 vertically
            // over a match at 150..160 moves up 50 steps to 50..150, where it no longer overlaps.
            return (m.dy < 0 && s.top > screen.top) || (m.dy > 0 && s.bottom < screen.bottom) ||
                   (m.dx < 0 && s.left > screen.left) || (m.dx > 0 && s.right < screen.right);
        };
        while (Intersects(r, match) && inside(r))
            r = Shifted(r, m.dx, m.dy);
        if (!Intersects(r, match))
            return r;
    }
    // If no direction clears the match within the screen, the dialog stays where it was.
    return dialog;
}

}  // namespace quire::editor
