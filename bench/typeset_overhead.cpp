// What one typeset run costs beyond the engine's own time. Each iteration
// runs a one-page LaTeX document twice with the program's own LaTeX format:
// once as the bare engine command, drained with blocking reads, and once
// through the controller, from the command to the end of the run analysis,
// with the output pump polled every millisecond. The two alternate, so that
// load on the machine affects both alike; the counters give the mean time of
// each, the mean overhead (their difference) and the processor time the
// program itself spent on a controlled run.
//
// usage: typeset_overhead [--benchmark_repetitions=N]

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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
#include "platform/unattended_prompter.h"
#include "typeset/core/typeset_console.h"
#include "typeset/core/typeset_controller.h"

namespace fs = std::filesystem;
using namespace quire;
using Clock = std::chrono::steady_clock;

namespace {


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
    platform::UnattendedPrompter prompter;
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
        // A first run writes the auxiliary file and sets the run environment.
        controller->Typeset(doc, "");
        controller->WaitWhileRunning();
    }
    ~Setup() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Processor time of this process (user and system), in milliseconds.
double OwnCpuMilliseconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 +
           (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

// The engine's command as the controller built it, drained with blocking reads.
double EngineAlone(Setup& s) {
    auto start = Clock::now();
    platform::PipeProcess engine;
    engine.Start(s.controller->Run().commandLine, s.controller->Run().folder,
                 {"KPATHSEA_DEBUG=32", "KPATHSEA_DEBUG_OUTPUT=" + s.root + "/kpathsea.log"});
    std::string line;
    while (engine.ReadLine(line, -1)) {
    }
    while (engine.IsRunning())
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    return engine.ExitCode() == 0 ? Milliseconds(Clock::now() - start) : -1;
}

// The typeset entry point to the end of the run analysis.
double ControllerRun(Setup& s) {
    auto start = Clock::now();
    if (s.controller->Typeset(s.doc, "") != 0)
        return -1;
    while (!s.processes.Processes().empty() || s.controller->Running()) {
        s.controller->Idle(typeset::SteadyMilliseconds());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool ok = s.console->Text().find("Typesetting was successful") != std::string::npos;
    return ok ? Milliseconds(Clock::now() - start) : -1;
}

void BM_RunOverhead(benchmark::State& state) {
    static Setup setup;
    double engine = 0, run = 0, ownCpu = 0;
    for (auto _ : state) {
        double e = EngineAlone(setup);
        double cpu = OwnCpuMilliseconds();
        double r = ControllerRun(setup);
        ownCpu += OwnCpuMilliseconds() - cpu;
        if (e < 0 || r < 0) {
            state.SkipWithError("a run failed");
            break;
        }
        engine += e;
        run += r;
    }
    double n = double(state.iterations());
    state.counters["engine_ms"] = engine / n;
    state.counters["run_ms"] = run / n;
    state.counters["overhead_ms"] = (run - engine) / n;
    // What the program itself spent on the controlled run (pump polling included).
    state.counters["own_cpu_ms"] = ownCpu / n;
}

}  // namespace

BENCHMARK(BM_RunOverhead)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_MAIN();
