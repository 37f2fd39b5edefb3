// The component adapter against the in-memory buffer: the editing algorithms
// must see the same bytes, lines, styles, markers and search results through
// either. Needs an X display; skipped without one.

#include "editor/ui/scintilla_buffer.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stc/stc.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "editor/core/memory_text_buffer.h"
#include "editor/core/tex_colouring.h"
#include "editor/core/tex_commands.h"
#include "editor/core/tex_document.h"
#include "scripted_prompter.h"

using namespace quire::editor;
using quire::editor::ui::ScintillaTextBuffer;
using quire::testing::ScriptedPrompter;
using quire::testing::TempDir;

namespace {

// Line ends of every kind, a NUL byte, Latin-1 and invalid UTF-8 bytes and the template marker.
const std::string kMixedText = std::string("\\section{A}\r\nx $y$ % c\rab\0cd\n", 27) +
                               "caf\xe9 \xa4 \xc3\xa9t\xc3\xa9 {\\ref{k}}\n\\end";

// Shares one application and one frame across the suite. Each test gets a new styled text control
// in that frame, wrapped by the adapter. Without DISPLAY, or if start-up fails, s_ready stays
// false and SetUp skips every test.
class ScintillaBufferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::getenv("DISPLAY"))
            return;
        // Static, so the arguments stay valid for the whole suite after this call returns.
        static int argc = 1;
        static char name[] = "editor_ui_tests";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp);
        if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
            return;
        s_frame = new wxFrame(nullptr, wxID_ANY, "test", wxDefaultPosition, wxSize(600, 400));
        s_frame->Show();
        s_ready = true;
    }
    // The frame is destroyed first. OnExit and cleanup run only when start-up succeeded.
    static void TearDownTestSuite() {
        if (s_frame)
            s_frame->Destroy();
        s_frame = nullptr;
        if (s_ready) {
            wxTheApp->OnExit();
            wxEntryCleanup();
        }
        s_ready = false;
    }

    void SetUp() override {
        if (!s_ready)
            GTEST_SKIP() << "no X display";
        m_ctrl = new wxStyledTextCtrl(s_frame, wxID_ANY);
        // The adapter holds the control, so TearDown resets the adapter before destroying the
        // control.
        m_buffer = std::make_unique<ScintillaTextBuffer>(*m_ctrl);
    }
    void TearDown() override {
        m_buffer.reset();
        if (m_ctrl)
            m_ctrl->Destroy();
    }

    // After ClearAll, AddText inserts at position 0. The selection is then put back to 0 so the
    // caret matches the memory buffer built from the same text.
    void Load(const std::string& text) {
        m_ctrl->ClearAll();
        m_buffer->AddText(text);
        m_buffer->SetSelection(0, 0);
    }

    // Everything the algorithms read about the text, as one string for comparison.
    static std::string Describe(const TextBuffer& b) {
        std::ostringstream out;
        out << "len=" << b.Length() << " lines=" << b.LineCount() << " sel=" << b.SelectionStart()
            << "," << b.SelectionEnd() << " caret=" << b.CurrentPos() << "\n";
        // Lines run from -1 to LineCount and positions from -1 to Length, so out-of-range queries
        // on both sides must give the same answers.
        for (int line = -1; line <= b.LineCount(); ++line)
            out << line << ": start=" << b.PositionFromLine(line)
                << " end=" << b.LineEndPosition(line) << " length=" << b.LineLength(line) << "\n";
        for (int pos = -1; pos <= b.Length(); ++pos)
            out << int(static_cast<unsigned char>(b.CharAt(pos))) << "/" << b.LineFromPosition(pos)
                << " ";
        // The range reaches 5 bytes past each end to compare how both clamp it.
        out << "\n" << b.GetTextRange(-5, b.Length() + 5);
        return out.str();
    }

    static wxFrame* s_frame;
    static bool s_ready;
    wxStyledTextCtrl* m_ctrl = nullptr;
    std::unique_ptr<ScintillaTextBuffer> m_buffer;
};

wxFrame* ScintillaBufferTest::s_frame = nullptr;
bool ScintillaBufferTest::s_ready = false;

