#pragma once
// The dialogs of typesetting: the result of a run and the INITeX dialog.

#include <optional>
#include <string>

#include "typeset/core/formats.h"
#include "typeset/core/typeset_controller.h"

class wxWindow;

namespace quire::typeset::ui {

/// Shows "Finished Typesetting!" with the request's text and its proposed button; closing the
/// dialog counts as Done.
ResultChoice ShowResultDialog(wxWindow* parent, const ResultDialogRequest& request);

/// What the INITeX dialog accepted.
struct InitexChoice {
    std::string macroFile;
    std::string extraOptions;
};

/// Shows the INITeX dialog over its model; nullopt when cancelled.
std::optional<InitexChoice> ShowInitexDialog(wxWindow* parent, InitexDialogModel& model,
                                             platform::Prompter& prompter);

}  // namespace quire::typeset::ui
