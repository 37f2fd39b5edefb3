/*
 * Tests the project manager, which keeps its list of projects in step with the fake document
 * windows. Synchronize gives each open document a project, taken from an open project, a project
 * file on disk or a new one, and drops projects whose documents have all closed. The manager also
 * pushes the current project's format, mode and word list to the typesetting side and settings,
 * and takes changes back. It restores and records the open projects in the profile's
 * Workspace/Projects entry, and plans how Tile Project sorts windows. Each test builds a fresh
 * ManagerEnv, so folders, profile and windows are never shared between tests.
 */
#include "projects/core/project_manager.h"

#include <gtest/gtest.h>

#include "fake_windows.h"

using namespace quire::projects;
using namespace quire::projects::testing;
using quire::app::Profile;
using quire::platform::ConfigStore;

namespace {

// This is the version 1.1 header the reader accepts; every .wyp these tests write starts with it.
const std::string kHeader = "# Quire Project File, Version 1.1";

// Members are initialised in declaration order, so configDir, store and profile exist before
// manager uses them. The two template folders are given one with and one without a trailing slash.
struct ManagerEnv : ProjectEnv {
    quire::testing::TempDir configDir;
    ConfigStore store{configDir.path()};
    Profile profile{store};
    CProjectManager manager{Services(), profile, {Path("My Templates/"), Path("Templates")}};

    // These are the names in the manager's order, so comparisons check order as well as
    // membership.
    std::vector<std::string> ProjectNames() const {
        std::vector<std::string> names;
        for (const auto& p : manager.Projects())
            names.push_back(p->Name());
        return names;
    }
};

}  // namespace

// A project is made for the opened a.tex with a.dvi found beside it. When the last document
// closes, the project is saved as a.wyp and the current project is cleared.
TEST(ProjectManager, DocumentGetsAProjectThatClosesWithItsLastDocument) {
    ManagerEnv env;
    env.Write("a.tex");
    env.Write("a.dvi");
    env.windows.UserOpens(env.Path("a.tex"));

    // The run at 6000 ms is the one the later calls count from: 11000 is exactly 5000 ms later and
    // is refused, and 11001 is accepted.
    EXPECT_TRUE(env.manager.Synchronize(6000));
    ASSERT_EQ(env.ProjectNames(), std::vector<std::string>{"a"});
    EXPECT_EQ(env.manager.Projects()[0]->Files(),
              (std::vector<std::string>{env.Path("a.tex"), env.Path("a.dvi")}));
    EXPECT_EQ(env.manager.CurrentMainFile(), env.Path("a.tex"));
    EXPECT_EQ(env.windows.treeSelections, std::vector<std::string>{"a: a.tex"});
    EXPECT_EQ(env.windows.Names(), std::vector<std::string>{"a.tex"});

    env.windows.CloseDocument(env.Path("a.tex"));
    EXPECT_FALSE(env.manager.Synchronize(11000));  // not more than 5000 ms since the last run
    EXPECT_EQ(env.manager.Projects().size(), 1u);
    EXPECT_TRUE(env.manager.Synchronize(11001));
    EXPECT_TRUE(env.manager.Projects().empty());
    // The saved file lists the files relative to the project folder, one per CR LF line, in list
    // order.
    EXPECT_NE(env.Read("a.wyp").find("\r\na.tex\r\na.dvi\r\n"), std::string::npos);
    EXPECT_EQ(env.manager.CurrentProject(), nullptr);
    EXPECT_EQ(env.manager.CurrentMainFile(), "");
}

