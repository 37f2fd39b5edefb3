/*
 * Checks how projects become a workspace tree and how that tree reacts to use. BuildWorkspaceTree
 * gives a root with one item per project, and each project groups its extra files by kind.
 * SelectActiveDocument finds the item for the active document starting from the current selection.
 * ReactToGesture turns clicks and keyboard selection into open or toggle actions, and
 * ConfirmTexSource asks before accepting a non-TeX file. Render prints the whole tree as text, so
 * one comparison checks labels, images, values and nesting together.
 */
#include "projects/core/workspace_tree.h"

#include <gtest/gtest.h>

#include "fake_windows.h"

using namespace quire::projects;
using namespace quire::projects::testing;

namespace {

// One line per item: indentation, label, [image], and #value for files.
void Render(const TreeItem& item, int depth, std::string& out) {
    out += std::string(2 * depth, ' ') + item.label + " [" + std::to_string(item.image) + "]";
    if (item.kind == TreeItemKind::File)
        out += " #" + std::to_string(item.value);
    out += "\n";
    for (const TreeItem& child : item.children)
        Render(child, depth + 1, out);
}

std::string Render(const TreeItem& root) {
    std::string out;
    Render(root, 0, out);
    return out;
}

// Projects are held by unique_ptr so the CProject reference returned by AddProject stays valid
// when the vector grows.
struct TreeEnv : ProjectEnv {
    std::vector<std::unique_ptr<CProject>> projects;

    CProject& AddProject(const std::string& main, std::initializer_list<const char*> others) {
        projects.push_back(std::make_unique<CProject>(Path(main), Services()));
        for (const char* name : others)
            projects.back()->AddFile(Path(name));
        return *projects.back();
    }
};

}  // namespace

TEST(WorkspaceTree, GroupsTheFilesOfEachProject) {
    TreeEnv env;
    // With no projects the root alone is shown, with a different label and image than a populated
    // workspace.
    EXPECT_EQ(Render(BuildWorkspaceTree(env.projects)), "Workspace Empty [0]\n");

    env.AddProject("thesis.tex", {"ch1.tex", "fig.eps", "thesis.aux", "thesis.dvi", "thesis.pdf",
                                  "notes.txt", "other.pdf", "Thesis.PS", "appendix.ltx"});
    env.AddProject("solo.txt", {});
    TreeItem root = BuildWorkspaceTree(env.projects);
    // .tex and .ltx files are additional sources; .eps and other.pdf are figures. Files sharing
    // the main file's stem (thesis.dvi, thesis.pdf, Thesis.PS) are outputs, even with a different
    // case, and thesis.aux is generated. A group appears only when it has files, so solo has none.
    EXPECT_EQ(Render(root),
              "Workspace  [1]\n"
              "  Project thesis [0]\n"
              "    thesis.tex [2] #0\n"
              "    Additional TeX files [1]\n"
              "      ch1.tex [2] #1\n"
              "      appendix.ltx [2] #9\n"
              "    Figure files [1]\n"
              "      fig.eps [4] #2\n"
              "      other.pdf [4] #7\n"
              "    Generated files [1]\n"
              "      thesis.aux [4] #3\n"
              "    Other files [1]\n"
              "      notes.txt [4] #6\n"
              "    Output files [1]\n"
              "      thesis.dvi [3] #4\n"
              "      thesis.pdf [4] #5\n"
              "      Thesis.PS [4] #8\n"
              "  Project solo [0]\n"
              "    solo.txt [4] #0\n");
    const TreeItem& project = root.children[0];
    // The project item carries the main file's path with its extension changed to .wyp.
    EXPECT_EQ(project.path, env.Path("thesis.wyp"));
    EXPECT_EQ(project.children[1].value, -1);
    EXPECT_EQ(project.children[1].children[0].path, env.Path("ch1.tex"));
    EXPECT_TRUE(root.expanded);
    EXPECT_TRUE(project.children[1].expanded);
}

