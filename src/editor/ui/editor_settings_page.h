#pragma once
// The "Editor" page of the Default Settings sheet.

namespace quire::editor::ui {

/// Adds the Editor page to the settings sheet.
void RegisterEditorSettingsPage();

}  // namespace quire::editor::ui
