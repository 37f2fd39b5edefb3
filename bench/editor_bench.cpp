// Opening a 10 MB TeX source and colouring it: the first screen after opening,
// and a full colouring pass. Runs on the in-memory buffer always, and on a
// real editing component when an X display is available.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "editor/core/memory_text_buffer.h"
#include "editor/core/tex_colouring.h"
#include "editor/core/tex_document.h"

#ifdef QUIRE_BENCH_WITH_WX
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stc/stc.h>

#include "editor/ui/scintilla_buffer.h"
#endif

using namespace quire::editor;

namespace {

// Just over 10 MiB of text: LargeSource appends whole samples until it reaches this size, so the
// text always ends at the end of a sample.
constexpr size_t kTextSize = 10 * 1024 * 1024;
// The number of lines counted as one screen: ScreenEnd ends this many lines below the first
// visible line.
constexpr int kScreenLines = 60;

// Answers every message and question with kOk and every input box or file dialog with no value,
// and beeps silently, so loading the document never waits for a user.
class SilentPrompter final : public quire::platform::Prompter {
public:
    int MessageBox(const std::string&, const std::string&, quire::platform::Buttons,
                   quire::platform::Icon) override {
        return quire::platform::kOk;
    }
    int AskWithDontAsk(const std::string&, const std::string&, quire::platform::Buttons,
                       bool&) override {
        return quire::platform::kOk;
    }
    std::optional<std::string> InputBox(const std::string&, const std::string&,
                                        const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> OpenFileDialog(const quire::platform::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> SaveFileDialog(const quire::platform::FileDialogRequest&) override {
        return std::nullopt;
    }
    void Beep() override {}
};

// A LaTeX sample repeated up to 10 MB.
const std::string& LargeSource() {
    // Built on the first call only and held in a function-local static, so every later call and
    // every benchmark shares the same string.
    static const std::string text = [] {
        const std::string sample =
            "\\section{Results}\\label{sec:results}\n"
            "We compare the methods of \\cite{knuth84,lamport94} in Table~\\ref{tab:main}; the\n"
            "error $e_n = \\sum_{k=1}^{n} |x_k - \\hat{x}_k|^2$ falls as $n^{-1/2}$ % checked "
            "twice\n"
            "\\begin{itemize}\n"
            "  \\item \\emph{first}: 50\\% faster \\& smaller, see \\eqref{eq:bound};\n"
            "  \\item second, with \\{braces\\} and \\$ signs.\n"
            "\\end{itemize}\n"
            "\\begin{figure}[htbp]\\centering\n"
            "  \\includegraphics[width=0.8\\textwidth]{plots/results.pdf}\n"
            "  \\caption{Convergence of the three methods.}\n"
            "\\end{figure}\n"
            "\n";
        std::string s;
        // Reserving one extra sample covers the last append, which may pass kTextSize by up to one
        // sample, so the loop never reallocates.
        s.reserve(kTextSize + sample.size());
        while (s.size() < kTextSize)
            s += sample;
        return s;
    }();
    return text;
}

int ScreenEnd(const TextBuffer& b) {
    const int line = std::min(b.FirstVisibleLine() + kScreenLines, b.LineCount() - 1);
    return b.PositionFromLine(line);
}

void OpenAndColourFirstScreen(TextBuffer& buffer) {
    SilentPrompter prompter;
    TexDocument doc(buffer, prompter);
    std::istringstream in(LargeSource());
    doc.Load(in, "/bench/large.tex");
    // Colours up to the end of the first screen through the same entry point the component's
    // style-needed handler uses.
    OnStyleNeeded(buffer, ScreenEnd(buffer), "/bench/large.tex");
}

void ColourEverything(TextBuffer& buffer) {
    // Colours from the first line to the last, with no screen limit.
    ColourTexLines(buffer, 0, buffer.LineCount() - 1);
}

void BM_Memory_OpenAndColourFirstScreen(benchmark::State& state) {
    for (auto _ : state) {
        // A new buffer in each iteration means every load starts from empty text, with no
        // colouring left from the previous iteration.
        MemoryTextBuffer buffer;
        OpenAndColourFirstScreen(buffer);
        // Reading the styled end keeps the work from being optimised away.
        benchmark::DoNotOptimize(buffer.EndStyled());
    }
    // Counts one full source per iteration, so the report gives bytes per second of text opened.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(LargeSource().size()));
}
BENCHMARK(BM_Memory_OpenAndColourFirstScreen)->Unit(benchmark::kMillisecond);

void BM_Memory_FullColouring(benchmark::State& state) {
    // The text is loaded once, before the loop, so the timed work is only the colouring pass,
    // repeated over the same buffer.
    MemoryTextBuffer buffer(LargeSource());
    for (auto _ : state) {
        ColourEverything(buffer);
        benchmark::DoNotOptimize(buffer.EndStyled());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(LargeSource().size()));
}
BENCHMARK(BM_Memory_FullColouring)->Unit(benchmark::kMillisecond);

#ifdef QUIRE_BENCH_WITH_WX

// The component set up as the editor view sets it up for colouring.
struct Component {
    wxFrame* frame = nullptr;
    wxStyledTextCtrl* ctrl = nullptr;
    // Made from ctrl in the constructor; it refers to a control that the frame owns as its child.
    std::unique_ptr<ui::ScintillaTextBuffer> buffer;
    Component() {
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(900, 1000));
        ctrl = new wxStyledTextCtrl(frame, wxID_ANY);
        // With the container lexer, the control leaves colouring to the application and asks for
        // it through style-needed events, which the handler bound below answers.
        ctrl->SetLexer(wxSTC_LEX_CONTAINER);
        // Limits the control's modification events to insertions and deletions.
        ctrl->SetModEventMask(wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT);
        ctrl->SetLayoutCache(wxSTC_CACHE_NONE);
        ctrl->SetWrapMode(wxSTC_WRAP_WORD);
        buffer = std::make_unique<ui::ScintillaTextBuffer>(*ctrl);
        // Each style-needed event colours up to the position the control reports, through the same
        // OnStyleNeeded call that the in-memory benchmark makes directly.
        ctrl->Bind(wxEVT_STC_STYLENEEDED, [this](wxStyledTextEvent& e) {
            OnStyleNeeded(*buffer, e.GetPosition(), "/bench/large.tex");
        });
        frame->Show();
        // Lets pending events run, so the frame is shown before any timing starts.
        wxTheApp->Yield();
    }
    // Destroying the frame also destroys the control, its child.
    ~Component() { frame->Destroy(); }
};

// Starts wxWidgets at most once per process and caches the result. Without DISPLAY it returns
// false before touching wx, and the component benchmarks then skip with an error.
bool DisplayReady() {
    static const bool ready = [] {
        if (!std::getenv("DISPLAY"))
            return false;
        static int argc = 1;
        static char name[] = "editor_bench";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp);
        return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }();
    return ready;
}

void BM_Component_OpenAndShowFirstScreen(benchmark::State& state) {
    if (!DisplayReady()) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state) {
        // Building the window is left out of the timing; only loading, colouring and the first
        // paint are timed.
        state.PauseTiming();
        auto c = std::make_unique<Component>();
        state.ResumeTiming();
        OpenAndColourFirstScreen(*c->buffer);
        // The first paint of the window, as the user sees it.
        c->ctrl->Refresh();
        c->ctrl->Update();
        benchmark::DoNotOptimize(c->ctrl->GetEndStyled());
        // Tearing down the window is left out of the timing as well.
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(LargeSource().size()));
}
// Limited to five iterations, because each one loads 10 MB into a real window.
BENCHMARK(BM_Component_OpenAndShowFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Component_FullColouring(benchmark::State& state) {
    if (!DisplayReady()) {
        state.SkipWithError("no X display");
        return;
    }
    Component c;
    // The text is added once; each iteration colours the whole of it again.
    c.buffer->AddText(LargeSource());
    for (auto _ : state) {
        ColourEverything(*c.buffer);
        benchmark::DoNotOptimize(c.ctrl->GetEndStyled());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(LargeSource().size()));
}
BENCHMARK(BM_Component_FullColouring)->Unit(benchmark::kMillisecond)->Iterations(3);

#endif

}  // namespace

BENCHMARK_MAIN();
