#pragma once
// The off-screen image the preview paints into: the grey background, page
// shadows and frames, and the page areas the document's draw operation makes.
// The paint handler composes one of these and copies it to the window once.

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include "preview/core/dvi_document.h"

namespace quire::preview::ui {

class PaintBuffer {
public:
    /// Makes the image width x height (reusing its memory) and fills it with a colour.
    void Reset(int width, int height, const wxColour& background);
    /// Fills a rectangle (clipped to the image).
    void FillRect(const wxRect& r, const wxColour& colour);
    /// A one-pixel outline of a rectangle.
    void FrameRect(const wxRect& r, const wxColour& colour);
    /// Copies a drawn page area with its top-left pixel at (x, y).
    void Put(const RasterTarget& area, int x, int y);
    /// XORs a frame of the given thickness with a colour (the selection's cyan pen).
    void XorFrame(const wxRect& r, int thickness, const wxColour& colour);
    /// Draws the request's clip rectangle of its page with its top-left pixel at (x, y).
    void DrawPageArea(CBaseDoc& doc, const DrawRequest& request, int x, int y);

    const wxImage& Image() const { return m_image; }

private:
    wxImage m_image;
};

}  // namespace quire::preview::ui
