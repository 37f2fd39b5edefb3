// The background spell check of a 10 MB TeX source while the user types: one idle check
// after a change (the changed line looked up again), an idle check with nothing to do, and
// the first check of a screen. Uses the spelling program staged in the program directory.

#include <benchmark/benchmark.h>

#include <string>

#include "editor/core/line_tracker.h"
#include "editor/core/memory_text_buffer.h"
#include "platform/console_sink.h"
#include "platform/prompter.h"
#include "spell/core/proofer.h"
#include "spell/core/spell_checks.h"

using namespace quire;

namespace {

// Just over 10 MiB of text: LargeSource appends whole samples until it reaches this size.
constexpr size_t kTextSize = 10 * 1024 * 1024;
// The number of lines each background pass checks, starting at Setup::first.
constexpr int kScreenLines = 60;

// Answers every message and question with kOk and every input box or file dialog with no value, so
// the spell service never waits for a user.
class SilentPrompter final : public platform::Prompter {
public:
    int MessageBox(const std::string&, const std::string&, platform::Buttons,
                   platform::Icon) override {
        return platform::kOk;
    }
    int AskWithDontAsk(const std::string&, const std::string&, platform::Buttons, bool&) override {
        return platform::kOk;
    }
    std::optional<std::string> InputBox(const std::string&, const std::string&,
                                        const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> OpenFileDialog(const platform::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> SaveFileDialog(const platform::FileDialogRequest&) override {
        return std::nullopt;
    }
    void Beep() override {}
};

// Discards everything written to it.
class NullConsole final : public platform::ConsoleSink {
public:
    void Write(std::string_view) override {}
    void Clear() override {}
};

// The sample includes prose lines with misspelt words, so each screen has words the spelling
// program accepts and words it rejects.
const std::string& LargeSource() {
    static const std::string text = [] {
        const std::string sample =
            "\\section{Results}\\label{sec:results}\n"
            "We compare the methods of \\cite{knuth84,lamport94} in Table~\\ref{tab:main}; the\n"
            "error $e_n = \\sum_{k=1}^{n} |x_k - \\hat{x}_k|^2$ falls as $n^{-1/2}$ % checked "
            "twice\n"
            "The resluts show that the new method is considerably faster than the old one,\n"
            "although its memory use grows with the size of the problem and the nubmer of\n"
            "iterations that the solver needs before it converges to the requested accuracy.\n"
            "\\begin{itemize}\n"
            "  \\item \\emph{first}: 50\\% faster \\& smaller, see \\eqref{eq:bound};\n"
            "  \\item second, with \\{braces\\} and \\$ signs.\n"
            "\\end{itemize}\n"
            "\n";
        std::string s;
        s.reserve(kTextSize + sample.size());
        while (s.size() < kTextSize)
            s += sample;
        return s;
    }();
    return text;
}

// Gives each benchmark its own spell service, text, line tracker and proofer. Ready must succeed
// before the proofer or first is used, because Ready creates the proofer and chooses the screen.
struct Setup {
    SilentPrompter prompter;
    NullConsole console;
    spell::SpellService service{
        spell::SpellSetup{QUIRE_STAGE_DIR "/", QUIRE_STAGE_DIR "/", "/nonexistent/", {}}, prompter,
        console};
    // Holds its own copy of the 10 MB text, so one benchmark's edits never reach another.
    editor::MemoryTextBuffer buffer{LargeSource()};
    editor::LineTracker tracker;
    std::unique_ptr<spell::Proofer> proofer;
    // The first line of the checked screen, set by Ready.
    int first = 0;

    bool Ready(benchmark::State& state) {
        std::string failed;
        // Starts the spelling program with the american dictionary; if it fails, the benchmark is
        // marked with an error and nothing is timed.
        if (!service.Ensure("american", failed)) {
            state.SkipWithError("the spelling program does not start");
            return false;
        }
        proofer = std::make_unique<spell::Proofer>(service, spell::ProoferOptions{}, "");
        // Places the screen halfway down the text, covering lines first through first + 60.
        first = buffer.LineCount() / 2;
        // This untimed pass checks the whole screen, so every benchmark starts with all 60 lines
        // already checked.
        spell::BackgroundPass(buffer, tracker, *proofer, first, first + kScreenLines);
        return true;
    }
};

// Letters typed into a prose line of the screen (a word the program has not seen yet each
// time), then the idle check.
void BM_IdleCheckAfterTyping(benchmark::State& state) {
    Setup s;
    if (!s.Ready(state))
        return;
    // Moves down from the first screen line to the first line that begins with "The ". The typed
    // word goes in just after those four characters.
    int line = s.first;
    while (s.buffer.GetTextRange(s.buffer.PositionFromLine(line),
                                 s.buffer.PositionFromLine(line) + 4) != "The ")
        ++line;
    const int at = s.buffer.PositionFromLine(line) + 4;
    int typed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // From the second iteration on, removes the four characters typed last time, so the line
        // keeps the same length.
        if (typed > 0)
            s.buffer.DeleteRange(at, 4);
        // Builds three letters from the count in base 26, lowest digit first, then a space. For
        // example, 0 gives "aaa ", 1 gives "baa " and 27 gives "bba "; no word repeats for 17,576
        // iterations.
        const std::string word = {char('a' + typed % 26), char('a' + typed / 26 % 26),
                                  char('a' + typed / 676 % 26), ' '};
        s.buffer.InsertText(at, word);
        ++typed;
        // Marks the edited line as changed, so the next pass looks it up again.
        s.tracker.OnModified(line, 0, s.console);
        state.ResumeTiming();
        // Only the background pass is timed.
        const int checked =
            spell::BackgroundPass(s.buffer, s.tracker, *s.proofer, s.first, s.first + kScreenLines);
        benchmark::DoNotOptimize(checked);
    }
}
BENCHMARK(BM_IdleCheckAfterTyping)->Unit(benchmark::kMicrosecond);

// Every visible line already checked.
void BM_IdleCheckNothingToDo(benchmark::State& state) {
    Setup s;
    if (!s.Ready(state))
        return;
    for (auto _ : state) {
        // Nothing changes between passes, so each timed pass finds every line already checked.
        const int checked =
            spell::BackgroundPass(s.buffer, s.tracker, *s.proofer, s.first, s.first + kScreenLines);
        benchmark::DoNotOptimize(checked);
    }
}
BENCHMARK(BM_IdleCheckNothingToDo)->Unit(benchmark::kMicrosecond);

// A whole screen checked again (scrolled back, or after Add or Ignore All): the program's
// verdicts are known.
void BM_IdleCheckWholeScreenAgain(benchmark::State& state) {
    Setup s;
    if (!s.Ready(state))
        return;
    for (auto _ : state) {
        // Reset forgets which lines were checked, so each pass checks all 60 lines again. The
        // spelling program keeps running between passes.
        s.tracker.Reset();
        const int checked =
            spell::BackgroundPass(s.buffer, s.tracker, *s.proofer, s.first, s.first + kScreenLines);
        benchmark::DoNotOptimize(checked);
    }
}
BENCHMARK(BM_IdleCheckWholeScreenAgain)->Unit(benchmark::kMillisecond);

// A whole screen seen for the first time by a freshly started program.
void BM_IdleCheckWholeScreenFirstTime(benchmark::State& state) {
    Setup s;
    if (!s.Ready(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        // Restarting the program, untimed, means each timed pass is the first that this program
        // instance has seen.
        s.service.Stop();
        std::string failed;
        s.service.Ensure("american", failed);
        s.tracker.Reset();
        state.ResumeTiming();
        const int checked =
            spell::BackgroundPass(s.buffer, s.tracker, *s.proofer, s.first, s.first + kScreenLines);
        benchmark::DoNotOptimize(checked);
    }
}
BENCHMARK(BM_IdleCheckWholeScreenFirstTime)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
