#pragma once
// Where the preview puts its pages and how it zooms: the page rectangles of
// the four layouts, the scroll size, page stepping and the zoom arithmetic.
// Everything is in pixels of the view at its current resolution.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "preview/core/dvi_document.h"

namespace quire::preview {

enum class Layout { Continuous = 0, SinglePage = 1, TwoPages = 2, Book = 3 };

inline constexpr int kMinResolution = 30;
inline constexpr int kMaxResolution = 300;
/// Space around and between pages, in pixels.
inline constexpr int kPageGap = 20;

struct PixelRect {
    int left = 0, top = 0, width = 0, height = 0;
    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
    bool Empty() const { return width <= 0 || height <= 0; }
    bool Contains(int x, int y) const {
        return x >= left && x < Right() && y >= top && y < Bottom();
    }
    bool Intersects(const PixelRect& o) const {
        return left < o.Right() && o.left < Right() && top < o.Bottom() && o.top < Bottom();
    }
    PixelRect Grown(int by) const { return {left - by, top - by, width + 2 * by, height + 2 * by}; }
    bool operator==(const PixelRect&) const = default;
};

/// One shown page and its rectangle in view coordinates.
struct PagePlace {
    int page = 0;
    PixelRect rect;
    bool operator==(const PagePlace&) const = default;
};

/// Page width and height in pixels at the view's resolution.
using PageSizeFn = std::function<std::pair<int, int>(int page)>;

bool IsTwoPageLayout(Layout layout);
/// How far Previous and Next Page move.
int PageStep(Layout layout);
/// The pages in the left and right slot of a two-page layout (-1: the slot is empty).
std::pair<int, int> ShownSlots(Layout layout, int current, int count);
/// The shown pages with their rectangles, in page order.
std::vector<PagePlace> LayoutPages(Layout layout, int current, int count, const PageSizeFn& size);
/// The size of the scrolled area: the right-most and lowest page edges plus the gap.
std::pair<int, int> ScrollSize(const std::vector<PagePlace>& places);

int ClampPage(int page, int count);
int NextPage(Layout layout, int current, int count);
int PreviousPage(Layout layout, int current, int count);
/// The page a typed 1-based number in the Goto Page box means.
int PageFromTypedNumber(long typed, int count);

int ClampResolution(long resolution);
int ZoomDown(int resolution);
int ZoomUp(int resolution);

/// The client area and the page size at 100 dpi the fitting zooms work from.
struct FitInput {
    int clientWidth = 0, clientHeight = 0;
    int pageWidth100 = 0, pageHeight100 = 0;
    Layout layout = Layout::Continuous;
};
int FitWholePage(const FitInput& in);
int FitPageWidth(const FitInput& in);
/// inkWidth1000: width of the inked part made symmetric about the page centre, at 1000 dpi
/// (0 for an empty page).
int FitVisibleWidth(const FitInput& in, int inkWidth1000);
/// Fits a selection of selWidthPx x selHeightPx pixels seen at resolution.
int FitSelection(const FitInput& in, int resolution, int selWidthPx, int selHeightPx);

/// The width of the inked part of a page at 1000 dpi, symmetric about the page centre.
int SymmetricInkWidth1000(CDVIDoc& doc, int page);

/// A point of the view as a page and an offset from that page's top-left corner.
struct PagePoint {
    int page = -1;
    int x = 0, y = 0;
};
/// The page under a view point, or the nearest page above it for a point in a gap.
PagePoint PointOnPage(const std::vector<PagePlace>& places, int x, int y);
/// The view point that shows the same place of the page after a zoom from oldResolution to
/// newResolution, given the new page rectangles.
std::pair<int, int> ScaledViewPoint(const std::vector<PagePlace>& newPlaces, const PagePoint& p,
                                    int oldResolution, int newResolution);

}  // namespace quire::preview
