#pragma once
// Command and window ids of the main program. The wx ids are these numbers.

namespace quire::app::ids {

/// Menu ids must stay below 0x8000, so the numbers from 0x8000 up (the file,
/// edit, view and help commands) are used with 0x8000 taken off.
constexpr int Fold(int id) {
    return id >= 0x8000 ? id - 0x8000 : id;
}

// File
inline constexpr int kFileNew = Fold(57600);
inline constexpr int kFileOpen = Fold(57601);
inline constexpr int kFileClose = Fold(57602);
inline constexpr int kFileSave = Fold(57603);
inline constexpr int kFileSaveAs = Fold(57604);
inline constexpr int kFilePrint = Fold(57607);
inline constexpr int kFileMruFirst = Fold(57616);
inline constexpr int kFileMruMax = 16;
inline constexpr int kAppAbout = Fold(57664);
inline constexpr int kAppExit = Fold(57665);
inline constexpr int kHelpIndex = Fold(57666);
// The workspace list has its own range, clear of the file list however long that is.
inline constexpr int kWorkspaceMruFirst = Fold(33100);

// Edit
inline constexpr int kEditCopy = Fold(57634);
inline constexpr int kEditCut = Fold(57635);
inline constexpr int kEditPaste = Fold(57637);
inline constexpr int kEditSelectAll = Fold(57642);
inline constexpr int kEditUndo = Fold(57643);
inline constexpr int kEditRedo = Fold(57644);

// View and window
inline constexpr int kViewToolbar = Fold(59392);
inline constexpr int kViewStatusBar = Fold(59393);
inline constexpr int kModeBox = Fold(59394);
inline constexpr int kFormatBox = 101;
inline constexpr int kOutputBar = 123;
inline constexpr int kWorkspaceBar = 124;
inline constexpr int kMainToolbar = 128;
inline constexpr int kPreviewToolbar = 129;
inline constexpr int kViewOutput = Fold(32900);
inline constexpr int kViewWorkspace = Fold(32925);
inline constexpr int kWindowNext = Fold(32853);
inline constexpr int kWindowPrevious = Fold(32854);
inline constexpr int kTileHorizontally = Fold(32973);
inline constexpr int kTileVertically = Fold(32974);
inline constexpr int kCloseAll = Fold(32808);
inline constexpr int kJumpToView = Fold(32952);
inline constexpr int kJumpToEditor = Fold(32953);
inline constexpr int kJumpToWorkspace = Fold(32954);
inline constexpr int kJumpToOutput = Fold(32955);

// Typesetting
inline constexpr int kTypeset = Fold(32787);
inline constexpr int kTerminateTypesetter = Fold(32820);
inline constexpr int kCheckSpelling = Fold(32826);

// Settings and help
inline constexpr int kDefaultSettings = Fold(32795);
inline constexpr int kDirectories = Fold(32796);
inline constexpr int kInternalOptions = Fold(32976);
inline constexpr int kHelpKeyboard = Fold(32991);
inline constexpr int kHelpQuickStart = Fold(32992);
inline constexpr int kHelpLaTeXGuide = Fold(32993);
inline constexpr int kCheckForUpdates = Fold(32994);
inline constexpr int kGoToUpdateWebsite = Fold(32995);
inline constexpr int kTipOfTheDay = 116;

// Preview toolbar
inline constexpr int kFitWholePage = Fold(59200);
inline constexpr int kZoomPageWidth = Fold(59201);
inline constexpr int kFontIdTool = Fold(32856);
inline constexpr int kSelectionTool = Fold(32857);
inline constexpr int kMagnifyTool = Fold(32858);
inline constexpr int kZoomDown = 31216;
inline constexpr int kZoomUp = 31217;
inline constexpr int kPreviousPage = 31218;
inline constexpr int kNextPage = 31219;
inline constexpr int kFirstPage = Fold(32780);
inline constexpr int kLastPage = Fold(32782);
inline constexpr int kExportPdf = Fold(32848);
inline constexpr int kExportPostScript = Fold(32882);
inline constexpr int kExportEps = Fold(32881);
inline constexpr int kExportIllustrator = Fold(32880);

}  // namespace quire::app::ids
