// dvirender: draws pages of a DVI, PostScript or EPS file with the previewer's own code to
// PNG files.
//
//   dvirender [--dpi N] [--aa | --mono | --color] [--pages A-B] [--bench] [--map FILE]
//             [-o PATTERN | --pdf FILE.pdf] FILE.dvi|FILE.ps|FILE.eps
//
// With --pdf the pages are exported to one PDF file the way the program's File > Export > PDF
// makes it, instead of being drawn.

#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/core/data_paths.h"
#include "app/core/file_lookup.h"
#include "app/core/profile.h"
#include "app/core/settings.h"
#include "app/core/tex_environment.h"
#include "output/core/export.h"
#include "output/core/make_postscript.h"
#include "packages/core/font_maps.h"
#include "platform/config_store.h"
#include "platform/console_sink.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/unattended_prompter.h"
#include "preview/core/dvi_document.h"
#include "preview/core/page_deflate.h"
#include "preview/core/postscript_docs.h"
#ifdef QUIRE_HAVE_WYNSPECIAL
#include "specials/wynspecial.h"
#endif

namespace {

using namespace quire;
using Clock = std::chrono::steady_clock;

// Sends the shared code's console output to standard error. Clear does nothing, since written text
// cannot be taken back.
class StderrConsole final : public platform::ConsoleSink {
public:
    void Write(std::string_view text) override { std::cerr << text; }
    void Clear() override {}
};

// Prints the synopsis and returns 2, which main returns as the exit status for every bad argument.
int Usage() {
    std::cerr << "usage: dvirender [--dpi N] [--aa | --mono | --color] [--pages A-B] [--bench] "
                 "[--map FILE] [-o PATTERN | --pdf FILE.pdf] FILE.dvi|FILE.ps|FILE.eps\n";
    return 2;
}

// Writes the most significant byte first, as PNG requires. For example, 640 (0x280) becomes the
// bytes 00 00 02 80.
void PutBig32(std::string& out, uint32_t v) {
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

// The length counts only the data. The CRC covers the type and the data, so start marks where the
// type begins and the length bytes are left out. An empty IEND gets length 0 and the CRC of "IEND"
// alone.
void PutChunk(std::string& out, const char* type, std::string_view data) {
    PutBig32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.append(type, 4);
    out.append(data);
    PutBig32(out, uint32_t(libdeflate_crc32(0, out.data() + start, out.size() - start)));
}

// The page as a PNG file: rows without filters, compressed by the page compressor.
bool WritePng(const std::string& path, const preview::RasterTarget& image) {
    const int width = image.Width(), height = image.Height(), depth = image.Depth();
    // An empty page cannot be stored as a PNG, so it counts as a write failure.
    if (width <= 0 || height <= 0)
        return false;
    // A 1-bit row packs 8 pixels per byte, rounded up, so a width of 1275 gives 160 bytes. A
    // 24-bit row takes 3 bytes per pixel. Any other depth is stored as one grey byte per pixel.
    const size_t rowBytes = depth == 1    ? size_t(width + 7) / 8
                            : depth == 24 ? size_t(width) * 3
                                          : size_t(width);
    // One vector per writer thread, reused from page to page without being shared.
    thread_local std::vector<const uint8_t*> rows;
    rows.resize(size_t(height));
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = image.Row(y);
    std::string file = "\x89PNG\r\n\x1a\n";
    std::string header;
    PutBig32(header, uint32_t(width));
    PutBig32(header, uint32_t(height));
    // IHDR holds width, height, bit depth (1 or 8), colour type (2 for RGB, 0 for grey), then
    // compression, filter and interlace bytes, all zero: 13 bytes in all.
    header += char(depth == 1 ? 1 : 8);
    header += char(depth == 24 ? 2 : 0);  // RGB or grey
    header.append(3, '\0');
    PutChunk(file, "IHDR", header);
    // The rows are handed to the page compressor by pointer, together with their byte width.
    PutChunk(file, "IDAT", preview::DeflateRows(rows.data(), rows.size(), rowBytes));
    PutChunk(file, "IEND", {});
    // On early returns the unique_ptr closes the file. On success it is released and closed by
    // hand, so a failing close is reported as a failed write.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!f || std::fwrite(file.data(), 1, file.size(), f.get()) != file.size())
        return false;
    return std::fclose(f.release()) == 0;
}

// The threads that compress and write the page images.
int WriterThreads() {
    // hardware_concurrency may return 0, so the count is kept between 1 and 4.
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

struct WriteResult {
    /// The first file that could not be written ("" when all were).
    std::string failedPath;
    /// The time spent compressing and writing, summed over the threads.
    Clock::duration time{};
};

// Page images written by a few threads; a page image goes back to the free list once
// written, so that at most one more image than there are threads is in memory.
class PngWriters {
public:
    // Allocates threads + 1 images of one size and depth up front: one can be drawn while each
    // thread writes one, and no more images are ever made.
    PngWriters(int threads, int width, int height, int depth) {
        for (int i = 0; i <= threads; ++i)
            m_free.push_back(std::make_unique<preview::RasterTarget>(width, height, depth));
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { Work(); });
    }
    ~PngWriters() { Finish(); }

    /// A page image that is not being written, waiting for one when all are.
    std::unique_ptr<preview::RasterTarget> FreeImage() {
        // Blocks until a worker puts an image back, so drawing cannot get ahead of writing by more
        // than the pool allows.
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_free.empty(); });
        auto image = std::move(m_free.back());
        m_free.pop_back();
        return image;
    }
    void Write(std::string path, std::unique_ptr<preview::RasterTarget> image) {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back({std::move(path), std::move(image)});
        }
        // notify_all because one condition variable serves both the workers waiting for jobs and
        // FreeImage waiting for images.
        m_changed.notify_all();
    }
    // Checked by main before each page, so drawing stops once any write failed.
    bool Failed() {
        std::lock_guard lock(m_mutex);
        return !m_result.failedPath.empty();
    }
    /// Writes what is left and stops the threads.
    WriteResult Finish() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        for (auto& t : m_threads)
            t.join();
        m_threads.clear();
        return m_result;
    }

