#pragma once
// The Language wizard: Insert > Language picks the language of the current
// project's main file, enables its hyphenation patterns (making the LaTeX
// format again when the set changed), adds it to babel and sets the
// project's spelling language.

#include <memory>

namespace quire::app {
class Subsystem;
}

namespace quire::wizards::ui {

/// The language subsystem, to be added after the typesetting, spelling and projects subsystems.
std::unique_ptr<app::Subsystem> MakeLanguageSubsystem();

}  // namespace quire::wizards::ui
