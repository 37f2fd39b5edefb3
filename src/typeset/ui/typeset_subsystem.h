#pragma once
// The typesetting subsystem of the main program: the typeset commands, the
// format menu and box, the output pump, the result and INITeX dialogs, and
// the start-up steps that build and check the formats.

#include <memory>

namespace quire::app {
class Subsystem;
}

namespace quire::typeset::ui {

/// The typesetting subsystem, to be added to the application after the projects subsystem.
std::unique_ptr<app::Subsystem> MakeTypesetSubsystem();

}  // namespace quire::typeset::ui
