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

/// Passes what is written on to another console, or drops it when there is none; clearing
/// is not passed on (a child process's output must not empty the user's console).
class ForwardingConsole final : public ConsoleSink {
public:
    explicit ForwardingConsole(ConsoleSink* to) : m_to(to) {}
    void Write(std::string_view text) override {
        if (m_to)
            m_to->Write(text);
    }
    void Clear() override {}

private:
    ConsoleSink* m_to;
};

}  // namespace quire::platform
