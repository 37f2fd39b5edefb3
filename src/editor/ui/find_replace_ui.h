#pragma once
// The modeless Find and Replace dialog of the editor windows, over the search
// state that all of them share.

#include "editor/core/find_replace.h"

namespace quire::editor::ui {

class CScintillaView;

/// Opens the Find or Replace dialog for a view (or brings the open one to the front).
void OpenFindReplaceDialog(CScintillaView& view, FindDialogKind kind);
/// Closes the dialog when it belongs to the view (the view is going away).
void CloseFindReplaceDialogOf(const CScintillaView& view);

}  // namespace quire::editor::ui
