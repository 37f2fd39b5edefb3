#include "editor/ui/editor_printout.h"

#include <wx/printdlg.h>
#include <wx/stc/stc.h>

#include "editor/core/view_operations.h"
#include "platform/ui/wx_prompter.h"

namespace quire::editor::ui {

namespace {

wxPrintData& SharedPrintData() {
    static wxPrintData data;
    return data;
}

// Half an inch of paper around the text.
constexpr double kMarginInches = 0.5;

}  // namespace

ScintillaPrintout::ScintillaPrintout(wxStyledTextCtrl& ctrl, const wxString& jobName,
                                     platform::Prompter& prompter)
    : wxPrintout(jobName), m_ctrl(ctrl), m_prompter(prompter) {}

bool ScintillaPrintout::OnBeginDocument(int startPage, int endPage) {
    if (!AcceptPrintRange(startPage, endPage, m_prompter))
        return false;
    return wxPrintout::OnBeginDocument(startPage, endPage);
}

void ScintillaPrintout::SetUpScaling(wxDC& dc) {
    // Logical units become screen pixels, so the component lays out the page as on screen.
    MapScreenSizeToPage();
    wxSize ppiScreen;
    GetPPIScreen(&ppiScreen.x, &ppiScreen.y);
    if (ppiScreen.x <= 0 || ppiScreen.y <= 0)
        ppiScreen = wxSize(96, 96);
    m_pageRect = GetLogicalPageRect();
    m_printRect = m_pageRect;
    m_printRect.Deflate(int(ppiScreen.x * kMarginInches), int(ppiScreen.y * kMarginInches));
    (void)dc;
}

void ScintillaPrintout::OnPreparePrinting() {
    m_pageStarts.clear();
    wxDC* dc = GetDC();
    if (!dc)
        return;
    SetUpScaling(*dc);
    const int length = m_ctrl.GetLength();
    // Each page is measured without drawing; the last one reaches the end of the text.
    int pos = 0;
    do {
        m_pageStarts.push_back(pos);
        const int next = m_ctrl.FormatRange(false, pos, length, dc, dc, m_printRect, m_pageRect);
        if (next <= pos)
            break;
        pos = next;
    } while (pos < length);
}

bool ScintillaPrintout::HasPage(int page) {
    return page >= 1 && page <= int(m_pageStarts.size());
}

void ScintillaPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) {
    *minPage = 1;
    *maxPage = std::max(1, int(m_pageStarts.size()));
    *pageFrom = 1;
    *pageTo = *maxPage;
}

bool ScintillaPrintout::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (!dc || !HasPage(page))
        return false;
    SetUpScaling(*dc);
    m_ctrl.FormatRange(true, m_pageStarts[page - 1], m_ctrl.GetLength(), dc, dc, m_printRect,
                       m_pageRect);
    return true;
}

void PrintText(wxWindow* parent, wxStyledTextCtrl& ctrl, const std::string& jobName,
               platform::Prompter& prompter) {
    // On this desktop the print dialog and the printing are one operation of the toolkit,
    // so the printer shows the dialog itself.
    wxPrintDialogData data(SharedPrintData());
    data.EnableSelection(false);
    data.EnablePageNumbers(true);
    ctrl.SetPrintColourMode(wxSTC_PRINT_BLACKONWHITE);
    ScintillaPrintout printout(ctrl, platform::ToWx(jobName), prompter);
    wxPrinter printer(&data);
    if (printer.Print(parent, &printout, true))
        SharedPrintData() = printer.GetPrintDialogData().GetPrintData();
}

}  // namespace quire::editor::ui
