/*
 * Opens PostScript and EPS files and streams their text to a PostScript renderer through a write
 * callback. For a PostScript document, Open reads the header before the first page to find the
 * page size. StreamPages then copies the prologue, the chosen page ranges and the trailer from the
 * file. For an EPS file, Open keeps the PostScript section and its bounding box in memory, and
 * StreamPages wraps that section in setup and cleanup code as one page.
 */
#include "preview/core/postscript_docs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace quire::preview {

namespace {

// An EPS section or PostScript header larger than this is not read into memory.
constexpr size_t kMaxEpsFileSize = size_t(256) << 20;
constexpr int kBoxLines = 300;

// Reads four bytes least significant first; at + 4 must lie within bytes.
uint32_t LittleEndian(std::string_view bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(bytes[at + size_t(i)]);
    return v;
}

// Calls line for each of the first maxLines lines (without their line ends).
template <typename F>
void ForLines(std::string_view text, int maxLines, F&& line) {
    // A line ends at CR, LF or CRLF, with the pair counting as one end. A last line without an end
    // is still passed on.
    size_t at = 0;
    for (int n = 0; n < maxLines && at < text.size(); ++n) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos)
            end = text.size();
        line(text.substr(at, end - at));
        at = end;
        if (at < text.size() && text[at] == '\r')
            ++at;
        if (at < text.size() && text[at] == '\n')
            ++at;
    }
}

// Only the first 256 characters are read. A value such as (atend), or one that is infinite or NaN,
// makes the line not count.
bool FourNumbers(std::string_view line, const char* prefix, double v[4]) {
    const std::string text(line.substr(0, 256));
    return text.rfind(prefix, 0) == 0 &&
           std::sscanf(text.c_str() + std::char_traits<char>::length(prefix), "%lf %lf %lf %lf",
                       &v[0], &v[1], &v[2], &v[3]) == 4 &&
           std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]);
}

// Clamping before the cast keeps huge values from overflowing int.
int ToInt(double d) {
    return int(std::clamp(std::trunc(d), -1e9, 1e9));
}

}  // namespace

std::pair<int, int> PaperSizeInPixels(const PaperSettings& paper, int resolution) {
    // Example: 21 by 29.7 cm at 100 dpi is 8.27 by 11.69 inches, which gives 827 by 1169 pixels.
    const double toInches = paper.cmUnits ? 0.39370078740157477 : 1.0;
    double w = paper.pageWidth * toInches, h = paper.pageHeight * toInches;
    if (paper.landscape)
        std::swap(w, h);
    return {int(std::lround(w * resolution)), int(std::lround(h * resolution))};
}

// ---- PostScript documents ----

CPostscriptDoc::CPostscriptDoc(DviEnvironment environment) : m_env(std::move(environment)) {}

CPostscriptDoc::~CPostscriptDoc() {
    DiscardBase();
}

bool CPostscriptDoc::Open(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    m_pathName = path;
    m_indexed = false;
    if (!IndexPostScript())
        return false;
    // The header's media size, else its bounding box, gives the page size.
    std::string header(
        size_t(std::min<int64_t>(m_pageRanges.empty() ? 0 : m_pageRanges.front().first, 1 << 20)),
        '\0');
    in.read(header.data(), std::streamsize(header.size()));
    header.resize(size_t(in.gcount()));
    // The first usable line wins. For a bounding box, its upper-right corner serves as the size.
    // Finding neither still opens the document.
    ForLines(header, 1 << 20, [this](std::string_view line) {
        double v[4];
        if (line.rfind("%%DocumentMedia:", 0) == 0) {
            // %%DocumentMedia: name width height weight colour type
            std::istringstream words{std::string(line.substr(16))};
            std::string name;
            double w = 0, h = 0;
            if (words >> name >> w >> h && w > 0 && h > 0 && !m_size)
                m_size = std::pair{w, h};
        } else if (FourNumbers(line, "%%BoundingBox:", v) && v[2] > 0 && v[3] > 0 && !m_size) {
            m_size = std::pair{v[2], v[3]};
        }
    });
    return true;
}

// Sizes are in points, 72 per inch: 612 by 792 at 144 dpi gives 1224 by 1584.
std::pair<int, int> CPostscriptDoc::PageSizeInPixels(int resolution) const {
    if (m_size)
        return {int(std::lround(m_size->first * resolution / 72.0)),
                int(std::lround(m_size->second * resolution / 72.0))};
    return PaperSizeInPixels(m_env.paper, resolution);
}

