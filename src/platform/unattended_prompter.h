#pragma once
// A prompter for programs that run without a person: tools and benchmarks.
// Every question gets its default answer; the texts go to a stream when one is given.

#include <ostream>

#include "platform/prompter.h"

namespace quire::platform {

class UnattendedPrompter final : public Prompter {
public:
    /// log receives every message text (nullptr: none are shown).
    explicit UnattendedPrompter(std::ostream* log = nullptr) : m_log(log) {}

    /// Yes to a Yes/No question, OK otherwise.
    int MessageBox(const std::string& text, const std::string&, Buttons buttons, Icon) override {
        Log(text);
        return buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel ? kYes : kOk;
    }
    /// No to an optional step, and nothing remembered.
    int AskWithDontAsk(const std::string& text, const std::string&, Buttons,
                       bool& dontAskAgain) override {
        Log(text);
        dontAskAgain = false;
        return kNo;
    }
    std::optional<std::string> InputBox(const std::string&, const std::string&,
                                        const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> OpenFileDialog(const FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> SaveFileDialog(const FileDialogRequest&) override {
        return std::nullopt;
    }
    void Beep() override {}

private:
    void Log(const std::string& text) {
        if (m_log)
            *m_log << text << "\n";
    }
    std::ostream* m_log;
};

}  // namespace quire::platform
