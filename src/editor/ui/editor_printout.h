#pragma once
// Printing the text of an editing component: pages are laid out by the
// component's range formatting, black on white.

#include <wx/print.h>

#include <string>
#include <vector>

#include "platform/prompter.h"

class wxStyledTextCtrl;

namespace quire::editor::ui {

/// The pages of a component's text.
class ScintillaPrintout : public wxPrintout {
public:
    ScintillaPrintout(wxStyledTextCtrl& ctrl, const wxString& jobName,
                      platform::Prompter& prompter);

    void OnPreparePrinting() override;
    /// Refuses a page range that runs backwards.
    bool OnBeginDocument(int startPage, int endPage) override;
    bool HasPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
    bool OnPrintPage(int page) override;

    /// Start positions of the pages found by OnPreparePrinting.
    const std::vector<int>& PageStarts() const { return m_pageStarts; }

private:
    void SetUpScaling(wxDC& dc);

    wxStyledTextCtrl& m_ctrl;
    platform::Prompter& m_prompter;
    wxRect m_pageRect;
    wxRect m_printRect;
    std::vector<int> m_pageStarts;
};

/// The print dialog (no selection choice), then the pages; the job is named jobName.
void PrintText(wxWindow* parent, wxStyledTextCtrl& ctrl, const std::string& jobName,
               platform::Prompter& prompter);

}  // namespace quire::editor::ui
