#include "app/ui/console_pane.h"

#include <wx/sizer.h>
#include <wx/stc/stc.h>

#include "platform/ui/wx_prompter.h"

namespace quire::app {

ConsolePane::ConsolePane(wxWindow* parent, std::function<void()> onOutput)
    : wxPanel(parent, wxID_ANY), m_onOutput(std::move(onOutput)) {
    m_text = new wxStyledTextCtrl(this, wxID_ANY);
    m_text->StyleSetFont(wxSTC_STYLE_DEFAULT, wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE)));
    m_text->StyleClearAll();
    m_text->SetMarginWidth(1, 0);
    m_text->SetWrapMode(wxSTC_WRAP_WORD);
    m_text->SetReadOnly(true);
    m_text->SetName("Output");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_text, 1, wxEXPAND);
    SetSizer(sizer);
}

void ConsolePane::Write(std::string_view text) {
    if (text.empty())
        return;
    m_text->SetReadOnly(false);
    m_text->DocumentEnd();
    m_text->AddText(platform::ToWx(std::string(text)));
    m_text->SetReadOnly(true);
    m_text->ScrollToEnd();
    if (m_onOutput)
        m_onOutput();
}

void ConsolePane::Clear() {
    m_text->SetReadOnly(false);
    m_text->ClearAll();
    m_text->SetReadOnly(true);
}

std::string ConsolePane::Contents() const {
    return platform::FromWx(m_text->GetText());
}

}  // namespace quire::app
