/*
 * Computes where the pages sit in the view and which resolutions the zoom commands pick.
 * LayoutPages places pages with kPageGap margins using page sizes from the caller, and relies on
 * ShownSlots to pick the pair for two-page layouts. ScrollSize derives the scroll extent from
 * those places. Page moves and typed page numbers are clamped to the page count, and every zoom
 * and fit result is clamped to [kMinResolution, kMaxResolution]. PointOnPage taken before a zoom
 * and ScaledViewPoint applied to the new layout keep the same spot of a page in view.
 */
#include "preview/core/view_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quire::preview {

bool IsTwoPageLayout(Layout layout) {
    return layout == Layout::TwoPages || layout == Layout::Book;
}

int PageStep(Layout layout) {
    return layout == Layout::Book ? 2 : 1;
}

// In Book layout page 0 stands alone in the right slot, and after that odd pages take the left
// slot: current 3 or 4 both give (3, 4). A slot past the last page becomes -1.
std::pair<int, int> ShownSlots(Layout layout, int current, int count) {
    auto valid = [count](int page) { return page >= 0 && page < count ? page : -1; };
    if (layout == Layout::TwoPages)
        return {valid(current), valid(current + 1)};
    if (current <= 0)
        return {-1, valid(0)};
    const int left = current % 2 == 1 ? current : current - 1;
    return {valid(left), valid(left + 1)};
}

std::vector<PagePlace> LayoutPages(Layout layout, int current, int count, const PageSizeFn& size) {
    std::vector<PagePlace> places;
    if (count <= 0)
        return places;
    // Clamping first means the single-page and two-page cases only ever see a real page.
    current = ClampPage(current, count);
    auto place = [&](int page, int x, int y) {
        auto [w, h] = size(page);
        places.push_back({page, {x, y, w, h}});
        return w;
    };
    switch (layout) {
        case Layout::SinglePage:
            place(current, kPageGap, kPageGap);
            break;
        case Layout::TwoPages:
        case Layout::Book: {
            auto [left, right] = ShownSlots(layout, current, count);
            // The right page is offset by the left page's width. When the left slot is empty (book
            // page 0), the right page's own width is used, so it lands where it would sit beside a
            // left page of equal width.
            const int anchor = left >= 0 ? left : right;
            const int slotWidth = anchor >= 0 ? size(anchor).first : 0;
            if (left >= 0)
                place(left, kPageGap, kPageGap);
            if (right >= 0)
                place(right, slotWidth + 2 * kPageGap, kPageGap);
            break;
        }
        case Layout::Continuous: {
            // All pages are stacked downward with one gap above each, whatever the current page
            // is.
            int y = kPageGap;
            for (int page = 0; page < count; ++page) {
                auto [w, h] = size(page);
                places.push_back({page, {kPageGap, y, w, h}});
                y += h + kPageGap;
            }
            break;
        }
    }
    return places;
}

std::pair<int, int> ScrollSize(const std::vector<PagePlace>& places) {
    int right = 0, bottom = 0;
    for (const PagePlace& p : places) {
        right = std::max(right, p.rect.Right());
        bottom = std::max(bottom, p.rect.Bottom());
    }
    // An empty list gives (kPageGap, kPageGap).
    return {right + kPageGap, bottom + kPageGap};
}

int ClampPage(int page, int count) {
    return count <= 0 ? 0 : std::clamp(page, 0, count - 1);
}

int NextPage(Layout layout, int current, int count) {
    // On the last page the result stays put. In Book layout a step of 2 from the next-to-last page
    // is clamped to the last page.
    if (current >= count - 1)
        return ClampPage(current, count);
    return ClampPage(current + PageStep(layout), count);
}

int PreviousPage(Layout layout, int current, int count) {
    if (current <= 0)
        return 0;
    return ClampPage(current - PageStep(layout), count);
}

int PageFromTypedNumber(long typed, int count) {
    // Typed numbers are 1-based: 0 or less gives page 0, and 7 with 5 pages clamps to 5 and so
    // gives page 4.
    return ClampPage(int(std::clamp<long>(typed, 0, count)) - 1, count);
}

int ClampResolution(long resolution) {
    return int(std::clamp<long>(resolution, kMinResolution, kMaxResolution));
}

int ZoomDown(int r) {
    // Steps down to the largest multiple of 30 below r: 100 goes to 90, 90 to 60, and 60 to 30.
    return ClampResolution(long(r) - ((r - 1) % 30) - 1);
}

int ZoomUp(int r) {
    // Traced: 90 goes to 120, and 100 goes to 110 (100 + 9 + 1).
    return ClampResolution(long(r) + ((r - 1) % 30) + 1);
}

namespace {

// The width the pages have to fit in and the width of what has to fit, at 100 dpi.
std::pair<long, long> FitWidths(const FitInput& in) {
    // Two pages need three gaps and room for twice the width of the one page size given.
    if (IsTwoPageLayout(in.layout))
        return {long(in.clientWidth) - 3 * kPageGap, 2L * in.pageWidth100};
    return {long(in.clientWidth) - 2 * kPageGap, long(in.pageWidth100)};
}

}  // namespace

