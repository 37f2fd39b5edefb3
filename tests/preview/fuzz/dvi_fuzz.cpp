#include "fuzz/dvi_fuzz.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "packages/core/font_maps.h"
#include "platform/console_sink.h"
#include "preview/core/dvi_document.h"

namespace quire::preview::fuzz {

namespace {

void PutBE(std::vector<uint8_t>& out, uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// A folder with the fuzzed DVI file and a TFM (checksum 0, characters 0-255 with one width,
// height and depth) that every font of it is given.
class Workspace {
public:
    Workspace() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quiredvifuzzXXXXXX").string();
        if (mkdtemp(tmpl.data()))
            m_dir = tmpl;
        std::vector<uint8_t> tfm;
        const int chars = 256;
        // lf, lh, bc, ec, nw, nh, nd, ni, nl, nk, ne, np
        for (int v : {6 + 2 + chars + 2 + 2 + 2, 2, 0, chars - 1, 2, 2, 2, 0, 0, 0, 0, 0})
            PutBE(tfm, uint32_t(v), 2);
        PutBE(tfm, 0, 4);
        PutBE(tfm, 10u << 20, 4);
        for (int c = 0; c < chars; ++c)
            for (uint8_t b : {1, 0x11, 0, 0})
                tfm.push_back(b);
        for (int table = 0; table < 3; ++table) {
            PutBE(tfm, 0, 4);
            PutBE(tfm, 1u << 19, 4);
        }
        Write(TfmPath(), tfm.data(), tfm.size());
    }
    ~Workspace() {
        std::error_code ec;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ec);
    }
    std::string TfmPath() const { return m_dir + "/font.tfm"; }
    std::string DviPath() const { return m_dir + "/f.dvi"; }
    static void Write(const std::string& path, const uint8_t* data, size_t size) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }

private:
    std::string m_dir;
};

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
    static Workspace workspace;
    Workspace::Write(workspace.DviPath(), data, size);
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
    if (!doc.Open(workspace.DviPath()))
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
