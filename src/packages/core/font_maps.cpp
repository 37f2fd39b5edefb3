/*
 * Keeps the font map files of the TeX trees in step. RebuildMapList scans the fonts, dvips and tpm
 * folders of each tree for ".map" files and package descriptions, then rewrites the master list
 * with each map marked as in use or commented out. RegenerateFontMaps reads the master lists that
 * the lookup callback finds. It merges the lines of the maps flagged D and P into the combined
 * dvips and pdfTeX maps, then refills the font table from the D maps. RegisterMap and
 * UnregisterMap edit the master list by name, and RebuildAll runs the two rebuilds in order. Every
 * path, callback and the console come from the setup given at construction.
 */
#include "packages/core/font_maps.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/paths.h"
#include "platform/temp_files.h"

namespace quire::packages {

namespace fs = std::filesystem;
using platform::JoinPath;

// ---- the table ----

std::string FontMapTable::OutlineFile(const std::string& texName) const {
    auto it = m_entries.find(texName);
    return it == m_entries.end() ? std::string() : it->second.outline;
}

bool FontMapTable::IsReencoded(const std::string& texName) const {
    auto it = m_entries.find(texName);
    // An unknown font yields true, the same answer as a font whose map line names 8r.enc.
    return it == m_entries.end() ? true : it->second.reencoded;
}

const FontMapEntry* FontMapTable::Find(const std::string& texName) const {
    auto it = m_entries.find(texName);
    // The pointer refers into the table's std::map, so Clear invalidates it.
    return it == m_entries.end() ? nullptr : &it->second;
}

std::vector<std::string> FontMapTable::Names() const {
    std::vector<std::string> names;
    names.reserve(m_entries.size());
    // std::map iterates in key order, so the names come out sorted by byte value.
    for (const auto& [name, entry] : m_entries) names.push_back(name);
    return names;
}

namespace {

// Words as scanf's "%80s" reads them: at most 80 characters, blank-separated.
std::string Word(const std::string& line, size_t& pos) {
    while (pos < line.size() && std::isspace((unsigned char)line[pos])) ++pos;
    // pos is left just past the word, so repeated calls step through the line: for "PD  foo.map",
    // the first call gives "PD" and the second gives "foo.map". A word longer than 80 characters
    // is cut, and its rest is read as the next word. At the end of the line the result is empty.
    size_t start = pos;
    while (pos < line.size() && !std::isspace((unsigned char)line[pos]) && pos - start < 80) ++pos;
    return line.substr(start, pos - start);
}

bool EndsWith(const std::string& s, const char* tail) {
    size_t n = std::char_traits<char>::length(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

std::vector<std::string> ReadLines(const std::string& path, bool& found) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    // found reflects only whether the file opened, so an existing empty file gives found true and
    // no lines.
    found = bool(in);
    std::string line;
    while (std::getline(in, line)) {
        // Drops the CR of a CR LF line end.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Map files below a folder, and the maps that package descriptions register.
void Search(const fs::path& folder, std::vector<std::string>& maps,
            std::vector<std::string>* registered) {
    std::error_code ec;
    // A missing folder, or a path that is not a folder, adds nothing.
    if (!fs::is_directory(folder, ec)) return;
    for (auto it = fs::recursive_directory_iterator(
             folder, fs::directory_options::follow_directory_symlink |
                         fs::directory_options::skip_permission_denied,
             ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Any iteration error ends the whole walk and keeps what was collected so far.
        if (ec) break;
        if (!it->is_regular_file(ec)) continue;
        std::string name = it->path().filename().string();
        // The extension test is exact and case-sensitive, so "FOO.MAP" is not taken.
        if (it->path().extension() == ".map") maps.push_back(it->path().string());
        // Descriptions are recognised by substring: "foo.tpm" is read but "foo.tpm.zip" is not.
        // Any name containing ".tpm" without ".zip" counts.
        if (registered && name.find(".tpm") != std::string::npos &&
            name.find(".zip") == std::string::npos)
            FontMaps::AddMapsFromDescription(it->path().string(), *registered);
    }
}

void SortUnique(std::vector<std::string>& v) {
    // std::unique drops only adjacent duplicates, so the sort must come first.
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

// ---- files ----

std::string FontMaps::MapFilesPath() const {
    // All three generated maps live under varTree/fonts/map.
    return JoinPath(m_setup.varTree, "fonts/map/mapfiles.map");
}
std::string FontMaps::DvipsMapPath() const {
    return JoinPath(m_setup.varTree, "fonts/map/dvips.map");
}
std::string FontMaps::PdftexMapPath() const {
    return JoinPath(m_setup.varTree, "fonts/map/pdftex.map");
}

void FontMaps::Write(const std::string& text) {
    // Without a console, messages are dropped.
    if (m_setup.console) m_setup.console->Write(text);
}

void FontMaps::AddMapsFromDescription(const std::string& file, std::vector<std::string>& list) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    // Only files holding the RDF doctype marker are parsed, and anything else adds nothing.
    if (text.find("<!DOCTYPE rdf") == std::string::npos) return;
    const std::string function = "function=\"addMap\"";
    // Each search resumes after the last function text, so each addMap occurrence yields at most
    // one name.
    for (size_t at = text.find(function); at != std::string::npos;
         at = text.find(function, at + function.size())) {
        // The first find skips to the nearest "parameter", and the second then requires the quoted
        // form at or after it.
        size_t p = text.find("parameter", at + function.size());
        if (p == std::string::npos) break;
        p = text.find("parameter=\"", p);
        if (p == std::string::npos) break;
        // 11 is the length of parameter=" , so p lands on the first character of the value.
        p += 11;
        size_t end = p;
        while (end < text.size() && text[end] != '.' && end - p < 80) ++end;
        if (end > p) list.push_back(text.substr(p, end - p) + ".map");
    }
}

// A missing file yields an empty list, because found is ignored. The first word of a line is its
// flags, cut to 10 characters, and the second word is the map name. With flag 'D', "PD foo.map" is
// taken, and flag 0 takes every named line.
std::vector<std::string> FontMaps::ReadMasterList(const std::string& path, char flag) const {
    std::vector<std::string> names;
    bool found = false;
    for (const auto& line : ReadLines(path, found)) {
        // A line starting with '%' is a comment, which includes the "% PD name" form that
        // RebuildMapList writes for maps not in use.
        if (line.empty() || line[0] == '%') continue;
        size_t pos = 0;
        std::string flags = Word(line, pos).substr(0, 10);
        std::string name = Word(line, pos);
        if (name.empty()) continue;
        if (flag == 0 || flags.find(flag) != std::string::npos) names.push_back(name);
    }
    return names;
}

void FontMaps::RebuildMapList() {
    // user.map is always listed as installed, whatever the master list or the descriptions say.
    std::vector<std::string> installed{"user.map"};
    const std::string master = MapFilesPath();
    if (platform::PathExists(master)) {
        // Every named line of the old master list stays installed, whatever its flags.
        for (auto& n : ReadMasterList(master, 0)) installed.push_back(n);
    } else {
        char buf[1200];
        std::snprintf(buf, sizeof buf, "Could not find map file %s.\n", master.c_str());
        Write(buf);
    }
    std::vector<std::string> maps;
    for (const auto& tree : m_setup.treeList) {
        std::string lower = platform::ToLowerAscii(tree);
        // Trees are skipped by a case-insensitive substring match on their path.
        if (lower.find("texmf-wyn") != std::string::npos ||
            lower.find("texmf-var") != std::string::npos ||
            lower.find("texmf-doc") != std::string::npos)
            continue;
        // The fonts and dvips folders give both map files and descriptions.
        Search(fs::path(tree) / "fonts", maps, &installed);
        Search(fs::path(tree) / "dvips", maps, &installed);
        // Descriptions register maps; their own map files are not listed.
        std::vector<std::string> ignored;
        Search(fs::path(tree) / "tpm", ignored, &installed);
    }
    // Maps sorted by full path come out grouped by folder, which the "From path" headings below
    // rely on.
    SortUnique(maps);
    // The binary_search below needs this sorted list.
    SortUnique(installed);

    platform::CreateFolders(platform::FolderPart(master));
    // The list is rewritten from the found map files only, so a name in the old list with no file
    // in any tree drops out.
    std::ofstream out(master, std::ios::binary | std::ios::trunc);
    if (!out) {
        char buf[1200];
        std::snprintf(buf, sizeof buf, "Couldn't create mapfile %s\n", master.c_str());
        Write(buf);
        return;
    }
    out << "% All map files: % - not installed, remove % to install it\n";
    std::string lastParent;
    for (const auto& map : maps) {
        fs::path p(map);
        // The heading names the grandparent folder of the map: ".../fonts/map/dvips/foo/foo.map"
        // is listed under ".../fonts/map/dvips".
        std::string parent = p.parent_path().parent_path().string();
        if (parent != lastParent) {
            out << "\n%% From path: " << parent << "\n\n";
            lastParent = parent;
        }
        std::string name = p.filename().string();
        // Matching is by file name only, so maps of the same name in different folders are all
        // marked installed.
        bool on = std::binary_search(installed.begin(), installed.end(), name);
        out << (on ? "" : "% ") << "PD " << name << "\n";
    }
}

bool FontMaps::RegisterMap(const std::string& name) {
    // Removing the name first keeps the list free of duplicates. The result is ignored, so
    // registering works even when no master list exists yet, since the append below then creates
    // it.
    UnregisterMap(name);
    const std::string master = MapFilesPath();
    platform::CreateFolders(platform::FolderPart(master));
    std::ofstream out(master, std::ios::binary | std::ios::app);
    if (!out) return false;
    out << "PD " << name << "\n";
    // Reports the stream state after the write, so a failed write returns false.
    return bool(out);
}

bool FontMaps::UnregisterMap(const std::string& name) {
    const std::string master = MapFilesPath();
    bool found = false;
    auto lines = ReadLines(master, found);
    // Returns false without a master list, and then nothing is written.
    if (!found) return false;
    // Write the shortened list beside the old one and put it in its place at once.
    std::string tmp = master + ".new";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        for (const auto& line : lines)
            if (line.find(" " + name) == std::string::npos) out << line << "\n";
        // On a write error the master list is left as it was.
        if (!out) return false;
    }
    std::error_code ec;
    // Adds owner write permission to the master before replacing it; an error here is ignored.
    fs::permissions(master, fs::perms::owner_write, fs::perm_options::add, ec);
    fs::rename(tmp, master, ec);
    // ec holds only the rename's outcome, since a successful rename clears it.
    return !ec;
}

bool FontMaps::ParseMapLine(const std::string& line, FontMapEntry& entry) {
    // Lines that start with a blank or control character are rejected as well as the comment
    // characters.
    if (line.empty() || (unsigned char)line[0] <= ' ') return false;
    if (line[0] == '*' || line[0] == '#' || line[0] == ';' || line[0] == '%') return false;
    size_t pos = 0;
    // Resetting keeps fields from an earlier parse out of this entry.
    entry = FontMapEntry{};
    entry.texName = Word(line, pos);
    entry.postScriptName = Word(line, pos);
    if (entry.texName.empty() || entry.postScriptName.empty()) return false;
    // Every '<' is examined, and Word also skips blanks after it, so "< foo.pfb" is read too. A
    // later reference of the same kind overwrites an earlier one.
    for (size_t lt = line.find('<'); lt != std::string::npos; lt = line.find('<', lt + 1)) {
        size_t p = lt + 1;
        // "<<" and "<[" are download forms of the same reference.
        while (p < line.size() && (line[p] == '<' || line[p] == '[')) ++p;
        std::string ref = Word(line, p);
        // For `ptmr8r Times-Roman <8r.enc <utmr8a.pfb`, "8r.enc" sets reencoded and "utmr8a.pfb"
        // becomes the outline. The suffix tests are case-sensitive.
        if (EndsWith(ref, ".ttf") || EndsWith(ref, ".pfa") || EndsWith(ref, ".pfb"))
            entry.outline = ref;
        else if (ref.rfind("8r.enc", 0) == 0)
            entry.reencoded = true;
        else if (EndsWith(ref, ".enc"))
            entry.encoding = ref;
    }
    return true;
}

void FontMaps::AddOutlineFallback(FontMapEntry& entry) const {
    // An outline named by the map line is kept.
    if (!entry.outline.empty()) return;
    std::string copy = JoinPath(m_setup.programDirectory,
                                "texmf-wyn/fonts/pfb/Quire/PS35/" + entry.postScriptName + ".pfb");
    // For Times-Roman this tries programDirectory/texmf-wyn/fonts/pfb/Quire/PS35/Times-Roman.pfb.
    // When that file is absent, the outline becomes the marker "!PS Times-Roman".
    entry.outline = platform::PathExists(copy) ? copy : "!PS " + entry.postScriptName;
}

bool FontMaps::RegenerateFontMaps() {
    // This guard turns a nested call into an immediate false.
    if (m_running) return false;
    m_running = true;
    // A debug callback that is not set counts as off.
    const bool debug = m_setup.debug && m_setup.debug();
    if (debug) Write("Regenerating font maps\n");
    auto lookup = [this](const std::string& name) {
        // Without a lookup callback every name counts as not found, so only warnings follow.
        return m_setup.lookup ? m_setup.lookup(name, true) : std::string();
    };
    auto stop = [this] {
        if (m_setup.stopLookup) m_setup.stopLookup();
    };
    char buf[1200];

    // Creates an empty user map, so that lookups of user.map find a file.
    if (!platform::PathExists(m_setup.userMap)) {
        platform::CreateFolders(platform::FolderPart(m_setup.userMap));
        std::ofstream(m_setup.userMap, std::ios::binary);
    }
    // The table is emptied before reading, so it holds only what this run parses.
    m_table.Clear();
    std::vector<std::string> dvipsList, pdftexList;
    // Stopping the lookup program lets its next start see files written since.
    stop();

    // Both master lists are read in this order and their names concatenated; a missing list only
    // warns.
    for (const char* master : {"wynmapfiles.map", "mapfiles.map"}) {
        std::string path = lookup(master);
        if (path.empty()) {
            std::snprintf(buf, sizeof buf, "Warning: could not find %s!\n", master);
            Write(buf);
            continue;
        }
        // A "PD" line lands in both lists.
        for (auto& n : ReadMasterList(path, 'D')) dvipsList.push_back(n);
        for (auto& n : ReadMasterList(path, 'P')) pdftexList.push_back(n);
    }

    // Each map file is read once, however often the lists name it.
    std::map<std::string, std::vector<std::string>> contents;
    // Found maps are cached, so each is read once. A missing map is not cached, so each later
    // request warns again. Pointers into the std::map stay valid as entries are added.
    auto mapLines = [&](const std::string& name) -> const std::vector<std::string>* {
        auto it = contents.find(name);
        if (it != contents.end()) return &it->second;
        std::string path = lookup(name);
        bool found = false;
        std::vector<std::string> lines;
        // found stays false when the lookup returned no path.
        if (!path.empty()) lines = ReadLines(path, found);
        if (!found) {
            std::snprintf(buf, sizeof buf, "Warning: could not find fontmap file %s\n",
                          name.c_str());
            Write(buf);
            return nullptr;
        }
        if (debug) {
            std::snprintf(buf, sizeof buf, "map file = %s\n", path.c_str());
            Write(buf);
        }
        return &contents.emplace(name, std::move(lines)).first->second;
    };

    // Collects the non-comment lines of every listed map, then sorts and dedupes them. The map
    // order is therefore lost, and an identical line appears once. The result is written to
    // target.new and renamed over target. On failure the temporary file is removed, a warning is
    // written and the old target stays.
    auto writeCombined = [&](const std::vector<std::string>& list, const std::string& target) {
        std::vector<std::string> collected;
        for (const auto& name : list)
            if (const auto* lines = mapLines(name))
                for (const auto& line : *lines)
                    if (line.empty() || line[0] != '%') collected.push_back(line);
        SortUnique(collected);
        platform::CreateFolders(platform::FolderPart(target));
        std::string tmp = target + ".new";
        bool ok = false;
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            if (out) {
                for (const auto& line : collected)
                    if (line.size() > 3) out << line << "\n";
                ok = bool(out);
            }
        }
        std::error_code ec;
        if (ok) fs::rename(tmp, target, ec);
        if (!ok || ec) {
            fs::remove(tmp, ec);
            std::snprintf(buf, sizeof buf, "Couldn't create mapfile %s\n", target.c_str());
            Write(buf);
        }
    };
    writeCombined(dvipsList, DvipsMapPath());
    writeCombined(pdftexList, PdftexMapPath());
    // A second stop lets the lookup program see the two new combined maps.
    stop();

    // The table comes from the dvips maps only, in list order. Set replaces by TeX name, so the
    // last line for a font wins.
    for (const auto& name : dvipsList) {
        const auto* lines = mapLines(name);
        if (!lines) continue;
        for (const auto& line : *lines) {
            FontMapEntry entry;
            if (!ParseMapLine(line, entry)) continue;
            AddOutlineFallback(entry);
            m_table.Set(std::move(entry));
        }
    }
    // The flag is cleared here, the only return after the guard is set.
    m_running = false;
    return true;
}

void FontMaps::RebuildAll() {
    // The list is rebuilt first because the regeneration reads the master list through the lookup.
    RebuildMapList();
    RegenerateFontMaps();
}

}  // namespace quire::packages