int FitWholePage(const FitInput& in) {
    auto [avail, pw] = FitWidths(in);
    if (pw <= 0 || in.pageHeight100 <= 0)
        return kMinResolution;
    // With a 900x700 client and an 850x1100 page: byWidth = 860*100/850 = 101 and byHeight =
    // 660*100/1100 = 60, so the result is 60.
    const long byWidth = avail * 100 / pw;
    const long byHeight = (long(in.clientHeight) - 2 * kPageGap) * 100 / in.pageHeight100;
    return ClampResolution(std::min(byWidth, byHeight));
}

int FitPageWidth(const FitInput& in) {
    auto [avail, pw] = FitWidths(in);
    return pw <= 0 ? kMinResolution : ClampResolution(avail * 100 / pw);
}

int FitVisibleWidth(const FitInput& in, int inkWidth1000) {
    if (IsTwoPageLayout(in.layout))
        return FitPageWidth(in);
    if (inkWidth1000 <= 0)
        return kMinResolution;
    // Adds 150 (0.15 inch at 1000 dpi) to the ink width, with no gap subtracted: a client 800 wide
    // and ink 6000 give 800000/6150 = 130.
    return ClampResolution(long(in.clientWidth) * 1000 / (long(inkWidth1000) + 150));
}

int FitSelection(const FitInput& in, int resolution, int selWidthPx, int selHeightPx) {
    if (selWidthPx <= 0 || selHeightPx <= 0)
        return ClampResolution(resolution);
    // Scales the current resolution by how many times the selection fits into the client area less
    // its margins: resolution 100 and a selection 200 wide in an 840-wide client give 400, clamped
    // to 300.
    const long byWidth = (long(in.clientWidth) - 2 * kPageGap) * resolution / selWidthPx;
    const long byHeight = (long(in.clientHeight) - 2 * kPageGap) * resolution / selHeightPx;
    return ClampResolution(std::min(byWidth, byHeight));
}

int SymmetricInkWidth1000(CDVIDoc& doc, int page) {
    if (page < 0 || page >= doc.PageCount())
        return 0;
    const double f = doc.PixelFactor(1000);
    if (f <= 0.0)
        return 0;
    // Characters span from h to h plus their metric width; rules count only when their height is
    // positive, and take skips empty spans.
    const PageContent& content = doc.GetPageContent(page, true);
    double left = 0, right = 0;
    bool any = false;
    auto take = [&](double from, double to) {
        if (to <= from)
            return;
        left = any ? std::min(left, from) : from;
        right = any ? std::max(right, to) : to;
        any = true;
    };
    for (const CharItem& c : content.characters)
        if (c.font)
            take(double(c.h) * f, (double(c.h) + c.font->metrics[c.code & 0xFF].width) * f);
    for (const RuleItem& r : content.rules)
        if (r.height > 0)
            take(double(r.h) * f, (double(r.h) + r.width) * f);
    if (!any)
        return 0;
    const double centre = doc.PageSizeInPixels(1000).first / 2.0;
    // The larger distance from the centre to either ink edge sets the width: centre 4250 with ink
    // at 1000..6000 gives half 3250, so 6500.
    const double half = std::max(std::abs(centre - left), std::abs(right - centre));
    return int(std::ceil(2 * half));
}

PagePoint PointOnPage(const std::vector<PagePlace>& places, int x, int y) {
    const PagePlace* best = nullptr;
    for (const PagePlace& p : places) {
        if (p.rect.Contains(x, y))
            return {p.page, x - p.rect.left, y - p.rect.top};
        // In a gap: the last page that starts above (or left of) the point.
        if (p.rect.top <= y && (!best || p.rect.top >= best->rect.top))
            best = &p;
    }
    // A point above every page maps to the first place; with no places the page is -1.
    if (!best && !places.empty())
        best = &places.front();
    return best ? PagePoint{best->page, x - best->rect.left, y - best->rect.top} : PagePoint{};
}

std::pair<int, int> ScaledViewPoint(const std::vector<PagePlace>& newPlaces, const PagePoint& p,
                                    int oldResolution, int newResolution) {
    for (const PagePlace& place : newPlaces) {
        if (place.page != p.page)
            continue;
        // An old resolution of 0 leaves the offset unscaled. Otherwise 200 px at 100 dpi zoomed to
        // 150 becomes 300 px from the page's new corner.
        const double scale = oldResolution > 0 ? double(newResolution) / oldResolution : 1.0;
        return {place.rect.left + int(std::lround(p.x * scale)),
                place.rect.top + int(std::lround(p.y * scale))};
    }
    // Returned when the page is not among the new places.
    return {0, 0};
}

}  // namespace quire::preview
