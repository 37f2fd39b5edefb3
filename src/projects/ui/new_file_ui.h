#pragma once
// The New File dialog (File > New and Project > New Project) and the user
// template commands of the Tools menu.

#include <memory>
#include <optional>
#include <string>

#include "projects/core/templates.h"

class wxWindow;

namespace quire::app {
class Subsystem;
}

namespace quire::projects::ui {

/// Command ids of the user template commands.
inline constexpr int kSaveAsTemplateCommandId = 32998;
inline constexpr int kExploreTemplatesCommandId = 32999;

/// The new-file subsystem, to be added to the application after the projects subsystem.
std::unique_ptr<app::Subsystem> MakeNewFileSubsystem();

/// Shows the New File dialog; the new file's path when it was confirmed (the checks passed and
/// NewLocation and NewTemplate are stored), with the chosen template.
struct NewFileChoice {
    std::string path;
    std::string chosenTemplate;
};
std::optional<NewFileChoice> ShowNewFileDialog(wxWindow* parent, const std::string& caption,
                                               const TemplateFolders& folders,
                                               const std::string& location,
                                               platform::Prompter& prompter, app::Profile& profile);

}  // namespace quire::projects::ui
