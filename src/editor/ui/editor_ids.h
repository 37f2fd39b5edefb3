#pragma once
// Command ids of the TeX editor window. Numbers from 0x8000 up are folded
// like the shell's ids, because menu ids must stay below 0x8000.

#include "app/core/command_ids.h"

namespace quire::editor::ui::ids {

// The component's standard edit commands that the shell's menus leave out.
inline constexpr int kEditClear = app::ids::kEditClear;
inline constexpr int kEditFind = app::ids::kEditFind;
inline constexpr int kEditRepeat = app::ids::kEditRepeat;
inline constexpr int kEditReplace = app::ids::kEditReplace;
inline constexpr int kCommandHelp = app::ids::kCommandHelp;

// The TeX commands of the editor window.
inline constexpr int kMatchBrace = app::ids::kMatchBrace;
inline constexpr int kFindMismatched = app::ids::kFindMismatched;
inline constexpr int kBlockComment = app::ids::kBlockComment;
inline constexpr int kSetBookmark = app::ids::kSetBookmark;
inline constexpr int kJumpToBookmark = app::ids::kJumpToBookmark;
inline constexpr int kDeleteLine = app::ids::kDeleteLine;
inline constexpr int kGoToTeXLine = app::ids::kGoToTeXLine;
inline constexpr int kInsertItemize = app::ids::kInsertItemize;
inline constexpr int kInsertEnumerate = app::ids::kInsertEnumerate;
inline constexpr int kInsertDescription = app::ids::kInsertDescription;
inline constexpr int kGotoTypesetDvi = app::ids::kGotoTypesetDvi;

}  // namespace quire::editor::ui::ids
