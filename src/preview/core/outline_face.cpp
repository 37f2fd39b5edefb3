/*
 * Opens outline fonts through one shared FreeType library and supplies the encodings that carry
 * TeX character codes to their glyphs. FreeTypeLibrary creates the library on its first call, and
 * OpenFace draws from it. If FreeType fails to start, the library stays null and OpenFace returns
 * an empty face. SelectCharMap picks a character map according to the face's driver format.
 * TeXBase1Name, TextFontUnicode and ParseEncodingVector each map an 8-bit code to a glyph name or
 * a Unicode value, from a fixed table or from a parsed one.
 */
#include "preview/core/outline_face.h"

#include FT_FONT_FORMATS_H

#include <array>
#include <cctype>
#include <cstring>

namespace quire::preview {

namespace {

// Owns the FreeType library handle for its lifetime; copying is deleted so only one object ever
// calls FT_Done_FreeType on the handle.
class Library {
public:
    Library() {
        // A nonzero FreeType error leaves the handle null, which Get returns and callers must test
        // before use.
        if (FT_Init_FreeType(&m_library) != 0)
            m_library = nullptr;
    }
    ~Library() {
        // Skipped when initialisation failed, so a null handle is never passed to FreeType.
        if (m_library)
            FT_Done_FreeType(m_library);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    FT_Library Get() const { return m_library; }

private:
    FT_Library m_library = nullptr;
};

// The TeXBase1 encoding vector (8r.enc).
constexpr std::array<const char*, 256> kTeXBase1 = {
    ".notdef",
    "dotaccent",
    "fi",
    "fl",
    "fraction",
    "hungarumlaut",
    "Lslash",
    "lslash",
    "ogonek",
    "ring",
    ".notdef",
    "breve",
    "minus",
    ".notdef",
    "Zcaron",
    "zcaron",
    "caron",
    "dotlessi",
    "dotlessj",
    "ff",
    "ffi",
    "ffl",
    "notequal",
    "infinity",
    "lessequal",
    "greaterequal",
    "partialdiff",
    "summation",
    "product",
    "pi",
    "grave",
    "quotesingle",
    "space",
    "exclam",
    "quotedbl",
    "numbersign",
    "dollar",
    "percent",
    "ampersand",
    "quoteright",
    "parenleft",
    "parenright",
    "asterisk",
    "plus",
    "comma",
    "hyphen",
    "period",
    "slash",
    "zero",
    "one",
    "two",
    "three",
    "four",
    "five",
    "six",
    "seven",
    "eight",
    "nine",
    "colon",
    "semicolon",
    "less",
    "equal",
    "greater",
    "question",
    "at",
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",
    "X",
    "Y",
    "Z",
    "bracketleft",
    "backslash",
    "bracketright",
    "asciicircum",
    "underscore",
    "quoteleft",
    "a",
    "b",
    "c",
    "d",
    "e",
    "f",
    "g",
    "h",
    "i",
    "j",
    "k",
    "l",
    "m",
    "n",
    "o",
    "p",
    "q",
    "r",
    "s",
    "t",
    "u",
    "v",
    "w",
    "x",
    "y",
    "z",
    "braceleft",
    "bar",
    "braceright",
    "asciitilde",
    ".notdef",
    "Euro",
    "integral",
    "quotesinglbase",
    "florin",
    "quotedblbase",
    "ellipsis",
    "dagger",
    "daggerdbl",
    "circumflex",
    "perthousand",
    "Scaron",
    "guilsinglleft",
    "OE",
    "Omega",
    "radical",
    "approxequal",
    ".notdef",
    ".notdef",
    ".notdef",
    "quotedblleft",
    "quotedblright",
    "bullet",
    "endash",
    "emdash",
    "tilde",
    "trademark",
    "scaron",
    "guilsinglright",
    "oe",
    "Delta",
    "lozenge",
    "Ydieresis",
    ".notdef",
    "exclamdown",
    "cent",
    "sterling",
    "currency",
    "yen",
    "brokenbar",
    "section",
    "dieresis",
    "copyright",
    "ordfeminine",
    "guillemotleft",
    "logicalnot",
    "hyphen",
    "registered",
    "macron",
    "degree",
    "plusminus",
    "twosuperior",
    "threesuperior",
    "acute",
    "mu",
    "paragraph",
    "periodcentered",
    "cedilla",
    "onesuperior",
    "ordmasculine",
    "guillemotright",
    "onequarter",
    "onehalf",
    "threequarters",
    "questiondown",
    "Agrave",
    "Aacute",
    "Acircumflex",
    "Atilde",
    "Adieresis",
    "Aring",
    "AE",
    "Ccedilla",
    "Egrave",
    "Eacute",
    "Ecircumflex",
    "Edieresis",
    "Igrave",
    "Iacute",
    "Icircumflex",
    "Idieresis",
    "Eth",
    "Ntilde",
    "Ograve",
    "Oacute",
    "Ocircumflex",
    "Otilde",
    "Odieresis",
    "multiply",
    "Oslash",
    "Ugrave",
    "Uacute",
    "Ucircumflex",
    "Udieresis",
    "Yacute",
    "Thorn",
    "germandbls",
    "agrave",
    "aacute",
    "acircumflex",
    "atilde",
    "adieresis",
    "aring",
    "ae",
    "ccedilla",
    "egrave",
    "eacute",
    "ecircumflex",
    "edieresis",
    "igrave",
    "iacute",
    "icircumflex",
    "idieresis",
    "eth",
    "ntilde",
    "ograve",
    "oacute",
    "ocircumflex",
    "otilde",
    "odieresis",
    "divide",
    "oslash",
    "ugrave",
    "uacute",
    "ucircumflex",
    "udieresis",
    "yacute",
    "thorn",
    "ydieresis",
};

}  // namespace

// The function-local static is built on the first call, once even under concurrent first calls,
// and torn down at program exit; every call returns the same handle, or the same null.
FT_Library FreeTypeLibrary() {
    static Library library;
    return library.Get();
}

FacePtr OpenFace(const std::string& path) {
    FT_Library library = FreeTypeLibrary();
    FT_Face face = nullptr;
    // Only face index 0 is opened, so the other faces of a multi-face file are not reached. Any
    // FreeType error, including a missing file, yields an empty FacePtr with nothing to release.
    if (!library || FT_New_Face(library, path.c_str(), 0, &face) != 0)
        return FacePtr();
    return FacePtr(face);
}

bool IsType1Face(FT_Face face) {
    // FT_Get_Font_Format names the driver's format; a null result counts as not Type 1.
    const char* format = FT_Get_Font_Format(face);
    return format && std::strcmp(format, "Type 1") == 0;
}

// Every candidate of the face's group is tried in list order, and selected keeps the last encoding
// whose FT_Select_Charmap succeeded, so a later entry outranks an earlier one: a Type 1 face
// offering both standard and custom maps returns custom. When none succeeds the result stays
// FT_ENCODING_NONE.
FT_Encoding SelectCharMap(FT_Face face) {
    static constexpr FT_Encoding kType1[] = {FT_ENCODING_ADOBE_STANDARD, FT_ENCODING_ADOBE_EXPERT,
                                             FT_ENCODING_ADOBE_CUSTOM};
    static constexpr FT_Encoding kOther[] = {FT_ENCODING_APPLE_ROMAN, FT_ENCODING_UNICODE};
    FT_Encoding selected = FT_ENCODING_NONE;
    auto trySelect = [&](FT_Encoding encoding) {
        if (FT_Select_Charmap(face, encoding) == 0)
            selected = encoding;
    };
    if (IsType1Face(face)) {
        for (FT_Encoding e : kType1)
            trySelect(e);
    } else {
        for (FT_Encoding e : kOther)
            trySelect(e);
    }
    return selected;
}

// Any uint8_t is a valid index into the 256 entries, so no range check is needed; unassigned codes
// give ".notdef".
const char* TeXBase1Name(uint8_t code) {
    return kTeXBase1[code];
}

// The table is built once, on the first call, by the lambda that initialises the static.
uint32_t TextFontUnicode(uint8_t code) {
    // The layout of TeX's text fonts (OT1 with the upper half of Windows ANSI) on Unicode;
    // 0 marks a code that has no glyph.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        // Start from the identity: each code maps to the Unicode value of the same number unless a
        // later step overwrites it.
        for (int c = 0; c < 256; ++c)
            t[c] = uint32_t(c);
        // These codes have no glyph and map to 0.
        for (int c : {0,  1,  2,  3,  4,  5,  6,  7,   8,   9,   10,  11,  12,  13,  14, 15,
                      16, 17, 20, 21, 22, 23, 25, 128, 129, 141, 142, 143, 144, 157, 158})
            t[c] = 0;
        // set writes consecutive codes beginning at first, so the list's length decides how many
        // codes it covers: set(26, {six values}) fills codes 26 through 31, and set(123, {five
        // values}) fills 123 through 127.
        auto set = [&](int first, std::initializer_list<uint32_t> values) {
            for (uint32_t v : values)
                t[first++] = v;
        };
        set(18, {96, 180});
        set(24, {184});
        set(26, {230, 339, 248, 198, 338, 216});
        set(34, {8221});
        set(39, {8217});
        set(60, {161});
        set(62, {191});
        set(92, {8220});
        set(94, {710});
        set(96, {8216});
        set(123, {8211, 8212, 34, 732, 168});
        set(130, {8218, 402, 8222, 8230, 8224, 8225, 94, 8240, 352, 8249, 338});
        set(145, {96, 39, 92, 125, 8226, 123, 124, 126, 8482, 353, 8250, 339});
        set(159, {376});
        set(161, {60});
        set(191, {62});
        return t;
    }();
    return table[code];
}

// Scans once, left to right. Text before the first '[' is skipped, '%' comments are skipped
// anywhere, each '/' inside the brackets starts a name, and the first ']' ends the scan. Example:
// "/E [ /a /b ] def" gives "a", "b" and 254 ".notdef".
std::vector<std::string> ParseEncodingVector(std::string_view text) {
    std::vector<std::string> names;
    bool inVector = false;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '%') {  // a comment runs to the end of its line
            while (i < text.size() && text[i] != '\n' && text[i] != '\r')
                ++i;
        } else if (c == '[' && !inVector) {
            // Only the first '[' opens the vector; a later one falls to the default branch and is
            // stepped over.
            inVector = true;
            ++i;
        } else if (c == ']' && inVector) {
            // A ']' seen before any '[' is stepped over by the default branch; inside the vector
            // it stops the scan, so nothing after it is read.
            break;
        } else if (c == '/' && inVector) {
            // A name runs from after the '/' to the next whitespace or PostScript delimiter, so
            // "/a/b" yields two names, and a '/' followed at once by a delimiter yields an empty
            // name. Outside the brackets a '/' and its name are stepped over one character at a
            // time.
            size_t end = ++i;
            while (end < text.size() && !std::isspace((unsigned char)text[end]) &&
                   !std::strchr("/[]{}()<>%", text[end]))
                ++end;
            // Names past the 256th are read over but dropped, so the result never exceeds 256
            // entries.
            if (names.size() < 256)
                names.emplace_back(text.substr(i, end - i));
            i = end;
        } else {
            ++i;
        }
    }
    // No '[', or a vector with no names, gives an empty result. A parsed encoding always has 256
    // entries, so the two cases are easy to tell apart.
    if (!inVector || names.empty())
        return {};
    // Pad so every code 0..255 has a name.
    names.resize(256, ".notdef");
    return names;
}

}  // namespace quire::preview