TEST(WorkspaceTree, ActiveDocumentSelectsItsItemUnlessTheProjectIsSelected) {
    TreeEnv env;
    CProject& a = env.AddProject("a.tex", {"b.tex", "fig.eps"});
    CProject& c = env.AddProject("c.tex", {"sub/b.tex"});
    TreeItem root = BuildWorkspaceTree(env.projects);

    // The selection already lies inside project a, which owns the active file, so the project item
    // is reported and nothing new is selected.
    auto inA = SelectActiveDocument(root, TreeItemPath{0, 1, 0}, a, env.Path("a.tex"));
    ASSERT_TRUE(inA);
    EXPECT_EQ(inA->projectItem, TreeItemPath{0});
    EXPECT_FALSE(inA->select);

    // The active file is found as sub/b.tex in project c from a path in another folder and in
    // another case, so the lookup is not a plain full-path match.
    auto fromA = SelectActiveDocument(root, TreeItemPath{0, 1, 0}, c, "/anywhere/SUB/B.TEX");
    ASSERT_TRUE(fromA && fromA->select);
    EXPECT_EQ(*fromA->select, (TreeItemPath{1, 1, 0}));
    EXPECT_EQ(ItemAt(root, *fromA->select)->path, env.Path("sub/b.tex"));

    // With the root selected, the active file's own item is chosen: fig.eps under Figure files.
    auto fromRoot = SelectActiveDocument(root, TreeItemPath{}, a, env.Path("fig.eps"));
    ASSERT_TRUE(fromRoot && fromRoot->select);
    EXPECT_EQ(*fromRoot->select, (TreeItemPath{0, 2, 0}));

    // A file the project does not list still yields a result, but one without a selection.
    auto unlisted = SelectActiveDocument(root, std::nullopt, a, env.Path("z.tex"));
    ASSERT_TRUE(unlisted);
    EXPECT_FALSE(unlisted->select);

    TreeEnv other;
    CProject& stranger = other.AddProject("s.tex", {});
    // A project that is not in the tree gives no result at all.
    EXPECT_FALSE(SelectActiveDocument(root, std::nullopt, stranger, other.Path("s.tex")));
}

TEST(WorkspaceTree, GesturesOpenWhatTheItemStandsFor) {
    TreeEnv env;
    // Only these four files exist on disk; missing.tex is listed in the project but never written.
    for (const char* name : {"main.tex", "ch1.tex", "fig.eps", "fig.png"})
        env.Write(name);
    env.AddProject("main.tex", {"ch1.tex", "fig.eps", "fig.png", "missing.tex"});
    TreeItem root = BuildWorkspaceTree(env.projects);
    // Project children: main.tex, Additional TeX files (ch1, missing), Figure files (eps, png).
    using A = TreeReaction::Action;
    struct Case {
        TreeItemPath item;
        TreeGesture gesture;
        A action;
        std::string opened;
    };
    // Double-click opens an .eps figure but not a .png. A click opens only an existing .tex file.
    // On a project item, click and keyboard open the main file and double-click toggles. Keyboard
    // selection of a group opens its first child only when that child is a TeX file. On the root,
    // keyboard selection keeps the previous state.
    const Case cases[] = {
        {{0, 2, 1}, TreeGesture::DoubleClick, A::None, ""},  // fig.png
        {{0, 2, 0}, TreeGesture::DoubleClick, A::Open, "fig.eps"},
        {{0, 2, 0}, TreeGesture::Click, A::None, ""},
        {{0, 1, 0}, TreeGesture::Click, A::Open, "ch1.tex"},
        {{0, 1, 1}, TreeGesture::Click, A::None, ""},  // missing.tex
        {{0, 1, 1}, TreeGesture::DoubleClick, A::None, ""},
        {{0}, TreeGesture::Click, A::Open, "main.tex"},
        {{0}, TreeGesture::KeyboardSelect, A::Open, "main.tex"},
        {{0}, TreeGesture::DoubleClick, A::Toggle, ""},
        {{0, 1}, TreeGesture::Click, A::None, ""},
        {{0, 1}, TreeGesture::DoubleClick, A::Toggle, ""},
        {{0, 1}, TreeGesture::KeyboardSelect, A::Open, "ch1.tex"},
        {{0, 2}, TreeGesture::KeyboardSelect, A::None, ""},  // first child is a figure
        {{}, TreeGesture::KeyboardSelect, A::KeepPrevious, ""},
        {{}, TreeGesture::DoubleClick, A::None, ""},
    };
    for (const Case& c : cases) {
        const TreeItem* item = ItemAt(root, c.item);
        ASSERT_NE(item, nullptr);
        SCOPED_TRACE(item->label + " gesture " + std::to_string(int(c.gesture)));
        TreeReaction r = ReactToGesture(*item, c.gesture);
        EXPECT_EQ(r.action, c.action);
        // An empty opened entry means the reaction must carry an empty path.
        EXPECT_EQ(r.path, c.opened.empty() ? "" : env.Path(c.opened));
    }
}

TEST(WorkspaceTree, NonTexFilesNeedConfirmation) {
    quire::testing::ScriptedPrompter prompter;
    const std::string question =
        "This file doesn't have a recognized TeX source file extension.\nAre you sure you want to "
        "do this?";
    // A TeX extension is accepted without asking, whatever its case; any other file shows the
    // question and follows the answer.
    EXPECT_TRUE(ConfirmTexSource("/d/a.LTX", prompter));
    prompter.Expect(question, quire::platform::kYes);
    EXPECT_TRUE(ConfirmTexSource("/d/a.txt", prompter));
    prompter.Expect(question, quire::platform::kNo);
    EXPECT_FALSE(ConfirmTexSource("/d/a.txt", prompter));
}
