#pragma once
// Help > Give us Feedback, and the crash-report address taken from the settings.

#include <memory>

#include "app/ui/quire_app.h"

namespace quire::crash::ui {

std::unique_ptr<app::Subsystem> MakeFeedbackSubsystem();

}  // namespace quire::crash::ui
