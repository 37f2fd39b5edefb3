/*
 * Reads display names from outline font files and builds TFM metrics for an outline font.
 * GetFontFileInfo opens a face once per path and keeps the result, failures included, in a static
 * map. MakeTfmFromOutline writes a property list of up to 256 character metrics to a temporary
 * file, then runs pltotf on it to produce the TFM. It removes the temporary list on every path
 * after the file is created.
 */
#include "preview/core/font_files.h"

#include "preview/core/outline_face.h"

#include FT_TYPE1_TABLES_H

#include <charconv>
#include <cstdio>
#include <map>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/temp_files.h"

namespace quire::preview {

namespace {

std::string Text(const char* s) {
    return s ? std::string(s) : std::string();
}

// "%.3f" whatever the process locale says about decimal points.
std::string Fixed3(double value) {
    char buf[64];
    // to_chars does not NUL-terminate, so only the characters up to result.ptr are kept.
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
    return std::string(buf, result.ptr);
}

// For example, code 65 with width 0.5 gives "(CHARACTER H 41" followed by "(CHARWD R 0.500)" and
// the height and depth entries.
std::string CharacterEntry(int code, double width, double height, double depth) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", code);
    return "(CHARACTER H " + std::string(hex) + "\n(CHARWD R " + Fixed3(width) + ")\n(CHARHT R " +
           Fixed3(height) + ")\n(CHARDP R " + Fixed3(depth) + ")\n)\n";
}

// Every generated font gets these same design size, checksum and font dimensions, whatever the
// face says.
constexpr const char* kPropertyListHead =
    "(DESIGNSIZE R 10.0)\n(CHECKSUM H 0)\n(CODINGSCHEME ANSI)\n(FONTDIMEN\n  (SLANT R 0.0)\n"
    "  (SPACE R 0.333)\n  (STRETCH R 0.166)\n  (SHRINK R 0.111)\n  (XHEIGHT R 0.512)\n"
    "  (QUAD R 1.0)\n  (EXTRASPACE R 0.111)\n)\n";

}  // namespace

std::optional<FontFileInfo> GetFontFileInfo(const std::string& path) {
    // A path that failed to open is stored as an empty optional, so it is not opened again.
    static std::map<std::string, std::optional<FontFileInfo>> cache;
    auto found = cache.find(path);
    if (found != cache.end())
        return found->second;

    std::optional<FontFileInfo> info;
    if (FacePtr face = OpenFace(path)) {
        info.emplace();
        if (IsType1Face(face.get())) {
            PS_FontInfoRec fontInfo{};
            const bool hasInfo = FT_Get_PS_Font_Info(face.get(), &fontInfo) == 0;
            info->name =
                hasInfo && fontInfo.full_name ? Text(fontInfo.full_name) : Text(face->family_name);
            info->style = Text(face->family_name);
        } else {
            info->name = Text(face->family_name);
            info->style = "(TrueType)";
        }
        info->styleName = Text(face->style_name);
        // The program's own copies of the 35 standard PostScript fonts.
        if (platform::ToLowerAscii(platform::ForwardSlashes(path)).find("quire/ps35") !=
            std::string::npos) {
            info->name = platform::StripExtension(platform::FileNamePart(path));
            info->style = "Builtin Postscript";
        }
    }
    cache.emplace(path, info);
    return info;
}

bool MakeTfmFromOutline(const std::string& outline, const std::string& tfmPath, bool textEncoding,
                        const std::string& programDirectory, platform::ConsoleSink& console) {
    const std::string plPath = platform::MakeTempFile();
    if (plPath.empty())
        return false;
    {
        FacePtr face = OpenFace(outline);
        // A face with zero units per em counts as a failure, since its metrics are divided by that
        // value below.
        std::FILE* pl = face && face->units_per_EM ? std::fopen(plPath.c_str(), "wb") : nullptr;
        if (!pl) {
            std::remove(plPath.c_str());
            return false;
        }
        std::string text = kPropertyListHead;
        SelectCharMap(face.get());
        const double unitsPerEm = face->units_per_EM;
        // Codes with no glyph, or whose glyph fails to load, get no CHARACTER entry.
        for (int code = 0; code < 256; ++code) {
            FT_UInt glyph;
            if (textEncoding) {
                const uint32_t unicode = TextFontUnicode(uint8_t(code));
                glyph = unicode ? FT_Get_Char_Index(face.get(), unicode) : 0;
            } else {
                glyph = FT_Get_Name_Index(face.get(), TeXBase1Name(uint8_t(code)));
            }
            if (glyph == 0 ||
                FT_Load_Glyph(face.get(), glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0)
                continue;
            // With FT_LOAD_NO_SCALE the metrics are in font units; dividing by units per em gives
            // em fractions. For example, with 1000 units per em, an advance of 500 gives 0.500,
            // and a height of 700 with bearing 500 gives depth 0.200.
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            text += CharacterEntry(code, m.horiAdvance / unitsPerEm, m.horiBearingY / unitsPerEm,
                                   (m.height - m.horiBearingY) / unitsPerEm);
        }
        const bool written = std::fwrite(text.data(), 1, text.size(), pl) == text.size();
        if (std::fclose(pl) != 0 || !written) {
            std::remove(plPath.c_str());
            return false;
        }
    }

    // An empty programDirectory leaves the bare name for the process search.
    const std::string program =
        programDirectory.empty() ? "pltotf" : platform::JoinPath(programDirectory, "pltotf");
    std::string folder = platform::FolderPart(tfmPath);
    platform::PipeProcess pltotf;
    // The output name is given relative to the TFM's folder, which is also pltotf's working
    // directory, so the file lands at tfmPath.
    bool ok = pltotf.StartArgs({program, plPath, platform::FileNamePart(tfmPath)}, folder);
    if (ok && !pltotf.Drain(1000, console)) {
        pltotf.Terminate();
        ok = false;
    }
    // Success needs both a zero exit code and the TFM file actually existing.
    ok = ok && pltotf.ExitCode() == 0 && platform::PathExists(tfmPath);
    if (!ok)
        console.Write("PLtoTF command failed:");
    std::remove(plPath.c_str());
    return ok;
}

}  // namespace quire::preview
