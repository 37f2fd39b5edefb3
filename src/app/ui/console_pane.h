#pragma once
// The Output bar's text: where every subsystem writes its console lines.

#include <wx/panel.h>

#include <functional>

#include "platform/console_sink.h"

class wxStyledTextCtrl;

namespace quire::app {

class ConsolePane : public wxPanel, public platform::ConsoleSink {
public:
    /// onOutput is called when text arrives (the frame shows the bar then).
    ConsolePane(wxWindow* parent, std::function<void()> onOutput);
    void Write(std::string_view text) override;
    void Clear() override;
    wxStyledTextCtrl* Text() const { return m_text; }
    /// Everything written since the last clear.
    std::string Contents() const;

private:
    wxStyledTextCtrl* m_text;
    std::function<void()> m_onOutput;
};

}  // namespace quire::app
