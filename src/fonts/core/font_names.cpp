/*
 * Builds the names a new font gets and the text written for it. SynthesizeTexName shortens a
 * desktop font's name and style to a TeX name. ReadBerryLists and BerryName look the font up in
 * the program's Berry lists, and Supplier turns the Berry name into a folder name.
 * ApplyReencodingRule and OutlineBaseName are inverse renamings between the "8a" and "8r" endings.
 * UserMapLine and CharacterTableSource produce the map line and the TeX source of a character
 * table. Every function is a pure string or file-read step with no shared state.
 */
#include "fonts/core/font_names.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quire::fonts {

namespace {

bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool IsAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string SynthesizeTexName(const std::string& name, const std::string& style) {
    const std::string text = name + style;
    int others = 0;
    for (char c : text)
        if (IsAlnum(c) && !IsLower(c))
            ++others;
    int budget = std::max(0, 6 - others);
    std::string out;
    for (char c : text) {
        if (out.size() >= 8)
            break;
        if (!IsAlnum(c))
            continue;
        if (IsLower(c)) {
            if (budget <= 0)
                continue;
            --budget;
        }
        out += c;
    }
    return Lower(out);
}

// A missing or unreadable file yields an empty list, since getline fails at once. Only the first
// two words of a line are used. A line with fewer than two words is dropped, and so is one whose
// words exceed 40 or 80 characters.
std::vector<BerryEntry> ReadBerryList(const std::string& path) {
    std::vector<BerryEntry> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '@')
            continue;
        std::istringstream words(line);
        std::string berry, font;
        if (!(words >> berry >> font))
            continue;
        if (berry.size() > 40 || font.size() > 80)
            continue;
        out.emplace_back(berry, font);
    }
    return out;
}

// The error_code form turns a missing folder into an empty result instead of an exception. Sorting
// the file names fixes the order of the combined list, and BerryName returns the first match, so
// an entry in an earlier-named file wins over a later duplicate.
std::vector<BerryEntry> ReadBerryLists(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".map")
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    std::vector<BerryEntry> out;
    for (const auto& f : files) {
        auto list = ReadBerryList(f);
        out.insert(out.end(), list.begin(), list.end());
    }
    return out;
}

// The order of names takes priority over the order of the lists: every entry is tried against the
// first name before the second is tried. Empty names are skipped so they cannot match an entry
// with an empty font name.
std::string BerryName(const std::vector<BerryEntry>& lists, const std::vector<std::string>& names,
                      const std::string& fallback) {
    for (const auto& name : names) {
        if (name.empty())
            continue;
        for (const auto& [berry, font] : lists)
            if (font == name)
                return berry;
    }
    return fallback;
}

// Only the first letter picks the folder, except that a leading "z" is passed over and the second
// letter decides instead. The comparison ignores case.
std::string Supplier(const std::string& berryName) {
    if (berryName.empty())
        return "unknown";
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(berryName[0])));
    if (c == 'z' && berryName.size() > 1)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(berryName[1])));
    switch (c) {
        case '0':
            return "fontfont";
        case 'a':
            return "autologic";
        case 'b':
            return "bitstream";
        case 'c':
            return "cg";
        case 'd':
            return "dtc";
        case 'e':
            return "apple";
        case 'f':
            return "public";
        case 'g':
            return "gnu";
        case 'h':
            return "bh";
        case 'i':
            return "itc";
        case 'j':
            return "microsft";
        case 'k':
            return "softkey";
        case 'l':
            return "linotype";
        case 'm':
            return "monotype";
        case 'n':
            return "ibm";
        case 'o':
            return "corel";
        case 'p':
            return "adobe";
        case 'r':
            return "raw";
        case 's':
            return "sun";
        case 't':
            return "paragrap";
        case 'u':
            return "urw";
        case 'w':
            return "wolfram";
        default:
            return "unknown";
    }
}

// Example: a Type 1 "abcd8a" becomes "abcd8r" with reencoded set. A TrueType font or a name with
// any other ending comes back unchanged with reencoded false.
std::string ApplyReencodingRule(const std::string& texName, bool type1, bool& reencoded) {
    reencoded = false;
    if (!type1 || !EndsWith(texName, "8a"))
        return texName;
    reencoded = true;
    return texName.substr(0, texName.size() - 2) + "8r";
}

// Reverses ApplyReencodingRule, so "abcd8r" gives "abcd8a" again. A name that is not re-encoded
// comes back unchanged.
std::string OutlineBaseName(const std::string& texName, bool reencoded) {
    if (reencoded && EndsWith(texName, "8r"))
        return texName.substr(0, texName.size() - 2) + "8a";
    return texName;
}

std::string UserMapLine(const std::string& texName, const std::string& postScriptName,
                        bool reencoded, const std::string& outlineFile) {
    // A blank in the PostScript name would split it into two words of the map line.
    std::string ps;
    for (char c : postScriptName)
        if (!std::isspace(static_cast<unsigned char>(c)))
            ps += c;
    // The encoding text ends in a blank, so it joins directly onto the file marker. When empty,
    // the PostScript name and the marker stay one blank apart.
    const std::string encoding = reencoded ? "\" TeXBase1Encoding ReEncodeFont \" <8r.enc " : "";
    // pdfTeX embeds a TrueType font without an encoding file only as a whole ("<<").
    const bool trueType = Lower(outlineFile).size() > 4 &&
                          Lower(outlineFile).substr(outlineFile.size() - 4) == ".ttf";
    // Example: "ABC8r", "My Font", re-encoded, "abc8a.pfb" gives: abc8r MyFont " TeXBase1Encoding
    // ReEncodeFont " <8r.enc <abc8a.pfb
    return Lower(texName) + " " + ps + " " + encoding + (trueType ? "<<" : "<") + outlineFile +
           "\n";
}

// Case is not checked here. isalnum follows the current C locale, so the accepted letters depend
// on it.
bool IsValidTexName(const std::string& texName) {
    if (texName.empty() || texName.size() > 64)
        return false;
    return std::all_of(texName.begin(), texName.end(),
                       [](char c) { return IsAlnum(c) || c == '-' || c == '_'; });
}

std::string CharacterTableSource(const std::string& texName, const std::string& fontName,
                                 bool decimal) {
    // The title is text in a macro: characters TeX treats specially are left out.
    std::string face;
    for (char c : fontName)
        if (IsAlnum(c) || c == ' ' || c == '-' || c == '.' || c == ',')
            face += c;
    // Setting the catcode of "@" to letter lets the source define \f@nt and \f@ce. The base
    // selects the input file "wynfnt10" or "wynfnt8". Example: "abc" and "A&B Sans" with decimal
    // give \def\f@nt{abc} \def\f@ce{AB Sans} \input wynfnt10.
    return "\\catcode`\\@=11 \\def\\f@nt{" + texName + "} \\def\\f@ce{" + face +
           "} \\input wynfnt" + (decimal ? "10" : "8");
}

}  // namespace quire::fonts
