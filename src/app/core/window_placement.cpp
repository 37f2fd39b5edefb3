/*
 * Chooses the main window's rectangle from an optional stored placement and the work areas of the
 * current displays, falling back to a size derived from the first work area.
 */
#include "app/core/window_placement.h"

#include <algorithm>

namespace quire::app {

namespace {

constexpr int kMinWidth = 200, kMinHeight = 150;

// True when the rectangles overlap by at least one pixel; right and bottom edges are exclusive, so
// rectangles that only touch do not meet.
bool Meets(const ScreenRect& a, const ScreenRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

ScreenRect CentredIn(const ScreenRect& area, int width, int height) {
    // The size is clamped to the area before centring; e.g. 1500 x 900 in a 1280 x 1024 area at
    // 0,0 becomes 1280 x 900 at 0,62.
    width = std::min(width, area.width);
    height = std::min(height, area.height);
    return {area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height};
}

}  // namespace

ScreenRect PlaceMainWindow(const std::optional<ScreenRect>& stored,
                           const std::vector<ScreenRect>& workAreas) {
    const ScreenRect area = workAreas.empty() ? ScreenRect{0, 0, 1024, 768} : workAreas.front();
    // 80% by integer arithmetic, so 1920 x 1080 gives 1536 x 864 and 1024 x 768 gives 819 x 614.
    const int firstWidth = area.width * 4 / 5, firstHeight = area.height * 4 / 5;
    if (!stored)
        return CentredIn(area, firstWidth, firstHeight);
    ScreenRect r = *stored;
    // Only the size is replaced; the stored corner stays, and the test below decides whether the
    // window is recentred.
    if (r.width < kMinWidth || r.height < kMinHeight) {
        r.width = firstWidth;
        r.height = firstHeight;
    }
    // Any overlap with any work area counts, so a window mostly off screen but touching a display
    // keeps its place.
    const bool onADisplay = std::any_of(workAreas.begin(), workAreas.end(),
                                        [&r](const ScreenRect& a) { return Meets(r, a); });
    if (!onADisplay)
        return CentredIn(area, r.width, r.height);
    return r;
}

}  // namespace quire::app
