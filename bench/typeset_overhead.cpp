// What one typeset run costs beyond the engine's own time: a one-page LaTeX
// document typeset through the controller (from the command to the end of
// the run analysis, the output pump polled every millisecond) against the
// same engine command run and drained directly. Both use the program's own
// LaTeX format, made first in a temporary program directory.
//
// usage: typeset_overhead [--benchmark_repetitions=N]
// The overhead is BM_TypesetRun minus BM_EngineAlone.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "app/core/data_paths.h"
#include "app/core/profile.h"
#include "app/core/settings.h"
#include "app/core/tex_environment.h"
#include "platform/config_store.h"
#include "platform/process.h"
#include "platform/prompter.h"
#include "typeset/core/pdf_viewer.h"
#include "typeset/core/typeset_console.h"
#include "typeset/core/typeset_controller.h"

namespace fs = std::filesystem;
using namespace quire;

namespace {

struct SilentPrompter : platform::Prompter {
    int MessageBox(const std::string&, const std::string&, platform::Buttons,
                   platform::Icon) override {
        return platform::kOk;
    }
    int AskWithDontAsk(const std::string&, const std::string&, platform::Buttons,
                       bool&) override {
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

// A program directory with the program's formats, and a controller over it.
struct Setup {
    std::string root, prog, doc;
    std::unique_ptr<platform::ConfigStore> store;
    std::unique_ptr<app::Profile> profile;
    std::unique_ptr<app::ConfigPaths> configPaths;
    std::unique_ptr<app::DataPaths> paths;
    app::Settings settings;
    platform::ProcessList processes;
    std::unique_ptr<typeset::TypesetConsole> console;
    SilentPrompter prompter;
    typeset::PdfViewer viewer;
    std::unique_ptr<typeset::TypesetController> controller;

    Setup() {
        char tmpl[] = "/tmp/quirebenchXXXXXX";
        root = mkdtemp(tmpl);
        prog = root + "/prog/";
        fs::create_directories(prog);
        fs::create_directories(root + "/home");
        const std::string stage = QUIRE_STAGE_DIR;
        for (const char* program : {"pdfetex", "tex"})
            fs::create_symlink(stage + "/" + program, prog + program);
        fs::create_directory_symlink(stage + "/texmf-dist", prog + "texmf-dist");
        fs::create_directory_symlink(stage + "/texmf-wyn", prog + "texmf-wyn");
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("HOME", (root + "/home").c_str(), 1);
        app::RemoveInheritedTexVariables();

        store = std::make_unique<platform::ConfigStore>(root + "/config");
        profile = std::make_unique<app::Profile>(*store);
        configPaths = std::make_unique<app::ConfigPaths>(*store);
        paths = std::make_unique<app::DataPaths>(prog, *profile, *configPaths);
        console = std::make_unique<typeset::TypesetConsole>(processes);
        paths->SetUp(prompter, *console);
        settings.SetInstallationDefaults(paths->DefaultTreeList(), prog, {});
        app::SetChildEnvironment(*paths, settings);
        controller = std::make_unique<typeset::TypesetController>(typeset::TypesetEnvironment{
            settings, *profile, *paths, processes, *console, prompter, viewer});
        controller->CheckFormatsAtStartup(false);
        controller->SelectFormat("latex");

        doc = root + "/docs/doc.tex";
        fs::create_directories(root + "/docs");
        std::ofstream(doc) << "\\documentclass{article}\n\\begin{document}\nOne page.\n"
                              "\\end{document}\n";
    }
    ~Setup() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

double ChildCpu() { rusage r{}; getrusage(RUSAGE_CHILDREN, &r); return r.ru_utime.tv_sec*1e3 + r.ru_utime.tv_usec/1e3 + r.ru_stime.tv_sec*1e3 + r.ru_stime.tv_usec/1e3; }
void BM_TypesetRun(benchmark::State& state) {
    Setup& s = Shared();
    double c0 = ChildCpu(); int iters = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (s.controller->Typeset(s.doc, "") != 0) {
            state.SkipWithError("the run was refused");
            break;
        }
        auto t1 = std::chrono::steady_clock::now();
        static int n = 0; bool show = ++n % 20 == 0;
        if (show) std::cerr << "start " << std::chrono::duration<double, std::milli>(t1 - t0).count() << "\n";
        while (true) {
            auto a = std::chrono::steady_clock::now();
            bool wasRunning = !s.processes.Processes().empty() && s.processes.Processes()[0]->IsRunning();
            s.controller->Idle(typeset::SteadyMilliseconds());
            auto b = std::chrono::steady_clock::now();
            if (show && std::chrono::duration<double, std::milli>(b - a).count() > 2) std::cerr << "idle " << std::chrono::duration<double, std::milli>(b - a).count() << " running=" << wasRunning << " at " << std::chrono::duration<double, std::milli>(a - t0).count() << "\n";
            if (show && wasRunning && !s.processes.Processes().empty() && !s.processes.Processes()[0]->IsRunning()) std::cerr << "exited at " << std::chrono::duration<double, std::milli>(b - t0).count() << "\n";
            if (s.processes.Processes().empty() && !s.controller->Running()) {
                if (show) std::cerr << "done at " << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() << "\n";
                break;
            }
            if (getenv("BENCH_WAIT") && !s.processes.Processes().empty()) s.processes.Processes()[0]->Wait(1); else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::cerr << "child cpu per run " << (ChildCpu() - c0) / std::max(1, int(state.iterations())) << "\n";
    if (s.console->Text().find("Typesetting was successful") == std::string::npos)
        state.SkipWithError("the run failed");
}

void BM_EngineAlone(benchmark::State& state) {
    Setup& s = Shared();
    if (s.controller->Run().commandLine.empty()) {
        s.controller->Typeset(s.doc, "");
        s.controller->WaitWhileRunning();
    }
    const std::string command = s.controller->Run().commandLine;
    const std::string folder = s.controller->Run().folder;
    double c0 = ChildCpu();
    for (auto _ : state) {
        platform::PipeProcess engine;
        engine.Start(command, folder,
                     {"KPATHSEA_DEBUG=32", "KPATHSEA_DEBUG_OUTPUT=" + s.root + "/kpathsea.log"});
        // Blocking reads to the end of the output, then the exit: no polling delay.
        std::string line;
        while (engine.ReadLine(line, -1)) {
        }
        auto e0 = std::chrono::steady_clock::now();
        while (engine.IsRunning())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        static int m = 0; if (++m % 20 == 0) std::cerr << "eof->exit " << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - e0).count() << "\n";
        if (engine.ExitCode() != 0)
            state.SkipWithError("the engine failed");
    }
    std::cerr << "child cpu per run " << (ChildCpu() - c0) / std::max(1, int(state.iterations())) << "\n";
}

}  // namespace

BENCHMARK(BM_EngineAlone)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TypesetRun)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_MAIN();
