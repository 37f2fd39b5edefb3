#pragma once
// Where the subsystems built on the editor plug in: the spelling menu of the
// right button, the previewer behind Goto Typeset DVI, the wizards opened by
// linked commands, and the save-all phase of typesetting.

#include <wx/gdicmn.h>

#include <functional>
#include <memory>

#include "editor/core/linked_commands.h"
#include "editor/core/tex_commands.h"

namespace quire::editor::ui {

class CQuireWinView;

struct EditorHooks {
    /// Right button at a text position: shows the spelling menu and returns true when the
    /// click is on a flagged word; false lets the Edit menu pop up.
    std::function<bool(CQuireWinView& view, int position, const wxPoint& where)> spellingMenu;
    /// Goto Typeset DVI: opens or activates the DVI file and shows the place made by the
    /// source line.
    std::function<void(const DviRequest& request)> gotoTypesetDvi;
    /// Runs on idle for the active editor view (background work such as spell checking).
    std::function<void(CQuireWinView& view)> idleStep;
    /// Paste in a TeX view: returns true when it took the clipboard's content (a picture),
    /// false lets the ordinary paste go on.
    std::function<bool(CQuireWinView& view)> pasteSpecial;
};

/// The hooks of the program.
EditorHooks& Hooks();

/// Replaces the dialogs that linked commands open.
void SetLinkedCommandWizards(std::unique_ptr<LinkedCommandWizards> wizards);
/// Takes the dialogs set so far (none is available until others are set), so that a new set
/// can hand on what it does not open itself.
std::unique_ptr<LinkedCommandWizards> TakeLinkedCommandWizards();

/// Puts wizards in front of the current ones and hands back the ones they replace, so that a
/// subsystem serving only some linked commands can pass the others on.
std::unique_ptr<LinkedCommandWizards> ExchangeLinkedCommandWizards(
    std::unique_ptr<LinkedCommandWizards> wizards);
/// The dialogs that linked commands open (until set: none is available).
LinkedCommandWizards& Wizards();

/// Marks the saving of all documents before a typeset run, for as long as it lives.
class SaveAllBeforeTypesetting {
public:
    SaveAllBeforeTypesetting();
    ~SaveAllBeforeTypesetting();
    SaveAllBeforeTypesetting(const SaveAllBeforeTypesetting&) = delete;
    SaveAllBeforeTypesetting& operator=(const SaveAllBeforeTypesetting&) = delete;

private:
    bool m_saved;
};
/// True inside the save-all phase of typesetting.
bool InSaveAllBeforeTypesetting();

}  // namespace quire::editor::ui
