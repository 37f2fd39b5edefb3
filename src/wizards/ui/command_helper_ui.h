#pragma once
// The "Quire Helper": a floating palette of picture buttons that put LaTeX symbols and
// environment skeletons into the active editor, opened from the Help menu.

#include <memory>

#include "app/ui/quire_app.h"

namespace quire::wizards::ui {

std::unique_ptr<app::Subsystem> MakeCommandHelperSubsystem();

}  // namespace quire::wizards::ui
