#pragma once
// The source editor as a part of the program: the TeX document type, the
// Editor settings page and the editor's menu entries.

#include <memory>

#include "app/ui/quire_app.h"

namespace quire::editor::ui {

/// The editor subsystem, for the application's subsystem list.
std::unique_ptr<app::Subsystem> MakeEditorSubsystem();

}  // namespace quire::editor::ui
