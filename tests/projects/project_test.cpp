/*
 * Tests a single project against the fakes in ProjectEnv. A new project seeds its file list from
 * the folder and takes its settings from the typesetting side. A .wyp file is parsed, whether it
 * has a version 1.0 or 1.1 header or uses the settings form, and its window lines reopen, place
 * and restack documents. Save writes the same format back, and a fresh environment reads it again.
 * Further tests edit the file list, rebuild it from a typesetting run, and check the closing
 * rules; one test forks a child that saves in a loop, kills it, and checks that the file on disk
 * is whole after each kill.
 */
#include "projects/core/project.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "fake_windows.h"
#include "projects/core/project_paths.h"

using namespace quire::projects;
using namespace quire::projects::testing;

namespace {

// Full paths for names below the temporary folder; names that start with "/", "\" or a drive
// stay as they are.
std::vector<std::string> Under(const ProjectEnv& env, const std::vector<std::string>& names) {
    // Kept names are slash- or backslash-rooted, or have a drive letter such as C:\doc. Every
    // other name gets the temporary folder in front, so "proj/a.tex" becomes dir + "/proj/a.tex".
    std::vector<std::string> out;
    for (const std::string& n : names) {
        bool kept = n.starts_with('/') || n.starts_with('\\') || (n.size() > 1 && n[1] == ':');
        out.push_back(kept ? n : env.Path(n));
    }
    return out;
}

}  // namespace

// SamePath ignores case and treats a backslash as a slash. StoredProjectPath makes a path relative
// only when it lies below the folder, compared without case, so /home/docs/b.tex is not taken to
// be inside /home/doc.
TEST(ProjectPaths, EqualityFoldersAndStoredForms) {
    EXPECT_TRUE(SamePath("/Doc/Chapters\\Intro.TEX", "/doc/chapters/intro.tex"));
    EXPECT_FALSE(SamePath("/doc/intro.tex", "/doc/intro.te"));
    EXPECT_EQ(ReplaceExtension("/a.b/c", "wyp"), "/a.b/c.wyp");
    EXPECT_EQ(ReplaceExtension("/x/thesis.tex", "wyp"), "/x/thesis.wyp");
    // The folder of a project file never comes out empty: it is "/" for a file at the root and "."
    // for a bare name.
    EXPECT_EQ(ProjectDirectoryOf("/x/y/a.wyp"), "/x/y");
    EXPECT_EQ(ProjectDirectoryOf("/a.wyp"), "/");
    EXPECT_EQ(ProjectDirectoryOf("a.wyp"), ".");
    EXPECT_EQ(StoredProjectPath("/Home/Doc", "/home/doc/sub/b.tex"), "sub/b.tex");
    EXPECT_EQ(StoredProjectPath("/home/doc", "/home/docs/b.tex"), "/home/docs/b.tex");
    // A project in the root folder still round-trips.
    EXPECT_EQ(ResolveProjectPath("/", StoredProjectPath("/", "/b.tex")), "/b.tex");
}

