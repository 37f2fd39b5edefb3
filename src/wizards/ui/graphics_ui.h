#pragma once
// The graphics wizard's windows: the "Graphic Properties" dialog, Insert
// Graphic, the paste of a picture from the clipboard, the click on an
// \includegraphics and the graphics migration command.

#include <memory>

#include "app/ui/quire_app.h"
#include "wizards/core/graphics_insert.h"

class wxWindow;

namespace quire::wizards::ui {

/// Shows "Graphic Properties" for state; false when cancelled.
bool ShowGraphicProperties(wxWindow* parent, GraphicState& state);

std::unique_ptr<app::Subsystem> MakeGraphicsSubsystem();

}  // namespace quire::wizards::ui
