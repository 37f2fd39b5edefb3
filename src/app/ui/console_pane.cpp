/*
 * Hosts the Output bar's read-only styled text control and connects it to a TypesetConsole in both
 * directions. The console calls the ConsoleView methods to write, trim, clear, select and show,
 * and the pane turns key presses into console key and character calls. The pane registers itself
 * with the console when it is built and unregisters in its destructor, so the console is not left
 * pointing at a destroyed pane. Each appended piece is also mirrored to a trace file when
 * QUIRE_CONSOLE_TRACE is set.
 */
#include "app/ui/console_pane.h"

#include <wx/sizer.h>
#include <wx/stc/stc.h>

#include <cstdlib>
#include <fstream>

#include "platform/ui/wx_prompter.h"

namespace quire::app {

namespace {

// Appends what the pane shows to the file QUIRE_CONSOLE_TRACE names (the GUI tests read the
// Output bar there).
void Trace(std::string_view text) {
    // The variable is read once per process, so changing it after the first call has no effect.
    static const char* path = std::getenv("QUIRE_CONSOLE_TRACE");
    if (!path || !*path)
        return;
    // The temporary stream is closed at the end of the statement, so each piece is in the file
    // when Append returns.
    std::ofstream(path, std::ios::app | std::ios::binary) << text;
}

}  // namespace

ConsolePane::ConsolePane(wxWindow* parent, typeset::TypesetConsole& console,
                         std::function<void()> showBar)
    : wxPanel(parent, wxID_ANY), m_console(console), m_showBar(std::move(showBar)) {
    m_text = new wxStyledTextCtrl(this, wxID_ANY);
    // The default style is set before StyleClearAll, which copies it to all other styles, so every
    // style uses the 9-point fixed-width font.
    m_text->StyleSetFont(wxSTC_STYLE_DEFAULT, wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE)));
    m_text->StyleClearAll();
    m_text->SetMarginWidth(1, 0);
    m_text->SetWrapMode(wxSTC_WRAP_WORD);
    // The user cannot type into the text; keys go to the console through the handlers bound below.
    m_text->SetReadOnly(true);
    m_text->SetName("Output");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_text, 1, wxEXPAND);
    SetSizer(sizer);
    m_text->Bind(wxEVT_KEY_DOWN, &ConsolePane::OnKeyDown, this);
    m_text->Bind(wxEVT_CHAR, &ConsolePane::OnChar, this);
    m_console.SetView(this);
}

ConsolePane::~ConsolePane() {
    m_console.SetView(nullptr);
}

void ConsolePane::Append(std::string_view text) {
    if (text.empty())
        return;
    // Read-only also blocks changes made by the program, so each change lifts it briefly.
    m_text->SetReadOnly(false);
    m_text->DocumentEnd();
    // AddTextRaw inserts the bytes as they are, without the wxString conversion AddText would
    // make.
    m_text->AddTextRaw(text.data(), int(text.size()));
    m_text->SetReadOnly(true);
    m_text->ScrollToEnd();
    Trace(text);
}

void ConsolePane::RemoveLast(size_t bytes) {
    int length = m_text->GetLength();
    // At most the whole text is removed; e.g. asked to drop 25 bytes of a 10-byte text it deletes
    // 10, and with an empty pane it does nothing.
    int count = int(std::min<size_t>(bytes, size_t(length)));
    if (count == 0)
        return;
    m_text->SetReadOnly(false);
    m_text->DeleteRange(length - count, count);
    m_text->SetReadOnly(true);
    m_text->DocumentEnd();
}

void ConsolePane::ClearText() {
    m_text->SetReadOnly(false);
    m_text->ClearAll();
    m_text->SetReadOnly(true);
}

void ConsolePane::SelectLine(int line) {
    // Out-of-range lines are ignored.
    if (line < 0 || line >= m_text->GetLineCount())
        return;
    int start = m_text->PositionFromLine(line);
    int end = m_text->GetLineEndPosition(line);
    m_text->EnsureVisible(line);
    m_text->SetSelection(start, end);
    m_text->ScrollToLine(std::max(0, line - m_text->LinesOnScreen() / 2));
}

void ConsolePane::ShowBar() {
    if (m_showBar)
        m_showBar();
}

void ConsolePane::FocusPane() {
    if (!m_text->HasFocus())
        m_text->SetFocus();
}

std::string ConsolePane::Contents() const {
    return platform::FromWx(m_text->GetText());
}

void ConsolePane::OnKeyDown(wxKeyEvent& event) {
    // Keys the console does not take go on to the control (caret movement, copying) and to
    // the frame's accelerators.
    bool whole = m_text->GetLength() > 0 && m_text->GetSelectionStart() == 0 &&
                 m_text->GetSelectionEnd() == m_text->GetLength();
    // whole is true only when the entire non-empty text is selected, and it goes to the console
    // with each editing key.
    switch (event.GetKeyCode()) {
        case WXK_ESCAPE:
            // A modified Escape goes on to the control and the frame's accelerators.
            if (event.HasAnyModifiers())
                break;
            m_console.OnKeyDown(typeset::TypesetConsole::Key::Escape, whole);
            return;
        case WXK_BACK:
            // Backspace is always reported as a key; only a plain Backspace is also sent as the
            // character '\b'.
            m_console.OnKeyDown(typeset::TypesetConsole::Key::Backspace, whole);
            if (event.HasAnyModifiers())
                break;
            m_console.OnChar('\b');
            return;
        case WXK_DELETE:
            // Delete is taken here whatever the modifiers, so it never reaches the control.
            m_console.OnKeyDown(typeset::TypesetConsole::Key::Delete, whole);
            return;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            // The control takes Enter as a command of its own and sends no character for it.
            if (event.HasAnyModifiers())
                break;
            // Enter, from either key, reaches the console as a carriage return.
            m_console.OnChar('\r');
            return;
        default:
            break;
    }
    event.Skip();
}

void ConsolePane::OnChar(wxKeyEvent& event) {
    // The Unicode value is used when there is one, else the key code.
    int code = event.GetUnicodeKey();
    if (code == WXK_NONE)
        code = event.GetKeyCode();
    // Only codes 1 to 255 without Ctrl or Alt become console characters; Ctrl shortcuts and wider
    // characters go on to the control and the frame.
    if (code > 0 && code < 256 && !event.ControlDown() && !event.AltDown()) {
        m_console.OnChar(char(code));
        return;
    }
    event.Skip();
}

}  // namespace quire::app
