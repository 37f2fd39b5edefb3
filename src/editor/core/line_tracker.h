#pragma once
// One "already spell-checked" flag per line, kept aligned with the text as
// lines are inserted and removed.

#include <cstdint>
#include <vector>

#include "platform/console_sink.h"

namespace quire::editor {

/// The per-line flags of the background spell checker.
class LineTracker {
public:
    /// Number of lines tracked.
    int Size() const { return static_cast<int>(m_flags.size()); }
    /// True when the line is tracked and its flag is set.
    bool IsChecked(int line) const;
    /// Sets or clears the flag of a tracked line.
    void SetChecked(int line, bool checked = true);
    /// Tracks exactly lineCount lines; new flags start cleared.
    void Resize(int lineCount);
    /// Clears every flag.
    void Reset();
    /// Follows an insertion or deletion on line with linesAdded lines (< 0: removed).
    void OnModified(int line, int linesAdded, platform::ConsoleSink& console);

private:
    std::vector<uint8_t> m_flags;
};

}  // namespace quire::editor