TEST(ProjectManager, SynchronizeFindsTheProjectOfEachDocument) {
    ManagerEnv env;
    env.Write("a.wyp", CrLf({kHeader, "\tname: a", "a.tex", "b.tex"}));
    env.Write("c.wyp",
              CrLf({kHeader, "\tname: c", "c.tex", "\twndpos: 1 0 0 0 0 0 0 9 9", "\tzorder: 0",
                    "\tedit: 12", "d.tex", "\twndpos: 1 0 0 0 0 0 0 9 9", "\tzorder: 1"}));
    // Opening by project file opens its main document. Opening again by the main source, even in
    // another case, returns the same project.
    CProject* a = env.manager.OpenProject(env.Path("a.wyp"));
    EXPECT_EQ(a->Name(), "a");
    EXPECT_EQ(env.windows.Names(), std::vector<std::string>{"a.tex"});
    EXPECT_EQ(env.manager.OpenProject(env.Path("A.TEX")), a);

    // A listed document, a document beside the project file, and template documents.
    env.windows.UserOpens(env.Path("b.tex"));
    env.windows.UserOpens(env.Path("a.log"), WindowKind::Other);
    env.windows.UserOpens(env.Path("Templates/letter.tex"));
    env.windows.UserOpens(env.Path("My Templates/mine.tex"));
    // These calls pass time 0 with true and still report a run, so the 5000 ms gate does not stop
    // them.
    EXPECT_TRUE(env.manager.Synchronize(0, true));
    EXPECT_EQ(env.ProjectNames(), std::vector<std::string>{"a"});
    // b.tex and a.log are appended in the order they were opened. Neither template document joins
    // a or gets a project of its own.
    EXPECT_EQ(a->Files(),
              (std::vector<std::string>{env.Path("a.tex"), env.Path("b.tex"), env.Path("a.log")}));
    EXPECT_EQ(env.manager.CurrentProject(), a);
    EXPECT_TRUE(env.windows.treeSelections.empty());  // the active document has no project

    // A document whose project file exists but is not open: the project comes from the file.
    env.windows.UserOpens(env.Path("c.tex"));
    // c.wyp is read, so d.tex is opened too, and c.tex (zorder 0) ends on top with caret 12 from
    // its edit line.
    EXPECT_TRUE(env.manager.Synchronize(0, true));
    EXPECT_EQ(env.ProjectNames(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(env.windows.Names()[0], "c.tex");
    EXPECT_NE(env.windows.FindPath(env.Path("d.tex")), nullptr);
    EXPECT_EQ(env.windows.FindPath(env.Path("c.tex"))->caret, 12);
    EXPECT_EQ(env.windows.treeSelections.back(), "c: c.tex");

    for (const char* name : {"a.tex", "b.tex", "a.log"})
        env.windows.CloseDocument(env.Path(name));
    // With all of a's documents closed, a is dropped, while c stays because its documents are
    // still open.
    EXPECT_TRUE(env.manager.Synchronize(0, true));
    EXPECT_EQ(env.ProjectNames(), std::vector<std::string>{"c"});
}

TEST(ProjectManager, FormatModeAndWordListFollowTheCurrentProject) {
    ManagerEnv env;
    env.Write("p.wyp", CrLf({kHeader, "\ttexformat: plain", "\ttypesetmode: PDF", "p.tex"}));
    env.Write("q.wyp", CrLf({kHeader, "\ttexformat: Unknown", "\ttypesetmode: DVI", "q.tex"}));
    CProject* p = env.manager.OpenProject(env.Path("p.tex"));
    CProject* q = env.manager.OpenProject(env.Path("q.tex"));

    env.windows.Activate(env.windows.FindPath(env.Path("p.tex"))->handle);
    env.typeset.format = "AMSTeX";
    env.typeset.mode = "DVI";
    // Synchronizing with p.tex active overwrites the side's AMSTeX and DVI with p's plain and PDF.
    env.manager.Synchronize(0, true);
    EXPECT_EQ(env.typeset.format, "plain");
    EXPECT_EQ(env.typeset.mode, "PDF");

    env.windows.Activate(env.windows.FindPath(env.Path("q.tex"))->handle);
    env.manager.Synchronize(0, true);
    // The format that replaces Unknown is plain, left current by p, while q's DVI mode is pushed
    // to the side.
    EXPECT_EQ(q->TexFormat(), "plain");  // not in the format list: replaced by the current one
    EXPECT_EQ(env.typeset.mode, "DVI");

    // Format and mode changes reach only the current project q, and p keeps plain.
    env.manager.OnFormatChanged("AMSTeX");
    env.manager.OnModeChanged("PDF");
    EXPECT_EQ(q->TexFormat(), "AMSTeX");
    EXPECT_EQ(q->TypesetMode(), "PDF");
    EXPECT_EQ(p->TexFormat(), "plain");

    env.settings.ispellHash = "american";
    // With q's word list empty, the manager falls back to settings.ispellHash and stores it in q,
    // while p, which is not current, stays empty.
    EXPECT_EQ(env.manager.GetSpellWordList(), "american");
    EXPECT_EQ(q->SpellWordList(), "american");
    env.manager.SetSpellWordList("");
    env.manager.SetSpellWordList("british");
    EXPECT_EQ(q->SpellWordList(), "british");
    EXPECT_EQ(env.manager.GetSpellWordList(), "british");
    EXPECT_EQ(p->SpellWordList(), "");

    env.windows.stack.clear();
    // With no windows there is no current project, and the list comes from the settings again.
    EXPECT_EQ(env.manager.GetSpellWordList(), "american");
}

TEST(ProjectManager, CloseAllRecordsAndRestoreReopens) {
    // With projectReopen 1 the stored list is reopened, and with 0 it is ignored; in both runs
    // CloseAll then records what was open.
    for (int reopen : {1, 0}) {
        SCOPED_TRACE(reopen);
        ManagerEnv env;
        env.settings.projectReopen = reopen;
        env.Write("p.wyp", CrLf({kHeader, "p.tex"}));
        env.Write("q.wyp", CrLf({kHeader, "q.tex"}));
        env.profile.PutString(
            "Workspace", "Projects",
            env.Path("gone.wyp") + "||" + env.Path("p.wyp") + "|" + env.Path("q.wyp"));
        // gone.wyp does not exist and the empty item between "||" holds no path, so only p and q
        // reopen. q ends on top because the projects open in listed order.
        env.manager.RestoreOpenProjects();
        if (reopen) {
            EXPECT_EQ(env.ProjectNames(), (std::vector<std::string>{"p", "q"}));
            EXPECT_EQ(env.windows.Names(), (std::vector<std::string>{"q.tex", "p.tex"}));
        } else {
            EXPECT_TRUE(env.manager.Projects().empty());
            env.windows.UserOpens(env.Path("r.tex"));
            env.manager.Synchronize(0, true);
        }

        EXPECT_TRUE(env.manager.CloseAll());
        EXPECT_TRUE(env.manager.Projects().empty());
        EXPECT_TRUE(env.windows.stack.empty());
        // The entry holds the project file paths joined by '|'. With reopen off, only r's new
        // project is recorded.
        EXPECT_EQ(env.profile.GetString("Workspace", "Projects"),
                  reopen ? env.Path("p.wyp") + "|" + env.Path("q.wyp") : env.Path("r.wyp"));

        // A second CloseAll with nothing open still writes the entry, as an empty string rather
        // than removing it.
        EXPECT_TRUE(env.manager.CloseAll());
        EXPECT_TRUE(env.profile.HasEntry("Workspace", "Projects"));
        EXPECT_EQ(env.profile.GetString("Workspace", "Projects", "unset"), "");
    }
}

TEST(ProjectManager, TilePlanClassesTheWindows) {
    ManagerEnv env;
    env.Write("a.wyp", CrLf({kHeader, "a.tex", "b.tex", "a.dvi"}));
    env.Write("o.wyp", CrLf({kHeader, "o.tex", "o.dvi"}));

    // No current project: everything is tiled.
    env.windows.UserOpens(env.Path("Templates/t.tex"));
    // With no current project every window is tiled, here just the template.
    TilePlan plain = env.manager.PlanTileProject();
    EXPECT_TRUE(plain.tileAll);
    EXPECT_EQ(plain.tiled.size(), 1u);

    env.manager.OpenProject(env.Path("o.tex"));
    env.manager.OpenProject(env.Path("a.tex"));
    auto handle = [&](const char* name) { return env.windows.FindPath(env.Path(name))->handle; };
    env.windows.UserOpens(env.Path("o.dvi"), WindowKind::Preview);
    env.windows.UserOpens(env.Path("a.dvi"), WindowKind::Preview);
    env.windows.UserOpens(env.Path("b.tex"));
    env.windows.Activate(handle("a.dvi"));
    // Stack: a.dvi, b.tex, o.dvi, a.tex, o.tex, t.tex
    TilePlan plan = env.manager.PlanTileProject();
    // Of project a's windows, the preview a.dvi and the topmost editor b.tex are tiled, with b.tex
    // as lead, and the other editor a.tex goes under it. o's windows and the template go to the
    // bottom in stack order.
    EXPECT_FALSE(plan.tileAll);
    EXPECT_EQ(plan.tiled, (std::vector<WindowHandle>{handle("a.dvi"), handle("b.tex")}));
    EXPECT_EQ(plan.lead, handle("b.tex"));
    EXPECT_EQ(plan.underLead, std::vector<WindowHandle>{handle("a.tex")});
    EXPECT_EQ(plan.toBottom, (std::vector<WindowHandle>{handle("o.dvi"), handle("o.tex"),
                                                        handle("Templates/t.tex")}));

    // Only DVI windows of the current project: only those are tiled.
    env.windows.CloseDocument(env.Path("a.tex"));
    env.windows.CloseDocument(env.Path("b.tex"));
    TilePlan dviOnly = env.manager.PlanTileProject();
    EXPECT_EQ(dviOnly.tiled, std::vector<WindowHandle>{handle("a.dvi")});
    // lead tests false here, meaning the handle is 0, which FakeWindows never issues because its
    // handles start at 1.
    EXPECT_FALSE(dviOnly.lead);
    EXPECT_TRUE(dviOnly.underLead.empty());
    EXPECT_EQ(dviOnly.toBottom.size(), 3u);
}
