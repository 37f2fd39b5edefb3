/*
 * Turns the open projects into the workspace tree model and decides what clicks and keys on its
 * items do. BuildWorkspaceTree puts each project's first file directly under the project and sorts
 * the others into up to five groups by extension. ItemAt and SelectActiveDocument address items by
 * index paths into that tree, so a path only holds for the tree it was computed from.
 * ReactToGesture returns an action for the caller to carry out and opens nothing itself.
 */
#include "projects/core/workspace_tree.h"

#include <array>
#include <functional>

#include "platform/paths.h"
#include "projects/core/project_paths.h"

namespace quire::projects {

namespace {

// Groups in the order they appear under a project.
enum Group { kAdditionalTex, kFigures, kGenerated, kOther, kOutput, kGroupCount };
constexpr std::array<const char*, kGroupCount> kGroupNames = {
    "Additional TeX files", "Figure files", "Generated files", "Other files", "Output files"};

bool IsOneOf(const std::string& ext, std::initializer_list<const char*> list) {
    for (const char* e : list)
        if (ext == e)
            return true;
    return false;
}

bool IsFigure(const std::string& ext) {
    // ps, eps and pdf count as figures too, though GroupOf puts a ps or pdf named like the main
    // file under output first.
    return IsOneOf(ext,
                   {"bmp", "jpg", "jpeg", "wmf", "emf", "ps", "eps", "pdf", "tif", "gif", "png"});
}

// Figures that the program has no viewer for: bitmaps and metafiles.
bool IsBitmapFigure(const std::string& ext) {
    return IsOneOf(ext, {"bmp", "jpg", "jpeg", "wmf", "emf", "tif", "gif", "png"});
}

std::string LowerExtension(const std::string& path) {
    return platform::ToLowerAscii(platform::Extension(path));
}

// The order of tests decides: with main file "thesis.tex", "Thesis.PDF" is output but "fig.pdf" is
// a figure; "x.aux" is generated and anything unmatched is other.
Group GroupOf(const std::string& path, const std::string& mainFile) {
    std::string ext = LowerExtension(path);
    if (IsTexSource(path))
        return kAdditionalTex;
    if (ext == "dvi")
        return kOutput;
    if ((ext == "ps" || ext == "pdf") &&
        platform::ToLowerAscii(BaseName(path)) == platform::ToLowerAscii(BaseName(mainFile)))
        return kOutput;
    if (IsFigure(ext))
        return kFigures;
    if (ext == "aux")
        return kGenerated;
    return kOther;
}

int ImageOf(const std::string& path) {
    if (IsTexSource(path))
        return kImageTexFile;
    return LowerExtension(path) == "dvi" ? kImageDviFile : kImageOtherFile;
}

TreeReaction OpenIfExists(const std::string& path) {
    // An empty or missing path gives a default-constructed reaction rather than an Open.
    if (path.empty() || !platform::PathExists(path))
        return {};
    return {TreeReaction::Action::Open, path};
}

TreeReaction ClickOnFile(const TreeItem& item) {
    // A single click or keyboard selection never opens a figure; only a double click can.
    if (IsFigure(LowerExtension(item.path)))
        return {};
    return OpenIfExists(item.path);
}

}  // namespace

TreeItem BuildWorkspaceTree(const std::vector<std::unique_ptr<CProject>>& projects) {
    TreeItem root;
    root.kind = TreeItemKind::Root;
    root.label = projects.empty() ? "Workspace Empty" : "Workspace ";
    // An empty workspace shows the project image at its root, a non-empty one the group image.
    root.image = projects.empty() ? kImageProject : kImageGroup;
    root.expanded = true;
    for (const auto& project : projects) {
        TreeItem item;
        item.kind = TreeItemKind::Project;
        item.label = "Project " + project->Name();
        item.image = kImageProject;
        item.project = project.get();
        item.path = project->ProjectFilePath();

        // Groups are filled first and attached afterwards, so empty ones are dropped and the rest
        // keep the enum order.
        std::array<TreeItem, kGroupCount> groups;
        for (int g = 0; g < kGroupCount; ++g) {
            groups[g].kind = TreeItemKind::Group;
            groups[g].label = kGroupNames[g];
            groups[g].image = kImageGroup;
            groups[g].project = project.get();
            groups[g].expanded = true;
        }
        const std::vector<std::string>& files = project->Files();
        for (size_t i = 0; i < files.size(); ++i) {
            TreeItem file;
            file.kind = TreeItemKind::File;
            file.label = platform::FileNamePart(files[i]);
            file.image = ImageOf(files[i]);
            // value keeps the file's index in Files(), so the caller can find the file again in
            // the project's list.
            file.value = int(i);
            file.project = project.get();
            file.path = files[i];
            // The first file is the main file: it sits directly under the project, before all
            // groups, and is GroupOf's reference for output files.
            if (i == 0)
                item.children.push_back(std::move(file));
            else
                groups[GroupOf(files[i], files[0])].children.push_back(std::move(file));
        }
        for (TreeItem& group : groups)
            if (!group.children.empty())
                item.children.push_back(std::move(group));
        root.children.push_back(std::move(item));
    }
    return root;
}

const TreeItem* ItemAt(const TreeItem& root, const TreeItemPath& path) {
    const TreeItem* item = &root;
    // An empty path yields the root itself; any index out of range yields nullptr.
    for (size_t index : path) {
        if (index >= item->children.size())
            return nullptr;
        item = &item->children[index];
    }
    return item;
}

std::optional<ActiveDocumentSelection> SelectActiveDocument(
    const TreeItem& root, const std::optional<TreeItemPath>& selected, const CProject& project,
    const std::string& documentPath) {
    std::optional<size_t> index;
    for (size_t i = 0; i < root.children.size() && !index; ++i)
        if (root.children[i].project == &project)
            index = i;
    if (!index)
        return std::nullopt;

    ActiveDocumentSelection result{{*index}, std::nullopt};
    // If the selection already lies inside this project, only the project is returned and select
    // stays empty, leaving the user's selection where it is.
    if (selected && !selected->empty() && selected->front() == *index)
        return result;

    const std::string name = platform::FileNamePart(documentPath);
    TreeItemPath path{*index};
    // Depth-first search by file name alone, ignoring case, so the first matching file item wins;
    // path grows on the way down and is unwound on each miss.
    std::function<bool(const TreeItem&)> search = [&](const TreeItem& item) {
        for (size_t i = 0; i < item.children.size(); ++i) {
            path.push_back(i);
            const TreeItem& child = item.children[i];
            if (child.kind == TreeItemKind::File && platform::EqualNoCase(child.label, name))
                return true;
            if (search(child))
                return true;
            path.pop_back();
        }
        return false;
    };
    // When nothing matches, select stays empty but project still names the project's item.
    if (search(root.children[*index]))
        result.select = path;
    return result;
}

TreeReaction ReactToGesture(const TreeItem& item, TreeGesture gesture) {
    using Action = TreeReaction::Action;
    switch (item.kind) {
        case TreeItemKind::Root:
            // Keyboard selection of the root asks the caller to keep the previous selection.
            if (gesture == TreeGesture::KeyboardSelect)
                return {Action::KeepPrevious, ""};
            return {};
        case TreeItemKind::Project:
            if (gesture == TreeGesture::DoubleClick)
                return {Action::Toggle, ""};
            // A click or key on a project opens its DocumentToShow if that file exists; a null
            // project gives an empty path and so no action.
            return OpenIfExists(item.project ? item.project->DocumentToShow() : "");
        case TreeItemKind::Group:
            if (gesture == TreeGesture::DoubleClick)
                return {Action::Toggle, ""};
            // Keyboard selection of a group acts like a click on its first child.
            if (gesture == TreeGesture::KeyboardSelect && !item.children.empty())
                return ClickOnFile(item.children.front());
            return {};
        case TreeItemKind::File:
            if (gesture == TreeGesture::DoubleClick) {
                // A double click opens ps, eps and pdf figures but never bitmaps or metafiles.
                if (IsBitmapFigure(LowerExtension(item.path)))
                    return {};
                return OpenIfExists(item.path);
            }
            return ClickOnFile(item);
    }
    return {};
}

bool ConfirmTexSource(const std::string& path, platform::Prompter& prompter) {
    // A TeX source is confirmed without asking; for anything else only a Yes confirms.
    if (IsTexSource(path))
        return true;
    return prompter.MessageBox(
               "This file doesn't have a recognized TeX source file extension.\nAre you sure you "
               "want to do this?",
               "Quire", platform::Buttons::YesNo, platform::Icon::Question) == platform::kYes;
}

}  // namespace quire::projects
