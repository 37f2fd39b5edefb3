#pragma once
// The View Settings page of the Default Settings sheet.

namespace quire::preview::ui {

/// Adds the page to the sheet.
void RegisterViewSettingsPage();

/// Redraws every open preview (after a change of the view settings).
void RedrawPreviews();

}  // namespace quire::preview::ui