TEST(ProjectBuild, SeedsTheFileListFromTheFolder) {
    struct Case {
        const char* what;
        std::vector<std::string> present;
        std::string opened;
        std::vector<std::string> files;
        std::string projectFile;
    };
    // Each case gives the files present, the one opened, the expected list and the project file. A
    // source with the opened base name comes first and its .dvi follows when present; a.log, b.txt
    // and an unrelated b.tex are left out unless they were opened. A source in the same case as
    // the opened name (d.ltx) wins over one in another case (D.tex), and .ltx counts as a source.
    const Case cases[] = {
        {"dvi beside its source", {"a.tex", "a.dvi"}, "a.dvi", {"a.tex", "a.dvi"}, "a.wyp"},
        {"no source with the base name", {"a.txt", "b.tex"}, "a.txt", {"a.txt"}, "a.wyp"},
        {"source with its dvi", {"a.tex", "a.dvi", "a.log"}, "a.tex", {"a.tex", "a.dvi"}, "a.wyp"},
        {"name without extension", {"b", "b.ltx", "b.txt"}, "b", {"b.ltx", "b"}, "b.wyp"},
        {"source in another case", {"C.TEX", "c.pdf"}, "c.pdf", {"C.TEX", "c.pdf"}, "c.wyp"},
        {"same case preferred", {"D.tex", "d.ltx", "d.log"}, "d.log", {"d.ltx", "d.log"}, "d.wyp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectEnv env;
        for (const std::string& name : c.present)
            env.Write(name);
        // No .wyp exists in any case, so the constructor builds the list from the folder alone and
        // reads nothing.
        CProject project(env.Path(c.opened), env.Services());
        EXPECT_EQ(project.Files(), Under(env, c.files));
        EXPECT_EQ(project.ProjectFilePath(), env.Path(c.projectFile));
        EXPECT_EQ(project.Name(), BaseName(c.opened));
    }
}

// The format is copied as it is, even when empty, but the mode is taken only when it is DVI or
// PDF, so PS falls back to DVI.
TEST(ProjectBuild, TakesTheCurrentFormatAndMode) {
    ProjectEnv env;
    env.typeset.format = "plain";
    env.typeset.mode = "PDF";
    CProject pdf(env.Path("a.tex"), env.Services());
    EXPECT_EQ(pdf.TexFormat(), "plain");
    EXPECT_EQ(pdf.TypesetMode(), "PDF");
    env.typeset.format = "";
    env.typeset.mode = "PS";
    CProject other(env.Path("b.tex"), env.Services());
    EXPECT_EQ(other.TexFormat(), "");
    EXPECT_EQ(other.TypesetMode(), "DVI");
}

TEST(ProjectRead, HeaderSettingsAndFileLines) {
    const std::string v11 = "# Quire Project File, Version 1.1";
    // A refused file leaves the defaults: name a, format LaTeX, mode PDF, an empty word list and
    // only proj/a.tex in the list. The typesetting side then keeps LaTeX and PDF.
    struct Case {
        const char* what;
        std::string text;
        std::string name, format, mode, words;
        std::vector<std::string> files;  // below the temporary folder; the project is in proj/
        std::string currentFormat, currentMode;
    };
    // The 1100-byte name line exceeds one 1023-byte read. The first piece is "\tname: " (7 bytes)
    // plus 1016 n's, since 7 + 1016 = 1023. The remaining 84 n's arrive as a second piece and
    // become a file line.
    const std::string longName(1100, 'n');
    // clang-format off
    const Case cases[] = {
        {"header with a trailing blank is refused",
         CrLf({v11 + " ", "\tname: x", "\ttexformat: plain", "b.tex"}),
         "a", "LaTeX", "PDF", "", {"proj/a.tex"}, "LaTeX", "PDF"},
        {"empty file is refused", "",
         "a", "LaTeX", "PDF", "", {"proj/a.tex"}, "LaTeX", "PDF"},
        {"version 1.0 with LF line ends",
         "# Quire Project File, Version 1.0\n\tname: old\n\tspellwordlist: british\nb.tex\n",
         "old", "LaTeX", "PDF", "british", {"proj/b.tex", "proj/a.tex"}, "LaTeX", "PDF"},
        {"relative forms",
         CrLf({v11, ".\\x.tex", "./y.tex", "sub\\z.tex", "sub/deep/../w.tex", "..\\up.tex"}),
         "a", "LaTeX", "PDF", "",
         {"proj/x.tex", "proj/y.tex", "proj/sub/z.tex", "proj/sub/w.tex", "up.tex", "proj/a.tex"},
         "LaTeX", "PDF"},
        {"drive, network and absolute paths stay",
         CrLf({v11, "a.tex", "C:\\doc\\m.tex", "\\\\server\\share\\n.tex", "/elsewhere/o.tex"}),
         "a", "LaTeX", "PDF", "",
         {"proj/a.tex", "C:\\doc\\m.tex", "\\\\server\\share\\n.tex", "/elsewhere/o.tex"},
         "LaTeX", "PDF"},
        {"mode pdf is PDF", CrLf({v11, "\ttypesetmode: pdf", "a.tex"}),
         "a", "LaTeX", "PDF", "", {"proj/a.tex"}, "LaTeX", "PDF"},
        {"mode PS is DVI", CrLf({v11, "\ttypesetmode: PS", "a.tex"}),
         "a", "LaTeX", "DVI", "", {"proj/a.tex"}, "LaTeX", "DVI"},
        {"format in the list is made current", CrLf({v11, "\ttexformat: PLAIN", "a.tex"}),
         "a", "PLAIN", "PDF", "", {"proj/a.tex"}, "plain", "PDF"},
        {"format not in the list leaves the current one", CrLf({v11, "\ttexformat: Unknown", "a.tex"}),
         "a", "Unknown", "PDF", "", {"proj/a.tex"}, "LaTeX", "PDF"},
        {"header keys after the first file line are ignored",
         CrLf({v11, "# comment", "", "\tname: n", "\tcolour: red", "a.tex", "\tname: late",
               "\tspellwordlist: x"}),
         "n", "LaTeX", "PDF", "", {"proj/a.tex"}, "LaTeX", "PDF"},
        {"settings form",
         "# Quire settings - Project\nProjectName || thesis\nTypeset/Format || plain\n"
         "Typeset/Mode || pdf\nSettings/IspellHash || british\nOther || ignored\n"
         "main.tex|12|3\nnotes.txt\nProjectName || late.tex\n",
         "thesis", "plain", "PDF", "british",
         {"proj/main.tex", "proj/notes.txt", "proj/ProjectName ", "proj/a.tex"}, "plain", "PDF"},
        {"long lines come in pieces of 1023 bytes", CrLf({v11, "\tname: " + longName, "a.tex"}),
         std::string(1016, 'n'), "LaTeX", "PDF", "",
         {"proj/" + std::string(84, 'n'), "proj/a.tex"}, "LaTeX", "PDF"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectEnv env;
        // The mode starts at PDF and the format at FakeTypeset's LaTeX, so each case shows whether
        // reading the file changed them.
        env.typeset.mode = "PDF";
        env.Write("proj/a.wyp", c.text);
        CProject project(env.Path("proj/a.tex"), env.Services());
        EXPECT_EQ(project.Name(), c.name);
        EXPECT_EQ(project.TexFormat(), c.format);
        EXPECT_EQ(project.TypesetMode(), c.mode);
        EXPECT_EQ(project.SpellWordList(), c.words);
        // The opened proj/a.tex is appended last when the file does not list it, as in the version
        // 1.0 and relative-forms cases. In the settings form, only the text before the first '|'
        // of a file line is kept, so "main.tex|12|3" gives main.tex and the late "ProjectName ||
        // late.tex" becomes the file "ProjectName ".
        EXPECT_EQ(project.Files(), Under(env, c.files));
        // PLAIN matches plain in the format list without case, so the side switches to plain while
        // the project keeps PLAIN as it was written.
        EXPECT_EQ(env.typeset.format, c.currentFormat);
        EXPECT_EQ(env.typeset.mode, c.currentMode);
    }
}

TEST(ProjectRead, WindowLinesOpenPlaceAndRestackDocuments) {
    ProjectEnv env;
    // missing.tex cannot be opened, so one console line reports it and its window lines are
    // skipped, but it stays in the file list.
    env.windows.unopenable.insert(env.Path("missing.tex"));
    env.Write("main.wyp", CrLf({
                              "# Quire Project File, Version 1.1",
                              "main.tex",
                              "\twndpos: 1 -1 -1 -1 -1 10 20 630 470",
                              "\tzorder: 1",
                              "\tedit: 42",
                              "main.dvi",
                              "\twndpos: 2 -1 -1 -1 -1 0 0 300 200",
                              "\tzorder: 0",
                              "\tview: 3 -2",
                              "\tedit: 7",
                              "missing.tex",
                              "\twndpos: 1 0 0 0 0 0 0 1 1",
                              "\tzorder: 5",
                              "\tedit: 5",
                              "notes.txt",
                              "\twndpos: 1 2 3",
                              "\tzorder: 2147483647",
                              "\tview: 1 100",
                              "listed.tex",
                          }));
    CProject project(env.Path("main.tex"), env.Services());

    EXPECT_EQ(env.console.text,
              "Unable to open project document: " + env.Path("missing.tex") + "\n");
    EXPECT_EQ(project.Files(),
              Under(env, {"main.tex", "main.dvi", "missing.tex", "notes.txt", "listed.tex"}));
    // Highest stacking index first, so that index 0 ends on top with its placement again.
    EXPECT_EQ(env.windows.Names(), (std::vector<std::string>{"main.dvi", "main.tex", "notes.txt"}));
    // The windows are activated from the highest zorder down: notes.txt (2147483647), then
    // main.tex (1), then main.dvi (0). missing.tex (5) never opened, and main.dvi gets its
    // placement once more after it is on top.
    const std::vector<std::string> tail(env.windows.log.end() - 4, env.windows.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"activate notes.txt", "activate main.tex",
                                              "activate main.dvi",
                                              "place main.dvi 2 -1 -1 -1 -1 0 0 300 200"}));
    DocumentWindow* tex = env.windows.FindPath(env.Path("main.tex"));
    DocumentWindow* dvi = env.windows.FindPath(env.Path("main.dvi"));
    DocumentWindow* notes = env.windows.FindPath(env.Path("notes.txt"));
    ASSERT_TRUE(tex && dvi && notes);
    EXPECT_EQ(tex->caret, 42);
    EXPECT_EQ(tex->placement, (WindowPlacement{1, -1, -1, -1, -1, 10, 20, 630, 470}));
    EXPECT_EQ(dvi->page, 3);
    // The view line "3 -2" gives page 3 and zoom -2, the value of kZoomPageWidth. The write test
    // stores kZoomWholePage as -1.
    EXPECT_EQ(dvi->zoom, kZoomPageWidth);
    EXPECT_EQ(dvi->caret, 0);                        // an edit line is for editors only
    EXPECT_EQ(notes->placement, WindowPlacement{});  // a short placement is not applied
    EXPECT_EQ(notes->page, 0);                       // a view line is for previews only
    // In this file the document to show is main.dvi, the one with zorder 0.
    EXPECT_EQ(project.DocumentToShow(), env.Path("main.dvi"));
}

