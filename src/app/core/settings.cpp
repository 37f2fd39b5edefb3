/*
 * Moves the application's settings between the configuration store and the in-memory Settings and
 * EditorFont records, and copies the previous version's sections into the new key once.
 * ExchangeAll makes a single pass in either direction through Profile's exchange helpers, so one
 * call list fixes both where each entry lives and its default. Derived fields (unitRecord,
 * fontPriority) are rebuilt only on load. Path lists are stored as one ";"-joined string and split
 * again on load. On load, the current values of tdsArchivePath, trueTypeFontPath and bstInput act
 * as defaults, so SetInstallationDefaults has to run before the load for those defaults to apply.
 */
#include "app/core/settings.h"

#include "platform/paths.h"

namespace quire::app {

using platform::ConfigRoot;

// Matching ignores case and returns the table's lower-case name, so "CM" gives {"cm", 2.54}; an
// unknown name gives the default-constructed record, inches with factor 1.0.
UnitRecord UnitRecord::FromName(std::string_view name) {
    static const std::pair<const char*, double> kUnits[] = {
        {"in", 1.0}, {"cm", 2.54}, {"pc", 6.0225}, {"pt", 72.27}, {"bp", 72.0}};
    for (const auto& [n, f] : kUnits)
        if (platform::EqualNoCase(name, n))
            return UnitRecord{n, f};
    return UnitRecord{};
}

FontPriority FontPriority::FromSetting(std::string_view text) {
    FontPriority p;
    // Scans two-character windows and stops after two recognised tokens; anything unrecognised
    // moves one character on. For "PS,TT": i=0 "PS" adds 2, i=2 ",T" skips, i=3 "TT" adds 1,
    // giving {2,1,3}. Repeats are kept ("TTTT" gives {1,1,3}), and empty text gives {3}.
    for (size_t i = 0; i + 1 < text.size() && p.order.size() < 2;) {
        std::string_view tok = text.substr(i, 2);
        if (tok == "PS") {
            p.order.push_back(2);
            i += 2;
        } else if (tok == "TT") {
            p.order.push_back(1);
            i += 2;
        } else {
            ++i;
        }
    }
    // The fixed kind 3 is appended in every case, so order is never empty.
    p.order.push_back(3);
    return p;
}

// Empty segments are dropped, so "a;;b;" gives {"a","b"} and an empty string gives an empty list.
std::vector<std::string> SplitPathList(std::string_view joined) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < joined.size()) {
        size_t end = joined.find(';', start);
        if (end == std::string_view::npos)
            end = joined.size();
        if (end > start)
            out.emplace_back(joined.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The inverse of SplitPathList, except that empty entries do not survive a round trip and an empty
// list is stored as "".
std::string JoinPathList(const std::vector<std::string>& list) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i)
            out += ';';
        out += list[i];
    }
    return out;
}

void Settings::SetInstallationDefaults(const std::vector<std::string>& treeList,
                                       const std::string& programDirectory,
                                       const std::vector<std::string>& systemFontFolders) {
    tdsArchivePath = treeList;
    bstInput = platform::JoinPath(programDirectory, "TEXINPUT");
    trueTypeFontPath = systemFontFolders;
}

namespace {

void ExchangePathList(Profile& p, int dir, std::string_view section, std::string_view entry,
                      std::vector<std::string>& list) {
    // On load the list's current contents, joined, are the default, so a missing entry leaves the
    // list unchanged; a stored empty string empties it.
    if (dir == kLoad)
        list = SplitPathList(p.GetString(section, entry, JoinPathList(list)));
    else
        p.PutString(section, entry, JoinPathList(list));
}

}  // namespace

