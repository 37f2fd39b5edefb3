#pragma once
// The spell checker as a part of the program: the Spell Check command (F5 and
// the toolbar button), the background underlining of the editor windows, the
// spelling menu of the right button and the Proofer page of the settings.

#include <memory>

namespace quire::app {
class Subsystem;
}

namespace quire::spell {
class SpellService;
}

namespace quire::spell::ui {

/// The spelling subsystem, to be added to the application after the editor and projects.
std::unique_ptr<app::Subsystem> MakeSpellSubsystem();

/// The program's spelling service (nullptr before the main window exists); the language
/// wizard stops it when the language changes.
SpellService* Service();

}  // namespace quire::spell::ui
