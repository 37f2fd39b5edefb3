#pragma once
// Bibliography, MakeIndex and the user's tools in the Tools menu, and the
// Configure Tools dialog that edits the tools.

#include <memory>
#include <vector>

#include "typeset/core/tool_runner.h"

class wxWindow;

namespace quire::app {
class Subsystem;
}

namespace quire::typeset::ui {

/// The tools subsystem, to be added to the application after the typesetting subsystem.
std::unique_ptr<app::Subsystem> MakeToolsSubsystem();

/// Shows the Configure Tools dialog over the list; true when it was confirmed (the list then
/// holds the edited tools).
bool ShowConfigureToolsDialog(wxWindow* parent, std::vector<ToolRecord>& tools,
                              platform::Prompter& prompter);

}  // namespace quire::typeset::ui
