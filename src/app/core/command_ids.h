/*
 * Defines every command and window id of the program as compile-time constants, and checks at
 * compile time that none of them collide. Numbers from 0x8000 up go through Fold, which takes
 * 0x8000 off. A few ids sit at kWindowIdBase plus an offset, and some are used as written. Menus
 * of variable length (recent files, workspaces, formats, user tools, helper buttons and palettes)
 * take a first id and a count. kCommandTable lists each id or range, and the static_assert at the
 * end runs FirstOverlap over it, so a clash stops the build rather than sending a command to the
 * wrong handler.
 */
#pragma once
// Command and window ids of the main program. The wx ids are these numbers.

#include <iterator>
#include <utility>

namespace quire::app::ids {

/// Menu ids must stay below 0x8000, so the numbers from 0x8000 up (the file,
/// edit, view and help commands) are used with 0x8000 taken off.
constexpr int Fold(int id) {
    // Only values from 0x8000 (32768) up are changed: Fold(57601) gives 57601 - 32768 = 24833,
    // Fold(32900) gives 132, and Fold(2400) stays 2400. An input of 0x10000 or more would still
    // come out at 0x8000 or above, so the result stays below 0x8000 only for inputs under 0x10000.
    // Being constexpr, it is worked out at compile time for each constant that uses it.
    return id >= 0x8000 ? id - 0x8000 : id;
}

/// The ids below 0x8000 of the original numbering (window ids and a few commands) are moved
/// up by this much, clear of every folded id (folded ids lie below 2300 and from 24800 to
/// 27200; the zoom and page buttons keep 31216-31219).
inline constexpr int kWindowIdBase = 30000;

// File
inline constexpr int kFileNew = Fold(57600);
// The file commands fold into the band from 24832 up: kFileOpen is 24833 and kFilePrint is 24839.
inline constexpr int kFileOpen = Fold(57601);
inline constexpr int kFileClose = Fold(57602);
inline constexpr int kFileSave = Fold(57603);
inline constexpr int kFileSaveAs = Fold(57604);
inline constexpr int kFilePrint = Fold(57607);
// The recent-file menu takes kFileMruMax consecutive ids from here, 24848 to 24863. kEditClear at
// 24864 is the very next id in use, so raising kFileMruMax makes the static_assert fail.
inline constexpr int kFileMruFirst = Fold(57616);
inline constexpr int kFileMruMax = 16;
// kAppAbout, kAppExit and kHelpIndex fold to 24896, 24897 and 24898. These lie in the gap between
// the edit ids, which end with kEditRedo at 24876, and kCommandHelp at 24902.
inline constexpr int kAppAbout = Fold(57664);
inline constexpr int kAppExit = Fold(57665);
inline constexpr int kHelpIndex = Fold(57666);
// The workspace list has its own range, clear of the file list however long that is.
inline constexpr int kWorkspaceMruFirst = Fold(33100);

// Edit
inline constexpr int kEditCopy = Fold(57634);
// The edit ids fold to 24866 (kEditCopy) through 24876 (kEditRedo). The editor-only ids kEditFind,
// kEditRepeat and kEditReplace are interleaved with them at 24868, 24872 and 24873.
inline constexpr int kEditCut = Fold(57635);
inline constexpr int kEditPaste = Fold(57637);
inline constexpr int kEditSelectAll = Fold(57642);
inline constexpr int kEditUndo = Fold(57643);
inline constexpr int kEditRedo = Fold(57644);

// View and window
inline constexpr int kViewToolbar = Fold(59392);
// kViewToolbar, kViewStatusBar and kModeBox fold to 26624, 26625 and 26626, the highest folded ids
// in the table.
inline constexpr int kViewStatusBar = Fold(59393);
inline constexpr int kModeBox = Fold(59394);
// Window ids are 30000 plus an offset: kFormatBox is 30101, and the block runs up to
// kPreviewToolbar at 30129. That puts it above every folded id and below the unfolded zoom and
// page ids.
inline constexpr int kFormatBox = kWindowIdBase + 101;
inline constexpr int kOutputBar = kWindowIdBase + 123;
inline constexpr int kWorkspaceBar = kWindowIdBase + 124;
inline constexpr int kMainToolbar = kWindowIdBase + 128;
inline constexpr int kPreviewToolbar = kWindowIdBase + 129;
// Numbers just above 0x8000 fold to small values: kViewOutput is 132 and kViewWorkspace is 157.
// These share the low band with the formats, workspace list and user-tool ranges.
inline constexpr int kViewOutput = Fold(32900);
inline constexpr int kViewWorkspace = Fold(32925);
inline constexpr int kWindowNext = Fold(32853);
inline constexpr int kWindowPrevious = Fold(32854);
inline constexpr int kTileHorizontally = Fold(32973);
inline constexpr int kTileVertically = Fold(32974);
inline constexpr int kCloseAll = Fold(32808);
// The four jump commands fold to 184 through 187, directly after kOpenProject at 183.
inline constexpr int kJumpToView = Fold(32952);
inline constexpr int kJumpToEditor = Fold(32953);
inline constexpr int kJumpToWorkspace = Fold(32954);
inline constexpr int kJumpToOutput = Fold(32955);

// Typesetting
inline constexpr int kTypeset = Fold(32787);
// kTypeset folds to 19 and kTerminateTypesetter to 52. kInitex at 21 and kCancelTypesetting at 45
// sit between them.
inline constexpr int kTerminateTypesetter = Fold(32820);
inline constexpr int kCheckSpelling = Fold(32826);
inline constexpr int kBibliography = Fold(32831);
inline constexpr int kMakeIndex = Fold(32833);
inline constexpr int kConfigureTools = Fold(32792);
inline constexpr int kSaveAsTemplate = Fold(32998);
inline constexpr int kExploreTemplates = Fold(32999);

// Settings and help
inline constexpr int kDefaultSettings = Fold(32795);
// The settings commands fold to 27 through 30, and kInternalOptions to 208.
inline constexpr int kDirectories = Fold(32796);
inline constexpr int kPackages = Fold(32797);
inline constexpr int kTexFonts = Fold(32798);
inline constexpr int kInternalOptions = Fold(32976);
inline constexpr int kHelpKeyboard = Fold(32991);
inline constexpr int kHelpQuickStart = Fold(32992);
inline constexpr int kHelpLaTeXGuide = Fold(32993);
inline constexpr int kCheckForUpdates = Fold(32994);
inline constexpr int kGoToUpdateWebsite = Fold(32995);
inline constexpr int kGiveFeedback = Fold(32934);
// kTipOfTheDay is a window-block id, 30116, not a folded one.
inline constexpr int kTipOfTheDay = kWindowIdBase + 116;

// Preview toolbar
inline constexpr int kFitWholePage = Fold(59200);
inline constexpr int kZoomPageWidth = Fold(59201);
inline constexpr int kFontIdTool = Fold(32856);
inline constexpr int kSelectionTool = Fold(32857);
inline constexpr int kMagnifyTool = Fold(32858);
// The zoom and page buttons are used unfolded at 31216 to 31219. This is above the window-id block
// that ends at 30129 and clear of both folded bands.
inline constexpr int kZoomDown = 31216;
inline constexpr int kZoomUp = 31217;
inline constexpr int kPreviousPage = 31218;
inline constexpr int kNextPage = 31219;
// kFirstPage folds to 12 and kLastPage to 14, with kSelectPage between them at 13.
inline constexpr int kFirstPage = Fold(32780);
inline constexpr int kLastPage = Fold(32782);
inline constexpr int kExportPdf = Fold(32848);
inline constexpr int kExportPostScript = Fold(32882);
inline constexpr int kExportEps = Fold(32881);
inline constexpr int kExportIllustrator = Fold(32880);

// Preview window
inline constexpr int kFitVisibleWidth = Fold(59202);
// kFitVisibleWidth and kFitSelection fold to 26434 and 26435, next to kFitWholePage and
// kZoomPageWidth at 26432 and 26433.
inline constexpr int kFitSelection = Fold(59203);
inline constexpr int kSelectPage = Fold(32781);
inline constexpr int kSinglePage = Fold(32850);
inline constexpr int kTwoPages = Fold(32851);
inline constexpr int kBook = Fold(32852);
inline constexpr int kContinuous = Fold(32989);
inline constexpr int kToggleRuler = Fold(32844);
inline constexpr int kSetRulerOrigin = Fold(32969);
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
inline constexpr int kViewSettings = Fold(32883);
inline constexpr int kWordCount = Fold(32997);

// Editor window: the component's standard edit commands the menus leave out, then the
// TeX commands.
inline constexpr int kEditClear = Fold(57632);
inline constexpr int kEditFind = Fold(57636);
inline constexpr int kEditRepeat = Fold(57640);
inline constexpr int kEditReplace = Fold(57641);
// kCommandHelp folds to 24902, just above the application commands at 24896 to 24898.
inline constexpr int kCommandHelp = Fold(57670);
// The editor's TeX commands fold to 632 and up (kMatchBrace is 632, kGotoTypesetDvi is 642).
// kInsertReference and kInsertCite continue at 673 and 674.
inline constexpr int kMatchBrace = Fold(33400);
inline constexpr int kFindMismatched = Fold(33401);
inline constexpr int kBlockComment = Fold(33402);
inline constexpr int kSetBookmark = Fold(33403);
inline constexpr int kJumpToBookmark = Fold(33404);
inline constexpr int kDeleteLine = Fold(33405);
inline constexpr int kGoToTeXLine = Fold(33406);
inline constexpr int kInsertItemize = Fold(33407);
inline constexpr int kInsertEnumerate = Fold(33408);
inline constexpr int kInsertDescription = Fold(33409);
inline constexpr int kGotoTypesetDvi = Fold(33410);
inline constexpr int kInsertReference = Fold(33441);
inline constexpr int kInsertCite = Fold(33442);

// Graphics wizards
inline constexpr int kInsertGraphic = Fold(33443);
// kGraphicsMigration folds to 672 and kInsertGraphic to 675, on either side of the reference and
// cite ids.
inline constexpr int kGraphicsMigration = Fold(33440);

// Class and package options
inline constexpr int kInsertPackage = Fold(33460);
// The package ids fold to 692, 693 and 694. kQuireHelper is 676 and kInsertLanguage is 681.
inline constexpr int kHelpDocumentStyles = Fold(33461);
inline constexpr int kHelpPackages = Fold(33462);
// The command helper: the Help menu item, and the helper window's own buttons and palette
// menu, kept clear of every id of the main window.
inline constexpr int kQuireHelper = Fold(33444);
// The helper buttons take 2400 to 2655 and the palette menu takes 3000 to 3999, both unfolded. The
// user-tool range ends at 2231, so these two bands lie between it and the window ids.
inline constexpr int kHelperButtonFirst = 2400;
inline constexpr int kHelperButtonCount = 256;
inline constexpr int kHelperPaletteFirst = 3000;
inline constexpr int kHelperPaletteCount = 1000;
// Language wizard
inline constexpr int kInsertLanguage = Fold(33449);

// Project menu and the workspace tree's context menus
inline constexpr int kNewProject = Fold(32950);
inline constexpr int kOpenProject = Fold(32951);
inline constexpr int kSaveProject = Fold(32975);
inline constexpr int kRenameProject = Fold(32947);
inline constexpr int kAddFiles = Fold(32931);
inline constexpr int kCloseProject = Fold(32949);
// The tree context-menu ids 149 and 173 are separate from kAddFiles and kCloseProject at 163 and
// 181, and each pair is checked by the table.
inline constexpr int kTreeAddFiles = Fold(32917);
inline constexpr int kTreeCloseProject = Fold(32941);
inline constexpr int kTypesetThisFile = Fold(32940);
inline constexpr int kRemoveFromProject = Fold(32935);
inline constexpr int kMakePrimary = Fold(32943);

// Typesetting (the format menu holds up to kFormatMenuCount formats)
inline constexpr int kTypesetPdf = Fold(32984);
// kTypesetPdf folds to 216 and kPdfToolbar to 218.
inline constexpr int kPdfToolbar = Fold(32986);
inline constexpr int kCancelTypesetting = Fold(32813);
inline constexpr int kInitex = Fold(32789);
// The format menu takes kFormatMenuCount ids from Fold(33000) = 232 up to 331. The workspace list
// starts right after it at Fold(33100) = 332, so a format count above 100 would overlap it.
inline constexpr int kFormatMenuFirst = Fold(33000);
inline constexpr int kFormatMenuCount = 100;
// The workspace list runs from 332 to 347. The next folded id above it in the table is kMatchBrace
// at 632.
inline constexpr int kWorkspaceMruMax = 16;

/// One entry of the table of every command id: the first id, how many follow it (a menu
/// of files, formats or tools) and a name for the messages of the check.
struct CommandRange {
    // For a single command this is the id itself.
    int first;
    // The entry covers first through first + count - 1. For example, the user tools cover
    // Fold(34000) = 1232 through 2231.
    int count;
    // Used only as a label. FirstOverlap compares ids without reading it, and the static_assert
    // message does not include it.
    const char* name;
};

/// Every command and window id of the program, in one table.
inline constexpr CommandRange kCommandTable[] = {
    {kFileNew, 1, "FileNew"},
    {kFileOpen, 1, "FileOpen"},
    {kFileClose, 1, "FileClose"},
    {kFileSave, 1, "FileSave"},
    {kFileSaveAs, 1, "FileSaveAs"},
    {kFilePrint, 1, "FilePrint"},
    {kAppAbout, 1, "AppAbout"},
    {kAppExit, 1, "AppExit"},
    {kHelpIndex, 1, "HelpIndex"},
    {kEditCopy, 1, "EditCopy"},
    {kEditCut, 1, "EditCut"},
    {kEditPaste, 1, "EditPaste"},
    {kEditSelectAll, 1, "EditSelectAll"},
    {kEditUndo, 1, "EditUndo"},
    {kEditRedo, 1, "EditRedo"},
    {kViewToolbar, 1, "ViewToolbar"},
    {kViewStatusBar, 1, "ViewStatusBar"},
    {kModeBox, 1, "ModeBox"},
    {kFormatBox, 1, "FormatBox"},
    {kOutputBar, 1, "OutputBar"},
    {kWorkspaceBar, 1, "WorkspaceBar"},
    {kMainToolbar, 1, "MainToolbar"},
    {kPreviewToolbar, 1, "PreviewToolbar"},
    {kViewOutput, 1, "ViewOutput"},
    {kViewWorkspace, 1, "ViewWorkspace"},
    {kWindowNext, 1, "WindowNext"},
    {kWindowPrevious, 1, "WindowPrevious"},
    {kTileHorizontally, 1, "TileHorizontally"},
    {kTileVertically, 1, "TileVertically"},
    {kCloseAll, 1, "CloseAll"},
    {kJumpToView, 1, "JumpToView"},
    {kJumpToEditor, 1, "JumpToEditor"},
    {kJumpToWorkspace, 1, "JumpToWorkspace"},
    {kJumpToOutput, 1, "JumpToOutput"},
    {kTypeset, 1, "Typeset"},
    {kTerminateTypesetter, 1, "TerminateTypesetter"},
    {kCheckSpelling, 1, "CheckSpelling"},
    {kBibliography, 1, "Bibliography"},
    {kMakeIndex, 1, "MakeIndex"},
    {kConfigureTools, 1, "ConfigureTools"},
    {kSaveAsTemplate, 1, "SaveAsTemplate"},
    {kExploreTemplates, 1, "ExploreTemplates"},
    {kDefaultSettings, 1, "DefaultSettings"},
    {kDirectories, 1, "Directories"},
    {kPackages, 1, "Packages"},
    {kTexFonts, 1, "TexFonts"},
    {kInternalOptions, 1, "InternalOptions"},
    {kHelpKeyboard, 1, "HelpKeyboard"},
    {kHelpQuickStart, 1, "HelpQuickStart"},
    {kHelpLaTeXGuide, 1, "HelpLaTeXGuide"},
    {kCheckForUpdates, 1, "CheckForUpdates"},
    {kGoToUpdateWebsite, 1, "GoToUpdateWebsite"},
    {kGiveFeedback, 1, "GiveFeedback"},
    {kTipOfTheDay, 1, "TipOfTheDay"},
    {kFitWholePage, 1, "FitWholePage"},
    {kZoomPageWidth, 1, "ZoomPageWidth"},
    {kFontIdTool, 1, "FontIdTool"},
    {kSelectionTool, 1, "SelectionTool"},
    {kMagnifyTool, 1, "MagnifyTool"},
    {kZoomDown, 1, "ZoomDown"},
    {kZoomUp, 1, "ZoomUp"},
    {kPreviousPage, 1, "PreviousPage"},
    {kNextPage, 1, "NextPage"},
    {kFirstPage, 1, "FirstPage"},
    {kLastPage, 1, "LastPage"},
    {kExportPdf, 1, "ExportPdf"},
    {kExportPostScript, 1, "ExportPostScript"},
    {kExportEps, 1, "ExportEps"},
    {kExportIllustrator, 1, "ExportIllustrator"},
    {kFitVisibleWidth, 1, "FitVisibleWidth"},
    {kFitSelection, 1, "FitSelection"},
    {kSelectPage, 1, "SelectPage"},
    {kSinglePage, 1, "SinglePage"},
    {kTwoPages, 1, "TwoPages"},
    {kBook, 1, "Book"},
    {kContinuous, 1, "Continuous"},
    {kToggleRuler, 1, "ToggleRuler"},
    {kSetRulerOrigin, 1, "SetRulerOrigin"},
    {kUnitInches, 1, "UnitInches"},
    {kUnitBigPoints, 1, "UnitBigPoints"},
    {kBasicPostScript, 1, "BasicPostScript"},
    {kAntialiasAlways, 1, "AntialiasAlways"},
    {kAntialiasNever, 1, "AntialiasNever"},
    {kAntialiasAuto, 1, "AntialiasAuto"},
    {kGreys, 1, "Greys"},
    {kColours, 1, "Colours"},
    {kGotoTeXSource, 1, "GotoTeXSource"},
    {kGotoTeXSourceAtMouse, 1, "GotoTeXSourceAtMouse"},
    {kAdvancedCopy, 1, "AdvancedCopy"},
    {kViewSettings, 1, "ViewSettings"},
    {kWordCount, 1, "WordCount"},
    {kEditClear, 1, "EditClear"},
    {kEditFind, 1, "EditFind"},
    {kEditRepeat, 1, "EditRepeat"},
    {kEditReplace, 1, "EditReplace"},
    {kCommandHelp, 1, "CommandHelp"},
    {kMatchBrace, 1, "MatchBrace"},
    {kFindMismatched, 1, "FindMismatched"},
    {kBlockComment, 1, "BlockComment"},
    {kSetBookmark, 1, "SetBookmark"},
    {kJumpToBookmark, 1, "JumpToBookmark"},
    {kDeleteLine, 1, "DeleteLine"},
    {kGoToTeXLine, 1, "GoToTeXLine"},
    {kInsertItemize, 1, "InsertItemize"},
    {kInsertEnumerate, 1, "InsertEnumerate"},
    {kInsertDescription, 1, "InsertDescription"},
    {kGotoTypesetDvi, 1, "GotoTypesetDvi"},
    {kInsertReference, 1, "InsertReference"},
    {kInsertCite, 1, "InsertCite"},
    {kInsertGraphic, 1, "InsertGraphic"},
    {kGraphicsMigration, 1, "GraphicsMigration"},
    {kInsertPackage, 1, "InsertPackage"},
    {kHelpDocumentStyles, 1, "HelpDocumentStyles"},
    {kHelpPackages, 1, "HelpPackages"},
    {kQuireHelper, 1, "QuireHelper"},
    {kHelperButtonFirst, kHelperButtonCount, "HelperButtons"},
    {kHelperPaletteFirst, kHelperPaletteCount, "HelperPalettes"},
    {kInsertLanguage, 1, "InsertLanguage"},
    {kNewProject, 1, "NewProject"},
    {kOpenProject, 1, "OpenProject"},
    {kSaveProject, 1, "SaveProject"},
    {kRenameProject, 1, "RenameProject"},
    {kAddFiles, 1, "AddFiles"},
    {kCloseProject, 1, "CloseProject"},
    {kTreeAddFiles, 1, "TreeAddFiles"},
    {kTreeCloseProject, 1, "TreeCloseProject"},
    {kTypesetThisFile, 1, "TypesetThisFile"},
    {kRemoveFromProject, 1, "RemoveFromProject"},
    {kMakePrimary, 1, "MakePrimary"},
    {kTypesetPdf, 1, "TypesetPdf"},
    {kPdfToolbar, 1, "PdfToolbar"},
    {kCancelTypesetting, 1, "CancelTypesetting"},
    {kInitex, 1, "Initex"},
    {kFileMruFirst, kFileMruMax, "FileMru"},
    {kWorkspaceMruFirst, kWorkspaceMruMax, "WorkspaceMru"},
    {kFormatMenuFirst, kFormatMenuCount, "FormatMenu"},
    {Fold(34000), 1000, "UserTools"},
};

/// The index pair of the first two entries whose ids overlap, or {-1, -1}.
constexpr std::pair<int, int> FirstOverlap(const CommandRange* table, int size) {
    // Compares each pair once, since j starts after i, so the work at compile time grows with the
    // square of the table size. Ends are exclusive and two entries overlap when each starts before
    // the other ends. {232, 100} and {332, 16} do not overlap, because 332 < 232 + 100 is false.
    // Two single ids with the same value always do.
    for (int i = 0; i < size; ++i)
        for (int j = i + 1; j < size; ++j)
            if (table[i].first < table[j].first + table[j].count &&
                table[j].first < table[i].first + table[i].count)
                return {i, j};
    // Reached only when no pair overlaps; the caller tests first < 0.
    return {-1, -1};
}

// Fails the build on any clash between listed ids. An id defined above but left out of
// kCommandTable is not covered by this check.
static_assert(FirstOverlap(kCommandTable, int(std::size(kCommandTable))).first < 0,
              "two command ids are the same");

}  // namespace quire::app::ids
