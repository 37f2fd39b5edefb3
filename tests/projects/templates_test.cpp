// New files from templates: the template tree, the checks of the New File dialog, making the
// file, and saving a document as a user template.

#include "projects/core/templates.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/config_store.h"
#include "recording_console.h"
#include "scripted_prompter.h"
#include "temp_dir.h"

using namespace quire::projects;
using namespace quire::testing;
namespace fs = std::filesystem;
namespace platform = quire::platform;

namespace {

// Creates any missing parent folders first, so a test can place a template several levels deep in
// one call. Binary mode stores the text byte for byte, and an existing file is truncated.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Returns the whole file as one string. If the file cannot be opened the stream fails at once, the
// iterator range is empty, and the result is "".
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tree as text: one line per item, indented by depth; folders end in "/", templates show
// the file they carry relative to root.
void Describe(const std::vector<TemplateNode>& items, const std::string& root, int depth,
              std::string& out) {
    // Each item is indented two spaces per level, so depth 2 gives four spaces. An expanded folder
    // ends in "/+" and a closed one in "/". A template path under root loses that prefix: root
    // "/tmp/x/" and path "/tmp/x/prog/Templates/a.tex" print " = prog/Templates/a.tex". Any other
    // path prints in full, which is why the first test expects "Empty File = Empty File".
    for (const TemplateNode& n : items) {
        out += std::string(size_t(depth) * 2, ' ') + n.label;
        if (n.folder)
            out += n.expanded ? "/+" : "/";
        else if (n.path.rfind(root, 0) == 0)
            out += " = " + n.path.substr(root.size());
        else
            out += " = " + n.path;
        out += "\n";
        // Children come right after their parent, one level deeper, so the text shows the order
        // and nesting of the whole tree.
        Describe(n.children, root, depth + 1, out);
    }
}

// Each test gets a fresh temporary root. Members are built in the order they are declared: m_store
// needs m_root's path, and m_profile reads and writes through m_store, so these three must keep
// this order.
class TemplatesTest : public ::testing::Test {
protected:
    TemplatesTest() : m_store(m_root.path() / "config"), m_profile(m_store) {
        // Both base folders are passed with a trailing slash. The first test checks the three
        // folder paths that come out of them.
        m_folders = TemplateFolders::For(m_root.str() + "/data/", m_root.str() + "/prog/");
    }

    std::string Tree() {
        std::string out;
        // Root is given with its trailing slash, so the stripped paths start with the folder name
        // and not with "/".
        Describe(BuildTemplateTree(m_folders), m_root.str() + "/", 0, out);
        return out;
    }

    TempDir m_root;
    platform::ConfigStore m_store;
    quire::app::Profile m_profile;
    TemplateFolders m_folders;
    ScriptedPrompter m_prompter;
    RecordingConsole m_console;
};

}  // namespace

TEST_F(TemplatesTest, TheTreeShowsTheThreeFoldersWithTheirTemplatesAndSubFolders) {
    EXPECT_EQ(m_folders.user, m_root.str() + "/data/My Templates");
    EXPECT_EQ(m_folders.misc, m_root.str() + "/data/templates");
    EXPECT_EQ(m_folders.program, m_root.str() + "/prog/Templates");
    // Article.TEX is listed despite its upper-case extension, and book.ltx is listed too.
    // notes.txt and style.sty are left out of the expected tree, and labels drop the extension.
    Write(m_folders.program + "/report.tex", "r");
    Write(m_folders.program + "/Article.TEX", "a");
    Write(m_folders.program + "/book.ltx", "b");
    Write(m_folders.program + "/notes.txt", "not a template");
    Write(m_folders.program + "/style.sty", "not a template");
    Write(m_folders.user + "/letters/formal.tex", "f");
    Write(m_folders.user + "/memo.tex", "m");
    // A folder with no templates still appears as an item, with no children.
    fs::create_directories(m_folders.user + "/letters/empty");
    // A link back up the tree is shown once, not followed round and round.
    fs::create_directory_symlink(m_folders.user, m_folders.user + "/letters/loop");
    // The misc folder does not exist: its item is empty.
    EXPECT_EQ(Tree(),
              "Empty File = Empty File\n"
              "My Templates/\n"
              "  letters/\n"
              "    empty/\n"
              "    formal = data/My Templates/letters/formal.tex\n"
              "  memo = data/My Templates/memo.tex\n"
              "Misc Templates/\n"
              "Templates/+\n"
              "  Article = prog/Templates/Article.TEX\n"
              "  book = prog/Templates/book.ltx\n"
              "  report = prog/Templates/report.tex\n");
}