TEST(ProjectWrite, WritesThenReadsTheSameProject) {
    ProjectEnv env;
    CProject project(env.Path("thesis.tex"), env.Services());
    // Rename asks through the prompter, and the scripted answer becomes the name line.
    env.prompter.ExpectInput("What would you like to call the project?", "My Thesis");
    ASSERT_TRUE(project.Rename());
    project.SetTexFormat("plain");
    project.SetTypesetMode("PDF");
    project.SetSpellWordList("british");
    project.AddFile(env.Path("sub/b.tex"));
    project.AddFile("/elsewhere/c.eps");
    // Added files follow the main file in the order they were added. A path below the folder is
    // stored relative to it, and a path elsewhere stays absolute.
    project.AddFile(env.Path("thesis.dvi"));

    const WindowPlacement texPlacement{1, -1, -1, -1, -1, 0, 0, 640, 480};
    DocumentWindow& tex = env.windows.UserOpens(env.Path("thesis.tex"));
    tex.placement = texPlacement;
    tex.caret = 1532;
    DocumentWindow& dvi = env.windows.UserOpens(env.Path("thesis.dvi"), WindowKind::Preview);
    dvi.placement = {2, -1, -1, -1, -1, 10, 10, 400, 300};
    dvi.page = 4;
    dvi.zoom = kZoomWholePage;
    // x.tex is on top of the stack but gets no lines, and the zorder values count only the
    // project's own windows, so thesis.dvi is 0 and thesis.tex 1.
    env.windows.UserOpens("/unrelated/x.tex");  // on top, but not the project's

    ASSERT_TRUE(project.Save());
    // All four setting lines are written. A file line is followed by wndpos, zorder and then edit
    // (for an editor) or view (for a preview) only when a window shows that file, so sub/b.tex and
    // c.eps have none.
    EXPECT_EQ(env.Read("thesis.wyp"), CrLf({
                                          "# Quire Project File, Version 1.1",
                                          "\tname: My Thesis",
                                          "\ttexformat: plain",
                                          "\ttypesetmode: PDF",
                                          "\tspellwordlist: british",
                                          "thesis.tex",
                                          "\twndpos: 1 -1 -1 -1 -1 0 0 640 480",
                                          "\tzorder: 1",
                                          "\tedit: 1532",
                                          "sub/b.tex",
                                          "/elsewhere/c.eps",
                                          "thesis.dvi",
                                          "\twndpos: 2 -1 -1 -1 -1 10 10 400 300",
                                          "\tzorder: 0",
                                          "\tview: 4 -1",
                                      }));

    // A fresh environment holding only the copied .wyp reopens both windows with thesis.dvi on top
    // (zorder 0), and restores caret, page, zoom and placement.
    ProjectEnv later;
    std::filesystem::copy_file(env.Path("thesis.wyp"), later.Path("thesis.wyp"));
    CProject reread(later.Path("thesis.tex"), later.Services());
    EXPECT_EQ(reread.Name(), "My Thesis");
    EXPECT_EQ(reread.TexFormat(), "plain");
    EXPECT_EQ(reread.TypesetMode(), "PDF");
    EXPECT_EQ(reread.SpellWordList(), "british");
    EXPECT_EQ(reread.Files(),
              Under(later, {"thesis.tex", "sub/b.tex", "/elsewhere/c.eps", "thesis.dvi"}));
    EXPECT_EQ(later.windows.Names(), (std::vector<std::string>{"thesis.dvi", "thesis.tex"}));
    EXPECT_EQ(later.windows.stack[0].page, 4);
    EXPECT_EQ(later.windows.stack[0].zoom, kZoomWholePage);
    EXPECT_EQ(later.windows.stack[1].caret, 1532);
    EXPECT_EQ(later.windows.stack[1].placement, texPlacement);
}

