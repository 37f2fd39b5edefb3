/*
 * Gives the preview its own names for command ids that the application and the editor define, so
 * the preview code writes ids::... while the values stay those of the shared menus and keys. It
 * also fixes the resource ids of the document types the previewer serves. The preview document and
 * the subsystem compare a template's resource id against these to choose the document kind and the
 * view class.
 */
#pragma once
// Command ids of the preview window.

#include "app/core/command_ids.h"
#include "editor/ui/editor_ids.h"

namespace quire::preview::ui::ids {

inline constexpr int kZoomDown = app::ids::kZoomDown;
inline constexpr int kZoomUp = app::ids::kZoomUp;
inline constexpr int kFitWholePage = app::ids::kFitWholePage;
// These names differ from the app ids they take: kFitPageWidth is app's kZoomPageWidth, and
// kFontInfoTool below is kFontIdTool.
inline constexpr int kFitPageWidth = app::ids::kZoomPageWidth;
inline constexpr int kFitVisibleWidth = app::ids::kFitVisibleWidth;
inline constexpr int kFitSelection = app::ids::kFitSelection;
inline constexpr int kPreviousPage = app::ids::kPreviousPage;
inline constexpr int kNextPage = app::ids::kNextPage;
inline constexpr int kFirstPage = app::ids::kFirstPage;
inline constexpr int kLastPage = app::ids::kLastPage;
inline constexpr int kSelectPage = app::ids::kSelectPage;
inline constexpr int kSinglePage = app::ids::kSinglePage;
inline constexpr int kTwoPages = app::ids::kTwoPages;
inline constexpr int kBook = app::ids::kBook;
inline constexpr int kContinuous = app::ids::kContinuous;
inline constexpr int kFontInfoTool = app::ids::kFontIdTool;
inline constexpr int kSelectionTool = app::ids::kSelectionTool;
inline constexpr int kMagnifyTool = app::ids::kMagnifyTool;
inline constexpr int kToggleRuler = app::ids::kToggleRuler;
inline constexpr int kSetRulerOrigin = app::ids::kSetRulerOrigin;
/// Inches, Centimeters, Picas, Points, BigPoints follow one another.
inline constexpr int kUnitInches = app::ids::kUnitInches;
// The subsystem builds the ruler's unit items as kUnitInches + 0..4. Those items line up with
// kUnitBigPoints only when kUnitBigPoints equals kUnitInches + 4.
inline constexpr int kUnitBigPoints = app::ids::kUnitBigPoints;
inline constexpr int kBasicPostScript = app::ids::kBasicPostScript;
inline constexpr int kAntialiasAlways = app::ids::kAntialiasAlways;
inline constexpr int kAntialiasNever = app::ids::kAntialiasNever;
inline constexpr int kAntialiasAuto = app::ids::kAntialiasAuto;
inline constexpr int kGreys = app::ids::kGreys;
inline constexpr int kColours = app::ids::kColours;
inline constexpr int kGotoTeXSource = app::ids::kGotoTeXSource;
inline constexpr int kGotoTeXSourceAtMouse = app::ids::kGotoTeXSourceAtMouse;
inline constexpr int kAdvancedCopy = app::ids::kAdvancedCopy;
inline constexpr int kWordCount = app::ids::kWordCount;
inline constexpr int kViewSettings = app::ids::kViewSettings;
// kPrint is the shell's File Print item; the subsystem looks it up to place the Export submenu in
// front of it.
inline constexpr int kCopy = app::ids::kEditCopy;
inline constexpr int kPrint = app::ids::kFilePrint;
/// The editor's Goto Typeset DVI key (F8) means Goto TeX Source in a preview.
inline constexpr int kEditorGotoTypesetDvi = editor::ui::ids::kGotoTypesetDvi;
/// Find and Find Next (F2, F3) search the pages of a preview.
inline constexpr int kFind = editor::ui::ids::kEditFind;
// Find Next maps to the editor's Repeat command id.
inline constexpr int kFindNext = editor::ui::ids::kEditRepeat;
inline constexpr int kExportPdf = app::ids::kExportPdf;
inline constexpr int kExportPostScript = app::ids::kExportPostScript;
inline constexpr int kExportEps = app::ids::kExportEps;
inline constexpr int kExportIllustrator = app::ids::kExportIllustrator;

/// The document types the previewer serves (their resource ids).
inline constexpr int kDviResource = 132;
// DoOpenDocument opens these two kinds as a CPostscriptDoc or a CEPSDoc, and any other resource id
// as DVI. The subsystem gives both of them the CPostscriptView.
inline constexpr int kPostScriptResource = 149;
inline constexpr int kEpsResource = 150;
inline constexpr int kPdfResource = 151;

}  // namespace quire::preview::ui::ids
