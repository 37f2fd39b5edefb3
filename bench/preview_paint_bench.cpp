// Painting one page in the preview at 100 dpi: the draw operation into an off-screen bitmap
// (grey background, shadow, page, frame) and the copy to a shown window, as the preview's paint
// handler does it. The first paint decodes the page and makes the glyphs; later paints reuse
// them. Run under an X server:
//
//   preview_paint_bench FILE.dvi [PAGE] [REPEATS] [PNG|-] [MAP]
//
// With PNG the painted image is saved there too, to see that the page was drawn.
//
// Fonts are found with kpsewhich and TeX Live's pdftex.map, or the map file MAP; fonts the map
// has no outline for are drawn from bitmap fonts (made by kpsewhich when missing, before the
// clock starts).

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/frame.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "packages/core/font_maps.h"
#include "preview/core/dvi_document.h"
#include "preview/core/view_texts.h"
#include "preview/ui/page_painter.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace quire;

std::string Kpsewhich(const std::string& name) {
    std::unique_ptr<FILE, int (*)(FILE*)> p(
        popen(("kpsewhich '" + name + "' 2>/dev/null").c_str(), "r"), pclose);
    char buf[4096] = {};
    std::string out = p && fgets(buf, sizeof buf, p.get()) ? buf : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

class Null final : public platform::ConsoleSink {
public:
    void Write(std::string_view) override {}
    void Clear() override {}
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: preview_paint_bench FILE.dvi [PAGE] [REPEATS]\n";
        return 2;
    }
    const int page = argc > 2 ? std::max(1, std::atoi(argv[2])) - 1 : 0;
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;
    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) {
        std::cerr << "no X display\n";
        return 1;
    }

    packages::FontMapTable fontMap;
    {
        std::ifstream map(argc > 5 ? std::string(argv[5]) : Kpsewhich("pdftex.map"));
        std::string line;
        packages::FontMapEntry entry;
        while (std::getline(map, line))
            if (packages::FontMaps::ParseMapLine(line, entry))
                fontMap.Set(entry);
    }
    Null console;
    preview::DviEnvironment env;
    env.fonts.lookup = [](const std::string& n, bool) { return Kpsewhich(n); };
    env.fonts.fontMap = &fontMap;
    env.fonts.console = &console;
    env.fonts.findBitmapFont = [](const std::string& name, int dpi, bool make) {
        return Kpsewhich(std::string(make ? "-mktex=pk' '" : "") +
                         "-mode=" + preview::kBitmapFontMode + "' '" + name + "." +
                         std::to_string(dpi) + "pk");
    };
    preview::CDVIDoc doc(std::move(env));
    if (!doc.Open(argv[1]) || page >= doc.PageCount()) {
        std::cerr << "cannot open " << argv[1] << " or no page " << page + 1 << "\n";
        return 1;
    }

    constexpr int kResolution = 100, kGap = 20;
    auto [pw, ph] = doc.PageSizeInPixels(kResolution);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition,
                              wxSize(pw + 2 * kGap + 40, ph + 2 * kGap + 80));
    auto* window = new wxWindow(frame, wxID_ANY);
    frame->Show();
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield();
        wxMilliSleep(10);
    }
    const wxSize client = window->GetClientSize();

    // The steps of the preview's paint handler for a window that shows the whole page.
    quire::preview::ui::PaintBuffer buffer;
    auto paint = [&]() {
        const auto start = Clock::now();
        buffer.Reset(client.x, client.y, wxColour(128, 128, 128));
        const wxRect pageRect(kGap, kGap, pw, ph);
        buffer.FillRect(wxRect(pageRect.GetPosition() + wxPoint(5, 5), pageRect.GetSize()),
                        *wxBLACK);
        buffer.FillRect(pageRect, *wxWHITE);
        preview::DrawRequest request;
        request.page = page;
        request.resolution = kResolution;
        request.antiAliased = preview::AntiAliased(kResolution, 10000);
        request.depth = preview::DrawDepth(false, request.antiAliased);
        request.clipWidth = std::min(pw, client.x - kGap);
        request.clipHeight = std::min(ph, client.y - kGap);
        buffer.DrawPageArea(doc, request, kGap, kGap);
        buffer.FrameRect(wxRect(pageRect).Inflate(1), *wxBLACK);
        {
            wxClientDC target(window);
            target.DrawBitmap(wxBitmap(buffer.Image()), 0, 0);
        }
        wxTheApp->Yield();
        return Clock::now() - start;
    };

    const auto first = paint();
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i)
        times.push_back(Ms(paint()));
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    // The draw operation alone, into the page image, for comparison.
    std::vector<double> drawOnly;
    for (int i = 0; i < repeats; ++i) {
        preview::DrawRequest request;
        request.page = page;
        request.resolution = kResolution;
        request.depth = 8;
        preview::RasterTarget image(pw, ph, 8);
        const auto start = Clock::now();
        doc.DrawPage(request, image);
        drawOnly.push_back(Ms(Clock::now() - start));
    }
    std::sort(drawOnly.begin(), drawOnly.end());
    if (argc > 4 && std::string(argv[4]) != "-") {
        wxInitAllImageHandlers();
        buffer.Image().SaveFile(argv[4], wxBITMAP_TYPE_PNG);
    }
    std::printf("page %d of %s, %dx%d pixels at %d dpi, window %dx%d\n", page + 1, argv[1], pw, ph,
                kResolution, client.x, client.y);
    std::printf("first paint:    %8.2f ms\n", Ms(first));
    std::printf("repeated paint: %8.2f ms mean, %.2f ms median, %.2f ms min (%d paints)\n",
                sum / double(times.size()), times[times.size() / 2], times.front(), repeats);
    std::printf("draw operation alone: %.2f ms median\n", drawOnly[drawOnly.size() / 2]);
    frame->Destroy();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
