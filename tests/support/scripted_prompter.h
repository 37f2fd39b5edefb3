#pragma once
// A prompter for tests: every message box must be expected with its exact
// text; the scripted answer is returned. Unexpected prompts fail the test.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/prompter.h"
#include "temp_dir.h"

namespace quire::testing {

class ScriptedPrompter : public platform::Prompter {
public:
    struct Step {
        std::string text;
        int answer = platform::kOk;
        bool dontAsk = false;
        std::optional<std::string> input;
    };

    void Expect(std::string text, int answer = platform::kOk) {
        m_steps.push_back({std::move(text), answer, false, std::nullopt});
    }
    /// A question with a "Don't ask me again" box that the user answers with the box ticked
    /// or not.
    void ExpectAsk(std::string text, int answer, bool dontAsk) {
        m_steps.push_back({std::move(text), answer, dontAsk, std::nullopt});
    }
    void ExpectInput(std::string prompt, std::optional<std::string> answer) {
        m_steps.push_back({std::move(prompt), platform::kOk, false, std::move(answer)});
    }
    /// Every text shown so far, in order.
    const std::vector<std::string>& Shown() const { return m_shown; }
    /// The captions of the message boxes and questions shown so far, in order.
    const std::vector<std::string>& Captions() const { return m_captions; }
    bool AllAnswered() const { return m_steps.empty(); }

    int MessageBox(const std::string& text, const std::string& caption, platform::Buttons,
                   platform::Icon) override {
        m_captions.push_back(caption);
        return Next(text).answer;
    }
    int AskWithDontAsk(const std::string& text, const std::string& caption, platform::Buttons,
                       bool& dontAskAgain) override {
        m_captions.push_back(caption);
        Step s = Next(text);
        dontAskAgain = s.dontAsk;
        return s.answer;
    }
    std::optional<std::string> InputBox(const std::string&, const std::string& prompt,
                                        const std::string&) override {
        return Next(prompt).input;
    }
    std::optional<std::string> OpenFileDialog(const platform::FileDialogRequest& r) override {
        return Next(r.title).input;
    }
    std::optional<std::string> SaveFileDialog(const platform::FileDialogRequest& r) override {
        return Next(r.title).input;
    }
    void Beep() override { m_shown.push_back("<beep>"); }

private:
    Step Next(const std::string& text) {
        m_shown.push_back(text);
        if (m_steps.empty()) {
            ADD_FAILURE() << "unexpected prompt: \"" << text << "\"";
            return Step{text, platform::kCancel, false, std::nullopt};
        }
        Step s = m_steps.front();
        m_steps.pop_front();
        EXPECT_EQ(s.text, text);
        return s;
    }
    std::deque<Step> m_steps;
    std::vector<std::string> m_shown;
    std::vector<std::string> m_captions;
};

}  // namespace quire::testing
