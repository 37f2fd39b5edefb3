#pragma once
// The typeset console: the text of the "Output" bar, kept here so that the
// prompt watch and the run analysis can read its lines, the line the user
// is typing to the engine, and the prompt watch's state. The wx pane is a
// ConsoleView that shows what this object tells it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console_sink.h"
#include "platform/process.h"

namespace quire::typeset {

/// The Output bar's read-only text pane as the console drives it.
class ConsoleView {
public:
    virtual ~ConsoleView() = default;
    /// Appends text verbatim (NUL bytes too) at the end, moves the caret there and scrolls.
    virtual void Append(std::string_view text) = 0;
    /// Removes the last bytes of the text.
    virtual void RemoveLast(size_t bytes) = 0;
    /// Empties the pane.
    virtual void ClearText() = 0;
    /// Selects the whole 0-based line and scrolls it into view.
    virtual void SelectLine(int line) = 0;
    /// Shows the Output bar when it is hidden.
    virtual void ShowBar() = 0;
    /// Gives the pane the keyboard focus.
    virtual void FocusPane() = 0;
};

/// Milliseconds of a monotonic clock.
using Clock = std::function<int64_t()>;
/// The steady clock in milliseconds.
int64_t SteadyMilliseconds();

class TypesetConsole final : public platform::ConsoleSink {
public:
    /// The prompt watch looks at the console after this much silence.
    static constexpr int64_t kQuietMs = 500;

    /// processes is where typed lines find the running engine.
    explicit TypesetConsole(platform::ProcessList& processes, Clock clock = SteadyMilliseconds);

    /// The pane that shows the text (nullptr: none yet).
    void SetView(ConsoleView* view);
    /// Called by Escape in the pane (the typeset controller's cancel).
    void SetCancelHandler(std::function<void()> cancel) { m_cancel = std::move(cancel); }

    /// Appends text: shows the bar, focuses the pane while a typesetter runs, and notes the
    /// time of the output.
    void Write(std::string_view text) override;
    /// Empties the console, arms the prompt watch and notes the time (the start of a run).
    void Clear() override;

    /// The whole text.
    const std::string& Text() const { return m_text; }
    /// Number of lines (line ends are "\n", "\r\n" and a lone "\r", as in the pane).
    int LineCount() const { return int(m_lineStarts.size()); }
    /// The line holding the caret: the last one.
    int LastLineNumber() const { return LineCount() - 1; }
    /// Line n (0-based) without its line end; "" out of range.
    std::string Line(int n) const;
    /// The last count lines with their numbers, the last one first.
    std::vector<std::pair<int, std::string>> LastLines(int count) const;
    /// Selects line n in the pane.
    void SelectLine(int n);
    /// Shows the bar and focuses the pane.
    void ShowAndFocus();

    bool PromptWatchArmed() const { return m_armed; }
    void DisarmPromptWatch() { m_armed = false; }
    /// Arms the watch without clearing (a run that keeps the messages before it).
    void ArmPromptWatch() { m_armed = true; }
    /// Time of the last Write or Clear.
    int64_t LastOutputTime() const { return m_lastOutput; }
    int64_t Now() const { return m_clock(); }

    /// A keystroke for the engine: Backspace (8) takes back the last typed character, CR or
    /// LF sends the typed line with "\r\n", other control characters are ignored, anything
    /// else is added to the line and echoed. Nothing happens while no engine runs.
    void Type(char c);
    /// The characters typed since the last Enter.
    const std::string& PendingLine() const { return m_pending; }

    /// Keys of the pane.
    enum class Key { Escape, Backspace, Delete };
    /// Escape cancels typesetting; Backspace and Delete clear the pane when its whole text is
    /// selected and otherwise delete nothing. The characters of Backspace and of every other
    /// key then arrive through OnChar.
    void OnKeyDown(Key key, bool wholeTextSelected);
    /// A character typed in the pane.
    void OnChar(char c) { Type(c); }

private:
    void Append(std::string_view text);
    void RemoveLastByte();
    platform::PipeProcess* RunningEngine() const;

    platform::ProcessList& m_processes;
    Clock m_clock;
    ConsoleView* m_view = nullptr;
    std::function<void()> m_cancel;
    std::string m_text;
    std::vector<size_t> m_lineStarts{0};
    std::string m_pending;
    bool m_armed = false;
    int64_t m_lastOutput = 0;
};

}  // namespace quire::typeset