// Pages go out in the order given, duplicates included. Numbers outside the index are skipped
// without using an ordinal. After a failed write or a refused pageStart, nothing more is sent, the
// trailer included.
bool CPostscriptDoc::StreamPages(const std::vector<int>& pages, const PsWriteFunction& write, bool,
                                 int, const PageStartFunction& pageStart) {
    if (!IndexPostScript() || m_pageRanges.empty())
        return false;
    std::ifstream in(m_pathName, std::ios::binary);
    if (!in)
        return false;
    bool ok = WriteRange(in, 0, m_pageRanges.front().first, write);
    int ordinal = 0;
    for (int page : pages)
        if (ok && page >= 0 && size_t(page) < m_pageRanges.size())
            ok = (!pageStart || pageStart(ordinal++, page)) &&
                 WriteRange(in, m_pageRanges[size_t(page)].first, m_pageRanges[size_t(page)].second,
                            write);
    return ok && WriteRange(in, m_pageRanges.back().second, m_trailerEnd, write);
}

// ---- EPS documents ----

std::string_view EpsPostScriptSection(std::string_view file) {
    // The section's offset and length are read little-endian. A section that runs past the file
    // gives an empty view. The result points into file, which is why Open copies it.
    if (file.size() >= 12 && uint8_t(file[0]) == 0xC5 && uint8_t(file[1]) == 0xD0 &&
        uint8_t(file[2]) == 0xD3 && uint8_t(file[3]) == 0xC6) {
        const uint64_t offset = LittleEndian(file, 4), length = LittleEndian(file, 8);
        if (offset > file.size() || length > file.size() - offset)
            return {};
        return file.substr(size_t(offset), size_t(length));
    }
    return file;
}

CEPSDoc::Box ReadEpsBoundingBox(std::string_view section) {
    CEPSDoc::Box box;
    // A later match within the first kBoxLines lines replaces an earlier one.
    ForLines(section, kBoxLines, [&box](std::string_view line) {
        double v[4];
        if (FourNumbers(line, "%%BoundingBox:", v))
            box = {ToInt(v[0]), ToInt(v[1]), ToInt(v[2]), ToInt(v[3])};
    });
    return box;
}

CEPSDoc::CEPSDoc(DviEnvironment environment) : m_env(std::move(environment)) {}

CEPSDoc::~CEPSDoc() {
    DiscardBase();
}

bool CEPSDoc::Open(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || uint64_t(size) > kMaxEpsFileSize)
        return false;
    std::string bytes(size_t(size), '\0');
    in.seekg(0);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    m_pathName = path;
    m_section = std::string(EpsPostScriptSection(bytes));
    m_box = ReadEpsBoundingBox(m_section);
    if (!m_box.Valid() && m_env.postScript.console) {
        char size[32];
        std::snprintf(size, sizeof size, "%d", int(m_section.size()));
        m_env.postScript.console->Write("** Bounding box not found for " + path +
                                        ", size = " + size + "\n");
    }
    // One page, streamed from the section read here: no page index is built over the file.
    m_pageRanges.assign(1, {0, 0});
    m_trailerEnd = 0;
    m_indexed = true;
    return true;
}

std::pair<int, int> CEPSDoc::PageSizeInPixels(int resolution) const {
    if (!m_box.Valid())
        return PaperSizeInPixels(m_env.paper, resolution);
    // Computed in 64 bits and truncated: a box 0 0 200 100 at 300 dpi gives 833 by 416.
    return {int(int64_t(resolution) * (int64_t(m_box.urx) - m_box.llx) / 72),
            int(int64_t(resolution) * (int64_t(m_box.ury) - m_box.lly) / 72)};
}

// Any non-empty page list streams the single page as ordinal 0, page 0. The setup saves the state
// and stack depths and makes showpage do nothing. The cleanup pops what the section left on the
// operand and dictionary stacks, restores the state, then issues the real showpage.
bool CEPSDoc::StreamPages(const std::vector<int>& pages, const PsWriteFunction& write, bool, int,
                          const PageStartFunction& pageStart) {
    if (pages.empty())
        return true;
    if (pageStart && !pageStart(0, 0))
        return false;
    std::string head;
    // Moves the box's lower-left corner to the origin.
    if (m_box.Valid())
        head = std::to_string(-m_box.llx) + " " + std::to_string(-m_box.lly) + " translate\n";
    head +=
        "/quire_state save def\n/quire_dict_count countdictstack def\n/quire_op_count count 1 "
        "sub def\nuserdict begin\n/showpage { } def\n0 setgray 0 setlinecap\n1 setlinewidth 0 "
        "setlinejoin\n10 setmiterlimit [ ] 0 setdash newpath\n/languagelevel where\n{pop "
        "languagelevel\n1 ne\n{false setstrokeadjust false setoverprint\n} if\n} if\n";
    // The section goes unchanged, binary parts included.
    const bool lineEnded =
        m_section.empty() || m_section.back() == '\n' || m_section.back() == '\r';
    return write(head) && write(m_section) && (lineEnded || write("\n")) &&
           write(
               "count quire_op_count sub {pop} repeat\ncountdictstack quire_dict_count sub "
               "{end} repeat\nquire_state restore\n") &&
           write("\nshowpage\n");
}

}  // namespace quire::preview
