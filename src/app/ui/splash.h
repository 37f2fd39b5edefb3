#pragma once
// The start-up picture: shown for 1800 ms while the main window is disabled.

class wxFrame;

namespace quire::app {
void ShowSplash(wxFrame* mainWindow);
}  // namespace quire::app