// Each step edits the memory buffer and then the adapter, and full descriptions are compared after
// every step. The steps run in order on texts that change together, so a difference shows at the
// first step that causes it.
TEST_F(ScintillaBufferTest, EditsAndQueriesMatchTheMemoryBuffer) {
    struct Step {
        const char* name;
        std::function<void(TextBuffer&)> edit;
    };
    const Step steps[] = {
        {"loaded", [](TextBuffer&) {}},
        {"insert with NUL before caret",
         [](TextBuffer& b) {
             // The caret at 5 lies after the insertion point 3, so both must move it alike for
             // five inserted bytes holding a NUL and a CR LF.
             b.SetSelection(5, 5);
             b.InsertText(3, std::string("a\0\r\nb", 5));
         }},
        {"insert at caret", [](TextBuffer& b) { b.InsertText(b.CurrentPos(), "\xa4\n"); }},
        {"delete across a CR LF", [](TextBuffer& b) { b.DeleteRange(12, 3); }},
        {"delete past the end", [](TextBuffer& b) { b.DeleteRange(b.Length() - 2, 50); }},
        {"replace a backwards selection",
         [](TextBuffer& b) {
             // The anchor 20 lies after the caret 14, so the replaced range must be the same
             // whichever end is given first.
             b.SetSelection(20, 14);
             b.ReplaceSelection(std::string("X\0Y\r", 4));
         }},
        {"add text at the caret", [](TextBuffer& b) { b.AddText("\xe9\xe9"); }},
        {"selection clamped", [](TextBuffer& b) { b.SetSelection(-4, b.Length() + 9); }},
        {"empty text", [](TextBuffer& b) { b.ClearAll(); }},
    };
    MemoryTextBuffer expected(kMixedText);
    Load(kMixedText);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.edit(expected);
        step.edit(*m_buffer);
        EXPECT_EQ(Describe(*m_buffer), Describe(expected));
    }
}

// Both buffers are coloured, bytes 3 to 8 get the spelling bit, and the whole text is coloured
// again. The bit must survive colouring in the adapter, which keeps it in an indicator rather than
// in the style bytes, and StyleAt must still report it.
TEST_F(ScintillaBufferTest, ColouringKeepsTheSpellingBitInTheComponentsIndicator) {
    MemoryTextBuffer expected(kMixedText);
    Load(kMixedText);
    auto styles = [](const TextBuffer& b) {
        std::string s;
        for (int pos = 0; pos < b.Length(); ++pos)
            s += char(b.StyleAt(pos));
        return s;
    };
    for (TextBuffer* b : std::initializer_list<TextBuffer*>{&expected, m_buffer.get()}) {
        OnStyleNeeded(*b, -1, "/docs/a.tex");
        // Mark a word as misspelled over a style boundary, then colour it again.
        b->StartStyling(3, kIndicatorSpelling);
        b->SetStyling(6, kIndicatorSpelling);
        ColourTexLines(*b, 0, b->LineCount() - 1);
    }
    EXPECT_EQ(m_buffer->EndStyled(), expected.EndStyled());
    EXPECT_EQ(styles(*m_buffer), styles(expected));
    EXPECT_EQ(m_buffer->StyleAt(4) & kIndicatorSpelling, kIndicatorSpelling);

    // Clearing only the spelling bit leaves the styles alone.
    for (TextBuffer* b : std::initializer_list<TextBuffer*>{&expected, m_buffer.get()}) {
        // Only the spelling bit is in the mask, so writing 0 over the whole text clears that bit
        // and keeps the colouring styles.
        b->StartStyling(0, kIndicatorSpelling);
        b->SetStyling(b->Length(), 0);
    }
    EXPECT_EQ(styles(*m_buffer), styles(expected));
    EXPECT_EQ(m_buffer->StyleAt(4) & kIndicatorSpelling, 0);
}

