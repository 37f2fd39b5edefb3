#pragma once
// Command ids of the preview window.

#include "app/core/command_ids.h"
#include "editor/ui/editor_ids.h"

namespace quire::preview::ui::ids {

using app::ids::Fold;

inline constexpr int kZoomDown = app::ids::kZoomDown;
inline constexpr int kZoomUp = app::ids::kZoomUp;
inline constexpr int kFitWholePage = app::ids::kFitWholePage;
inline constexpr int kFitPageWidth = app::ids::kZoomPageWidth;
inline constexpr int kFitVisibleWidth = Fold(59202);
inline constexpr int kFitSelection = Fold(59203);
inline constexpr int kPreviousPage = app::ids::kPreviousPage;
inline constexpr int kNextPage = app::ids::kNextPage;
inline constexpr int kFirstPage = app::ids::kFirstPage;
inline constexpr int kLastPage = app::ids::kLastPage;
inline constexpr int kSelectPage = Fold(32781);
inline constexpr int kSinglePage = Fold(32850);
inline constexpr int kTwoPages = Fold(32851);
inline constexpr int kBook = Fold(32852);
inline constexpr int kContinuous = Fold(32989);
inline constexpr int kFontInfoTool = app::ids::kFontIdTool;
inline constexpr int kSelectionTool = app::ids::kSelectionTool;
inline constexpr int kMagnifyTool = app::ids::kMagnifyTool;
inline constexpr int kToggleRuler = Fold(32844);
inline constexpr int kSetRulerOrigin = Fold(32969);
/// Inches, Centimeters, Picas, Points, BigPoints follow one another.
inline constexpr int kUnitInches = Fold(32884);
inline constexpr int kUnitBigPoints = Fold(32888);
inline constexpr int kBasicPostScript = Fold(32889);
inline constexpr int kAntialiasAlways = Fold(32893);
inline constexpr int kAntialiasNever = Fold(32894);
inline constexpr int kAntialiasAuto = Fold(32895);
inline constexpr int kGreys = Fold(32896);
inline constexpr int kColours = Fold(32897);
inline constexpr int kGotoTeXSource = Fold(32901);
inline constexpr int kGotoTeXSourceAtMouse = Fold(32970);
inline constexpr int kAdvancedCopy = Fold(32977);
inline constexpr int kWordCount = Fold(32997);
inline constexpr int kViewSettings = Fold(32883);
inline constexpr int kCopy = app::ids::kEditCopy;
inline constexpr int kPrint = app::ids::kFilePrint;
/// The editor's Goto Typeset DVI key (F8) means Goto TeX Source in a preview.
inline constexpr int kEditorGotoTypesetDvi = editor::ui::ids::kGotoTypesetDvi;
/// Find and Find Next (F2, F3) search the pages of a preview.
inline constexpr int kFind = editor::ui::ids::kEditFind;
inline constexpr int kFindNext = editor::ui::ids::kEditRepeat;
inline constexpr int kExportPdf = app::ids::kExportPdf;
inline constexpr int kExportPostScript = app::ids::kExportPostScript;
inline constexpr int kExportEps = app::ids::kExportEps;
inline constexpr int kExportIllustrator = app::ids::kExportIllustrator;

/// The document types the previewer serves (their resource ids).
inline constexpr int kDviResource = 132;
inline constexpr int kPostScriptResource = 149;
inline constexpr int kEpsResource = 150;
inline constexpr int kPdfResource = 151;

}  // namespace quire::preview::ui::ids
