/*
 * Draws the workspace tree's icons in code instead of loading them. Each picture is painted on a
 * 16 x 16, 24-bit bitmap that is first cleared to magenta. That colour then becomes the bitmap's
 * mask, so the background shows through. MakeTreeImages adds the pictures in the order project,
 * group, TeX, DVI, other, and that order fixes each picture's index in the image list.
 */
#include "projects/ui/tree_images.h"

#include <wx/dcmemory.h>
#include <wx/imaglist.h>

#include "projects/core/workspace_tree.h"

namespace quire::projects::ui {

namespace {

constexpr int kSize = 16;
const wxColour kTransparent(255, 0, 255);

// A sheet of paper with a folded corner and an optional letter on it.
void Page(wxDC& dc, const wxColour& ink, const char* letter) {
    dc.SetPen(wxPen(wxColour(90, 90, 90)));
    dc.SetBrush(*wxWHITE_BRUSH);
    const wxPoint sheet[] = {{3, 1}, {10, 1}, {13, 4}, {13, 14}, {3, 14}};
    dc.DrawPolygon(5, sheet);
    dc.DrawLine(10, 1, 10, 4);
    dc.DrawLine(10, 4, 13, 4);
    // Without a letter the sheet gets four grey text lines, at y = 6, 8, 10 and 12.
    if (!letter) {
        dc.SetPen(wxPen(wxColour(150, 150, 150)));
        for (int y = 6; y <= 12; y += 2)
            dc.DrawLine(5, y, 12, y);
        return;
    }
    wxFont font(wxFontInfo(7).Bold().Family(wxFONTFAMILY_SWISS));
    dc.SetFont(font);
    dc.SetTextForeground(ink);
    wxSize extent = dc.GetTextExtent(letter);
    // Centres the letter in the sheet's body, which is 11 pixels wide from x = 3 and 9 tall from y
    // = 5; a glyph 5 pixels wide starts at x = 3 + (11 - 5) / 2 = 6.
    dc.DrawText(letter, 3 + (11 - extent.x) / 2, 5 + (9 - extent.y) / 2);
}

void Folder(wxDC& dc) {
    dc.SetPen(wxPen(wxColour(150, 110, 20)));
    dc.SetBrush(wxBrush(wxColour(240, 200, 80)));
    const wxPoint tab[] = {{1, 3}, {6, 3}, {7, 5}, {14, 5}, {14, 13}, {1, 13}};
    dc.DrawPolygon(6, tab);
    dc.SetBrush(wxBrush(wxColour(250, 220, 120)));
    dc.DrawRectangle(1, 6, 14, 7);
}

// A bound project: a blue binder with pages showing at its edge.
void Binder(wxDC& dc) {
    dc.SetPen(wxPen(wxColour(90, 90, 90)));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(5, 2, 10, 12);
    dc.SetPen(wxPen(wxColour(20, 50, 120)));
    dc.SetBrush(wxBrush(wxColour(50, 100, 190)));
    dc.DrawRectangle(1, 1, 11, 14);
    dc.SetPen(wxPen(wxColour(200, 215, 240)));
    dc.DrawLine(3, 1, 3, 15);
    dc.DrawLine(6, 5, 10, 5);
    dc.DrawLine(6, 7, 10, 7);
}

wxBitmap Draw(int image) {
    wxBitmap bitmap(kSize, kSize, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(kTransparent));
        dc.Clear();
        switch (image) {
            case kImageProject:
                Binder(dc);
                break;
            case kImageGroup:
                Folder(dc);
                break;
            case kImageTexFile:
                Page(dc, wxColour(0, 90, 30), "T");
                break;
            case kImageDviFile:
                Page(dc, wxColour(170, 20, 20), "D");
                break;
            // kImageOtherFile, and any value not listed above, gets the blank lined page.
            default:
                Page(dc, *wxBLACK, nullptr);
                break;
        }
    }
    bitmap.SetMask(new wxMask(bitmap, kTransparent));
    return bitmap;
}

}  // namespace

wxImageList* MakeTreeImages() {
    // The caller receives the list and owns it; the workspace bar hands it to AssignImageList.
    auto* images = new wxImageList(kSize, kSize, true, 5);
    for (int image : {kImageProject, kImageGroup, kImageTexFile, kImageDviFile, kImageOtherFile})
        images->Add(Draw(image));
    return images;
}

}  // namespace quire::projects::ui
