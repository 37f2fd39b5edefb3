#pragma once
// The program's FreeType library, owned outline faces, and the encodings
// through which TeX character codes reach the glyphs of an outline font.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quire::preview {

/// The program's one FreeType library, made on first use (nullptr when FreeType fails to start).
FT_Library FreeTypeLibrary();

struct FaceCloser {
    void operator()(FT_Face face) const {
        if (face)
            FT_Done_Face(face);
    }
};
/// An open face, closed with FT_Done_Face when it goes.
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceCloser>;

/// Opens face 0 of an outline file; empty when it is no font FreeType reads.
FacePtr OpenFace(const std::string& path);
/// True for a face from FreeType's Type 1 driver.
bool IsType1Face(FT_Face face);
/// Selects the character map the glyph lookup works with (Type 1: the last available of Adobe
/// standard, expert, custom; others: of Apple Roman, Unicode) and returns its encoding
/// (FT_ENCODING_NONE when none of them is available).
FT_Encoding SelectCharMap(FT_Face face);

/// The glyph name at a code of the TeXBase1 ("8r") encoding.
const char* TeXBase1Name(uint8_t code);
/// The 256 glyph names of a PostScript encoding file ("/Name [ /a /b ... ] def"); codes the
/// vector does not reach are ".notdef". Empty when the text holds no vector.
std::vector<std::string> ParseEncodingVector(std::string_view text);
/// The Unicode value whose glyph a TrueType text font shows for a TeX code; 0 for none.
uint32_t TextFontUnicode(uint8_t code);

}  // namespace quire::preview
