#pragma once
// The typeset console as seen from core code.

#include <string_view>

namespace quire::platform {

class ConsoleSink {
public:
    virtual ~ConsoleSink() = default;
    virtual void Write(std::string_view text) = 0;
    virtual void Clear() = 0;
};

/// Discards everything (for code running before the console exists).
class NullConsole final : public ConsoleSink {
public:
    void Write(std::string_view) override {}
    void Clear() override {}
};

}  // namespace quire::platform
