#pragma once
// The in-memory values of the settings that are loaded at start-up and saved
// when the Default Settings sheet is confirmed and at exit ("bulk" entries),
// with their defaults, plus the one-time migration of the previous version.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/core/profile.h"

namespace quire::app {

/// A unit of page dimensions: its name and how many of it make an inch.
struct UnitRecord {
    std::string name = "in";
    double perInch = 1.0;
    /// "in", "cm", "pc", "pt" or "bp"; anything else gives inches.
    static UnitRecord FromName(std::string_view name);
};

/// Outline font kinds in order of preference: PostScript 2, TrueType 1, then the fixed 3.
struct FontPriority {
    std::vector<int> order;  // up to two from the setting, then 3
    static FontPriority FromSetting(std::string_view text);
};

std::vector<std::string> SplitPathList(std::string_view joined);
std::string JoinPathList(const std::vector<std::string>& list);

struct Settings {
    // Section "Settings"
    uint32_t copyForeColor = 0;
    uint32_t copyBackColor = 0xFFFFFF;
    int copyBackTrans = 0;
    int copyResolution = 0;
    int copyAlwaysSpecial = 0;
    std::string texEngine = "pdfetex";
    int texEngine8bit = 1;
    int psRender = 1;
    std::string psRenderCmd;
    /// The program PDF files are shown with, and its fixed arguments (the file follows).
    std::string pdfViewerCommand = "xdg-open";
    int projectReopen = 1;
    int projectCreateWYP = 1;
    int mru = 4;
    int netAccess = 1;
    int dviUsePercent = 1;
    int pageViewMode = 0;
    int viewMagH = 350;
    int viewMagV = 200;
    int viewAAThresh = 10000;
    int viewColors = 0;
    double pageWidth = 8.5;
    double pageHeight = 11.0;
    int cmUnits = 0;
    int landscape = 0;
    std::string units = "in";
    UnitRecord unitRecord;
    int autoCheckExternalEdit = 1;
    int emacsLineKill = 1;
    int editSelectColumn = 1;
    int wordWrap = 1;
    int chromaCoding = 1;
    int autoComplete = 1;
    int autoSpellCheck = 1;
    std::string ispellHash = "american";
    int typesetDialog = 1;
    int dviMaximize = 1;
    int dviScanForColor = 0;
    int dviMagnification = 10;
    int dviOrientation = 0;
    int dviPageSize = 0;
    int dviPageWidth = 8500;
    int dviPageHeight = 11000;
    int dviPageUnits = 0;
    int dviPageSynchIncr = 2;
    int dviRulerUnits = 3;
    int useBoundingBox = 0;
    int magnifyingBoxSize = 1;
    int autoEditorSave = 1;
    int psColor = 0;
    int psAlias = 0;

    // Section "Font": editor colours (0x00BBGGRR) and zoom
    uint32_t mathColor = 0x0000FF;
    uint32_t fontColor = 0x000000;
    uint32_t commandColor = 0xFF0000;
    uint32_t commentColor = 0x008000;
    uint32_t symbolColor = 0x0000FF;
    uint32_t backColor = 0xFFFFFF;
    int fontSize = 100;

    // Tool options
    std::string dvipsOptions;
    std::string bibtexOptions = "-8";
    std::string bibInput, bstInput, csfInput, csFile;
    std::string makeIndexOptions;

    // Section "Typeset"
    std::string formatName;
    std::string typesetMode = "DVI";

    // Path lists
    std::vector<std::string> figurePath{"."};
    std::vector<std::string> tdsArchivePath;  // default: the tree list
    std::vector<std::string> extraTexInputPath{"."};
    std::vector<std::string> tfmPath{"."};
    std::vector<std::string> pkFontPath{"."};
    std::vector<std::string> trueTypeFontPath;
    std::vector<std::string> postScriptFontPath{"."};

    std::string fontPriorityText = "PS,TT";
    FontPriority fontPriority = FontPriority::FromSetting("PS,TT");

    /// Seeds the defaults that depend on the installation: the tree list, the
    /// BibTeX style folder (program directory + "TEXINPUT") and the system font folders.
    void SetInstallationDefaults(const std::vector<std::string>& treeList,
                                 const std::string& programDirectory,
                                 const std::vector<std::string>& systemFontFolders);

    /// Loads (kLoad) or saves (kSave) every bulk entry.
    void ExchangeAll(Profile& profile, int direction);
};

/// The editor font record (section "Font").
struct EditorFont {
    int height = 0;  // 0: about 10 points at the screen's resolution
    int weight = 400;
    int italic = 0;
    int underline = 0;
    int pitchAndFamily = 49;
    std::string faceName = "Courier New";

    void Load(const Profile& profile);
    void Save(Profile& profile) const;
    /// The height in pixels: the stored one, or -17/120 of the vertical resolution when 0.
    int EffectiveHeight(int verticalDpi) const;
};

/// The previous version's sections copied once into the new key. Returns
/// false (and copies nothing) when the title is not the expected one; warn is
/// then called with the developer warning.
bool MigrateOnce(Profile& profile, std::string_view titleResource,
                 const std::function<void(const std::string&)>& warn);

}  // namespace quire::app