TEST(ProjectRead, ProjectWrittenWithBackslashesOpensItsFiles) {
    ProjectEnv env;
    env.Write("thesis.tex");
    env.Write("chapters/intro.tex");
    env.Write("figs/plot.eps");
    env.Write("thesis.wyp",
              CrLf({"# Quire Project File, Version 1.1", "\tname: thesis", "\ttexformat: LaTeX",
                    "\ttypesetmode: DVI", "\tspellwordlist: ", "thesis.tex", "chapters\\intro.tex",
                    "\twndpos: 1 -1 -1 -1 -1 0 0 640 480", "\tzorder: 0", "\tedit: 10",
                    ".\\figs\\plot.eps"}));
    CProject project(env.Path("thesis.tex"), env.Services());
    EXPECT_EQ(project.Files(), Under(env, {"thesis.tex", "chapters/intro.tex", "figs/plot.eps"}));
    for (const std::string& file : project.Files())
        EXPECT_TRUE(quire::platform::PathExists(file)) << file;
    // Only intro.tex has window lines, so it is the one document opened; thesis.tex and plot.eps
    // are listed but get no window.
    ASSERT_EQ(env.windows.Names(), std::vector<std::string>{"intro.tex"});
    EXPECT_EQ(env.windows.stack[0].path, env.Path("chapters/intro.tex"));
    EXPECT_EQ(env.windows.stack[0].caret, 10);
}

