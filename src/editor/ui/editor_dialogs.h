#pragma once
// The small dialogs of the editor: Go To TeX Line, and the editor's font and
// colours.

#include <wx/window.h>

#include <cstdint>
#include <optional>

#include "app/core/settings.h"

namespace quire::editor::ui {

/// Asks for a TeX line number (1 to 1000000); nullopt when cancelled.
std::optional<int> AskTeXLine(wxWindow* parent);

/// The editor's font and the six colours (0x00BBGGRR).
struct FontAndColours {
    app::EditorFont font;
    int fontSize = 100;  // tenths of a point
    uint32_t fontColor = 0;
    uint32_t mathColor = 0;
    uint32_t commandColor = 0;
    uint32_t commentColor = 0;
    uint32_t symbolColor = 0;
    uint32_t backColor = 0xFFFFFF;

    static FontAndColours From(const app::Settings& settings, const app::EditorFont& font);
    void ApplyTo(app::Settings& settings, app::EditorFont& font) const;
};

/// The font and colour dialog; true (and the new choice) on OK.
bool EditFontAndColours(wxWindow* parent, FontAndColours& choice);

/// The font to show a face with: the face itself, or the desktop's monospace font when the
/// face is not installed.
wxString AvailableFaceName(const wxString& face);

}  // namespace quire::editor::ui
