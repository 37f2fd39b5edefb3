#pragma once
// The logic of the Directories dialog ("Optional Path(s)"): it edits copies
// of the seven folder lists and stores them on OK. The dialog itself only
// shows the chosen list and forwards its buttons here.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/data_paths.h"
#include "app/core/profile.h"
#include "app/core/settings.h"
#include "platform/console_sink.h"
#include "platform/prompter.h"

namespace quire::app {

class DirectoriesEditor {
public:
    /// The seven lists, in the order of the drop-down.
    enum List : int {
        kExtraTexInput,
        kFigure,
        kTrees,
        kTfm,
        kPostScriptFonts,
        kTrueTypeFonts,
        kPkFonts,
        kListCount
    };
    /// Shown when OK finds a default tree root missing from the tree list.
    static constexpr std::string_view kArchivePathsText =
        "The basic TeX archive paths may not be changed here.\nUse Advanced Settings..Move "
        "Quire system files";

    /// The entries of the "Select Path To Edit" drop-down, in List order.
    static const std::array<std::string_view, kListCount>& ListNames();

    /// Edits copies of the settings' lists; systemFontFolders is the TrueType list's default.
    DirectoriesEditor(Settings& settings, Profile& profile, const DataPaths& paths,
                      std::vector<std::string> systemFontFolders);

    /// Writes the system values to the console and shows the first list.
    void Open(platform::ConsoleSink& console);
    /// Keeps the shown folders as the copy of the list shown so far, then shows another.
    void Choose(int list);
    /// The list shown.
    int Current() const { return m_current; }
    /// The folders of the list shown.
    const std::vector<std::string>& Shown() const { return m_shown; }
    /// Replaces the shown folders (after the user edited them in place).
    void SetShown(std::vector<std::string> folders);
    /// The selected folder's index, -1 when none.
    int Selection() const { return m_selection; }
    /// Selects a shown folder (-1 or an index out of range: none).
    void Select(int index);

    /// The folder a folder chooser starts in: the edit field's text, else the current folder.
    static std::string BrowseStart(const std::string& editText);
    /// Appends the edit field's text to the shown folders unless it is empty.
    void Add(const std::string& text);
    /// Removes the selected folder.
    void Delete();
    /// Swaps the selected folder with the one above it, keeping it selected.
    void MoveUp();
    /// Swaps the selected folder with the one below it, keeping it selected.
    void MoveDown();
    /// Shows the default of the list shown: the default tree list, the system font
    /// folders for TrueType, "." for the others.
    void Default();

    /// Stores the seven lists in memory and in the settings; a tree list without every
    /// default tree root is refused with kArchivePathsText and keeps its old value.
    /// rebuildFontMaps runs when an accepted tree list changed. False when refused.
    bool Ok(platform::Prompter& prompter, const std::function<void()>& rebuildFontMaps);

private:
    std::vector<std::string>& SettingsList(int list) const;

    Settings& m_settings;
    Profile& m_profile;
    const DataPaths& m_paths;
    std::vector<std::string> m_systemFontFolders;
    std::array<std::vector<std::string>, kListCount> m_copies;
    std::vector<std::string> m_shown;
    int m_current = kExtraTexInput;
    int m_selection = -1;
};

}  // namespace quire::app
