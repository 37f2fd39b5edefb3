// Drawing a page of raw PostScript at 100 dpi: through dvips and Ghostscript for a newly
// opened document, through Ghostscript alone once the document's PostScript exists, and from
// the render cache.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "output/core/make_postscript.h"
#include "preview/core/dvi_document.h"

using namespace quire::preview;

namespace {

// A plain TeX page with text and a PostScript special, made once.
const std::string& PageDvi() {
    // Writes a one-page plain TeX file to a temporary folder and runs tex on it once. If tex exits
    // with a non-zero status, the cached path is empty for every later call.
    static const std::string path = [] {
        const auto dir = std::filesystem::temp_directory_path() / "quire_ps_bench";
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "page.tex")
            << "\\nopagenumbers Some text on the page.\\vskip 1in\n"
               "\\special{ps: currentpoint newpath 60 0 360 arc fill}\n\\bye\n";
        const std::string cmd =
            "cd '" + dir.string() + "' && tex -interaction=batchmode page.tex >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0)
            return std::string();
        return (dir / "page.dvi").string();
    }();
    return path;
}

// Returns kpsewhich's output for a name with trailing newlines removed, or nothing if the process
// cannot start or prints nothing.
std::string Kpsewhich(const std::string& name) {
    std::string out;
    if (FILE* p = popen(("kpsewhich '" + name + "' 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::unique_ptr<CDVIDoc> OpenPage() {
    DviEnvironment env;
    // Fonts are looked up through kpsewhich; the boolean argument is ignored.
    env.fonts.lookup = [](const std::string& n, bool) { return Kpsewhich(n); };
    env.postScript.programDirectory = QUIRE_STAGE_DIR;
    // Copies the viewer's arguments into a PostScriptRequest and makes the PostScript with the
    // staged programs.
    env.postScript.makePostScript = [](const std::string& dvi, const std::string& options,
                                       bool exclude, int width, int height, int pages) {
        quire::output::PostScriptRequest r;
        r.dviPath = dvi;
        r.extraOptions = options;
        r.excludeGraphics = exclude;
        r.widthHundredths = width;
        r.heightHundredths = height;
        r.pageCount = pages;
        r.programDirectory = QUIRE_STAGE_DIR;
        return quire::output::MakePostScript(r);
    };
    auto doc = std::make_unique<CDVIDoc>(std::move(env));
    if (!doc->Open(PageDvi()))
        return nullptr;
    doc->PageKind(0);
    return doc;
}

void Draw(CDVIDoc& doc, const DrawRequest& request, RasterTarget& target) {
    doc.DrawPage(request, target);
    // Reading the first row keeps the draw from being optimised away.
    benchmark::DoNotOptimize(target.Row(0));
}

void BM_NewDocumentDvipsAndGhostscript(benchmark::State& state) {
    // 850 by 1100 pixels is an 8.5 by 11 inch page at the 100 dpi requested below, with a depth of
    // 8.
    RasterTarget target(850, 1100, 8);
    DrawRequest request;
    request.resolution = 100;
    for (auto _ : state) {
        // The document is opened again in each iteration, so every timed draw must make its
        // PostScript first.
        auto doc = OpenPage();
        // A page whose kind is anything other than 2 ends the benchmark with an error.
        if (!doc || doc->PageKind(0) != 2) {
            state.SkipWithError("no kind-2 page");
            return;
        }
        Draw(*doc, request, target);
    }
}
BENCHMARK(BM_NewDocumentDvipsAndGhostscript)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GhostscriptRender(benchmark::State& state) {
    auto doc = OpenPage();
    if (!doc) {
        state.SkipWithError("no document");
        return;
    }
    RasterTarget target(850, 1100, 8);
    DrawRequest request;
    request.resolution = 100;
    Draw(*doc, request, target);  // the document's PostScript is made here
    // Counts draws so that resolutions cycle through 21 values: 101 up to 120, then 100. For
    // example, the 20th draw is at 120, the 21st at 100 and the 22nd at 101.
    int distinct = 0;
    for (auto _ : state) {
        // A resolution of the last 21 is never in the cache of 20.
        request.resolution = 100 + (++distinct % 21);
        Draw(*doc, request, target);
    }
}
BENCHMARK(BM_GhostscriptRender)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CacheHit(benchmark::State& state) {
    auto doc = OpenPage();
    if (!doc) {
        state.SkipWithError("no document");
        return;
    }
    RasterTarget target(850, 1100, 8);
    DrawRequest request;
    request.resolution = 100;
    // This first draw happens before timing starts; every timed draw repeats the same 100 dpi
    // request.
    Draw(*doc, request, target);
    for (auto _ : state)
        Draw(*doc, request, target);
}
BENCHMARK(BM_CacheHit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
