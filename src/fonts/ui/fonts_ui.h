#pragma once
// The Font List window: the TeX fonts the program can draw, adding outline fonts
// to the user's tree, and character tables of fonts.

#include <memory>

namespace quire::app {
class Subsystem;
}

namespace quire::fonts::ui {

/// The fonts subsystem, to be added to the application.
std::unique_ptr<app::Subsystem> MakeFontsSubsystem();

}  // namespace quire::fonts::ui
