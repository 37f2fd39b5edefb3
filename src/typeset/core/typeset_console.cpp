/*
 * Keeps the Output bar's text with an index of where each line starts, so the prompt watch and the
 * run analysis can read lines back by number without asking the pane. Write and Clear bring
 * program output in, and every change to the text is mirrored into the ConsoleView once one is
 * set. Type collects what the user types for the running typesetter: it echoes it into the same
 * text and sends it as a line on Enter. The constructor, Write and Clear stamp the output time
 * from the injected clock for the prompt watch.
 */
#include "typeset/core/typeset_console.h"

#include <chrono>

namespace quire::typeset {

int64_t SteadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TypesetConsole::TypesetConsole(platform::ProcessList& processes, Clock clock)
    : m_processes(processes), m_clock(std::move(clock)) {
    // The silence count starts at construction, so a console that never got output still has a
    // defined last-output time.
    m_lastOutput = m_clock();
}

void TypesetConsole::SetView(ConsoleView* view) {
    // A view attached late is first filled with the text gathered so far, so the pane and m_text
    // hold the same bytes.
    m_view = view;
    if (m_view && !m_text.empty())
        m_view->Append(m_text);
}

void TypesetConsole::Write(std::string_view text) {
    if (m_view) {
        m_view->ShowBar();
        // The pane takes the focus only while a typesetter runs, so the user can answer an engine
        // prompt by typing; output of other programs only shows the bar.
        if (m_processes.TypesetterRunning())
            m_view->FocusPane();
    }
    Append(text);
    m_lastOutput = m_clock();
}

void TypesetConsole::Clear() {
    m_text.clear();
    // One start at offset 0 remains: an empty console counts as one empty line.
    m_lineStarts.assign(1, 0);
    if (m_view)
        m_view->ClearText();
    m_armed = true;
    m_lastOutput = m_clock();
}

void TypesetConsole::Append(std::string_view text) {
    if (text.empty())
        return;
    for (char c : text) {
        size_t pos = m_text.size();
        m_text += c;
        if (c == '\r') {
            m_lineStarts.push_back(pos + 1);
        } else if (c == '\n') {
            if (pos > 0 && m_text[pos - 1] == '\r' && m_lineStarts.back() == pos)
                m_lineStarts.back() = pos + 1;  // "\r\n" is one line end
            else
                m_lineStarts.push_back(pos + 1);
        }
    }
    if (m_view)
        m_view->Append(text);
}

// Drops starts that now lie past the end, then restores the start that a lone "\r" needs. Example:
// "a\r\n" has starts [0,3]; removing the "\n" leaves "a\r", pops 3 and pushes 2, the same as
// appending "a\r".
void TypesetConsole::RemoveLastByte() {
    if (m_text.empty())
        return;
    m_text.pop_back();
    size_t size = m_text.size();
    while (m_lineStarts.size() > 1 && m_lineStarts.back() > size)
        m_lineStarts.pop_back();
    if (size > 0 && m_text.back() == '\r' && m_lineStarts.back() != size)
        m_lineStarts.push_back(size);
    if (m_view)
        m_view->RemoveLast(1);
}

std::string TypesetConsole::Line(int n) const {
    if (n < 0 || n >= LineCount())
        return {};
    size_t start = m_lineStarts[size_t(n)];
    // The last line runs to the end of the text; the others end at the next start, so their line
    // end is included and stripped below.
    size_t end = size_t(n) + 1 < m_lineStarts.size() ? m_lineStarts[size_t(n) + 1] : m_text.size();
    std::string line = m_text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

std::vector<std::pair<int, std::string>> TypesetConsole::LastLines(int count) const {
    std::vector<std::pair<int, std::string>> out;
    // Walks back from the caret line; a count of 0 or less gives an empty list.
    for (int n = LastLineNumber(); n >= 0 && int(out.size()) < count; --n)
        out.emplace_back(n, Line(n));
    return out;
}

void TypesetConsole::SelectLine(int n) {
    if (m_view && n >= 0 && n < LineCount())
        m_view->SelectLine(n);
}

void TypesetConsole::ShowAndFocus() {
    if (m_view) {
        m_view->ShowBar();
        m_view->FocusPane();
    }
}

platform::PipeProcess* TypesetConsole::RunningEngine() const {
    for (const auto& p : m_processes.Processes())
        if (p->IsTypesetter() && p->IsRunning())
            return p.get();
    return nullptr;
}

void TypesetConsole::Type(char c) {
    platform::PipeProcess* engine = RunningEngine();
    if (!engine)
        return;
    // Backspace only takes back characters still in the pending line, so engine output and lines
    // already sent can't be erased this way.
    if (c == '\b') {
        if (!m_pending.empty()) {
            m_pending.pop_back();
            RemoveLastByte();
        }
        return;
    }
    if (c == '\r' || c == '\n') {
        // The engine gets the line with "\r\n", but the echo is a single "\n"; pending is emptied
        // so the next line starts fresh.
        m_pending += "\r\n";
        engine->Write(m_pending);
        m_pending.clear();
        Append("\n");
        return;
    }
    if (static_cast<unsigned char>(c) < ' ' || c == '\x7f')
        return;
    m_pending += c;
    Append(std::string_view(&c, 1));
}

void TypesetConsole::OnKeyDown(Key key, bool wholeTextSelected) {
    if (key == Key::Escape) {
        if (m_cancel)
            m_cancel();
        return;
    }
    // Unlike Clear, this leaves the prompt watch, the output time and the pending line as they
    // are.
    if (wholeTextSelected) {
        m_text.clear();
        m_lineStarts.assign(1, 0);
        if (m_view)
            m_view->ClearText();
    }
}

}  // namespace quire::typeset
