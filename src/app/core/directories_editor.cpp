/*
 * Holds the Directories dialog's state: one working copy of each of the seven folder lists, the
 * list being edited (m_shown) and a selection index. Editing calls touch only m_shown; Choose and
 * Ok fold it back into m_copies, so edits to a list survive switching to another. Ok copies every
 * list into Settings and into the profile under its kStored section and entry. It first checks the
 * tree list against the default tree roots, then refreshes the user TeX input setting.
 */
#include "app/core/directories_editor.h"

#include <algorithm>
#include <filesystem>

#include "app/core/tex_environment.h"
#include "platform/paths.h"

namespace quire::app {

namespace {

// Section and entry under which one list is stored in the profile; string_views over literals let
// kStored be constexpr.
struct ListEntry {
    std::string_view section;
    std::string_view entry;
};

// Where each list is stored, in List order (also the order OK stores them in).
constexpr std::array<ListEntry, DirectoriesEditor::kListCount> kStored = {{
    {"Directories", "ExtraTexInputPath"},
    {"Directories", "FigurePath"},
    {"Directories", "TDSArchivePath"},
    {"Directories", "TFMPath"},
    {"FontPaths", "PostScriptFontPath"},
    {"FontPaths", "TrueTypeFontPath"},
    {"FontPaths", "PKFontPath"},
}};

}  // namespace

const std::array<std::string_view, DirectoriesEditor::kListCount>& DirectoriesEditor::ListNames() {
    static const std::array<std::string_view, kListCount> names = {"Additional TeX Input",
                                                                   "Figure Files",
                                                                   "Quire System Files",
                                                                   "TeX Font Metric (*.TFM)",
                                                                   "FilesPostScript (*.PFB) Fonts",
                                                                   "TrueType (*.TTF) Fonts",
                                                                   "Pixel (*.PK) Fonts"};
    return names;
}

DirectoriesEditor::DirectoriesEditor(Settings& settings, Profile& profile, const DataPaths& paths,
                                     std::vector<std::string> systemFontFolders)
    : m_settings(settings),
      m_profile(profile),
      m_paths(paths),
      m_systemFontFolders(std::move(systemFontFolders)) {
    // m_current starts at kExtraTexInput, so the first list's copy is what is shown first.
    for (int i = 0; i < kListCount; ++i)
        m_copies[i] = SettingsList(i);
    m_shown = m_copies[m_current];
}

// Returns a writable reference even from a const method because m_settings is a reference member.
// Any index not matched, kPkFonts included, falls to pkFontPath.
std::vector<std::string>& DirectoriesEditor::SettingsList(int list) const {
    switch (list) {
        case kExtraTexInput:
            return m_settings.extraTexInputPath;
        case kFigure:
            return m_settings.figurePath;
        case kTrees:
            return m_settings.tdsArchivePath;
        case kTfm:
            return m_settings.tfmPath;
        case kPostScriptFonts:
            return m_settings.postScriptFontPath;
        case kTrueTypeFonts:
            return m_settings.trueTypeFontPath;
        default:
            return m_settings.pkFontPath;
    }
}

void DirectoriesEditor::Open(platform::ConsoleSink& console) {
    console.Write(SystemValuesText(m_paths));
    // Choose saves the current shown folders before switching, so edits made before Open are kept
    // in their copy.
    Choose(kExtraTexInput);
}

void DirectoriesEditor::Choose(int list) {
    if (list < 0 || list >= kListCount)
        return;
    // Without this step, edits to the outgoing list would be lost when another list is shown.
    m_copies[m_current] = m_shown;
    m_current = list;
    m_shown = m_copies[m_current];
    // The old selection indexed the previous list, so it is dropped.
    m_selection = -1;
}

void DirectoriesEditor::SetShown(std::vector<std::string> folders) {
    m_shown = std::move(folders);
    // A selection that is still in range is kept, even if it now names a different folder.
    if (m_selection >= int(m_shown.size()))
        m_selection = -1;
}

void DirectoriesEditor::Select(int index) {
    m_selection = (index >= 0 && index < int(m_shown.size())) ? index : -1;
}

std::string DirectoriesEditor::BrowseStart(const std::string& editText) {
    if (!editText.empty())
        return editText;
    std::error_code ec;
    // On failure current_path returns an empty path, so the start folder is "".
    return std::filesystem::current_path(ec).string();
}

void DirectoriesEditor::Add(const std::string& text) {
    // Duplicates are not checked and are appended like any other folder.
    if (!text.empty())
        m_shown.push_back(text);
}

void DirectoriesEditor::Delete() {
    if (m_selection < 0)
        return;
    m_shown.erase(m_shown.begin() + m_selection);
    // Keeps a selection after deleting the last entry. Three folders with index 2 deleted leaves
    // index 1; deleting the only folder gives -1.
    if (m_selection >= int(m_shown.size()))
        m_selection = int(m_shown.size()) - 1;
}

void DirectoriesEditor::MoveUp() {
    if (m_selection <= 0)
        return;
    std::swap(m_shown[m_selection], m_shown[m_selection - 1]);
    --m_selection;
}

void DirectoriesEditor::MoveDown() {
    if (m_selection < 0 || m_selection + 1 >= int(m_shown.size()))
        return;
    std::swap(m_shown[m_selection], m_shown[m_selection + 1]);
    ++m_selection;
}

// Replaces only the shown folders; nothing is stored until Ok.
void DirectoriesEditor::Default() {
    if (m_current == kTrees)
        m_shown = m_paths.DefaultTreeList();
    else if (m_current == kTrueTypeFonts)
        m_shown = m_systemFontFolders;
    else
        m_shown = {"."};
    m_selection = -1;
}

bool DirectoriesEditor::Ok(platform::Prompter& prompter,
                           const std::function<void()>& rebuildFontMaps) {
    // Folds the list being edited into its copy first, so the loop also stores it.
    m_copies[m_current] = m_shown;
    bool accepted = true;
    for (int i = 0; i < kListCount; ++i) {
        const auto& list = m_copies[i];
        if (i == kTrees) {
            const auto roots = m_paths.DefaultTreeList();
            // Every default root must appear somewhere in the list, compared with SameFolder.
            // Extra folders and any order are allowed, so with roots A and B the list [B, X, A/]
            // passes.
            accepted = std::all_of(roots.begin(), roots.end(), [&](const std::string& root) {
                return std::any_of(list.begin(), list.end(),
                                   [&](const std::string& f) { return SameFolder(f, root); });
            });
            if (!accepted) {
                // On refusal, Settings and the profile keep the old tree list, while the other
                // lists are still stored; accepted is set only by this list.
                prompter.MessageBox(std::string(kArchivePathsText));
                continue;
            }
            // Joined before being overwritten so the change check below can compare old and new.
            std::string old = JoinPathList(m_settings.tdsArchivePath);
            m_settings.tdsArchivePath = list;
            m_profile.PutString(kStored[i].section, kStored[i].entry, JoinPathList(list));
            // Runs on every accepted OK, even when the tree list is unchanged.
            m_paths.RemoveStaleSearchConfig();
            // The comparison ignores case, so a change of case alone does not rebuild. An empty
            // rebuildFontMaps is skipped.
            if (!platform::EqualNoCase(old, JoinPathList(list)) && rebuildFontMaps)
                rebuildFontMaps();
            continue;
        }
        SettingsList(i) = list;
        m_profile.PutString(kStored[i].section, kStored[i].entry, JoinPathList(list));
    }
    // Runs even when the tree list was refused, using the lists just stored.
    SetUserTexInput(m_paths, m_settings);
    return accepted;
}

}  // namespace quire::app