TEST(ProjectSave, KilledWhileSavingLeavesAWholeProjectFile) {
    ProjectEnv env;
    CProject project(env.Path("big.tex"), env.Services());
    for (int i = 0; i < 4000; ++i)
        project.AddFile(
            env.Path("chapters/section-with-a-long-name-" + std::to_string(i) + ".tex"));
    ASSERT_TRUE(project.Save());
    // This is 4001: the main file plus the 4000 added long paths, all written on each save.
    const size_t fileCount = project.Files().size();

    for (int round = 0; round < 4; ++round) {
        // The child writes one byte to the pipe and the parent blocks on reading it, so the sleep
        // starts only once the child is running.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            ssize_t ignored = write(ready[1], "x", 1);
            (void)ignored;
            // The word list alternates, so consecutive saves differ. The loop never ends on its
            // own, and only SIGKILL stops the child.
            for (unsigned n = 0;; ++n) {  // saves until killed
                project.SetSpellWordList(n % 2 ? "odd" : "even");
                project.Save();
            }
        }
        close(ready[1]);
        char c = 0;
        ssize_t started = read(ready[0], &c, 1);
        close(ready[0]);
        // The delay grows from 15 to 35, 55 and 75 ms over the rounds, so the kills land at
        // different points of the save loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(15 + 20 * round));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_EQ(started, 1);
        ASSERT_TRUE(WIFSIGNALED(status));

        ProjectEnv reader;
        // A reader with fresh fakes reads the file the killed child left. It must still hold all
        // 4001 files, ending with the last one added.
        CProject reread(env.Path("big.tex"), reader.Services());
        EXPECT_EQ(reread.Files().size(), fileCount) << "round " << round;
        EXPECT_EQ(reread.Files().back(), project.Files().back());
    }
}

