#pragma once
// Implemented by a document view whose page and zoom a project file records.
// The workspace finds it on a window's view with dynamic_cast, so the views
// need only this header.

namespace quire::projects::ui {

class PreviewWindowState {
public:
    virtual ~PreviewWindowState() = default;
    /// The page shown.
    virtual int ProjectPage() const = 0;
    /// The zoom in percent, or a zoom mode (kZoomWholePage, kZoomPageWidth, kZoomVisibleWidth).
    virtual int ProjectZoom() const = 0;
    /// Shows a page with a zoom in percent or a zoom mode.
    virtual void ShowProjectPage(int page, int zoom) = 0;
};

}  // namespace quire::projects::ui
