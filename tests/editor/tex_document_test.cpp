/*
 * Tests TexDocument with an in-memory text buffer and a scripted prompter that checks each message
 * shown, using real files in a temporary directory. The tests cover byte-exact loading and saving,
 * stripping of trailing Control-Z, a save that fails part way under a file-size limit, saving
 * through symbolic links, titles and abbreviated paths, the external-modification question and the
 * auto-save decision. Each test builds its own buffer, prompter and document. It then drives the
 * document and checks the buffer, the file on disk and the document's flags together, because the
 * document keeps all three in step.
 */
#include "editor/core/tex_document.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor/core/memory_text_buffer.h"
#include "scripted_prompter.h"
#include "recording_console.h"

using quire::testing::RecordingConsole;

using namespace quire::editor;
using quire::platform::kNo;
using quire::platform::kYes;
using quire::testing::ScriptedPrompter;
using quire::testing::TempDir;

namespace {

// Binary mode keeps CR LF pairs and control bytes as they are on disk, so the comparisons are byte
// for byte.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the document opens it.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Access and modification times are both set to t, so the tests can compare against exact
// timestamps such as 1000 and 2000.
void SetTime(const std::string& path, time_t t) {
    struct utimbuf times {
        t, t
    };
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// Every byte value, more than one block long, not ending in Control-Z.
std::string AllBytes() {
    // 5000 bytes cycle through 0 to 255 about 19.5 times, so every value appears. The final CR LF
    // means the data already ends in a line end, and saving must add nothing.
    std::string s;
    for (int i = 0; i < 5000; ++i)
        s += char(i % 256);
    return s + "\r\n";
}

}  // namespace

TEST(TexDocument, LoadAndSaveKeepTheBytesAndAppendOneLineFeedWhenMissing) {
    TempDir dir;
    // Each case pairs the bytes on disk with what Save must write. Text that ends in a line end is
    // written unchanged, and so is the empty file, while "abc" gains exactly one line feed.
    struct Case {
        std::string bytes, saved;
    } cases[] = {
        {AllBytes(), AllBytes()},
        {"abc", "abc\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::string path = dir.str() + "/doc.tex";
        WriteFile(path, c.bytes);
        // The buffer starts with unrelated text, which shows that Open replaces it completely.
        MemoryTextBuffer buffer("old text");
        ScriptedPrompter prompter;
        TexDocument doc(buffer, prompter);
        ASSERT_TRUE(doc.Open(path));
        EXPECT_EQ(buffer.Text(), c.bytes);
        EXPECT_FALSE(doc.IsModified());
        EXPECT_EQ(buffer.CurrentPos(), 0);
        EXPECT_EQ(doc.Title(), "doc.tex");
        EXPECT_EQ(doc.RecordedTime(), FileModificationTime(path));

        // Inserting and then deleting leaves the loaded text but marks the buffer changed, so the
        // later check that the buffer flag is clear shows that Save resets it.
        buffer.InsertText(0, "x");
        buffer.DeleteRange(0, 1);
        doc.SetModifiedFlag(true);
        const std::string copy = dir.str() + "/copy.tex";
        ASSERT_TRUE(doc.Save(copy)) << doc.LastError();
        EXPECT_EQ(ReadFile(copy), c.saved);
        EXPECT_EQ(buffer.Text(), c.bytes);  // the line feed goes to the file only
        EXPECT_FALSE(doc.IsModified());
        EXPECT_FALSE(buffer.IsModified());
        EXPECT_EQ(doc.Path(), copy);
        EXPECT_EQ(doc.Title(), "copy.tex");
    }
}

TEST(TexDocument, TrailingControlZIsStrippedWithOneMessage) {
    TempDir dir;
    const std::string path = dir.str() + "/dos.tex";
    // Only the run of Control-Z after the last line end is removed. The one before the line feed
    // is ordinary text and stays.
    WriteFile(path, "text\x1A\n\x1A\x1A");
    MemoryTextBuffer buffer;
    ScriptedPrompter prompter;
    // The prompter expects exactly this one message, and AllAnswered later confirms it was shown
    // once. The path in the message is the one given to Open.
    prompter.Expect("Trailing Control-Z characters have been stripped\nfrom file " + path);
    TexDocument doc(buffer, prompter);
    ASSERT_TRUE(doc.Open(path));
    EXPECT_EQ(buffer.Text(), "text\x1A\n");
    // After stripping, the buffer no longer matches the file, so the document counts as modified
    // and its title gains " *".
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(buffer.IsModified());
    EXPECT_EQ(doc.Title(), "dos.tex *");
    EXPECT_TRUE(prompter.AllAnswered());

    EXPECT_FALSE(doc.Open(dir.str() + "/missing.tex"));
    // A directory cannot be opened as a document, just as a missing file cannot.
    EXPECT_FALSE(doc.Open(dir.str()));
    EXPECT_EQ(buffer.Text(), "text\x1A\n");  // a failed open leaves the text alone
}

TEST(TexDocument, FailedSaveLeavesFileTextAndFlagAlone) {
    TempDir dir;
    const std::string path = dir.str() + "/thesis.tex";
    WriteFile(path, "original\n");
    MemoryTextBuffer buffer;
    ScriptedPrompter prompter;
    TexDocument doc(buffer, prompter);
    ASSERT_TRUE(doc.Open(path));
    // 20000 bytes plus the 9 bytes of "original\n" give 20009, far past the 4096-byte limit set
    // below, so the write must fail part way.
    buffer.InsertText(0, std::string(20000, 'x'));
    doc.SetModifiedFlag(true);

    // The parent folder does not exist, so this save fails and LastError must give a reason.
    EXPECT_FALSE(doc.Save(dir.str() + "/no/such/folder/a.tex"));
    EXPECT_FALSE(doc.LastError().empty());

    // A full disk: the process may not write files longer than 4 KiB.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the size limit returns an error instead of ending the
    // test process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit and the handler are restored right after Save and before any assertion, so a
    // failing expectation cannot leave the process limited.
    const bool saved = doc.Save(path);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    // The target keeps its old contents, so the failed save did not overwrite it in place.
    EXPECT_EQ(ReadFile(path), "original\n");
    EXPECT_EQ(buffer.Length(), 20000 + 9);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.Path(), path);
    // No temporary file is left behind.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    // The single entry is thesis.tex itself. This also shows that the save into a missing folder
    // created no directories.
    EXPECT_EQ(files, 1);
}

TEST(TexDocument, SaveWritesThroughSymbolicLinksAndKeepsPermissions) {
    TempDir dir;
    const std::string target = dir.str() + "/real.tex";
    const std::string link = dir.str() + "/link.tex";
    WriteFile(target, "old\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // The link target is relative, so it resolves against the link's own directory.
    ASSERT_EQ(::symlink("real.tex", link.c_str()), 0);

    MemoryTextBuffer buffer("new\n");
    ScriptedPrompter prompter;
    TexDocument doc(buffer, prompter);
    ASSERT_TRUE(doc.Save(link)) << doc.LastError();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(target), "new\n");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // Saving through the link keeps the link a link and keeps the target's 0640 mode.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A new file gets the usual permissions of the user's mask.
    const mode_t mask = ::umask(022);
    // With mask 022, a file created with mode 0666 gets 0666 & ~022 = 0644, which is what the
    // check below expects.
    ASSERT_TRUE(doc.Save(dir.str() + "/fresh.tex"));
    ::umask(mask);
    ASSERT_EQ(::stat((dir.str() + "/fresh.tex").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(TexDocument, TitleAndAbbreviatedPath) {
    MemoryTextBuffer buffer;
    ScriptedPrompter prompter;
    TexDocument doc(buffer, prompter);
    // SetTitle returns true when the shown title changes.
    EXPECT_TRUE(doc.SetTitle("Untitled1"));
    doc.SetModifiedFlag(true);
    EXPECT_FALSE(doc.SetTitle(""));  // an untitled document keeps its title
    EXPECT_EQ(doc.Title(), "Untitled1");

    TempDir dir;
    ASSERT_TRUE(doc.Save(dir.str() + "/a.tex"));
    EXPECT_EQ(doc.Title(), "a.tex");
    // An empty argument asks for the title derived from the saved file name, plus " *" while
    // modified. It returns false when that title is already shown, so repeated calls report no
    // change.
    EXPECT_FALSE(doc.SetTitle(""));
    doc.SetModifiedFlag(true);
    EXPECT_TRUE(doc.SetTitle(""));
    EXPECT_EQ(doc.Title(), "a.tex *");
    EXPECT_FALSE(doc.SetTitle(""));

    // Leading directories are replaced by "/..." while the rest is too long. The third path drops
    // "thesis/" because "/.../thesis/chapter-one-intro.tex" has 33 characters, more than the 30
    // the second case keeps. When even "/.../" plus the name is too long, only the file name is
    // left.
    struct Case {
        const char* path;
        const char* abbreviated;
    } cases[] = {
        {"/home/ann/thesis/intro.tex", "/home/ann/thesis/intro.tex"},
        {"/home/ann/documents/thesis/chapters/intro.tex", "/.../thesis/chapters/intro.tex"},
        {"/home/ann/documents/thesis/chapter-one-intro.tex", "/.../chapter-one-intro.tex"},
        {"/home/ann/documents/a-very-long-file-name-indeed.tex",
         "a-very-long-file-name-indeed.tex"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AbbreviatePath(c.path), c.abbreviated);
}

namespace {

// Answers the external-modification question and, while it is up, lets focus
// move to another document, which must not ask as well.
class ReentrantPrompter : public ScriptedPrompter {
public:
    TexDocument* other = nullptr;
    ExternalCheck otherResult = ExternalCheck::Unchanged;
    // The nested check runs before the scripted answer is taken, that is, while the first question
    // is still open, and its result is kept for the test. A fresh console keeps the nested check's
    // output out of the test's console.
    int MessageBox(const std::string& text, const std::string& caption,
                   quire::platform::Buttons buttons, quire::platform::Icon icon) override {
        RecordingConsole console;
        if (other)
            otherResult = other->CheckExternalModification(true, false, console);
        return ScriptedPrompter::MessageBox(text, caption, buttons, icon);
    }
};

}  // namespace

TEST(TexDocument, ExternalModificationAsksUntilReloaded) {
    TempDir dir;
    const std::string path = dir.str() + "/a.tex";
    WriteFile(path, "one\n");
    // A known old time lets the later rewrite at 2000 register as a change.
    SetTime(path, 1000);
    const std::string question =
        path +
        " has been modified externally.\nWould you like to load the modified version into "
        "Quire?";

    MemoryTextBuffer buffer, otherBuffer;
    ReentrantPrompter prompter;
    TexDocument doc(buffer, prompter);
    TexDocument other(otherBuffer, prompter);
    RecordingConsole console;
    ASSERT_TRUE(doc.Open(path));
    ASSERT_TRUE(other.Open(path));
    EXPECT_EQ(doc.CheckExternalModification(true, false, console), ExternalCheck::Unchanged);

    WriteFile(path, "two\n");
    SetTime(path, 2000);
    // With the first flag false, the check is skipped even though the file's time has moved, and
    // nothing is asked.
    EXPECT_EQ(doc.CheckExternalModification(false, false, console), ExternalCheck::Skipped);

    prompter.other = &other;
    prompter.Expect(question, kNo);
    // Answering No keeps the old text and the cached time of 1000. That is why the next check asks
    // again.
    EXPECT_EQ(doc.CheckExternalModification(true, true, console), ExternalCheck::Declined);
    // The other document also opened the file with time 1000 and sees the change too, yet it is
    // skipped while this question is up.
    EXPECT_EQ(prompter.otherResult, ExternalCheck::Skipped);
    // Only this call had the second flag true. The earlier calls wrote nothing, so the console
    // holds this single line with the cached and current times.
    EXPECT_EQ(console.Text(), "External modification detected: cached=1000 stat=2000\n");
    EXPECT_EQ(buffer.Text(), "one\n");
    EXPECT_EQ(doc.RecordedTime(), 1000);

    prompter.other = nullptr;
    prompter.Expect(question, kYes);
    EXPECT_EQ(doc.CheckExternalModification(true, false, console), ExternalCheck::Reloaded);
    EXPECT_EQ(buffer.Text(), "two\n");
    // Reloading records the new time, so the following check finds nothing to ask.
    EXPECT_EQ(doc.RecordedTime(), 2000);
    EXPECT_EQ(doc.CheckExternalModification(true, false, console), ExternalCheck::Unchanged);
    EXPECT_TRUE(prompter.AllAnswered());

    // An untitled document and a vanished file are never asked about.
    MemoryTextBuffer untitledBuffer;
    TexDocument untitled(untitledBuffer, prompter);
    EXPECT_EQ(untitled.CheckExternalModification(true, false, console), ExternalCheck::Skipped);
    std::filesystem::remove(path);
    // The file is gone, so there is no time to compare and the check is skipped without a
    // question.
    EXPECT_EQ(doc.CheckExternalModification(true, false, console), ExternalCheck::Skipped);
}

TEST(TexDocument, SaveModifiedAutoSavesOnlyInTheTypesettingPhase) {
    TempDir dir;
    MemoryTextBuffer buffer;
    ScriptedPrompter prompter;
    TexDocument doc(buffer, prompter);
    doc.SetTitle("Untitled1");
    // An unmodified document needs no saving, whatever the flags are.
    EXPECT_EQ(doc.SaveModified(true, true), SaveModifiedAction::GoOn);
    doc.SetModifiedFlag(true);
    EXPECT_EQ(doc.SaveModified(false, true), SaveModifiedAction::AskUser);
    // Auto-save applies only when both flags are true. With either flag false, the user is asked
    // instead.
    EXPECT_EQ(doc.SaveModified(true, false), SaveModifiedAction::AskUser);
    prompter.Expect("Unable to auto-save:\n\nUntitled1\n\nPlease enter a file name.");
    // An untitled document has no file to save to, so the message asks for a name and the result
    // is still SaveNow.
    EXPECT_EQ(doc.SaveModified(true, true), SaveModifiedAction::SaveNow);
    EXPECT_FALSE(doc.CanSaveInPlace());

    ASSERT_TRUE(doc.Save(dir.str() + "/a.tex"));
    EXPECT_TRUE(doc.CanSaveInPlace());
    doc.SetModifiedFlag(true);
    EXPECT_EQ(doc.SaveModified(true, true), SaveModifiedAction::SaveNow);  // no message
    std::filesystem::remove(dir.str() + "/a.tex");
    // Once the file is deleted, saving in place is no longer possible, so this check looks at the
    // disk and not only at whether a path is set.
    EXPECT_FALSE(doc.CanSaveInPlace());
    EXPECT_TRUE(prompter.AllAnswered());
}
