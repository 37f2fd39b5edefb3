#pragma once
// Insert Reference and Insert Cite in the editor, the selection dialog they
// share with clicks on existing \ref and \cite commands.

#include <memory>

namespace quire::app {
class Subsystem;
}

namespace quire::wizards::ui {

/// The references subsystem: its two Edit menu commands and the linked-command dialogs for
/// references and citations (other linked commands pass on to the wizards set before it).
std::unique_ptr<app::Subsystem> MakeReferencesSubsystem();

}  // namespace quire::wizards::ui
