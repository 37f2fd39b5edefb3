/*
 * Keeps one byte flag per line and keeps the flags aligned with the text: the edited line loses
 * its flag, inserted lines get cleared flags after it, and removed lines take their flags with
 * them.
 */
#include "editor/core/line_tracker.h"

#include <algorithm>

namespace quire::editor {

bool LineTracker::IsChecked(int line) const {
    return line >= 0 && line < Size() && m_flags[line];
}

void LineTracker::SetChecked(int line, bool checked) {
    if (line >= 0 && line < Size())
        m_flags[line] = checked ? 1 : 0;
}

void LineTracker::Resize(int lineCount) {
    m_flags.resize(std::max(lineCount, 0), 0);
}

void LineTracker::Reset() {
    std::fill(m_flags.begin(), m_flags.end(), 0);
}

void LineTracker::OnModified(int line, int linesAdded, platform::ConsoleSink& console) {
    if (m_flags.empty() || line < 0 || line >= Size())
        return;
    m_flags[line] = 0;
    if (linesAdded > 0) {
        m_flags.insert(m_flags.begin() + line + 1, linesAdded, 0);
    } else if (linesAdded < 0) {
        // Lines line+1 .. line-linesAdded went away; the range must lie inside.
        const int end = line - linesAdded + 1;
        if (end <= Size())
            m_flags.erase(m_flags.begin() + line + 1, m_flags.begin() + end);
        else
            console.Write("bad linetracker notify, recovering...\n");
    }
}

}  // namespace quire::editor
