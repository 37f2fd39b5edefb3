#pragma once
// Toolbar pictures: the desktop theme's where it has one, drawn otherwise.

#include <wx/bitmap.h>

#include <string>

namespace quire::app {

/// A 16 x 16 picture for a command id.
wxBitmap ToolBitmap(int commandId);
/// The splash picture (293 x 316).
wxBitmap SplashBitmap();

}  // namespace quire::app