private:
    struct Job {
        std::string path;
        std::unique_ptr<preview::RasterTarget> image;
    };

    // The lock is held except while one page is written. A worker returns only when m_done is set
    // and no job is left.
    void Work() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_done || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // After a failure the remaining pages are dropped.
            const bool skip = !m_result.failedPath.empty();
            lock.unlock();
            const auto start = Clock::now();
            const bool ok = skip || WritePng(job.path, *job.image);
            const auto spent = Clock::now() - start;
            lock.lock();
            m_result.time += spent;
            if (!ok && m_result.failedPath.empty())
                m_result.failedPath = job.path;
            // Returning the image and notifying wakes a main thread blocked in FreeImage, even
            // when the write failed or was skipped.
            m_free.push_back(std::move(job.image));
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<preview::RasterTarget>> m_free;
    std::deque<Job> m_jobs;
    std::vector<std::thread> m_threads;
    WriteResult m_result;
    bool m_done = false;
};

// Replaces only the first "%d". For example, "out-%d.png" for page 7 gives "out-7.png". A pattern
// without "%d" sends every page to the same path.
std::string PagePath(const std::string& pattern, int page) {
    std::string out = pattern;
    size_t at = out.find("%d");
    if (at != std::string::npos)
        out.replace(at, 2, std::to_string(page));
    return out;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults: 150 dpi, 8-bit anti-aliased grey, all pages. last = -1 means up to the last page.
    int dpi = 150, depth = 8;
    bool aa = true, bench = false;
    int first = 1, last = -1;
    std::string pattern, input, mapFile, pdfFile;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the following argument, or null when none is left, which the options below turn
        // into the usage message.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--dpi") {
            const char* v = next();
            // atoi yields 0 for text that is not a number, so that is rejected along with negative
            // values.
            if (!v || (dpi = std::atoi(v)) <= 0)
                return Usage();
        } else if (a == "--aa") {
            // The depth options set both values together, and the last one given wins.
            aa = true;
            depth = 8;
        } else if (a == "--mono") {
            aa = false;
            depth = 1;
        } else if (a == "--color") {
            aa = true;
            depth = 24;
        } else if (a == "--pages") {
            const char* v = next();
            if (!v)
                return Usage();
            // "3" gives pages 3..3, "3-7" gives 3..7 and "3-" gives 3 to the end. "-7" leaves
            // first at atoi("") = 0 and is rejected below.
            std::string range = v;
            size_t dash = range.find('-');
            first = std::atoi(range.substr(0, dash).c_str());
            last = dash == std::string::npos ? first
                   : dash + 1 < range.size() ? std::atoi(range.substr(dash + 1).c_str())
                                             : -1;
            if (first < 1)
                return Usage();
        } else if (a == "--map") {
            const char* v = next();
            if (!v)
                return Usage();
            mapFile = v;
        } else if (a == "--pdf") {
            const char* v = next();
            if (!v)
                return Usage();
            pdfFile = v;
        } else if (a == "--bench") {
            bench = true;
        } else if (a == "-o") {
            const char* v = next();
            if (!v)
                return Usage();
            pattern = v;
        } else if (!a.empty() && a[0] == '-') {
            return Usage();
        } else if (input.empty()) {
            input = a;
        } else {
            return Usage();
        }
    }
    if (input.empty())
        return Usage();
    if (pattern.empty()) {
        // Without -o the pages go next to the input: "doc/paper.dvi" gives "doc/paper-%d.png".
        std::filesystem::path p(input);
        pattern = (p.parent_path() / (p.stem().string() + "-%d.png")).string();
    }

    const auto t0 = Clock::now();
    StderrConsole console;
    // A command-line program answers every question with its default.
    platform::UnattendedPrompter prompter(&std::cerr);
    // The trees, maps and lookup program of the program directory, as the main program has them.
    std::string programDirectory = platform::ExecutableFolder();
    platform::ConfigStore store(platform::ConfigStore::DefaultFolder(),
                                [](const std::string& m) { std::cerr << m << "\n"; });
    app::Profile profile(store);
    app::ConfigPaths configPaths(store);
    app::DataPaths paths(programDirectory, profile, configPaths);
    // Without a working program directory there are no trees or maps to draw with, so the program
    // stops here.
    if (!paths.SetUp(prompter, console)) {
        std::cerr << "dvirender: no program directory at " << programDirectory << "\n";
        return 1;
    }
    app::Settings settings;
    settings.SetInstallationDefaults(paths.DefaultTreeList(), programDirectory, {});
    settings.ExchangeAll(profile, app::kLoad);
    app::RemoveInheritedTexVariables();
    app::SetChildEnvironment(paths, settings);
    app::TexFileLookup lookup(programDirectory);
    packages::FontMapSetup mapSetup;
    mapSetup.treeList = settings.tdsArchivePath;
    mapSetup.userMap = platform::JoinPath(paths.UserTree(), "dvips/base/user.map");
    mapSetup.varTree = paths.VarTree();
    mapSetup.programDirectory = programDirectory;
    // The maker tree's own map list is taken from the tree itself when the lookup program
    // does not know it (its file database may not list it yet).
    const std::string makerMaps = paths.MakerTree() + "/fonts/map";
    // A name the lookup program does not find is searched in the maker tree's map folder.
    mapSetup.lookup = [&](const std::string& name, bool install) {
        std::string found = lookup.Find(name, install);
        return found.empty() ? app::FindFileInTree(makerMaps, name) : found;
    };
    mapSetup.stopLookup = [&] { lookup.Stop(); };
    mapSetup.console = &console;
    mapSetup.debug = [] { return false; };
    packages::FontMaps maps(std::move(mapSetup));
    maps.RebuildAll();
    const auto tSetup = Clock::now();

    // A map file of the user's choice stands in for the program's maps.
    packages::FontMapTable ownMap;
    if (!mapFile.empty()) {
        std::ifstream in(mapFile);
        if (!in) {
            std::cerr << "dvirender: cannot read the map file " << mapFile << "\n";
            return 1;
        }
        for (std::string line; std::getline(in, line);) {
            packages::FontMapEntry entry;
            // Lines that ParseMapLine rejects are skipped without a message.
            if (packages::FontMaps::ParseMapLine(line, entry))
                ownMap.Set(std::move(entry));
        }
    }

    preview::DviEnvironment env;
    env.fonts.lookup = [&](const std::string& name, bool install) {
        return lookup.Find(name, install);
    };
    // With --map only the user's file is used, not the program's map table.
    env.fonts.fontMap = mapFile.empty() ? &maps.Table() : &ownMap;
    // Fonts without an outline draw from bitmap fonts, made here and now when missing.
    env.fonts.findBitmapFont = [&](const std::string& name, int dpi, bool make) {
        return lookup.FindBitmapFont(name, dpi, make);
    };
    env.fonts.console = &console;
    env.paper.pageWidth = settings.pageWidth;
    env.paper.pageHeight = settings.pageHeight;
    env.paper.cmUnits = settings.cmUnits != 0;
    env.paper.landscape = settings.landscape != 0;
    env.figurePath = settings.figurePath;
    env.extraTexInputPath = settings.extraTexInputPath;
    // Pages with graphics or PostScript of their own go through dvips and Ghostscript.
    preview::PostScriptEnvironment& ps = env.postScript;
    ps.psRender = settings.psRender;
    ps.psRenderCmd = settings.psRenderCmd;
    ps.programDirectory = programDirectory;
    ps.dvipsOptions = settings.dvipsOptions;
    ps.console = &console;
    ps.prompter = &prompter;
    ps.makePostScript = output::MakePostScriptWith(programDirectory, settings.landscape != 0,
                                                   settings.dvipsOptions, &console);
