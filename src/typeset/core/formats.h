#pragma once
// Formats: the "*.fmt" files of the formats folder with their friendly
// names, the current choice, the "&Select Current Format:" menu and the
// toolbar's format box as data, and the model of the INITeX dialog.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/profile.h"
#include "platform/prompter.h"

namespace quire::typeset {

/// Menu id of the first format; format i has kFormatMenuFirstId + i.
inline constexpr int kFormatMenuFirstId = 33000;
/// Title of the format sub-menu (second item of the "&Typeset" menu).
inline constexpr std::string_view kFormatMenuTitle = "&Select Current Format:";
/// The placeholder item of the sub-menu in the menu resource.
inline constexpr std::string_view kFormatMenuPlaceholder = "(Selectable)";
/// The single, disabled menu item of an empty list.
inline constexpr std::string_view kNoFormatsMenuText = "No Formats Available";
/// The single item of the toolbar's format box for an empty list.
inline constexpr std::string_view kNoFormatsBoxText = "No Formats";
/// Shown at start-up after an update when the LaTeX format is made again.
inline constexpr std::string_view kFormatsUpdatedText =
    "Some of the files that were updated require iniTeXing to take effect.\nWe will "
    "automatically do this now for LaTeX.\nIf you have used iniTeX to create other format "
    "files, you may wish to repeat the process.";

/// "Plain TeX", "LaTeX", "AMSTeX" for the known format files (any case), else the file name
/// without its last four characters.
std::string FriendlyFormatName(std::string_view fileName);

struct FormatEntry {
    std::string path;         ///< full path without ".fmt"
    std::string displayName;  ///< three blanks and the friendly name
    int64_t time = 0;         ///< modification time, seconds since 1970
};

struct FormatMenuItem {
    int id;
    std::string text;
    bool checked;
    bool enabled;
};

class FormatList {
public:
    /// Lists "*.fmt" of the folder in directory order and makes the entry whose path is the
    /// remembered choice current (without regard to case; else the first).
    void Rebuild(const std::string& formatsFolder);
    const std::vector<FormatEntry>& Entries() const { return m_entries; }
    bool Empty() const { return m_entries.empty(); }
    /// The current index (0 when nothing matched).
    int Current() const { return m_current; }
    /// The current format's path without ".fmt", "" when the list is empty.
    std::string CurrentPath() const;
    /// The current format's friendly name ("LaTeX"), "" when the list is empty. Projects
    /// store this name.
    std::string CurrentName() const;
    /// The file name of the current format's path ("latex"), kept as Typeset/Format.
    std::string CurrentFileName() const;
    /// The remembered choice: a full path without ".fmt".
    const std::string& Remembered() const { return m_remembered; }
    void Remember(std::string path) { m_remembered = std::move(path); }
    /// Makes entry index current and remembers it; false when out of range.
    bool Select(int index);
    /// Selects the first entry whose file name ("latex", as Typeset/Format holds it) or
    /// friendly name ("LaTeX", as projects hold it) equals name without regard to case.
    bool SelectByName(std::string_view name);

    /// The items of the format sub-menu.
    std::vector<FormatMenuItem> MenuItems() const;
    /// The items of the toolbar's format box.
    std::vector<std::string> BoxItems() const;

private:
    std::vector<FormatEntry> m_entries;
    int m_current = 0;
    std::string m_remembered;
};

/// One choice of the INITeX dialog.
struct InitexKind {
    std::string_view button;
    int id;
    int kind;
    std::string_view defaultMacroFile;
    std::string_view section;  ///< settings section whose "FormatFile" remembers the macro file
};
/// Plain TeX, AMSTeX, LaTeX and Other, in the dialog's order. The default macro files are
/// lower-case: file names are case-sensitive here, and the format takes the macro file's name.
const std::array<InitexKind, 4>& InitexKinds();

/// Shown (titled kInitexErrorCaption) when "INITeX" is pressed with an empty macro file.
inline constexpr std::string_view kNoFormatFileText = "No Format file specified";
inline constexpr std::string_view kInitexErrorCaption = "INITeX Error";
/// Engine option of the "Enable Multilingual TeX extensions" box.
inline constexpr std::string_view kMultilingualOption = "--mltex";

/// The state of the INITeX dialog ("INITeX"; group "Macros", edit box "Macro file name",
/// check box "Enable Multilingual TeX extensions", buttons "INITeX" and "Cancel").
class InitexDialogModel {
public:
    /// Opens with "LaTeX" selected.
    explicit InitexDialogModel(app::Profile& profile);
    /// The selected kind's button id.
    int SelectedId() const { return m_selectedId; }
    /// Selecting a kind puts its remembered macro file (unless "Void") or its default into
    /// the edit box.
    void Select(int buttonId);
    const std::string& MacroFile() const { return m_macroFile; }
    void SetMacroFile(std::string text) { m_macroFile = std::move(text); }
    bool Multilingual() const { return m_multilingual; }
    void SetMultilingual(bool on) { m_multilingual = on; }
    /// "INITeX": with an empty edit box shows kNoFormatFileText and returns false (the dialog
    /// stays); else remembers the macro file for the kind and returns true.
    bool Accept(platform::Prompter& prompter);
    /// The engine options of the run: kMultilingualOption or "".
    std::string ExtraOptions() const;

private:
    app::Profile& m_profile;
    int m_selectedId = 0;
    std::string m_macroFile;
    bool m_multilingual = false;
};

/// The first integer of a "formatserial" file, read with C's "%i" rules ("0x10" is 16);
/// nullopt when the file is missing or holds no integer.
std::optional<long> ReadFormatSerial(const std::string& path);

}  // namespace quire::typeset
