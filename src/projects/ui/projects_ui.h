#pragma once
// The projects subsystem of the main program: the workspace bar with the
// open project list, the Project menu, the project document type, and the
// connections that later subsystems make to it.

#include <functional>
#include <memory>
#include <string>

namespace quire::app {
class Subsystem;
}

namespace quire::projects {
class CProjectManager;
}

namespace quire::projects::ui {

/// The projects subsystem, to be added to the application.
std::unique_ptr<app::Subsystem> MakeProjectsSubsystem();

/// The open project list of the main window; nullptr before the main window exists and after
/// it has closed.
CProjectManager* OpenProjects();

/// What the projects side asks of subsystems that are built on it. A hook left empty keeps the
/// commands that need it disabled (or, for the format list, falls back to the toolbar's format
/// box).
struct ProjectHooks {
    /// Typesets a given file: 0 when the run was issued, -1 when it was refused. Enables the
    /// "Typeset" items of the workspace tree's menus.
    std::function<int(const std::string& path)> typesetFile;
    /// Shows the new-file dialog captioned "New Project". Enables the New Project command.
    std::function<void()> newProject;
    /// The name of the current format, "" when none is selected.
    std::function<std::string()> currentFormat;
    /// Makes a format current without telling the projects side; false when it is not in the
    /// format list.
    std::function<bool(const std::string& name)> selectFormat;
};

/// The hooks; set them from a subsystem's OnFrameCreated (or later).
ProjectHooks& Hooks();

}  // namespace quire::projects::ui
