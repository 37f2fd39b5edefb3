#pragma once
// The operations through which the rest of the program reaches into an editor
// window's text, and the small decisions of the view (typed characters, the
// status pane, help on a command, the print range, the look of the text).

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/core/settings.h"
#include "editor/core/text_buffer.h"
#include "platform/prompter.h"

namespace quire::editor {

/// The caret marker of templates.
inline constexpr char kTemplateCaretMarker = static_cast<char>(0xA4);

/// Moves the caret to a 1-based line and centres it; false (after a beep) when there is no such
/// line.
bool GoToTeXLine(TextBuffer& buffer, int line, platform::Prompter& prompter);
/// Inserts a template; a 0xA4 byte splits it into parts put around the selection, caret at the
/// marker.
void InsertTemplate(TextBuffer& buffer, const std::string& text);
/// The text of a 0-based line including its line end.
std::string GetLineText(const TextBuffer& buffer, int line);
/// The selected bytes.
std::string GetSelectedText(const TextBuffer& buffer);
/// The selection start as decimal text (kept in project files).
std::string GetCaretText(const TextBuffer& buffer);
/// Puts an empty selection at the number read from text; false when it holds none.
bool SetCaretFromText(TextBuffer& buffer, const std::string& text);

/// True for a typed byte that reaches the component (control bytes other than Tab, LF, CR are
/// dropped).
bool AcceptTypedCharacter(int ch);
/// "Line:%i Col:%i" with the caret's 1-based line and byte column.
std::string PositionPaneText(const TextBuffer& buffer);

/// The command under the caret for help: its range (at least two bytes) and text.
struct HelpCommand {
    int start = 0;
    int end = 0;
    std::string keyword;
};
/// The command before the selection start, or nullopt when white space comes first.
std::optional<HelpCommand> HelpCommandAtCaret(const TextBuffer& buffer);

/// False (after the message) for a page range that runs backwards.
bool AcceptPrintRange(int fromPage, int toPage, platform::Prompter& prompter);

/// The look of the editor taken from the settings, ready for the component.
struct EditorAppearance {
    std::string faceName;
    int pointSize = 10;
    bool bold = false;
    bool italic = false;
    uint32_t backColour = 0xFFFFFF;  // 0x00BBGGRR, style 32
    uint32_t caretColour = 0;
    /// Foregrounds of styles 0..5; empty when colouring is off (all keep the default).
    std::array<std::optional<uint32_t>, 6> foregrounds;
    int selectionMarginWidth = 16;  // margin 1
    int wrapMode = 1;
};
/// Computes font, colours, margin and wrap mode; style 5 is always underlined and a hotspot.
EditorAppearance AppearanceFromSettings(const app::Settings& settings, const app::EditorFont& font);

}  // namespace quire::editor
