#pragma once
// The previewer of the main program: DVI files open in a preview window, the
// preview commands in the View menu, the View Settings page and the editor's
// Goto Typeset DVI.

#include <memory>

namespace quire::app {
class Subsystem;
}

namespace quire::preview::ui {

/// The preview subsystem, to be added after the editor.
std::unique_ptr<app::Subsystem> MakePreviewSubsystem();

}  // namespace quire::preview::ui
