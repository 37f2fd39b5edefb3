#pragma once
// Buffers written as text with '@' marks: one '@' is the caret, two are the
// anchor and the caret of a selection.

#include <string>

#include "editor/core/memory_text_buffer.h"

namespace quire::editor::testing {

inline MemoryTextBuffer Parse(std::string marked) {
    const size_t first = marked.find('@');
    if (first == std::string::npos)
        return MemoryTextBuffer(marked);
    marked.erase(first, 1);
    size_t second = marked.find('@');
    if (second != std::string::npos)
        marked.erase(second, 1);
    MemoryTextBuffer buffer(marked);
    const int anchor = static_cast<int>(first);
    const int caret = second == std::string::npos ? anchor : static_cast<int>(second);
    buffer.SetSelection(anchor, caret);
    return buffer;
}

inline std::string Show(const TextBuffer& buffer) {
    std::string text = buffer.GetTextRange(0, buffer.Length());
    const int start = buffer.SelectionStart();
    const int end = buffer.SelectionEnd();
    if (end != start)
        text.insert(end, "@");
    text.insert(start, "@");
    return text;
}

}  // namespace quire::editor::testing
