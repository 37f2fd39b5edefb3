/*
 * Runs one fuzzed input through the PostScript page index, the dvips page filter and the bitmap
 * reader, and reports whether the results hold together. When the input is indexed, the index must
 * cover it exactly: at least one page, a trailer end equal to the input size, and pages in order
 * inside the input. Each indexed page, or the whole input when there is no index, is then streamed
 * both whole and graphics only. Last, the bytes are drawn as a bitmap file, and only a crash or a
 * sanitizer report counts there.
 */
#include "fuzz/postscript_fuzz.h"

#include <sstream>
#include <string>

#include "preview/core/postscript_renderer.h"

namespace quire::preview::fuzz {

bool RunPostScript(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    std::optional<PostScriptIndex> index = IndexPostScript(in);
    if (index) {
        if (index->pages.empty() || index->trailerEnd != int64_t(size))
            return false;
        // Starting at 1 refuses a page that begins at offset 0, because the header line must come
        // first. A page may begin exactly where the one before it ends.
        int64_t previous = 1;
        for (const auto& [from, to] : index->pages) {
            if (from < previous || to < from || to > int64_t(size))
                return false;
            previous = to;
        }
    }

    // Every page, or the whole input when it has none, through the page filter.
    PageStreamContext context;
    // Frames each special the filter hands over in a QUIREInclusion document, so the written page
    // holds a matched BeginDocument and EndDocument around it.
    context.expand = [](const std::string& special, const PsWriteFunction& write) {
        write("1 2 a @beginspecial @setspecial\n%%BeginDocument: QUIREInclusion\n");
        write(special);
        write("\n%%EndDocument\n");
    };
    std::vector<std::pair<int64_t, int64_t>> ranges =
        index ? index->pages : std::vector<std::pair<int64_t, int64_t>>{{0, int64_t(size)}};
    // Keeps the work per input bounded, since each page below is streamed twice.
    if (ranges.size() > 64)
        ranges.resize(64);
    for (const auto& [from, to] : ranges) {
        const std::string_view page =
            std::string_view(bytes).substr(size_t(from), size_t(to - from));
        for (bool graphicsOnly : {false, true}) {
            std::string out;
            // The sink always returns true, so a false from StreamDviPage comes from the filter
            // itself and fails the input.
            if (!StreamDviPage(page, graphicsOnly, context, [&out](std::string_view s) {
                    out += s;
                    return true;
                }))
                return false;
            // Whole pages never keep a comment line of their own.
            if (!graphicsOnly && out.rfind("%%Page:", 0) == 0)
                return false;
        }
    }

    // Drawing at -3, 5 into a 37 x 23 grey target makes most bitmaps cross its edges; the result
    // is ignored.
    RasterTarget target(37, 23, 8);
    DrawBitmapFile(bytes, target, -3, 5);
    return true;
}

}  // namespace quire::preview::fuzz
