#pragma once
// Where the main window opens: the stored placement when it still lies on a
// display, otherwise a sensible size on one.

#include <optional>
#include <vector>

namespace quire::app {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScreenRect&) const = default;
};

/// The main window's rectangle. Without a stored placement: 80% of the first work area's width
/// and height, centred in it. A stored placement that meets no work area (a display that is
/// gone) keeps its size, shrunk to fit, and is centred on the first; one too small to use gets
/// the first start's size where it stands.
ScreenRect PlaceMainWindow(const std::optional<ScreenRect>& stored,
                           const std::vector<ScreenRect>& workAreas);

}  // namespace quire::app
