#pragma once
// A console that keeps everything written to it, for checking the exact messages.

#include <string>
#include <string_view>

#include "platform/console_sink.h"

namespace quire::testing {

class RecordingConsole : public platform::ConsoleSink {
public:
    void Write(std::string_view text) override { text_ += text; }
    void Clear() override { text_.clear(); }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

}  // namespace quire::testing