TEST(ProjectEdit, RemoveFileRefusesTheMainFileAndClosesWindowsFirst) {
    ProjectEnv env;
    CProject project(env.Path("a.tex"), env.Services());
    project.AddFile(env.Path("ch1.tex"));
    project.AddFile(env.Path("notes.txt"));
    env.windows.UserOpens(env.Path("ch1.tex"));
    env.windows.UserOpens(env.Path("a.tex"));

    // Removing the main file, matched without case, shows this message and fails. An unlisted file
    // also fails and leaves the list at three.
    env.prompter.Expect("You may not remove the main file in a project");
    EXPECT_FALSE(project.RemoveFile(env.Path("A.TEX")));
    EXPECT_FALSE(project.RemoveFile(env.Path("unlisted.tex")));
    EXPECT_EQ(project.Files().size(), 3u);

    env.windows.log.clear();
    int rebuilds = env.windows.rebuilds;
    // A listed file given in another case is removed. Its open window is closed first, which is
    // the only logged call, and then ProjectsChanged fires once.
    EXPECT_TRUE(project.RemoveFile(env.Path("CH1.tex")));
    EXPECT_EQ(env.windows.log, std::vector<std::string>{"close " + env.Path("ch1.tex")});
    EXPECT_EQ(env.windows.Names(), std::vector<std::string>{"a.tex"});
    EXPECT_EQ(project.Files(), Under(env, {"a.tex", "notes.txt"}));
    EXPECT_EQ(env.windows.rebuilds, rebuilds + 1);
}

TEST(ProjectEdit, SetMainFileAddFileRenameAndAddFiles) {
    ProjectEnv env;
    CProject project(env.Path("a.tex"), env.Services());
    EXPECT_TRUE(project.AddFile(env.Path("b.tex")));
    // AddFile refuses a file the list already holds when the two differ only in case.
    EXPECT_FALSE(project.AddFile(env.Path("B.TEX")));
    ASSERT_TRUE(project.Save());

    // SetMainFile refuses an unlisted file. For a listed one it moves it to the front and points
    // the project file at b.wyp without writing it, while a.wyp stays on disk; Contains still
    // counts b.wyp as part of the project.
    EXPECT_FALSE(project.SetMainFile(env.Path("c.tex")));
    EXPECT_TRUE(project.SetMainFile(env.Path("b.tex")));
    EXPECT_EQ(project.Files(), Under(env, {"b.tex", "a.tex"}));
    EXPECT_EQ(project.MainFile(), env.Path("b.tex"));
    EXPECT_EQ(project.ProjectFilePath(), env.Path("b.wyp"));
    EXPECT_TRUE(quire::platform::PathExists(env.Path("a.wyp")));
    EXPECT_FALSE(quire::platform::PathExists(env.Path("b.wyp")));
    EXPECT_TRUE(project.Contains(env.Path("b.wyp")));

    int rebuilds = env.windows.rebuilds;
    // A cancelled name prompt (nullopt) leaves the name as a and causes no rebuild.
    env.prompter.ExpectInput("What would you like to call the project?", std::nullopt);
    EXPECT_FALSE(project.Rename());
    EXPECT_EQ(project.Name(), "a");
    EXPECT_EQ(env.windows.rebuilds, rebuilds);

    // The dialog opens in the project folder with the title Add File(s). A.tex duplicates a.tex
    // and is skipped, the new files are appended, and only c.tex gets a window.
    env.windows.chosenFiles = {env.Path("c.tex"), env.Path("A.tex"), env.Path("d.bib")};
    EXPECT_TRUE(project.AddFiles());
    EXPECT_EQ(env.windows.lastRequest.title, "Add File(s)");
    EXPECT_EQ(env.windows.lastRequest.folder, env.dir.str());
    EXPECT_EQ(project.Files(), Under(env, {"b.tex", "a.tex", "c.tex", "d.bib"}));
    EXPECT_EQ(env.windows.Names(), std::vector<std::string>{"c.tex"});
    env.windows.chosenFiles.clear();
    // An empty choice from the dialog makes AddFiles return false.
    EXPECT_FALSE(project.AddFiles());
}

