#pragma once
// Command ids of the TeX editor window. Numbers from 0x8000 up are folded
// like the shell's ids, because menu ids must stay below 0x8000.

#include "app/core/command_ids.h"

namespace quire::editor::ui::ids {

using app::ids::Fold;

// The component's standard edit commands that the shell's menus leave out.
inline constexpr int kEditClear = Fold(57632);
inline constexpr int kEditFind = Fold(57636);
inline constexpr int kEditRepeat = Fold(57640);
inline constexpr int kEditReplace = Fold(57641);
inline constexpr int kCommandHelp = Fold(57670);

// The TeX commands of the editor window.
inline constexpr int kMatchBrace = Fold(33010);
inline constexpr int kFindMismatched = Fold(33011);
inline constexpr int kBlockComment = Fold(33012);
inline constexpr int kSetBookmark = Fold(33013);
inline constexpr int kJumpToBookmark = Fold(33014);
inline constexpr int kDeleteLine = Fold(33015);
inline constexpr int kGoToTeXLine = Fold(33016);
inline constexpr int kInsertItemize = Fold(33017);
inline constexpr int kInsertEnumerate = Fold(33018);
inline constexpr int kInsertDescription = Fold(33019);
inline constexpr int kGotoTypesetDvi = Fold(33020);

}  // namespace quire::editor::ui::ids
