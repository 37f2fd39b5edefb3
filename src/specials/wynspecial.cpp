// The exported functions of the specials library.
#include "specials/wynspecial.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "specials/eps_section.h"
#include "specials/image_file.h"
#include "specials/image_output.h"
#include "specials/text_scan.h"

// C linkage and default visibility. The header says every other symbol of the library is hidden,
// so only functions marked with this can be called from outside.
#define WYN_EXPORT extern "C" __attribute__((visibility("default")))

namespace quire::specials {

namespace {

// Process-wide settings kept in atomics, so a setter running alongside a handler is not a data
// race. Handlers read insertion mode afresh on every special.
std::atomic<WynConsoleFunction> g_console{nullptr};
std::atomic<unsigned char> g_insertion{0};

// Messages go to the console callback when one is set, otherwise to stderr with a newline added.
void Report(const std::string& message) {
    if (WynConsoleFunction console = g_console.load())
        console(message.c_str());
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}

// The caller's write function; the first refusal is kept and stops all further output.
class Writer {
public:
    explicit Writer(WynWriteFunction write) : m_write(write) {}
    // Sends pieces of at most 2^30 bytes so the cast to the callback's int length never overflows.
    // After the first refusal nothing more is written and every Put returns false, so the chains
    // of && calls below stop at the first failure.
    bool Put(std::string_view text) {
        while (m_ok && !text.empty()) {
            const size_t piece = std::min<size_t>(text.size(), 1 << 30);
            m_ok = m_write(text.data(), int(piece)) != 0;
            text.remove_prefix(piece);
        }
        return m_ok;
    }
    bool ok() const { return m_ok; }

private:
    WynWriteFunction m_write;
    bool m_ok = true;
};

// Marker strings that frame a special's PostScript when insertion mode is off.
constexpr std::string_view kStart = "\aSTART";
constexpr std::string_view kEnd = "\aEND";

bool ExclusionWanted() {
    // Any non-empty value turns exclusion on. It is read for each special, so a change to the
    // environment applies to the next call.
    const char* value = std::getenv("QUIRE_EXCLUDESPECIAL");
    return value && *value;
}

// A file name in double quotes (and the white space after it) or up to white space.
std::optional<std::string> ReadFileName(std::string_view& text) {
    SkipBlanks(text);
    if (text.empty())
        return std::nullopt;
    // For example, "\"my file.eps\" x=2in" gives my file.eps and leaves "x=2in". Empty quotes or a
    // missing closing quote give no name. An unquoted name is never empty, because the first
    // character is not blank.
    if (text[0] == '"') {
        const size_t close = text.find('"', 1);
        if (close == std::string_view::npos || close == 1)
            return std::nullopt;
        std::string name(text.substr(1, close - 1));
        text.remove_prefix(close + 1);
        SkipBlanks(text);
        return name;
    }
    size_t end = 0;
    while (end < text.size() && !IsBlank(text[end]))
        ++end;
    std::string name(text.substr(0, end));
    text.remove_prefix(end);
    SkipBlanks(text);
    return name;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // Reaching the end of the file sets eofbit, which is expected; only badbit, a read error,
    // counts as failure.
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// The PostScript section of an EPS file, or none (reported) when the file is missing, its
// binary header points outside it or, when a box is wanted, it has no bounding box.
struct EpsFile {
    std::vector<uint8_t> bytes;
    size_t offset = 0;  // of the section in bytes
    size_t length = 0;
    BoundingBox box;
    std::span<const uint8_t> Section() const { return {bytes.data() + offset, length}; }
};

std::optional<EpsFile> LoadEps(const std::string& path, bool needBox) {
    EpsFile eps;
    auto bytes = ReadWholeFile(path);
    std::optional<std::span<const uint8_t>> section;
    std::optional<BoundingBox> box;
    if (bytes) {
        eps.bytes = std::move(*bytes);
        section = PostScriptSection(eps.bytes);
        if (section && needBox)
            box = FindBoundingBox(*section);
    }
    if (!section || (needBox && !box)) {
        Report("EPS file '" + path + "': not present or missing bounding box");
        return std::nullopt;
    }
    // An offset is kept instead of the span, so Section() stays valid however the EpsFile is later
    // copied or moved.
    eps.offset = size_t(section->data() - eps.bytes.data());
    eps.length = section->size();
    if (box)
        eps.box = *box;
    return eps;
}

bool CopyEps(const EpsFile& eps, Writer& out) {
    return CopyPostScript(eps.Section(), [&](std::string_view piece) { return out.Put(piece); });
}

bool DoPsfile(std::string_view special, Writer& out) {
    // Skips the seven characters of "psfile=", which HandleSpecial has already matched.
    std::string_view text = special.substr(7);
    const std::optional<std::string> name = ReadFileName(text);
    if (!name || name->empty())
        return false;

    // Parameters: key=number pairs (llx, lly, urx, ury, rwi, rhi and any other) and the word
    // "clip", in any order; a key is one word, so a stray word is never glued to a key.
    std::string parameters;
    // For example, "llx=0 clip rwi=100" builds "0.000000 @llx @clip 100.000000 @rwi ", with each
    // value rewritten in fixed notation and each key given an @ prefix.
    for (;;) {
        SkipBlanks(text);
        size_t word = 0;
        while (word < text.size() && !IsBlank(text[word]) && text[word] != '=')
            ++word;
        if (word == 4 && text.substr(0, 4) == "clip") {
            parameters += "@clip ";
            text.remove_prefix(4);
            continue;
        }
        // Stops at a word without '=', at the end of the text, or below when the value is not a
        // number; whatever is left is reported as ignored.
        if (word == 0 || word >= text.size() || text[word] != '=')
            break;
        std::string_view rest = text.substr(word + 1);
        double value = 0;
        if (!ReadNumber(rest, value))
            break;
        parameters += FormatFixed(value) + " @" + std::string(text.substr(0, word)) + " ";
        text = rest;
    }
    SkipBlanks(text);
    if (!text.empty())
        Report("extra parameters in psfile special command ignored: " + std::string(text));

    auto eps = LoadEps(*name, false);
    if (!eps)
        return false;
    return out.Put(" @endspecial @beginspecial ") && out.Put(parameters) &&
           out.Put(" @setspecial\n") && CopyEps(*eps, out) &&
           out.Put("\n@endspecial @beginspecial @setspecial\n");
}

struct Size {
    double width = 0;   // inches, 0 when not given
    double height = 0;  // inches, 0 when not given
};

// Inches per unit; 0 for an unknown unit, which ReadOptions replaces with inches. For example,
// "2cm" is 2 × 0.3937… ≈ 0.787 inches.
double UnitFactor(std::string_view unit) {
    if (unit == "in")
        return 1.0;
    if (unit == "cm")
        return 0.39370078740157477;
    if (unit == "bp")
        return 1.0 / 72;
    if (unit == "pt")
        return 0.013837000138370002;
    if (unit == "pc")
        return 0.16604400166044003;
    return 0;
}

// Options "x=2in", "y = 3 cm", "x=2 true in": a letter, "=", a number, optionally "true", a
// unit. x sets the width, any other letter the height. Reading stops at the first text that
// is not an option.
Size ReadOptions(std::string_view text, std::string_view special, int magnification) {
    Size size;
    for (;;) {
        SkipBlanks(text);
        if (text.size() < 2 || text[1] != '=')
            break;
        const char letter = text[0];
        std::string_view rest = text.substr(2);
        double value = 0;
        if (!ReadNumber(rest, value))
            break;
        SkipBlanks(rest);
        bool isTrue = false;
        if (rest.substr(0, 4) == "true") {
            isTrue = true;
            rest.remove_prefix(4);
            SkipBlanks(rest);
        }
        size_t unitLength = 0;
        // The unit is at most two non-blank characters, read straight after the number or after
        // "true". In "x=2cm", ReadNumber stops at 'c' and the unit is "cm".
        while (unitLength < 2 && unitLength < rest.size() && !IsBlank(rest[unitLength]))
            ++unitLength;
        double factor = UnitFactor(rest.substr(0, unitLength));
        rest.remove_prefix(unitLength);
        if (factor == 0) {
            Report("unknown or missing unit in '" + std::string(special) +
                   "', defaulting to inches");
            factor = 1.0;
        }
        double inches = value * factor;
        // A true length is undone from the magnification. With "x=2 true in" and magnification
        // 2000, the width becomes 2 × 1000 / 2000 = 1 inch. A non-positive magnification counts as
        // 1000.
        if (isTrue)
            inches *= 1000.0 / (magnification > 0 ? magnification : 1000);
        if (letter == 'x' || letter == 'X')
            size.width = inches;
        else
            size.height = inches;
        text = rest;
    }
    return size;
}

bool DoEps(const std::string& name, const Size& size, Writer& out) {
    auto eps = LoadEps(name, true);
    if (!eps)
        return false;
    // Markers are written only outside insertion mode, and then both kStart and kEnd surround the
    // whole output.
    const bool markers = !g_insertion.load();
    const BoundingBox& b = eps->box;
    std::string head = " @endspecial @beginspecial ";
    head += std::to_string(b.llx) + " @llx " + std::to_string(b.lly) + " @lly " +
            std::to_string(b.urx) + " @urx " + std::to_string(b.ury) + " @ury\n";
    // A side that was not given is left out. A width of 2 inches becomes "1440.000000 @rwi".
    if (size.width != 0)
        head += FormatFixed(size.width * 720) + " @rwi\n";
    if (size.height != 0)
        head += FormatFixed(size.height * 720) + " @rhi\n";
    head += " @setspecial\n";
    return (!markers || out.Put(kStart)) && out.Put(head) && CopyEps(*eps, out) &&
           out.Put("\n@endspecial @beginspecial @setspecial\n") && (!markers || out.Put(kEnd));
}

// The size to draw an image at: the options, the missing side keeping the image's
// proportions, and with neither given the file's own resolution (72 per inch when it names
// none).
Size ImageSize(const ImageData& image, Size size) {
    // For example, a 300×150 image without a resolution is 4.167×2.083 inches. With only x=2in
    // given, the height becomes 2 × 2.083 / 4.167 = 1 inch.
    const double naturalWidth = image.width / (image.xDpi > 0 ? image.xDpi : 72.0);
    const double naturalHeight = image.height / (image.yDpi > 0 ? image.yDpi : 72.0);
    if (size.width == 0 && size.height == 0)
        return {naturalWidth, naturalHeight};
    if (size.width == 0)
        size.width = size.height * naturalWidth / naturalHeight;
    else if (size.height == 0)
        size.height = size.width * naturalHeight / naturalWidth;
    return size;
}

int ToPixels(double inches, int resolution) {
    // Rounds, then clamps to 1…1000000; NaN also gives 1 because the comparison is negated. For
    // example, 2 inches at 300 dpi gives 600.
    const double pixels = std::round(inches * resolution);
    if (!(pixels >= 1))
        return 1;
    return pixels > 1e6 ? 1000000 : int(pixels);
}

bool DoImage(const std::string& name, const Size& wanted, const WynSpecialRequest& request,
             Writer* out) {
    ImageData image;
    switch (ReadImageFile(name, true, image)) {
        case ImageStatus::kCannotOpen:
            Report("could not open image file: '" + name + "'");
            return false;
        case ImageStatus::kUnrecognized:
            Report("unrecognized image file format: '" + name + "'");
            return false;
        case ImageStatus::kOk:
            break;
    }
    const Size size = ImageSize(image, wanted);
    // The raster is painted first, and a failure there returns before any PostScript is written.
    // The resolution falls back to 72 dpi when none is given.
    if (request.raster) {
        const int resolution = request.resolution > 0 ? request.resolution : 72;
        if (!PaintImage(image, ToPixels(size.width, resolution), ToPixels(size.height, resolution),
                        *request.raster))
            return false;
    }
    if (!out)
        return true;
    if (!g_insertion.load() && !out->Put(kStart))
        return false;
    // The size is converted from inches to points, 72 per inch.
    return WriteImagePostScript(image, size.width * 72, size.height * 72,
                                [&](std::string_view text) { return out->Put(text); });
}

int HandleSpecial(const WynSpecialRequest& request) {
    const std::string_view special = request.special;
    std::optional<Writer> out;
    if (request.write)
        out.emplace(request.write);

    // Exclusion is checked before everything else, and only when there is a writer. Line breaks
    // are replaced with spaces so the special stays on one comment line.
    if (out && ExclusionWanted() &&
        (StartsWithNoCase(special, "bmp:") || StartsWithNoCase(special, "wmf:") ||
         StartsWithNoCase(special, "psfile"))) {
        std::string line = "%%QuireSpecialExcluded: ";
        for (char c : special)
            line += (c == '\r' || c == '\n') ? ' ' : c;
        line += '\n';
        out->Put(kStart) && out->Put(line) && out->Put(kEnd);
        return 1;
    }
    // Accepted without doing anything.
    if (StartsWithNoCase(special, "src:"))
        return 1;
    if (StartsWithNoCase(special, "psfile=")) {
        // Handled only when there is a writer and insertion mode is on; otherwise 0 reports the
        // special as not handled.
        if (!out || !g_insertion.load())
            return 0;
        return DoPsfile(special, *out) ? 1 : 0;
    }

    const bool eps = StartsWithNoCase(special, "eps:");
    if (!eps && !StartsWithNoCase(special, "bmp:") && !StartsWithNoCase(special, "wmf:"))
        return 0;
    // The prefixes "eps:", "bmp:" and "wmf:" are all four characters long.
    std::string_view text = special.substr(4);
    auto name = ReadFileName(text);
    if (!name || name->empty()) {
        Report("Improperly formatted special: '" + std::string(special) + "'");
        return 0;
    }
    const Size size = ReadOptions(text, special, request.magnification);
    // EPS output needs a writer; a bitmap can still be painted into a raster without one.
    if (eps)
        return out && DoEps(*name, size, *out) ? 1 : 0;
    return DoImage(*name, size, request, out ? &*out : nullptr) ? 1 : 0;
}

}  // namespace

}  // namespace quire::specials

using namespace quire::specials;

WYN_EXPORT int DoWYNSpecial(const WynSpecialRequest* request) {
    // A record from an older caller may be shorter; every field read here must be inside it.
    if (!request || request->size < sizeof(WynSpecialRequest) || !request->special)
        return 0;
    // No exception crosses the C interface; any exception becomes 0.
    try {
        return HandleSpecial(*request);
    } catch (...) {
        return 0;
    }
}

// Storing null sends messages back to stderr.
WYN_EXPORT WynConsoleFunction SetConsole(WynConsoleFunction console) {
    g_console.store(console);
    return console;
}

WYN_EXPORT unsigned char SetInsertionMode(unsigned char flag) {
    g_insertion.store(flag);
    return flag;
}

// size must point at room for two int32_t values, the width and then the height.
WYN_EXPORT int GetInfo(const char* path, int32_t* size) {
    if (!path || !size)
        return 0;
    try {
        ImageData image;
        if (ReadImageFile(path, false, image) != ImageStatus::kOk)
            return 0;
        size[0] = image.width;
        size[1] = image.height;
        return 1;
    } catch (...) {
        return 0;
    }
}

// The bitmap is allocated with malloc; the caller frees it with free().
WYN_EXPORT void* GetBitmap(const char* path) {
    if (!path)
        return nullptr;
    try {
        ImageData image;
        if (ReadImageFile(path, true, image) != ImageStatus::kOk)
            return nullptr;
        return MakePackedDib(image);
    } catch (...) {
        return nullptr;
    }
}
