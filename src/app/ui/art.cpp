/*
 * Supplies the 16 x 16 toolbar pictures and the splash picture. ToolBitmap maps each command id
 * either to the art provider's picture or to a small lettered square drawn on the spot. Any id it
 * does not know gets a black question mark. SplashBitmap paints the whole splash in code.
 */
#include "app/ui/art.h"

#include <wx/artprov.h>
#include <wx/dcmemory.h>

#include "app/core/command_ids.h"

namespace quire::app {

namespace {

wxBitmap Lettered(const wxString& text, const wxColour& colour) {
    wxBitmap bmp(16, 16, 32);
    bmp.UseAlpha();
    {
        // The memory DC lives only inside this block, so it lets go of the bitmap before the
        // bitmap is returned.
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(wxPen(colour));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRoundedRectangle(0, 0, 16, 16, 3);
        // Labels of two or more characters ("abc", "PDF", "<>", "[]") get a 6-point face so they
        // fit the square; single characters get 9 points.
        dc.SetFont(wxFont(wxFontInfo(text.length() > 1 ? 6 : 9).Bold()));
        dc.SetTextForeground(colour);
        wxSize ext = dc.GetTextExtent(text);
        // The label is centred by its measured extent; a label wider than 16 pixels gets a
        // negative x and is cut off at both sides.
        dc.DrawText(text, (16 - ext.x) / 2, (16 - ext.y) / 2);
    }
    return bmp;
}

wxBitmap Art(const wxArtID& id) {
    // The picture comes from the art provider at toolbar size, 16 x 16.
    return wxArtProvider::GetBitmap(id, wxART_TOOLBAR, wxSize(16, 16));
}

}  // namespace

wxBitmap ToolBitmap(int id) {
    using namespace ids;
    const wxColour blue(0, 70, 160), green(0, 120, 40);
    // Stock pictures serve the file, edit, help and page commands; the other commands get lettered
    // squares, blue for window and zoom commands and green for spelling and the preview tools.
    switch (id) {
        case kFileOpen:
            return Art(wxART_FILE_OPEN);
        case kFileSave:
            return Art(wxART_FILE_SAVE);
        case kEditCut:
            return Art(wxART_CUT);
        case kEditCopy:
            return Art(wxART_COPY);
        case kEditPaste:
            return Art(wxART_PASTE);
        case kFilePrint:
            return Art(wxART_PRINT);
        case kHelpIndex:
            return Art(wxART_HELP);
        case kFirstPage:
            return Art(wxART_GOTO_FIRST);
        case kPreviousPage:
            return Art(wxART_GO_BACK);
        case kNextPage:
            return Art(wxART_GO_FORWARD);
        case kLastPage:
            return Art(wxART_GOTO_LAST);
        case kCheckSpelling:
            return Lettered("abc", green);
        case kJumpToEditor:
            return Lettered("E", blue);
        case kJumpToView:
            return Lettered("V", blue);
        case kJumpToWorkspace:
            return Lettered("W", blue);
        case kJumpToOutput:
            return Lettered("O", blue);
        case kZoomPageWidth:
            return Lettered("<>", blue);
        case kFitWholePage:
            return Lettered("[]", blue);
        case kMagnifyTool:
            return Lettered("M", green);
        case kSelectionTool:
            return Lettered("S", green);
        case kFontIdTool:
            return Lettered("F", green);
        case kZoomDown:
            return Lettered("-", blue);
        case kZoomUp:
            return Lettered("+", blue);
        case kExportPdf:
            return Lettered("PDF", wxColour(170, 0, 0));
        default:
            // Any id without a picture of its own still gets a visible button.
            return Lettered("?", *wxBLACK);
    }
}

wxBitmap SplashBitmap() {
    wxBitmap bmp(293, 316, 24);
    wxMemoryDC dc(bmp);
    dc.SetBackground(wxBrush(wxColour(250, 248, 240)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(40, 60, 110), 3));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(1, 1, 291, 314);
    dc.SetBrush(wxBrush(wxColour(40, 60, 110)));
    dc.DrawRectangle(0, 0, 293, 96);
    dc.SetTextForeground(*wxWHITE);
    dc.SetFont(wxFont(wxFontInfo(34).Family(wxFONTFAMILY_ROMAN).Bold()));
    dc.DrawLabel("Quire", wxRect(0, 8, 293, 80), wxALIGN_CENTER);
    dc.SetTextForeground(wxColour(40, 60, 110));
    dc.SetFont(wxFont(wxFontInfo(11).Family(wxFONTFAMILY_ROMAN).Italic()));
    dc.DrawLabel("Write, typeset and preview TeX", wxRect(0, 120, 293, 24), wxALIGN_CENTER);
    dc.SetFont(wxFont(wxFontInfo(40).Family(wxFONTFAMILY_ROMAN)));
    dc.DrawLabel(wxString::FromUTF8("\xE2\x88\xAB"
                                    "dx"),
                 wxRect(0, 160, 293, 80), wxALIGN_CENTER);
    dc.SetFont(wxFont(wxFontInfo(9)));
    dc.DrawLabel("Version 6", wxRect(0, 270, 293, 20), wxALIGN_CENTER);
    // The bitmap is deselected before it is returned, as the inner block does in Lettered.
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

}  // namespace quire::app
