#pragma once
// The names a new font gets: the short TeX name of a desktop font, the Berry
// name from the program's name lists, the supplier folder of a Berry name, the
// standard-to-TeXBase1 rule, and the line of the user's font map.

#include <string>
#include <utility>
#include <vector>

namespace quire::fonts {

/// The short TeX name of a desktop font from its name and style ("Times New Roman" + "Bold"
/// gives "timnrb"): capitals and digits first, lower-case letters while the budget of six
/// characters lasts, at most eight characters, all in lower case.
std::string SynthesizeTexName(const std::string& name, const std::string& style);

/// One line of a Berry name list: the Berry name and the font's name.
using BerryEntry = std::pair<std::string, std::string>;

/// Reads one name list (lines beginning with "@" are comments).
std::vector<BerryEntry> ReadBerryList(const std::string& path);
/// Reads every "*.map" list of a folder, in sorted order of their names.
std::vector<BerryEntry> ReadBerryLists(const std::string& folder);
/// The Berry name of the first entry whose font name equals one of the names given
/// (the font's name, then its PostScript name); the fallback when none does.
std::string BerryName(const std::vector<BerryEntry>& lists, const std::vector<std::string>& names,
                      const std::string& fallback);

/// The supplier folder of a Berry name ("unknown" for letters the table does not know).
std::string Supplier(const std::string& berryName);

/// A Type 1 font in Adobe's standard encoding ("...8a") is installed as its TeXBase1
/// re-encoding ("...8r"); sets reencoded when the rule applied.
std::string ApplyReencodingRule(const std::string& texName, bool type1, bool& reencoded);
/// The outline's name in the user tree: the TeX name, with "8a" for "8r" for a re-encoded font.
std::string OutlineBaseName(const std::string& texName, bool reencoded);

/// The user map line (with its line end): TeX name in lower case, PostScript name, the
/// TeXBase1 re-encoding for a re-encoded font, and the outline file (a TrueType file whole: "<<").
std::string UserMapLine(const std::string& texName, const std::string& postScriptName,
                        bool reencoded, const std::string& outlineFile);

/// True for a name TeX and the map files can carry: 1 to 64 letters, digits, "-" or "_".
bool IsValidTexName(const std::string& texName);

/// The plain TeX source that prints the character table of a font ("10" or "8" as base).
std::string CharacterTableSource(const std::string& texName, const std::string& fontName,
                                 bool decimal);

}  // namespace quire::fonts