// Both end values start at -7, so they compare equal only if both searches set end alike or both
// leave it untouched.
TEST_F(ScintillaBufferTest, FindTextMatchesTheMemoryBuffer) {
    const std::string text = "Caf\xe9 cafe CAFE\r\ncafeteria \xe9t\xe9 cafe";
    struct Case {
        int minPos, maxPos;
        std::string what;
        int flags;
    };
    const Case cases[] = {
        {0, 100, "cafe", 0},
        {0, 100, "cafe", kFindMatchCase},
        {6, 100, "cafe", kFindWholeWord},
        {17, 100, "cafe", kFindWholeWord | kFindMatchCase},
        {100, 0, "cafe", 0},              // backwards: the last match first
        {11, 0, "cafe", kFindWholeWord},  // backwards from inside the text
        {0, 100, "\xe9t\xe9", 0},         // bytes that are not UTF-8
        {0, 100, "caf\xe9", kFindMatchCase},
        {0, 100, "missing", 0},
    };
    MemoryTextBuffer expected(text);
    Load(text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + " from " + std::to_string(c.minPos));
        int endExpected = -7, endActual = -7;
        EXPECT_EQ(m_buffer->FindText(c.minPos, c.maxPos, c.what, c.flags, &endActual),
                  expected.FindText(c.minPos, c.maxPos, c.what, c.flags, &endExpected));
        EXPECT_EQ(endActual, endExpected);
    }
}

TEST_F(ScintillaBufferTest, BookmarkFollowsItsLineAsInTheMemoryBuffer) {
    const std::string text = "one\ntwo\nthree\nfour\n";
    MemoryTextBuffer expected(text);
    Load(text);
    ScriptedPrompter prompter;
    for (TextBuffer* b : std::initializer_list<TextBuffer*>{&expected, m_buffer.get()}) {
        TexCommands commands(*b, prompter);
        b->SetSelection(10, 10);  // "three", column 2
        commands.SetBookmark();
        b->InsertText(0, "zero\n\n");               // the marker moves down two lines
        b->DeleteRange(b->PositionFromLine(5), 5);  // "four" and its line end
        b->SetSelection(0, 0);
        commands.JumpToBookmark();
    }
    EXPECT_EQ(m_buffer->MarkerNext(0, kBookmarkMask), expected.MarkerNext(0, kBookmarkMask));
    EXPECT_EQ(m_buffer->MarkerNext(0, kBookmarkMask), 4);
    EXPECT_EQ(m_buffer->CurrentPos(), expected.CurrentPos());
}

// The bytes step by 7 modulo 256 over 9000 bytes; since 7 and 256 share no factor, every byte
// value appears. Opening strips the two trailing Control-Z bytes and says so, and marks the
// document modified because the text no longer equals the file. Saving must write back exactly the
// bytes before the Control-Z and clear the modified flag.
TEST_F(ScintillaBufferTest, DocumentRoundTripsEveryByteThroughTheComponent) {
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 9000; ++i)
        bytes += char((i * 7) % 256);
    bytes += "\r\n";
    const std::string path = dir.str() + "/all.tex";
    std::ofstream(path, std::ios::binary) << bytes << "\x1a\x1a";

    ScriptedPrompter prompter;
    prompter.Expect("Trailing Control-Z characters have been stripped\nfrom file " + path);
    TexDocument doc(*m_buffer, prompter);
    ASSERT_TRUE(doc.Open(path));
    EXPECT_TRUE(m_ctrl->GetModify());
    ASSERT_TRUE(doc.Save(path));
    EXPECT_FALSE(m_ctrl->GetModify());
    std::ifstream in(path, std::ios::binary);
    std::ostringstream saved;
    saved << in.rdbuf();
    // Comparing with == keeps a failure from printing both 9000-byte strings.
    EXPECT_TRUE(saved.str() == bytes) << "the saved file differs from the loaded bytes";
    EXPECT_TRUE(prompter.AllAnswered());
}

// With the custom order the list keeps the order given, so \begin{ is entry 0 even though
// \baselineskip would sort first. Completing replaces the 3 typed bytes "\be" before caret 5 with
// it.
TEST_F(ScintillaBufferTest, CompletionListKeepsTheFileOrder) {
    m_ctrl->SendMsg(2660, wxSTC_ORDER_CUSTOM);  // as the editor view sets it up
    Load("x \\be");
    m_buffer->SetSelection(5, 5);
    m_buffer->ShowCompletion(3, "\\begin{ \\bf \\baselineskip");
    ASSERT_TRUE(m_ctrl->AutoCompActive());
    EXPECT_EQ(m_ctrl->AutoCompGetCurrent(), 0);
    m_ctrl->AutoCompComplete();
    EXPECT_EQ(m_buffer->GetTextRange(0, m_buffer->Length()), "x \\begin{");
}

}  // namespace