TEST(ProjectEdit, RebuildFromRunKeepsWhatTheRunRead) {
    ProjectEnv env;
    CProject project(env.Path("thesis.tex"), env.Services());
    project.AddFile(env.Path("notes.txt"));
    project.AddFile(env.Path("ch1.tex"));
    const std::vector<std::string> run = {"./thesis.tex", "/usr/share/texmf/article.cls",
                                          "./ch1.tex",    "./thesis.aux",
                                          ".\\fig.eps",   "sub/ignored.tex"};

    // ch1.tex is not the main file, so the run is ignored and the list stays as it was.
    project.RebuildFromRun(env.Path("ch1.tex"), run);
    EXPECT_EQ(project.Files(), Under(env, {"thesis.tex", "notes.txt", "ch1.tex"}));

    // For the main file, matched without case, the list becomes the main file, its .log, and then
    // the run's "./" and ".\" entries in order, without a second copy of the main file. /usr/...
    // and sub/ignored.tex are dropped, and notes.txt, which the run did not read, is removed.
    project.RebuildFromRun(env.Path("THESIS.TEX"), run);
    EXPECT_EQ(project.Files(),
              Under(env, {"thesis.tex", "thesis.log", "ch1.tex", "thesis.aux", "fig.eps"}));
}

TEST(ProjectClose, ProjectCreateWypDecidesWhetherANewProjectIsSaved) {
    struct Case {
        int createWyp;
        bool fileExists;
        std::optional<int> answer;  // the question is expected when set
        bool saved;
    };
    // projectCreateWYP 0 does not save a new project, 1 saves it and 2 asks first, saving on Yes.
    // A project file that already exists is written even with the setting at 0.
    const Case cases[] = {
        {0, false, std::nullopt, false},         {1, false, std::nullopt, true},
        {2, false, quire::platform::kYes, true}, {2, false, quire::platform::kNo, false},
        {0, true, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.createWyp << (c.fileExists ? " existing" : ""));
        ProjectEnv env;
        env.settings.projectCreateWYP = c.createWyp;
        if (c.fileExists)
            env.Write("a.wyp", "# Quire Project File, Version 1.1\r\n");
        CProject project(env.Path("a.tex"), env.Services());
        env.windows.UserOpens(env.Path("a.tex"));
        if (c.answer)
            env.prompter.Expect("Would you like to save project information for \"a\"?", *c.answer);
        EXPECT_TRUE(project.Close());
        EXPECT_TRUE(env.prompter.AllAnswered());
        // The header-only file written beforehand has no name line, so finding "\tname: a" shows
        // that Close wrote the file.
        EXPECT_EQ(env.Read("a.wyp").find("\tname: a\r\n") != std::string::npos, c.saved);
        EXPECT_TRUE(env.windows.stack.empty());
    }
}

TEST(ProjectClose, CancelledSavePromptStopsClosing) {
    ProjectEnv env;
    CProject project(env.Path("a.tex"), env.Services());
    project.AddFile(env.Path("b.tex"));
    project.AddFile(env.Path("c.tex"));
    env.windows.UserOpens("/other/z.tex");
    env.windows.UserOpens(env.Path("c.tex"));
    env.windows.UserOpens(env.Path("b.tex"));
    env.windows.UserOpens(env.Path("a.tex"));
    env.windows.refuseClose.insert(env.Path("b.tex"));
    env.windows.log.clear();

    // Close asks a.tex and then b.tex, stops at the refusal, never asks c.tex, and leaves the
    // unrelated z.tex open.
    EXPECT_FALSE(project.Close());
    EXPECT_EQ(env.windows.log, (std::vector<std::string>{"close " + env.Path("a.tex"),
                                                         "close " + env.Path("b.tex")}));
    EXPECT_EQ(env.windows.Names(), (std::vector<std::string>{"b.tex", "c.tex", "z.tex"}));
}

TEST(ProjectClose, ProjectFileThatWasNotReadIsNotOverwrittenOnClose) {
    ProjectEnv env;
    const std::string foreign = "# Quire Project File, Version 1.1 \r\nkeep.tex\r\n";
    env.Write("a.wyp", foreign);
    CProject project(env.Path("a.tex"), env.Services());
    // The header's trailing blank makes the read fail, so Close leaves the foreign file as it was.
    EXPECT_TRUE(project.Close());
    EXPECT_EQ(env.Read("a.wyp"), foreign);
    EXPECT_TRUE(project.Save());  // the user's own Save Project still writes it
    EXPECT_NE(env.Read("a.wyp"), foreign);
}