TEST_F(TemplatesTest, AnUnreadableFolderGivesNoItems) {
    // Permission bits do not stop the superuser from reading, so the unreadable-folder case cannot
    // be set up and the test is skipped.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    Write(m_folders.misc + "/closed/secret.tex", "s");
    Write(m_folders.misc + "/open.tex", "o");
    chmod((m_folders.misc + "/closed").c_str(), 0);
    std::vector<TemplateNode> items = ListTemplates(m_folders.misc);
    chmod((m_folders.misc + "/closed").c_str(), 0755);
    // The unreadable subfolder is left out altogether rather than shown empty, so only open.tex
    // remains.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, "open");
}

TEST_F(TemplatesTest, OkChecksTheNameAndTheLocationInTurn) {
    const std::string work = m_root.str() + "/work";
    fs::create_directories(work);
    Write(work + "/taken.tex", "old");
    // prompts lists each message the check should show with the scripted answer; an empty list
    // means no message may appear. path is the file the check should settle on, or "" when it does
    // not accept.
    struct Case {
        std::string name, location;
        std::vector<std::pair<std::string, int>> prompts;
        NewFileCheck::Result result;
        std::string path;
    };
    const std::string missing = m_root.str() + "/new/deeper";
    // "paper" gains ".tex", while "paper.ltx" keeps its own extension, and a trailing slash on the
    // location is allowed. A location that is an existing file, or a relative path, is rejected
    // and focuses the Location box.
    const std::vector<Case> cases = {
        {"paper", work, {}, NewFileCheck::Result::Accept, work + "/paper.tex"},
        {"paper.ltx", work + "/", {}, NewFileCheck::Result::Accept, work + "/paper.ltx"},
        {"",
         work,
         {{"The New Filename box is empty", platform::kOk}},
         NewFileCheck::Result::FocusName,
         ""},
        {"x",
         work + "/taken.tex",
         {{"The directory name " + work + "/taken.tex is invalid\nPlease enter a valid Location.",
           platform::kOk}},
         NewFileCheck::Result::FocusLocation,
         ""},
        {"x",
         "relative/folder",
         {{"The directory name relative/folder is invalid\nPlease enter a valid Location.",
           platform::kOk}},
         NewFileCheck::Result::FocusLocation,
         ""},
        {"x",
         missing,
         {{"The directory " + missing + " does not exist\nDo you want to create it?",
           platform::kNo}},
         NewFileCheck::Result::Stay,
         ""},
        {"taken",
         work,
         {{work + "/taken.tex already exists\nDo you want to replace it?", platform::kNo}},
         NewFileCheck::Result::Stay,
         ""},
        {"taken",
         work,
         {{work + "/taken.tex already exists\nDo you want to replace it?", platform::kYes}},
         NewFileCheck::Result::Accept,
         work + "/taken.tex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " in " + c.location);
        // A fresh prompter per case keeps an unanswered expectation from one case from leaking
        // into the next.
        ScriptedPrompter prompter;
        for (const auto& [text, answer] : c.prompts)
            prompter.Expect(text, answer);
        // The stored location is reset to "before" each time, so the check below can show that
        // only an accepted case writes the location back.
        m_profile.PutString("Settings", "NewLocation", "before");
        NewFileCheck check = CheckNewFile(c.name, c.location, "Empty File", prompter, m_profile);
        EXPECT_EQ(check.result, c.result);
        EXPECT_EQ(check.path, c.path);
        // Fails if any scripted message was never shown.
        EXPECT_TRUE(prompter.AllAnswered());
        EXPECT_EQ(m_profile.GetString("Settings", "NewLocation"),
                  c.result == NewFileCheck::Result::Accept ? c.location : "before");
    }
    // Answering No to the create question left the folder uncreated, and the Stay cases did not
    // change the existing file.
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(Read(work + "/taken.tex"), "old");  // the check itself never touches a file

    // Yes creates the folder with its parents; the template choice is stored with the location.
    m_prompter.Expect("The directory " + missing + " does not exist\nDo you want to create it?",
                      platform::kYes);
    // The template path need not exist here; it is only recorded in the profile alongside the
    // location.
    NewFileCheck made = CheckNewFile("paper", missing, "/t/article.tex", m_prompter, m_profile);
    EXPECT_EQ(made.result, NewFileCheck::Result::Accept);
    EXPECT_TRUE(fs::is_directory(missing));
    EXPECT_EQ(m_profile.GetString("Settings", "NewLocation"), missing);
    EXPECT_EQ(m_profile.GetString("Settings", "NewTemplate"), "/t/article.tex");
}

TEST_F(TemplatesTest, InitialLocationIsTheLastOneOrTheDocumentsFolder) {
    const std::string docs = m_root.str() + "/Documents";
    fs::create_directories(docs);
    // With no stored location, the default is "My Quire Files" under the documents folder when
    // that folder exists. Otherwise it goes under the program folder, which is passed with a
    // trailing slash so the two join directly.
    EXPECT_EQ(InitialLocation(m_profile, docs, "/prog/"), docs + "/My Quire Files");
    EXPECT_EQ(InitialLocation(m_profile, m_root.str() + "/none", "/prog/"), "/prog/My Quire Files");
    m_profile.PutString("Settings", "NewLocation", "/last/place");
    // A stored NewLocation wins over both defaults.
    EXPECT_EQ(InitialLocation(m_profile, docs, "/prog/"), "/last/place");
}

TEST_F(TemplatesTest, TheNewFileIsEmptyOrAWritableCopyOfTheTemplate) {
    const std::string work = m_root.str() + "/work";
    Write(work + "/paper.tex", "old text");
    // "Empty File" truncates an existing file to zero bytes instead of failing.
    ASSERT_TRUE(CreateFromTemplate(work + "/paper.tex", "Empty File", m_console));
    EXPECT_EQ(Read(work + "/paper.tex"), "");
    // Missing parent folders of the new file are created.
    ASSERT_TRUE(CreateFromTemplate(work + "/sub/fresh.tex", "Empty File", m_console));
    EXPECT_TRUE(fs::exists(work + "/sub/fresh.tex"));

    const std::string tmpl = m_folders.program + "/article.tex";
    Write(tmpl, "\\documentclass{article}\n");
    chmod(tmpl.c_str(), 0444);
    ASSERT_TRUE(CreateFromTemplate(work + "/paper.tex", tmpl, m_console));
    EXPECT_EQ(Read(work + "/paper.tex"), "\\documentclass{article}\n");
    struct stat st {};
    stat((work + "/paper.tex").c_str(), &st);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    // A successful copy writes nothing to the console.
    EXPECT_EQ(m_console.Text(), "");

    // A template that cannot be read, and a copy onto the template itself, fail with the
    // warning and leave the files as they were.
    EXPECT_FALSE(CreateFromTemplate(work + "/paper.tex", tmpl + ".gone", m_console));
    EXPECT_EQ(m_console.Text(),
              "Warning: could not copy '" + tmpl + ".gone' to '" + work + "/paper.tex'\n");
    // Clearing the console makes the next check see only the second warning.
    m_console.Clear();
    EXPECT_FALSE(CreateFromTemplate(tmpl, tmpl, m_console));
    EXPECT_EQ(m_console.Text(), "Warning: could not copy '" + tmpl + "' to '" + tmpl + "'\n");
    EXPECT_EQ(Read(tmpl), "\\documentclass{article}\n");
    // Neither failed copy may leave an entry whose name begins with ".quire" in the work folder.
    for (const auto& entry : fs::directory_iterator(work))
        EXPECT_EQ(entry.path().filename().string().rfind(".quire", 0), std::string::npos)
            << "temporary file left behind";
}

TEST_F(TemplatesTest, TemplateNamesStayInsideTheUserFolder) {
    const std::string user = m_folders.user;
    struct Case {
        std::string name;
        std::optional<std::string> path;
    };
    // ".tex" is appended when missing, and another extension is replaced ("letter.sty" becomes
    // letter.tex). Subfolders are allowed. Empty names, "..", climbing out through "..", absolute
    // paths, empty segments ("a//b") and a trailing slash all give nullopt.
    const std::vector<Case> cases = {
        {"letter", user + "/letter.tex"},
        {"letter.sty", user + "/letter.tex"},
        {"my letter.tex", user + "/my letter.tex"},
        {"letters/formal", user + "/letters/formal.tex"},
        {"", std::nullopt},
        {"..", std::nullopt},
        {"../escape", std::nullopt},
        {"a/../../escape", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"a//b", std::nullopt},
        {"folder/", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserTemplatePath(user, c.name), c.path) << c.name;
}

TEST_F(TemplatesTest, SaveAsTemplateAsksForANameAndBeforeReplacing) {
    const std::string doc = m_root.str() + "/work/paper.tex";
    Write(doc, "my document");
    // The typed name goes through the same rules as UserTemplatePath, so "letter.sty" is saved as
    // letter.tex.
    m_prompter.ExpectInput("What would you like to call this template?", "letter.sty");
    EXPECT_TRUE(SaveAsTemplate(doc, m_folders.user, m_prompter, m_console));
    EXPECT_EQ(Read(m_folders.user + "/letter.tex"), "my document");

    Write(doc, "second version");
    m_prompter.ExpectInput("What would you like to call this template?", "letter");
    m_prompter.Expect("This template already exists.  Overwrite?", platform::kNo);
    // Answering No to Overwrite returns false and leaves the earlier template untouched.
    EXPECT_FALSE(SaveAsTemplate(doc, m_folders.user, m_prompter, m_console));
    EXPECT_EQ(Read(m_folders.user + "/letter.tex"), "my document");
    m_prompter.ExpectInput("What would you like to call this template?", "letter");
    m_prompter.Expect("This template already exists.  Overwrite?", platform::kYes);
    EXPECT_TRUE(SaveAsTemplate(doc, m_folders.user, m_prompter, m_console));
    EXPECT_EQ(Read(m_folders.user + "/letter.tex"), "second version");

    // Cancel ends the command; a name that would leave the folder beeps.
    m_prompter.ExpectInput("What would you like to call this template?", std::nullopt);
    EXPECT_FALSE(SaveAsTemplate(doc, m_folders.user, m_prompter, m_console));
    m_prompter.ExpectInput("What would you like to call this template?", "../../escape");
    EXPECT_FALSE(SaveAsTemplate(doc, m_folders.user, m_prompter, m_console));
    // Shown() records what the prompter displayed, and a rejected name ends with "<beep>" rather
    // than an error box.
    EXPECT_EQ(m_prompter.Shown().back(), "<beep>");
    EXPECT_FALSE(fs::exists(m_root.str() + "/escape.tex"));

    // A template saved onto itself is refused with the copy warning, and survives.
    m_prompter.ExpectInput("What would you like to call this template?", "letter");
    m_prompter.Expect("This template already exists.  Overwrite?", platform::kYes);
    // The document here is the template file itself, so even after Yes to Overwrite the copy
    // refuses to run and the file keeps its content.
    EXPECT_FALSE(
        SaveAsTemplate(m_folders.user + "/letter.tex", m_folders.user, m_prompter, m_console));
    EXPECT_EQ(Read(m_folders.user + "/letter.tex"), "second version");
    EXPECT_NE(m_console.Text().find("Warning: could not copy"), std::string::npos);
    EXPECT_TRUE(m_prompter.AllAnswered());
}

TEST(TemplateMessages, MarkersAreFilledInOrder) {
    EXPECT_EQ(FormatMessage(kCopyWarningText, {"a", "b"}), "Warning: could not copy 'a' to 'b'\n");
    // Only "%s" markers are filled, in order. "%%" and "%d" are copied as they stand, so "100%% %s
    // %d" with {"x"} becomes "100%% x %d".
    EXPECT_EQ(FormatMessage("100%% %s %d", {"x"}), "100%% x %d");
}