void Settings::ExchangeAll(Profile& p, int dir) {
    platform::ConfigBatch batch(p.Store());
    const char* S = "Settings";
    // The colours pass through int because ExchangeInt takes int&; they are converted back after
    // both directions, which leaves them unchanged on save.
    int fore = int(copyForeColor), back = int(copyBackColor);
    p.ExchangeInt(dir, S, "CopyForeColor", fore, 0);
    p.ExchangeInt(dir, S, "CopyBackColor", back, 0xFFFFFF);
    copyForeColor = uint32_t(fore);
    copyBackColor = uint32_t(back);
    p.ExchangeInt(dir, S, "CopyBackTrans", copyBackTrans, 0);
    p.ExchangeInt(dir, S, "CopyResolution", copyResolution, 0);
    p.ExchangeInt(dir, S, "CopyAlwaysSpecial", copyAlwaysSpecial, 0);
    p.ExchangeString(dir, S, "TeXEngine6", texEngine, "pdfetex");
    p.ExchangeInt(dir, S, "TeXEngine8bit", texEngine8bit, 1);
    p.ExchangeInt(dir, S, "PSRender6", psRender, 1);
    p.ExchangeString(dir, S, "PSRenderCmd", psRenderCmd, "");
    p.ExchangeString(dir, S, "PDFViewer", pdfViewerCommand, "xdg-open");
    p.ExchangeInt(dir, S, "ProjectReopen", projectReopen, 1);
    p.ExchangeInt(dir, S, "ProjectCreateWYP", projectCreateWYP, 1);
    p.ExchangeInt(dir, S, "MRU", mru, 4);
    p.ExchangeInt(dir, S, "NetAccess", netAccess, 1);
    p.ExchangeInt(dir, S, "DVIUsePercent", dviUsePercent, 1);
    p.ExchangeInt(dir, S, "PageViewMode", pageViewMode, 0);
    p.ExchangeInt(dir, S, "ViewMagH", viewMagH, 350);
    p.ExchangeInt(dir, S, "ViewMagV", viewMagV, 200);
    p.ExchangeInt(dir, S, "ViewAAThresh", viewAAThresh, 10000);
    p.ExchangeInt(dir, S, "ViewColors", viewColors, 0);
    p.ExchangeThousandths(dir, S, "PageWidth", pageWidth, 8.5);
    p.ExchangeThousandths(dir, S, "PageHeight", pageHeight, 11.0);
    p.ExchangeInt(dir, S, "CMunits", cmUnits, 0);
    p.ExchangeInt(dir, S, "Landscape", landscape, 0);
    p.ExchangeString(dir, S, "Units", units, "in");
    // Rebuilt only on load; on save unitRecord keeps whatever it already holds.
    if (dir == kLoad)
        unitRecord = UnitRecord::FromName(units);
    p.ExchangeInt(dir, S, "AutoCheckExternalEdit", autoCheckExternalEdit, 1);
    p.ExchangeInt(dir, S, "EmacsLineKill", emacsLineKill, 1);
    p.ExchangeInt(dir, S, "EditSelectColumn", editSelectColumn, 1);
    p.ExchangeInt(dir, S, "WordWrap", wordWrap, 1);
    p.ExchangeInt(dir, S, "ChromaCoding", chromaCoding, 1);
    p.ExchangeInt(dir, S, "AutoComplete", autoComplete, 1);
    p.ExchangeInt(dir, S, "AutoSpellCheck", autoSpellCheck, 1);
    p.ExchangeString(dir, S, "IspellHash", ispellHash, "american");
    p.ExchangeInt(dir, S, "TypesetDialog", typesetDialog, 1);
    p.ExchangeInt(dir, S, "DVIMaximize", dviMaximize, 1);
    p.ExchangeInt(dir, S, "DVIScanForColor", dviScanForColor, 0);
    p.ExchangeInt(dir, S, "DVIMagnification", dviMagnification, 10);
    p.ExchangeInt(dir, S, "DVIOrientation", dviOrientation, 0);
    p.ExchangeInt(dir, S, "DVIPageSize", dviPageSize, 0);
    p.ExchangeInt(dir, S, "DVIPageWidth", dviPageWidth, 8500);
    p.ExchangeInt(dir, S, "DVIPageHeight", dviPageHeight, 11000);
    p.ExchangeInt(dir, S, "DVIPageUnits", dviPageUnits, 0);
    p.ExchangeInt(dir, S, "DVIPageSynchIncr", dviPageSynchIncr, 2);
    p.ExchangeInt(dir, S, "DVIRulerUnits", dviRulerUnits, 3);
    p.ExchangeInt(dir, S, "UseBoundingBox", useBoundingBox, 0);
    p.ExchangeInt(dir, S, "MagnifyingBoxSize", magnifyingBoxSize, 1);
    p.ExchangeInt(dir, S, "AutoEditorSave", autoEditorSave, 1);
    p.ExchangeInt(dir, S, "PSColor", psColor, 0);
    p.ExchangeInt(dir, S, "PSAlias", psAlias, 0);

    // ExchangeColour uses the variable's current value as its default, so the built-in colours are
    // restored first; otherwise a missing entry would keep the colour already in memory.
    if (dir == kLoad) {
        mathColor = 0x0000FF;
        fontColor = 0x000000;
        commandColor = 0xFF0000;
        commentColor = 0x008000;
        symbolColor = 0x0000FF;
        backColor = 0xFFFFFF;
    }
    p.ExchangeColour(dir, "Font", "MathColor", mathColor);
    p.ExchangeColour(dir, "Font", "FontColor", fontColor);
    p.ExchangeColour(dir, "Font", "CommandColor", commandColor);
    p.ExchangeColour(dir, "Font", "CommentColor", commentColor);
    p.ExchangeColour(dir, "Font", "SymbolColor", symbolColor);
    p.ExchangeColour(dir, "Font", "BackColor", backColor);
    p.ExchangeInt(dir, "Font", "FontSize", fontSize, 100);

    p.ExchangeString(dir, "DVIPS", "OptionString", dvipsOptions, "");
    p.ExchangeString(dir, "BibTeX", "OptionString", bibtexOptions, "-8");
    p.ExchangeString(dir, "BibTeX", "BIBINPUT", bibInput, "");
    // The default is bstInput itself, which SetInstallationDefaults fills with the program
    // directory plus "TEXINPUT".
    p.ExchangeString(dir, "BibTeX", "BSTINPUT", bstInput, bstInput);
    p.ExchangeString(dir, "BibTeX", "CSFINPUT", csfInput, "");
    p.ExchangeString(dir, "BibTeX", "CSFILE", csFile, "");
    p.ExchangeString(dir, "MakeIndex", "OptionString", makeIndexOptions, "");

    // Format and mode bypass the exchange helpers. On load any mode other than "PDF" (any case)
    // becomes "DVI", and on save an invalid in-memory mode is changed to "DVI" before it is
    // written.
    if (dir == kLoad) {
        formatName = p.GetString("Typeset", "Format", "");
        std::string mode = p.GetString("Typeset", "Mode", "DVI");
        typesetMode = platform::EqualNoCase(mode, "PDF") ? "PDF" : "DVI";
    } else {
        p.PutString("Typeset", "Format", formatName);
        if (typesetMode != "DVI" && typesetMode != "PDF")
            typesetMode = "DVI";
        p.PutString("Typeset", "Mode", typesetMode);
    }

    ExchangePathList(p, dir, "Directories", "FigurePath", figurePath);
    ExchangePathList(p, dir, "Directories", "TDSArchivePath", tdsArchivePath);
    ExchangePathList(p, dir, "Directories", "ExtraTexInputPath", extraTexInputPath);
    ExchangePathList(p, dir, "Directories", "TFMPath", tfmPath);
    ExchangePathList(p, dir, "FontPaths", "PKFontPath", pkFontPath);
    ExchangePathList(p, dir, "FontPaths", "TrueTypeFontPath", trueTypeFontPath);
    ExchangePathList(p, dir, "FontPaths", "PostScriptFontPath", postScriptFontPath);

    p.ExchangeString(dir, "fonts", "Priority", fontPriorityText, "PS,TT");
    // fontPriority is reparsed only on load; on save only the text is written.
    if (dir == kLoad)
        fontPriority = FontPriority::FromSetting(fontPriorityText);
}

