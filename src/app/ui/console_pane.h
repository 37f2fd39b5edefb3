#pragma once
// The Output bar's text pane: shows what the typeset console writes and hands
// the keys typed into it to the console (and from there to the engine).

#include <wx/panel.h>

#include <functional>

#include "typeset/core/typeset_console.h"

class wxStyledTextCtrl;
class wxKeyEvent;

namespace quire::app {

class ConsolePane : public wxPanel, public typeset::ConsoleView {
public:
    /// showBar is called when the console wants the bar shown.
    ConsolePane(wxWindow* parent, typeset::TypesetConsole& console, std::function<void()> showBar);
    ~ConsolePane() override;

    void Append(std::string_view text) override;
    void RemoveLast(size_t bytes) override;
    void ClearText() override;
    void SelectLine(int line) override;
    void ShowBar() override;
    void FocusPane() override;

    wxStyledTextCtrl* Text() const { return m_text; }
    /// Everything written since the last clear.
    std::string Contents() const;

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);

    wxStyledTextCtrl* m_text;
    typeset::TypesetConsole& m_console;
    std::function<void()> m_showBar;
};

}  // namespace quire::app
