#pragma once
// Package management as a part of the program: the package installer set up with the
// program's trees, the repository of the settings and the progress window; package files
// opened as documents are installed.

#include <memory>
#include <string>

#include "packages/core/package_installer.h"

namespace quire::app {
class Subsystem;
}

namespace quire::packages::ui {

/// The packages subsystem, to be added to the application.
std::unique_ptr<app::Subsystem> MakePackagesSubsystem();

/// What an installer of the program works with (the trees, the progress window, the
/// console, and with withRepository the package repository of the settings, opened on first
/// use); valid once the main window exists.
InstallerSetup ProgramInstallerSetup(bool withRepository = false);

/// Makes sure the missing-file database exists, writing it from the package repository
/// (opened now, when Internet access allows) when it does not; true when it exists.
bool EnsureMissingFileDatabase();

/// Forgets the opened package repository, so that the next use opens the one the settings
/// name now.
void ResetProgramRepository();

}  // namespace quire::packages::ui
