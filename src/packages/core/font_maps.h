#pragma once
// Font map regeneration: the master list of map files in use ("mapfiles.map"),
// the combined maps that dvips and pdfTeX read ("dvips.map", "pdftex.map"),
// and the table from TeX font names to outline files that the previewer uses.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/console_sink.h"

namespace quire::packages {

/// One font of the table.
struct FontMapEntry {
    std::string texName;
    std::string postScriptName;
    /// A ".ttf", ".pfa" or ".pfb" file, a product copy of a standard font, or "!PS " + name.
    std::string outline;
    /// True when the map line references "8r.enc".
    bool reencoded = false;
    /// Another encoding file the map line re-encodes the font with ("" when none).
    std::string encoding;
};

/// TeX font name (exact text) to its entry.
class FontMapTable {
public:
    /// The outline file of a TeX font, "" when the font is not in the table.
    std::string OutlineFile(const std::string& texName) const;
    /// The re-encoding flag; true for a font that is not in the table.
    bool IsReencoded(const std::string& texName) const;
    /// The entry of a TeX font, nullptr when there is none.
    const FontMapEntry* Find(const std::string& texName) const;
    /// Every TeX font name, sorted.
    std::vector<std::string> Names() const;
    void Clear() { m_entries.clear(); }
    void Set(FontMapEntry entry) { m_entries[entry.texName] = std::move(entry); }
    size_t Size() const { return m_entries.size(); }

private:
    std::map<std::string, FontMapEntry> m_entries;
};

/// What the regeneration works with.
struct FontMapSetup {
    /// The TeX trees in search order (the tree list of the settings).
    std::vector<std::string> treeList;
    /// The user's own map: local data + "My TeXMF/dvips/base/user.map".
    std::string userMap;
    /// The tree of generated files (VarDataPath + "texmf-var").
    std::string varTree;
    /// The program directory (for the product copies of the standard fonts).
    std::string programDirectory;
    /// Finds a TeX file by name through the tree lookup ("" when not found).
    std::function<std::string(const std::string& name, bool installIfMissing)> lookup;
    /// Stops the lookup program so that its next start sees new files.
    std::function<void()> stopLookup;
    /// The typeset console.
    platform::ConsoleSink* console = nullptr;
    /// True when the internal option "mode" is "debug".
    std::function<bool()> debug;
};

class FontMaps {
public:
    explicit FontMaps(FontMapSetup setup) : m_setup(std::move(setup)) {}

    /// Rewrites "mapfiles.map" from the map files and package descriptions of the trees.
    void RebuildMapList();
    /// Rebuilds "dvips.map", "pdftex.map" and the table; false when a regeneration
    /// was already running (nested calls return at once).
    bool RegenerateFontMaps();
    /// RebuildMapList, then RegenerateFontMaps.
    void RebuildAll();
    /// Adds "PD " + name to "mapfiles.map" (after removing the name).
    bool RegisterMap(const std::string& name);
    /// Removes every line of "mapfiles.map" that contains a blank followed by the name.
    bool UnregisterMap(const std::string& name);

    const FontMapTable& Table() const { return m_table; }
    FontMapSetup& Setup() { return m_setup; }
    std::string MapFilesPath() const;
    std::string DvipsMapPath() const;
    std::string PdftexMapPath() const;

    /// Appends the maps a package description registers with "addMap" to list.
    static void AddMapsFromDescription(const std::string& file, std::vector<std::string>& list);
    /// Reads one map line into an entry; false for comments and lines with fewer than two words.
    static bool ParseMapLine(const std::string& line, FontMapEntry& entry);

private:
    void Write(const std::string& text);
    std::vector<std::string> ReadMasterList(const std::string& path, char flag) const;
    void AddOutlineFallback(FontMapEntry& entry) const;

    FontMapSetup m_setup;
    FontMapTable m_table;
    bool m_running = false;
};

}  // namespace quire::packages
