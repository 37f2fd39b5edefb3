#pragma once
// Prompter shown with real wx dialogs.

#include <wx/window.h>

#include <functional>

#include "platform/prompter.h"

namespace quire::platform {

class WxPrompter final : public Prompter {
public:
    /// parent returns the window dialogs belong to (may return nullptr).
    explicit WxPrompter(std::function<wxWindow*()> parent) : m_parent(std::move(parent)) {}

    int MessageBox(const std::string& text, const std::string& caption, Buttons buttons,
                   Icon icon) override;
    int AskWithDontAsk(const std::string& text, const std::string& caption, Buttons buttons,
                       bool& dontAskAgain) override;
    std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& initial) override;
    std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) override;
    void Beep() override;

private:
    std::function<wxWindow*()> m_parent;
};

/// Text in the system's single-byte code page shown in wx (and back).
wxString ToWx(const std::string& text);
std::string FromWx(const wxString& text);

}  // namespace quire::platform
