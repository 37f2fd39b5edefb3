#pragma once
// Colouring of TeX source. Each line is coloured on its own from its bytes
// alone, so the component can ask for any range after an edit and get the same
// styles as a pass over the whole text. Math is not tracked.

#include <string>
#include <string_view>

#include "editor/core/text_buffer.h"

namespace quire::editor {

/// False for documents that stay uncoloured (paths containing ".log").
bool IsColouredPath(std::string_view path);
/// True for a control word (backslash included) that is shown as a link.
bool IsLinkedCommand(std::string_view word);
/// The style number of every byte of one line (its line end included).
std::string TexLineStyles(std::string_view line);
/// Colours lines firstLine through lastLine, keeping the spelling indicator bit.
void ColourTexLines(TextBuffer& buffer, int firstLine, int lastLine);
/// Answers the component's request for styles up to position (-1: to the end of the text).
void OnStyleNeeded(TextBuffer& buffer, int position, std::string_view path);

}  // namespace quire::editor
