#pragma once
// Adding outline fonts to the user's TeX tree: the values of a font to add,
// the copies of its outline and metrics, and its line in the user's font map.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fonts/core/font_names.h"
#include "platform/console_sink.h"

namespace quire::fonts {

/// The metric sources of a font to add.
inline constexpr const char* kMetricsTfm = "tfm";
inline constexpr const char* kMetricsAfm = "afm";
inline constexpr const char* kMetricsSynthesized = "Synthesized";

/// The message for a file that is no font.
inline constexpr const char* kNotAFont = "Not recognized as a valid font file";

/// What the "Font to Add" dialog shows and the installer works with.
struct FontToAdd {
    std::string name;            ///< the font's name
    std::string outlinePath;     ///< the chosen outline file (full path)
    std::string familyName;      ///< the second name of the font file
    std::string metricsSource;   ///< kMetricsTfm, kMetricsAfm or kMetricsSynthesized
    std::string style;           ///< the face's style name
    std::string foundry;         ///< the supplier folder
    std::string texName;         ///< the TeX name to use
    std::string postScriptName;  ///< the name the map line gives the font (no blanks)
    bool trueType = false;
    bool reencoded = false;    ///< TeXBase1 re-encoding of a standard-encoded Type 1 font
    bool desktopFont = false;  ///< the outline stays in the desktop's font folder
};

struct InstallerSetup {
    /// The user's tree ("My TeXMF" below the local data path).
    std::string userTree;
    /// Where afm2tfm and pltotf are ("" to take them from the search path).
    std::string programDirectory;
    /// The Berry name lists.
    std::vector<BerryEntry> berryNames;
    /// True when a TeX font of that name exists already (font map, metric files).
    std::function<bool(const std::string& texName)> nameTaken;
    /// Where copy warnings and the tools' output go.
    platform::ConsoleSink* console = nullptr;
    /// The time afm2tfm is given.
    int afm2tfmMs = 5000;
};

/// The PostScript name a font file declares ("" when it has none or is no font).
std::string PostScriptNameOf(const std::string& path);

/// The values for a TrueType or Type 1 font file; nothing when it is no font.
std::optional<FontToAdd> PrepareFontFile(const std::string& path, const InstallerSetup& setup);
/// The values for a TrueType font of the desktop; nothing when it is no font.
std::optional<FontToAdd> PrepareDesktopFont(const std::string& path);

/// Every TrueType (".ttf") file the desktop's font configuration knows, sorted.
std::vector<std::string> DesktopTrueTypeFonts();

struct InstallResult {
    bool ok = false;
    /// Why nothing was installed ("" on success).
    std::string message;
    /// The files written to the user tree.
    std::string outline;
    std::string tfm;
    std::string mapLine;
};

/// Installs a font into the user tree: outline (not for a desktop font), metrics, map line.
/// A TeX name that is taken or unusable is refused before anything is written.
InstallResult InstallFont(const FontToAdd& font, const InstallerSetup& setup);

/// The user's font map below the user tree.
std::string UserMapPath(const std::string& userTree);

}  // namespace quire::fonts
