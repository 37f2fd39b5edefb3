// The documents' side of the PostScript renderer: the page index of their PostScript, the
// interpreter run for one page and the streaming of the pages of a DVI document.

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>

#include "platform/process.h"
#include "platform/temp_files.h"
#include "preview/core/dvi_document.h"

namespace quire::preview {

namespace {

constexpr size_t kMaxMessages = size_t(1) << 20;
constexpr std::string_view kExcludedMarker = "%%QuireSpecialExcluded: ";
// The resolution the preview's PostScript is made at (dvips "-D300").
constexpr int kPostScriptResolution = 300;

bool IsBitmapSpecial(std::string_view text) {
    const size_t end = text.find_first_of(":\"");
    if (end == std::string_view::npos || end < 3)
        return false;
    std::string prefix(text.substr(0, 3));
    for (char& c : prefix)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return prefix == "bmp" || prefix == "wmf";
}

// The place of the page's closing "eop" (the last one standing as a word), or npos.
size_t ClosingEop(const std::string& page) {
    for (size_t at = page.rfind("eop"); at != std::string::npos;
         at = at == 0 ? std::string::npos : page.rfind("eop", at - 1)) {
        const bool before = at == 0 || std::isspace(static_cast<unsigned char>(page[at - 1])) ||
                            page[at - 1] == ')';
        const bool after =
            at + 3 >= page.size() || std::isspace(static_cast<unsigned char>(page[at + 3]));
        if (before && after)
            return at;
    }
    return std::string::npos;
}

}  // namespace

std::string RestoreBitmapSpecials(std::string page, const PageContent& content, int32_t oneInch,
                                  double pixelsPerUnit) {
    if (page.find(kExcludedMarker) != std::string::npos)
        return page;
    std::string restored;
    for (const SpecialItem& special : content.specials) {
        if (!IsBitmapSpecial(special.text))
            continue;
        std::string text = special.text;
        for (char& c : text)
            if (c == '\r' || c == '\n')
                c = ' ';
        const long hh = std::lround((double(special.h) - oneInch) * pixelsPerUnit);
        const long vv = std::lround((double(special.v) - oneInch) * pixelsPerUnit);
        restored += "\n" + std::to_string(hh) + " " + std::to_string(vv) +
                    " a @beginspecial @setspecial\n" + std::string(kExcludedMarker) + text +
                    "\n@endspecial\n";
    }
    const size_t eop = ClosingEop(page);
    if (restored.empty() || eop == std::string::npos)
        return page;
    page.insert(eop, restored);
    return page;
}

bool CBaseDoc::IndexPostScript() {
    if (m_indexed)
        return true;
    const std::string path = PostScriptPath();
    if (path.empty())
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    if (std::optional<PostScriptIndex> index = quire::preview::IndexPostScript(in)) {
        m_pageRanges = std::move(index->pages);
        m_trailerEnd = index->trailerEnd;
    } else {
        if (platform::ConsoleSink* console = PostScriptSetup().console)
            console->Write(path + ": Missing DSC comments, Assuming 1 page in length\n");
        // The whole file is sent as the trailer of an empty page.
        std::error_code ec;
        auto size = std::filesystem::file_size(path, ec);
        m_pageRanges.assign(1, {0, 0});
        m_trailerEnd = ec ? 0 : int64_t(size);
    }
    m_indexed = true;
    return true;
}

bool CBaseDoc::WriteRange(std::istream& in, int64_t from, int64_t to,
                          const PsWriteFunction& write) {
    if (to <= from)
        return true;
    in.clear();
    in.seekg(from);
    std::string buffer(size_t(std::min<int64_t>(to - from, 1 << 16)), '\0');
    while (from < to) {
        const auto n = std::streamsize(std::min<int64_t>(to - from, int64_t(buffer.size())));
        if (!in.read(buffer.data(), n))
            return false;
        if (!write(std::string_view(buffer.data(), size_t(n))))
            return false;
        from += n;
    }
    return true;
}

void CBaseDoc::RenderPage(const DrawRequest& request, RasterTarget& target, bool graphicsOnly) {
    const RenderCache::Key key{request.page, request.resolution, request.depth, request.antiAliased,
                               graphicsOnly};
    const auto [width, height] = PageSizeInPixels(request.resolution);
    const RenderCache::Entry* entry = m_renderCache.Find(key);
    if (!entry) {
        const PostScriptEnvironment& env = PostScriptSetup();
        const auto choice = std::tuple(env.psRender, env.psRenderCmd, env.programDirectory);
        if (!m_commandTemplate || m_templateChoice != choice) {
            m_templateChoice = choice;
            PostScriptEnvironment ghostscript = env;
            if (env.psRender < 1) {
                if (env.console)
                    env.console->Write(
                        "The Jaws PostScript engine is not available here; pages are rendered "
                        "with Ghostscript\n");
                ghostscript.psRender = 1;
            }
            m_commandTemplate = GhostscriptTemplate(ghostscript);
        }
        const std::string output = platform::MakeTempFile();
        std::vector<std::string> argv =
            GhostscriptCommand(*m_commandTemplate, request.resolution, width, height, request.depth,
                               request.antiAliased, output);
        platform::PipeProcess process;
        const std::string folder = std::filesystem::path(m_pathName).parent_path().string();
        platform::ForwardingConsole sink(env.console);
        // The document's PostScript is made before the interpreter starts waiting for it.
        IndexPostScript();
        if (!output.empty() && !argv.empty() && process.StartArgs(argv, folder)) {
            // The page is written from this thread (the console and the specials library
            // are used from here only) while a second one takes the interpreter's messages,
            // so that neither side can fill its pipe and wait for the other.
            std::atomic<bool> streaming{true};
            std::string messages;
            std::thread reader([&process, &streaming, &messages] {
                while (streaming) {
                    process.Wait(20);
                    std::string text = process.ReadAvailable();
                    if (text.empty())
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    // A job that prints without end must not fill the memory.
                    if (messages.size() < kMaxMessages)
                        messages += text;
                }
            });
            StreamPages(
                {request.page}, [&process](std::string_view bytes) { return process.Write(bytes); },
                graphicsOnly, request.resolution);
            process.CloseInput();
            // The first wait: five seconds, or until the interpreter ends (looked at often: a
            // page is usually done in a fraction of a second).
            const auto start = std::chrono::steady_clock::now();
            while (process.IsRunning() &&
                   std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            streaming = false;
            reader.join();
            messages += process.ReadAvailable();
            if (!messages.empty())
                sink.Write(messages);
            // Then further steps while the output file still grows.
            if (process.IsRunning())
                process.WaitForOutputFile(output, sink);
            // An interpreter that is still busy after the wait has given up on this page.
            if (process.IsRunning())
                process.Terminate();
        }
        entry = output.empty() ? nullptr : &m_renderCache.Add(key, output);
    }

    int ox = 0, oy = 0;
    if (request.clipWidth > 0 && request.clipHeight > 0) {
        ox = request.clipLeft;
        oy = request.clipTop;
    }
    if (!entry || !entry->file || !DrawBitmapFile(entry->file->Bytes(), target, -ox, -oy))
        target.FillRect(-ox, -oy, width, height, 0);
}

std::string CDVIDoc::PostScriptPath() {
    if (m_tempPostScript.empty() && m_env.postScript.makePostScript && !m_pathName.empty()) {
        const auto [width, height] = PageSizeInPixels(100);
        m_tempPostScript =
            m_env.postScript.makePostScript(m_pathName, "", true, width, height, PageCount());
    }
    return m_tempPostScript;
}

bool CDVIDoc::StreamPages(const std::vector<int>& pages, const PsWriteFunction& write,
                          bool graphicsOnly, int resolution, const PageStartFunction& pageStart) {
    if (!IndexPostScript() || m_pageRanges.empty())
        return false;
    std::ifstream in(m_tempPostScript, std::ios::binary);
    if (!in && !m_tempPostScript.empty() && !std::filesystem::exists(m_tempPostScript)) {
        // The temporary file went away behind our back (the start of another instance
        // clears the temporary folder of ours): make it again.
        m_tempPostScript.clear();
        m_pageRanges.clear();
        m_indexed = false;
        if (!IndexPostScript() || m_pageRanges.empty())
            return false;
        in.open(m_tempPostScript, std::ios::binary);
    }
    if (!in)
        return false;
    const SpecialsLibrary& library = m_env.postScript.specials;
    PageStreamContext context;
    context.console = m_env.fonts.console;
    context.expand = [&](const std::string& special, const PsWriteFunction& out) {
        ExpandExcludedSpecial(special, m_folders, library, resolution, m_mag, context.console, out);
    };
    bool ok = WriteRange(in, 0, m_pageRanges.front().first, write);
    int ordinal = 0;
    for (int page : pages) {
        if (!ok)
            break;
        if (page < 0 || size_t(page) >= m_pageRanges.size())
            continue;
        if (pageStart && !pageStart(ordinal++, page)) {
            ok = false;
            break;
        }
        const auto [from, to] = m_pageRanges[size_t(page)];
        std::string bytes;
        ok = WriteRange(in, from, to, [&bytes](std::string_view s) {
            bytes += s;
            return true;
        });
        if (!ok)
            break;
        bytes = RestoreBitmapSpecials(std::move(bytes), GetPageContent(page, false), OneInch(),
                                      PixelFactor(kPostScriptResolution));
        if (library.setInsertionMode)
            library.setInsertionMode(true);
        ok = StreamDviPage(bytes, graphicsOnly, context, write);
        if (library.setInsertionMode)
            library.setInsertionMode(false);
    }
    return ok && WriteRange(in, m_pageRanges.back().second, m_trailerEnd, write);
}

}  // namespace quire::preview
