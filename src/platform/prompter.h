#pragma once
// How core code asks the user something. The wx implementation shows real
// dialogs; tests give a scripted fake that checks the exact texts.

#include <optional>
#include <string>

namespace quire::platform {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Icon { None, Information, Warning, Error, Question };

/// Answers use the classic message-box numbers, which some settings store.
enum Answer : int { kOk = 1, kCancel = 2, kAbort = 3, kRetry = 4, kIgnore = 5, kYes = 6, kNo = 7 };

struct FileDialogRequest {
    std::string title;
    std::string folder;
    std::string fileName;
    std::string filter;  // "Text (*.tex)|*.tex|All files (*.*)|*.*"
};

class Prompter {
public:
    virtual ~Prompter() = default;
    /// Shows a message box; returns the answer.
    virtual int MessageBox(const std::string& text, const std::string& caption = "Quire",
                           Buttons buttons = Buttons::Ok, Icon icon = Icon::None) = 0;
    /// A question with a "Don't ask me again" check box; dontAskAgain reports the box.
    virtual int AskWithDontAsk(const std::string& text, const std::string& caption, Buttons buttons,
                               bool& dontAskAgain) = 0;
    /// A line of text; nullopt when cancelled.
    virtual std::optional<std::string> InputBox(const std::string& caption,
                                                const std::string& prompt,
                                                const std::string& initial = {}) = 0;
    virtual std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) = 0;
    virtual void Beep() = 0;
};

}  // namespace quire::platform