void EditorFont::Load(const Profile& p) {
    height = p.GetInt("Font", "Height", 0);
    weight = p.GetInt("Font", "Weight", 400);
    italic = p.GetInt("Font", "Italic", 0);
    underline = p.GetInt("Font", "Underline", 0);
    pitchAndFamily = p.GetInt("Font", "PitchAndFamily", 49);
    // The face name is cut to 31 characters both here and in Save.
    faceName = p.GetString("Font", "FaceName", "Courier New").substr(0, 31);
}

void EditorFont::Save(Profile& p) const {
    platform::ConfigBatch batch(p.Store());
    p.PutInt("Font", "Height", height);
    p.PutInt("Font", "Weight", weight);
    p.PutInt("Font", "Italic", italic);
    p.PutInt("Font", "Underline", underline);
    p.PutInt("Font", "PitchAndFamily", pitchAndFamily);
    p.PutString("Font", "FaceName", faceName.substr(0, 31));
}

// A stored height of 0 means it is derived from the resolution. At 96 dpi: -(17*96) = -1632, and
// -1632/120 truncates toward zero to -13 pixels. The result is negative.
int EditorFont::EffectiveHeight(int verticalDpi) const {
    return height != 0 ? height : -(17 * verticalDpi) / 120;
}

bool MigrateOnce(Profile& profile, std::string_view titleResource,
                 const std::function<void(const std::string&)>& warn) {
    // A title other than the application key name stops migration before anything is read or
    // copied.
    if (titleResource != kAppKeyName) {
        if (warn)
            warn("*** Please check all version-specific functions");
        return false;
    }
    // The marker written at the end makes every later call return true at once.
    if (profile.GetInt("Migration", "RegKeys", 0) != 0)
        return true;
    auto& store = profile.Store();
    platform::ConfigBatch batch(store);
    static const char* const kSections[] = {"BibTeX",    "Directories", "Font",      "FontPaths",
                                            "MakeIndex", "Settings",    "Workspace", "Tools"};
    for (const char* section : kSections) {
        std::string newKey = profile.SectionKey(section);
        // A section that already exists under the new key is never overwritten.
        if (store.KeyExists(ConfigRoot::CurrentUser, newKey))
            continue;
        std::string oldKey = std::string(kPreviousAppKey) + "/" + section;
        auto values = store.Values(ConfigRoot::CurrentUser, oldKey);
        // A missing or unreadable old section is skipped, not treated as an error.
        if (!values)
            continue;
        store.CreateKey(ConfigRoot::CurrentUser, newKey);
        for (auto& [name, value] : *values) {
            platform::ConfigValue v = value;
            // Text values longer than 2000 characters are truncated before they are copied.
            if (v.text.size() > 2000)
                v.text.resize(2000);
            store.SetValue(ConfigRoot::CurrentUser, newKey, name, v);
        }
    }
    // These three writes run even when no section was copied, so a fresh installation is marked as
    // migrated too.
    profile.PutInt("Settings", "FirstTime", 0);
    profile.PutInt("Settings", "LastUpdate", 0);
    profile.PutInt("Migration", "RegKeys", 1);
    return true;
}

}  // namespace quire::app
