#pragma once
// The Directories dialog ("Optional Path(s)").

#include <functional>
#include <string>
#include <vector>

class wxWindow;

namespace quire::app {
class QuireApp;
/// Shows the dialog modally; OK stores the lists (rebuildFontMaps runs when the tree list changed).
void ShowDirectoriesDialog(wxWindow* parent, QuireApp& app,
                           const std::vector<std::string>& systemFontFolders,
                           const std::function<void()>& rebuildFontMaps);
}  // namespace quire::app
