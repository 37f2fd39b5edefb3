// Reading and indexing a package database of full size (about 4,500 packages and their file
// lists, generated in the repository format) and looking up the package of a file name.
// The counter heap_MB is the memory the read database holds.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "packages/core/tlpdb.h"

using quire::packages::Tlpdb;

namespace {

// The number of generated packages, not counting the leading config record.
constexpr int kPackages = 4500;

// Returns 128 hexadecimal digits produced by a linear congruential step, taking the top four bits
// of the state each time. The same seed always gives the same string, so the database is identical
// on every run.
std::string Hex(uint64_t seed) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 128; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        out += kDigits[(seed >> 60) & 15];
    }
    return out;
}

// Sizes follow the real database: about 25 run files, 12 doc files and 4 source files per
// package on average, some packages with hundreds, catalogue data and long descriptions.
const std::string& Database() {
    static const std::string text = [] {
        // The text begins with a config record; a blank line ends each record.
        std::string db =
            "name 00texlive.config\ncategory ConfigFile\nrevision \n"
            "depend container_format/xz\ndepend frozen/1\ndepend release/2022\n\n";
        for (int p = 0; p < kPackages; ++p) {
            const std::string name = "pkg" + std::to_string(p);
            db += "name " + name + "\ncategory Package\nrevision " + std::to_string(40000 + p) +
                  "\nshortdesc Typesetting of " + name + " documents\n";
            for (int l = 0; l < 5; ++l)
                db += "longdesc The package " + name +
                      " provides macros for a particular kind of document, with options\n";
            // Each package depends on the package numbered 7p modulo 4500. For example, pkg10
            // depends on pkg70, and pkg1000 on pkg2500 (7000 − 4500).
            db += "depend pkg" + std::to_string((p * 7) % kPackages) + "\n";
            // One package in every 50 gets an execute addMap line.
            if (p % 50 == 0)
                db += "execute addMap " + name + ".map\n";
            db += "containersize " + std::to_string(10000 + p) + "\ncontainerchecksum " + Hex(p) +
                  "\ndoccontainersize 40000\ndoccontainerchecksum " + Hex(p + 1) +
                  "\nsrccontainersize 9000\nsrccontainerchecksum " + Hex(p + 2) + "\nrelocated 1\n";
            // Every 100th package, 45 in all, lists 400 run files and the rest list 20, an average
            // of (45×400 + 4455×20) / 4500 = 23.8.
            const int runs = p % 100 == 0 ? 400 : 20;
            db += "runfiles size=" + std::to_string(runs) + "\n";
            for (int f = 0; f < runs; ++f)
                db += " RELOC/tex/latex/" + name + "/" + name + "-part" + std::to_string(f) +
                      ".sty\n";
            db += "docfiles size=120\n";
            for (int f = 0; f < 12; ++f)
                db += " RELOC/doc/latex/" + name + "/" + name + "-guide" + std::to_string(f) +
                      ".pdf details=\"User guide\" language=\"en\"\n";
            db += "srcfiles size=40\n";
            for (int f = 0; f < 4; ++f)
                db += " RELOC/source/latex/" + name + "/" + name + std::to_string(f) + ".dtx\n";
            db += "catalogue-contact-repository https://example.org/" + name +
                  "\ncatalogue-ctan /macros/latex/contrib/" + name +
                  "\ncatalogue-license lppl1.3c\ncatalogue-topics macro-supp\n"
                  "catalogue-version 1.0\n\n";
        }
        return db;
    }();
    return text;
}

void BM_ReadDatabase(benchmark::State& state) {
    const std::string& text = Database();
    size_t heap = 0;
    for (auto _ : state) {
        // uordblks is the number of heap bytes in use. The difference is taken while db is still
        // alive, so it measures what the read database holds; only the last iteration's figure is
        // reported.
        const size_t before = mallinfo2().uordblks;
        Tlpdb db;
        std::string error;
        // A failed read marks the benchmark with an error, but the iteration still finishes.
        if (!db.Read(text, error))
            state.SkipWithError(error.c_str());
        heap = mallinfo2().uordblks - before;
        benchmark::DoNotOptimize(db.Packages().data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    // The size of the generated text in MiB, reported next to heap_MB for comparison.
    state.counters["database_MB"] = double(text.size()) / (1 << 20);
    state.counters["heap_MB"] = double(heap) / (1 << 20);
}
BENCHMARK(BM_ReadDatabase)->Unit(benchmark::kMillisecond);

void BM_LookUpFile(benchmark::State& state) {
    Tlpdb db;
    std::string error;
    // The database is read once, untimed; only the lookups run inside the loop.
    db.Read(Database(), error);
    int i = 0;
    for (auto _ : state) {
        // Steps through all 4500 packages in turn, so the lookups do not keep asking for the same
        // name. Building the name is inside the timed loop.
        const std::string file = "pkg" + std::to_string(i % kPackages) + "-part3.sty";
        benchmark::DoNotOptimize(db.OwnersOf(file));
        ++i;
    }
}
BENCHMARK(BM_LookUpFile);

}  // namespace

BENCHMARK_MAIN();