#ifdef QUIRE_HAVE_WYNSPECIAL
    SetConsole([](const char* text) { std::cerr << text << "\n"; });
    ps.specials = preview::CSpecialsLibrary(&DoWYNSpecial, &SetInsertionMode);
#endif
    // Copied before env is moved into the document, so the PDF export below still has the
    // PostScript settings.
    const preview::PostScriptEnvironment postScript = env.postScript;
    // PostScript and EPS files are drawn through the interpreter, page by page.
    const std::string extension = platform::ToLowerAscii(platform::Extension(input));
    std::unique_ptr<preview::CBaseDoc> document;
    // Set only for DVI input, so page decoding can be run and timed apart from drawing.
    preview::CDVIDoc* dvi = nullptr;
    if (extension == "ps") {
        auto ps = std::make_unique<preview::CPostscriptDoc>(std::move(env));
        if (!ps->Open(input)) {
            std::cerr << "dvirender: cannot read " << input << "\n";
            return 1;
        }
        document = std::move(ps);
    } else if (extension == "eps") {
        auto eps = std::make_unique<preview::CEPSDoc>(std::move(env));
        if (!eps->Open(input)) {
            std::cerr << "dvirender: cannot read " << input << "\n";
            return 1;
        }
        document = std::move(eps);
    } else {
        auto own = std::make_unique<preview::CDVIDoc>(std::move(env));
        if (!own->Open(input))
            return 1;
        dvi = own.get();
        document = std::move(own);
    }
    preview::CBaseDoc& doc = *document;
    const auto tOpen = Clock::now();

    // A missing or too large end page becomes the page count.
    if (last < 0 || last > doc.PageCount())
        last = doc.PageCount();
    if (!pdfFile.empty()) {
        std::vector<int> selected;
        // The export takes zero-based page indexes, so --pages 2-4 selects 1, 2 and 3. When first
        // is past last, nothing is selected.
        for (int page = first; page <= last; ++page)
            selected.push_back(page - 1);
        output::ExportEnvironment exportEnv;
        exportEnv.postScript = postScript;
        if (!output::ExportPdf(doc, selected, output::PdfInfo{}, pdfFile, exportEnv))
            return 1;
        if (bench)
            std::printf("setup %.1f ms, open %.1f ms, pages %zu, PDF export total %.1f ms\n",
                        Ms(tSetup - t0), Ms(tOpen - tSetup), selected.size(),
                        Ms(Clock::now() - t0));
        return 0;
    }
    // One page size is used for every page, since the writers allocate all images at this size
    // once.
    auto [width, height] = doc.PageSizeInPixels(dpi);
    Clock::duration decode{}, draw{};
    int pages = 0;
    // Pages are drawn one after another here and compressed on other threads, which is where
    // nearly all of the time goes.
    PngWriters writers(WriterThreads(), width, height, depth);
    for (int page = first; page <= last && !writers.Failed(); ++page) {
        auto a = Clock::now();
        // Decoding the DVI page ahead of DrawPage lets decode time be measured apart from draw
        // time.
        if (dvi)
            dvi->GetPageContent(page - 1, true);
        auto b = Clock::now();
        decode += b - a;
        preview::DrawRequest request;
        request.page = page - 1;
        request.resolution = dpi;
        request.depth = depth;
        request.antiAliased = aa;
        // FreeImage may wait for a writer. b is taken again afterwards, so that waiting counts as
        // neither decode nor draw.
        std::unique_ptr<preview::RasterTarget> image = writers.FreeImage();
        b = Clock::now();
        doc.DrawPage(request, *image);
        auto c = Clock::now();
        writers.Write(PagePath(pattern, page), std::move(image));
        draw += c - b;
        ++pages;
    }
    // Waits for every queued page, so a late write failure is still reported with exit status 1.
    const WriteResult written = writers.Finish();
    if (!written.failedPath.empty()) {
        std::cerr << "dvirender: cannot write " << written.failedPath << "\n";
        return 1;
    }
    // The png time is summed over the writer threads and so can exceed the total elapsed time.
    if (bench) {
        std::printf(
            "setup %.1f ms, open %.1f ms, pages %d, decode %.1f ms, draw %.1f ms, "
            "png %.1f ms (on %d threads), total %.1f ms\n",
            Ms(tSetup - t0), Ms(tOpen - tSetup), pages, Ms(decode), Ms(draw), Ms(written.time),
            WriterThreads(), Ms(Clock::now() - t0));
    }
    return 0;
}
