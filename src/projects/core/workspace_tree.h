#pragma once
// The workspace tree as data: the items the workspace bar shows for the open
// projects, which item follows the active document, and what a click or a
// keyboard move on an item opens. The wx tree control maps these one to one.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/prompter.h"
#include "projects/core/project.h"

namespace quire::projects {

/// Images of the tree's 16x16 image list.
enum TreeImage : int {
    kImageProject = 0,
    kImageGroup = 1,
    kImageTexFile = 2,
    kImageDviFile = 3,
    kImageOtherFile = 4
};

enum class TreeItemKind { Root, Project, Group, File };

struct TreeItem {
    TreeItemKind kind = TreeItemKind::Root;
    std::string label;
    int image = kImageProject;
    /// File: index of the entry in the project's file list; otherwise -1.
    int value = -1;
    /// The project of a project, group or file item.
    CProject* project = nullptr;
    /// File: its full path; project: its project file path (the hover tip); else "".
    std::string path;
    /// Shown expanded after a rebuild (the root and the groups).
    bool expanded = false;
    std::vector<TreeItem> children;
};

/// Child indices from the root: {} is the root, {1} the second project, {1, 0} its first child.
using TreeItemPath = std::vector<size_t>;

/// The whole tree for the open projects: root, projects, their main file and non-empty groups.
TreeItem BuildWorkspaceTree(const std::vector<std::unique_ptr<CProject>>& projects);
/// The item at a path, or nullptr.
const TreeItem* ItemAt(const TreeItem& root, const TreeItemPath& path);

/// What following the active document does to the tree.
struct ActiveDocumentSelection {
    /// The project item, to be expanded.
    TreeItemPath projectItem;
    /// The item to select; nullopt keeps the selection.
    std::optional<TreeItemPath> select;
};
/// For a document of the project becoming active: keeps a selection that lies in the project's
/// subtree, else finds the file item labelled with the document's file name (without case).
/// nullopt when the project has no item.
std::optional<ActiveDocumentSelection> SelectActiveDocument(
    const TreeItem& root, const std::optional<TreeItemPath>& selected, const CProject& project,
    const std::string& documentPath);

enum class TreeGesture {
    /// Single click; the same rule decides what opens before a file item's menu is shown.
    Click,
    DoubleClick,
    /// The selection was moved to the item with the keyboard.
    KeyboardSelect
};

struct TreeReaction {
    enum class Action {
        None,
        /// Open `path` as a document (restoring its window when minimised).
        Open,
        /// Expand or collapse the item.
        Toggle,
        /// Put the selection back on the item selected before.
        KeepPrevious
    };
    Action action = Action::None;
    std::string path;
};
/// What a gesture on an item does: figures are not opened on click, bitmaps and metafiles not
/// even on double click, missing files never.
TreeReaction ReactToGesture(const TreeItem& item, TreeGesture gesture);

/// Before typesetting a file or making it the main file: true for a TeX source, else asks
/// whether to go on anyway.
bool ConfirmTexSource(const std::string& path, platform::Prompter& prompter);

}  // namespace quire::projects
