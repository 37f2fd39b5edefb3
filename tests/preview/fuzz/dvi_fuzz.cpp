#include "fuzz/dvi_fuzz.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "packages/core/font_maps.h"
#include "fuzz/fuzz_workspace.h"
#include "platform/console_sink.h"
#include "preview/core/dvi_document.h"

namespace quire::preview::fuzz {

namespace {

bool ItemsInRange(const PageContent& content, const FontList& fonts) {
    for (const CharItem& c : content.characters) {
        if (!c.font)
            continue;
        bool listed = std::any_of(fonts.begin(), fonts.end(),
                                  [&](const auto& owned) { return owned.get() == c.font; });
        if (!listed)
            return false;
    }
    return true;
}

}  // namespace

// Outlines for the fonts the corpus names, so that glyphs are drawn too (TeX Live's Computer
// Modern when it is installed; without it pages are drawn with rules only).
const packages::FontMapTable& FuzzFontMap() {
    static const packages::FontMapTable table = [] {
        packages::FontMapTable t;
        const std::string folder = "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/";
        for (const char* name : {"cmr10", "cmmi10", "cmsy10", "cmsl10", "cmr7", "cmbx10"}) {
            const std::string outline = folder + name + ".pfb";
            if (std::filesystem::exists(outline))
                t.Set({name, name, outline, false, ""});
        }
        return t;
    }();
    return table;
}

bool RunDviDocument(const uint8_t* data, size_t size) {
    static Workspace workspace(0, 255);
    Workspace::Write(workspace.Path("f.dvi"), data, size);
    platform::NullConsole console;
    DviEnvironment env;
    env.fonts.console = &console;
    env.fonts.fontMap = &FuzzFontMap();
    env.fonts.lookup = [&](const std::string& name, bool) -> std::string {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tfm") == 0)
            return workspace.TfmPath();
        return {};
    };
    CDVIDoc doc(std::move(env));
    if (!doc.Open(workspace.Path("f.dvi")))
        return doc.PageCount() == 0 && doc.Fonts().empty();

    const int pages = doc.PageCount();
    // Every page has a bop of its own: no more pages than the bytes can hold.
    if (pages < 0 || size_t(pages) * 46 > size)
        return false;
    for (int page = 0; page < pages; ++page) {
        doc.GetTeXPageNumber(page);
        for (bool expand : {true, false})
            if (!ItemsInRange(doc.GetPageContent(page, expand), doc.Fonts()))
                return false;
        const int kind = doc.PageKind(page);
        if (kind < 0 || kind > 2)
            return false;
    }
    if (pages > 0) {
        // A small page in the depth the size picks, clipped to at most 64 by 64 pixels.
        const int resolution = 4 + int(size % 29);
        const int depth = size % 3 == 0 ? 1 : size % 3 == 1 ? 8 : 24;
        auto [width, height] = doc.PageSizeInPixels(resolution);
        RasterTarget target(std::clamp(width, 1, 64), std::clamp(height, 1, 64), depth);
        DrawRequest request;
        request.page = 0;
        request.resolution = resolution;
        request.depth = depth;
        request.antiAliased = depth != 1;
        doc.DrawPage(request, target);
        doc.FindSourcePosition(0, target.Width() / 2, target.Height() / 2, resolution);
        if (auto found = doc.FindPageForSource("fuzz.tex", 10, resolution))
            if (found->page < 0 || found->page >= pages)
                return false;
        doc.DiscardDrawingContents(0);
        doc.GetPageContent(0, true);
    }
    // Loading the same bytes again gives the same document.
    if (!doc.Reload() || doc.PageCount() != pages)
        return false;
    return true;
}

}  // namespace quire::preview::fuzz
