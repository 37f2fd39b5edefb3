/*
 * Loads a whole DVI file into memory, checks its preamble and postamble, and indexes the pages by
 * following the back pointers of their bop commands from the last page to the first. Each page is
 * decoded lazily into characters, rules and specials, in two cached forms: virtual-font characters
 * expanded (slot 0) and left as they are (slot 1). The colour state at the start of each page is
 * worked out by scanning the pages before it and is kept for later pages. DrawPage rasterises the
 * expanded form, and the source-special lookups use the unexpanded one.
 */
#include "preview/core/dvi_document.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace quire::preview {

namespace {

constexpr uint8_t kSetRule = 132, kPutRule = 137, kNop = 138, kBop = 139, kEop = 140, kPush = 141,
                  kPop = 142, kXxx1 = 239, kFntDef1 = 243, kPre = 247, kPost = 248, kPostPost = 249,
                  kPadding = 223, kDviId = 2;
// bop and its ten counts and back pointer.
constexpr size_t kBopLength = 45;
// The largest DVI file read into memory.
constexpr size_t kMaxDviFileSize = size_t(1) << 31;

// DVI positions wrap around like the 32-bit registers they are, instead of overflowing.
int32_t Add(int32_t a, int32_t b) {
    // The sum is taken in unsigned arithmetic and cast back, so INT32_MAX + 1 becomes INT32_MIN
    // without undefined behaviour.
    return int32_t(uint32_t(a) + uint32_t(b));
}

int32_t ClampToInt32(double d) {
    // Only NaN compares unequal to itself.
    if (!(d == d))
        return 0;
    if (d >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (d <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(d);
}

// round(a) = truncate(a * f + 0.5); clamped so that the image arithmetic stays in range.
int RoundPx(int32_t a, double f) {
    // Halves round upward: 1.5 gives 2 and -1.5 gives -1.
    return int(std::clamp(std::trunc(double(a) * f + 0.5), -1e9, 1e9));
}
int CeilPx(int32_t a, double f) {
    return int(std::clamp(std::ceil(double(a) * f), -1e9, 1e9));
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// The parameter bytes of the commands that have a fixed number of them; -1 for xxx and
// fnt_def, -2 for commands that end a page.
int ParameterBytes(uint8_t op) {
    // These cover set_char_0..127, nop, push, pop, w0, x0, y0, z0 and fnt_num_0..63. They take no
    // parameter bytes.
    if (op < 128 || op == kNop || op == kPush || op == kPop || op == 147 || op == 152 ||
        op == 161 || op == 166 || (op >= 171 && op <= 234))
        return 0;
    if (op == kSetRule || op == kPutRule)
        return 8;
    // The set1..set4 group: 128 gives 1 byte and 131 gives 4. The groups below follow the same
    // pattern from their own base.
    if (op >= 128 && op <= 131)
        return op - 127;
    if (op >= 133 && op <= 136)
        return op - 132;
    if (op >= 143 && op <= 146)
        return op - 142;
    if (op >= 148 && op <= 151)
        return op - 147;
    if (op >= 153 && op <= 156)
        return op - 152;
    if (op >= 157 && op <= 160)
        return op - 156;
    if (op >= 162 && op <= 165)
        return op - 161;
    if (op >= 167 && op <= 170)
        return op - 166;
    if (op >= 235 && op <= 238)
        return op - 234;
    if (op >= kXxx1 && op <= kXxx1 + 3)
        return -1;
    if (op >= kFntDef1 && op <= kFntDef1 + 3)
        return -1;
    return -2;
}

// fnt_def has k[n], checksum, scaled size and design size (12 bytes), then the area and name
// lengths and the name bytes.
bool SkipFontDefinition(ByteReader& in, int numberBytes) {
    in.Skip(size_t(numberBytes) + 12);
    uint32_t a = in.Byte();
    uint32_t l = in.Byte();
    in.Skip(a + l);
    return in.Ok();
}

}  // namespace

// Resets the page index and drops the temporary PostScript file, ignoring errors while removing
// it.
void CBaseDoc::DiscardBase() {
    m_pageRanges.clear();
    m_trailerEnd = 0;
    m_indexed = false;
    // Pages rendered from the file before it changed must not be shown for the new one.
    m_renderCache.Clear();
    if (!m_tempPostScript.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_tempPostScript, ec);
        m_tempPostScript.clear();
    }
}

CDVIDoc::CDVIDoc(DviEnvironment environment) : m_env(std::move(environment)) {}

CDVIDoc::~CDVIDoc() {
    DeleteContents();
}

void CDVIDoc::DeleteContents() {
    DiscardBase();
    m_pages.clear();
    m_fontNumbers.clear();
    m_fonts.clear();
    m_bytes.clear();
    m_pageStartColours.clear();
    m_colours.Reset();
}

bool CDVIDoc::Open(const std::string& path) {
    if (Load(path))
        return true;
    if (m_env.fonts.console)
        m_env.fonts.console->Write("Bad/missing DVI file " + path + "\n");
    return false;
}

bool CDVIDoc::Reload() {
    std::string path = m_pathName;
    DeleteContents();
    return Open(path);
}

bool CDVIDoc::Load(const std::string& path) {
    DeleteContents();
    m_pathName = path;
    m_folders.documentFolder = std::filesystem::path(path).parent_path().string();
    m_folders.figurePath = m_env.figurePath;
    m_folders.extraTexInputPath = m_env.extraTexInputPath;
    // On failure everything is cleared except the path, so Reload can try the same file again.
    if (!ReadFileBytes(path, kMaxDviFileSize, m_bytes) || !LoadBytes()) {
        std::string keep = m_pathName;
        DeleteContents();
        m_pathName = keep;
        return false;
    }
    return true;
}

bool CDVIDoc::LoadBytes() {
    ByteReader in(m_bytes);
    // The file must start with pre and the identification byte 2.
    if (in.Byte() != kPre || in.Byte() != kDviId)
        return false;
    m_num = in.Signed(4);
    m_den = in.Signed(4);
    m_mag = in.Signed(4);
    // Units that are not positive would make every pixel position meaningless.
    if (!in.Ok() || m_num <= 0 || m_den <= 0 || m_mag <= 0)
        return false;

    // The postamble pointer lies before the identification byte and the padding.
    size_t end = m_bytes.size();
    // The file ends with post_post, a 4-byte postamble pointer, the identification byte and
    // padding bytes. For example, a 1000-byte file with 4 padding bytes gives end=996, the id byte
    // at 995 and the pointer at 991..994.
    while (end > 0 && m_bytes[end - 1] == kPadding)
        --end;
    if (end < 5 || m_bytes[end - 1] != kDviId)
        return false;
    in.Seek(end - 5);
    uint32_t post = in.Unsigned(4);
    // The postamble must lie before its own pointer and must start with post.
    if (!in.Ok() || post >= end - 5 || !in.Seek(post) || in.Byte() != kPost)
        return false;

    // In order: the last page's bop offset, the three units (which must match the preamble), the
    // largest height plus depth, the largest width, the stack depth (skipped) and the page count.
    int32_t lastBop = in.Signed(4);
    if (in.Signed(4) != m_num || in.Signed(4) != m_den || in.Signed(4) != m_mag)
        return false;
    int32_t maxHeightDepth = in.Signed(4);
    int32_t maxWidth = in.Signed(4);
    in.Skip(2);
    uint32_t pageCount = in.Unsigned(2);
    if (!in.Ok())
        return false;

    const PaperSettings& paper = m_env.paper;
    // Paper sizes are kept in thousandths of an inch. For example, 21 cm becomes 21 × 0.3937 ×
    // 1000, which is 8267.
    double toInches = paper.cmUnits ? 0.39370078740157477 : 1.0;
    m_paperWidth = ClampToInt32(paper.pageWidth * toInches * 1000.0);
    m_paperHeight = ClampToInt32(paper.pageHeight * toInches * 1000.0);
    // A document whose widest page is wider than its tallest page is high gets landscape paper, as
    // does a landscape setting.
    if (maxHeightDepth < maxWidth || paper.landscape)
        std::swap(m_paperWidth, m_paperHeight);

    // Bitmap fonts are made for the document's magnification.
    m_env.fonts.magnification = m_mag;
    // Font definitions are read until the next byte is not one; that byte must then be post_post.
    while (ReadFontDefinition(in, m_fontNumbers, m_fonts, nullptr, m_env.fonts)) {
    }
    if (!in.Ok() || in.Byte() != kPostPost)
        return false;

    // Every page lies before the postamble, and each back pointer points before the page
    // that holds it, so the walk ends.
    m_pages.resize(pageCount);
    int64_t pointer = lastBop;
    int64_t limit = int64_t(post);
    // Each bop must start at least 45 bytes before the previous limit. Because the limit shrinks
    // with every step, a back pointer that loops ends the load with an error.
    for (int i = int(pageCount) - 1; i >= 0; --i) {
        if (pointer < 0 || pointer + int64_t(kBopLength) > limit)
            return false;
        in.Seek(size_t(pointer));
        if (in.Byte() != kBop)
            return false;
        m_pages[size_t(i)].bopOffset = int32_t(pointer);
        m_pages[size_t(i)].texPageNumber = in.Signed(4);
        in.Skip(36);
        limit = pointer;
        pointer = in.Signed(4);
        if (!in.Ok())
            return false;
    }
    // The first page's back pointer is -1. Any other value means pageCount did not match the
    // chain.
    return pointer == -1;
}

std::pair<int, int> CDVIDoc::PageSizeInPixels(int resolution) const {
    int64_t width = m_paperWidth, height = m_paperHeight;
    if (width <= 0 || height <= 0) {
        const PaperSettings& paper = m_env.paper;
        double toInches = paper.cmUnits ? 0.39370078740157477 : 1.0;
        width = ClampToInt32(paper.pageWidth * toInches * 1000.0);
        height = ClampToInt32(paper.pageHeight * toInches * 1000.0);
        if (paper.landscape)
            std::swap(width, height);
    }
    // Thousandths of an inch times dots per inch: 8267 at 600 dpi gives 4960 pixels.
    return {int(int64_t(resolution) * width / 1000), int(int64_t(resolution) * height / 1000)};
}

double CDVIDoc::PixelFactor(double resolution) const {
    if (m_den <= 0)
        return 0.0;
    // num/den turns DVI units into units of 1e-7 m, mag/1000 applies the magnification, and an
    // inch is 254000 of those units; the result is pixels per DVI unit.
    return double(m_num) / double(m_den) * (double(m_mag) / 1000.0) * (resolution / 254000.0);
}

// At a resolution of 1 the factor is inches per DVI unit, so its inverse is one inch in DVI units.
int32_t CDVIDoc::OneInch() const {
    double f = PixelFactor(1.0);
    return f > 0.0 ? ClampToInt32(1.0 / f) : 0;
}

int32_t CDVIDoc::GetTeXPageNumber(int page) const {
    if (page < 0 || page >= PageCount())
        return 0;
    return m_pages[size_t(page)].texPageNumber;
}

int CDVIDoc::PageKind(int page) {
    if (page < 0 || page >= PageCount())
        return 0;
    // Decoding sets pageKind, so the page is built first.
    GetPageContent(page, true);
    return m_pages[size_t(page)].pageKind;
}

const PageContent& CDVIDoc::GetPageContent(int page, bool expandVirtualFonts) {
    static const PageContent kEmpty{true, {}, {}, {}};
    if (page < 0 || page >= PageCount())
        return kEmpty;
    PageContent& content = m_pages[size_t(page)].contents[expandVirtualFonts ? 0 : 1];
    if (!content.built)
        Decode(page, expandVirtualFonts);
    return content;
}

void CDVIDoc::DiscardDrawingContents(int page) {
    // Only the expanded slot is reset; its built flag is cleared, so the next GetPageContent
    // decodes it again.
    if (page >= 0 && page < PageCount())
        m_pages[size_t(page)].contents[0] = PageContent{};
}

// Walks one page only to apply its colour specials to m_colours. It skips every other command and
// stops at eop, at any other command that ends the page, or at a special whose length runs past
// the file.
void CDVIDoc::ScanColours(size_t bop) {
    ByteReader in(m_bytes);
    in.Seek(bop + kBopLength);
    while (in.Ok() && in.Remaining() > 0) {
        uint8_t op = in.Byte();
        int n = ParameterBytes(op);
        if (n >= 0) {
            in.Skip(size_t(n));
        } else if (op >= kXxx1 && op <= kXxx1 + 3) {
            uint32_t length = in.Unsigned(op - kXxx1 + 1);
            if (!in.Ok() || length > in.Remaining())
                return;
            auto bytes = in.Bytes(length);
            std::string text(bytes.begin(), bytes.end());
            if (StartsWith(text, "color"))
                ApplyColourSpecial(text, m_colours, nullptr);
        } else if (op >= kFntDef1 && op <= kFntDef1 + 3) {
            SkipFontDefinition(in, op - kFntDef1 + 1);
        } else {
            return;  // eop, or a command that ends the page
        }
    }
}

// m_pageStartColours[i] is the state at the start of page i, and entry 0 is the default state.
// Asking for page 3 with one entry scans pages 0, 1 and 2 and appends states 1, 2 and 3.
void CDVIDoc::RebuildColourState(int page) {
    // The state at the start of each page depends only on the pages before it, so it is
    // kept once worked out: decoding every page of a long document stays linear.
    if (m_pageStartColours.empty())
        m_pageStartColours.emplace_back();
    while (int(m_pageStartColours.size()) <= page) {
        size_t before = m_pageStartColours.size() - 1;
        m_colours = m_pageStartColours.back();
        ScanColours(size_t(m_pages[before].bopOffset));
        m_pageStartColours.push_back(m_colours);
    }
    m_colours = m_pageStartColours[size_t(page)];
}

void CDVIDoc::Decode(int page, bool expand) {
    PageEntry& entry = m_pages[size_t(page)];
    PageContent& content = entry.contents[expand ? 0 : 1];
    content = PageContent{};
    if (m_bytes.empty()) {
        content.built = true;
        return;
    }
    RebuildColourState(page);
    ByteReader in(m_bytes);
    in.Seek(size_t(entry.bopOffset) + kBopLength);
    // A fresh stack with one zero position. No font is selected, so a character before a font
    // selection ends the page.
    std::vector<Position> stack(1);
    FontRecord* font = nullptr;
    // Dimensions of the page itself are not scaled; only virtual-font packets change this.
    m_dimensionScale = 1.0;
    while (ExecuteCommand(in, font, stack, m_fontNumbers, content, expand) >= 0) {
    }

    // DVI coordinates start one inch from the top and left of the paper, so every item is moved by
    // that inch.
    const int32_t inch = OneInch();
    for (CharItem& c : content.characters) {
        c.h = Add(c.h, inch);
        c.v = Add(c.v, inch);
    }
    for (RuleItem& r : content.rules) {
        r.h = Add(r.h, inch);
        r.v = Add(r.v, inch);
    }
    for (SpecialItem& s : content.specials) {
        s.h = Add(s.h, inch);
        s.v = Add(s.v, inch);
    }
    entry.pageKind = PageKindOf(content);
    content.built = true;
}

// Kind 0 means no special draws anything. Kind 1 means the only specials that draw are graphics
// inclusions. Kind 2 means some other drawing special is present; once reached, it stays 2.
int CDVIDoc::PageKindOf(const PageContent& content) const {
    int kind = 0;
    for (const SpecialItem& s : content.specials) {
        const std::string& t = s.text;
        // "header=" names a prologue file that dvips puts in the document's header; it draws
        // nothing on the page (LaTeX writes one on the first page of every document).
        if (StartsWith(t, "src:") || StartsWith(t, "color") || StartsWith(t, "html:") ||
            StartsWith(t, "papersize") || StartsWith(t, "header="))
            continue;
        if (kind <= 1 && IsGraphicsInclusion(t))
            kind = 1;
        else
            kind = 2;
    }
    return kind;
}

// Inside a virtual-font packet, dimensions are relative to the font's scaled size; the factor is
// scaledSize / 2^20.
int32_t CDVIDoc::Scale(int32_t a) const {
    if (m_dimensionScale == 1.0)
        return a;
    return ClampToInt32(std::trunc(double(a) * m_dimensionScale));
}

void CDVIDoc::RecordChar(uint32_t code, FontRecord* font, const Position& at, PageContent& target,
                         bool expand) {
    CharItem item{at.h, at.v, m_colours.current, code, font};
    if (expand && font->virtualFont)
        ExpandVirtualChar(item, target);
    else
        target.characters.push_back(item);
}

// Returns the opcode it ran, or -1 when the page or packet ends, the input is exhausted or bad, or
// a command cannot be carried out. The decoding loops run until -1.
int CDVIDoc::ExecuteCommand(ByteReader& in, FontRecord*& font, std::vector<Position>& stack,
                            const FontNumberMap& numbers, PageContent& target, bool expand) {
    if (!in.Ok() || in.Remaining() == 0 || stack.empty())
        return -1;
    const uint8_t op = in.Byte();
    auto select = [&](int32_t number) {
        auto it = numbers.find(number);
        if (it == numbers.end() || !it->second || it->second->name.empty())
            return false;
        font = it->second;
        return true;
    };

    // set_char_0..127, set1..4 (128–131) and put1..4 (133–136); 132 is set_rule.
    if (op < 128 || (op >= 128 && op <= 136 && op != kSetRule)) {
        uint32_t code = op < 128 ? op : op <= 131 ? in.Unsigned(op - 127) : in.Unsigned(op - 132);
        if (!in.Ok() || !font)
            return -1;
        Position at = stack.back();
        RecordChar(code, font, at, target, expand);
        // Only set commands move right, by the TFM width of the character's low byte; put leaves h
        // unchanged.
        if (op <= 131)
            stack.back().h = Add(stack.back().h, font->metrics[code & 0xFF].width);
        return op;
    }
    Position& p = stack.back();
    // The first parameter is the height and the second is the width. A rule is recorded only when
    // both are positive, but set_rule still moves right by the width.
    if (op == kSetRule || op == kPutRule) {
        int32_t a = in.Signed(4);
        int32_t b = in.Signed(4);
        if (!in.Ok())
            return -1;
        int32_t height = Scale(a), width = Scale(b);
        if (height > 0 && width > 0)
            target.rules.push_back(RuleItem{p.h, p.v, m_colours.current, height, width});
        if (op == kSetRule)
            p.h = Add(p.h, width);
        return op;
    }
    if (op == kNop)
        return op;
    if (op == kPush) {
        // push duplicates the current position, including w, x, y and z.
        stack.push_back(p);
        return op;
    }
    if (op == kPop) {
        // A pop that would empty the stack ends the page.
        if (stack.size() < 2)
            return -1;
        stack.pop_back();
        return op;
    }
    // right (143–146), w (147–151), x (152–156), down (157–160), y (161–165) and z (166–170). The
    // forms without parameters (w0, x0 and so on) reuse the stored distance.
    if (op >= 143 && op <= 170) {
        int n = ParameterBytes(op);
        int32_t d = n > 0 ? Scale(in.Signed(n)) : 0;
        if (!in.Ok())
            return -1;
        if (op <= 146) {
            p.h = Add(p.h, d);
        } else if (op <= 151) {
            if (n > 0)
                p.w = d;
            p.h = Add(p.h, p.w);
        } else if (op <= 156) {
            if (n > 0)
                p.x = d;
            p.h = Add(p.h, p.x);
        } else if (op <= 160) {
            p.v = Add(p.v, d);
        } else if (op <= 165) {
            if (n > 0)
                p.y = d;
            p.v = Add(p.v, p.y);
        } else {
            if (n > 0)
                p.z = d;
            p.v = Add(p.v, p.z);
        }
        return op;
    }
    // fnt_num_0..63. An unknown font number, or a font without a name, ends the page.
    if (op >= 171 && op <= 234)
        return select(op - 171) ? op : -1;
    if (op >= 235 && op <= 238) {
        // fnt1..fnt3 are unsigned, while fnt4 is a signed 4-byte number.
        int32_t number = op == 238 ? in.Signed(4) : int32_t(in.Unsigned(op - 234));
        return in.Ok() && select(number) ? op : -1;
    }
    if (op >= kXxx1 && op <= kXxx1 + 3) {
        uint32_t length = in.Unsigned(op - kXxx1 + 1);
        // A length beyond the file ends the page.
        if (!in.Ok() || length > in.Remaining())
            return -1;
        auto bytes = in.Bytes(length);
        std::string text(bytes.begin(), bytes.end());
        // The special is kept for drawing only when both the filter and the interpreter accept it.
        if (FilterSpecial(text, m_folders, m_env.fonts.console) &&
            InterpretSpecial(text, m_colours, m_env.fonts.console))
            target.specials.push_back(SpecialItem{p.h, p.v, std::move(text)});
        return op;
    }
    // A fnt_def inside a page is skipped, since the fonts were read from the postamble.
    if (op >= kFntDef1 && op <= kFntDef1 + 3)
        return SkipFontDefinition(in, op - kFntDef1 + 1) ? op : -1;
    return -1;  // bop, eop, pre, post, post_post, undefined
}

void CDVIDoc::ExpandVirtualChar(const CharItem& item, PageContent& target) {
    const VirtualFont* vf = item.font ? item.font->virtualFont.get() : nullptr;
    // The nesting depth is limited, so a virtual font that refers to itself stops expanding.
    if (!vf || vf->path.empty() || m_vfDepth >= kMaxVfNesting)
        return;
    auto packet = ReadVfPacket(*vf, item.code);
    if (!packet)
        return;
    // The packet runs with a stack of its own starting at the character's position. It starts in
    // the virtual font's default font and selects fonts by the virtual font's own numbers.
    std::vector<Position> stack(1);
    stack[0].h = item.h;
    stack[0].v = item.v;
    FontRecord* font = vf->defaultFont;
    // The outer scale is saved and restored, so a nested packet leaves its parent's scale intact.
    const double savedScale = m_dimensionScale;
    m_dimensionScale = double(item.font->scaledSize) / double(1 << 20);
    ++m_vfDepth;
    ByteReader in(*packet);
    while (in.Position() < in.Size() &&
           ExecuteCommand(in, font, stack, vf->fonts, target, true) >= 0) {
    }
    --m_vfDepth;
    m_dimensionScale = savedScale;
}

void CDVIDoc::DrawPage(const DrawRequest& request, RasterTarget& target) {
    const PageContent& content = GetPageContent(request.page, true);
    const int kind = request.page >= 0 && request.page < PageCount()
                         ? m_pages[size_t(request.page)].pageKind
                         : 0;
    // Pages of kind 2 are drawn entirely by RenderPage instead of from the decoded items.
    if (kind == 2) {
        target.Clear();
        RenderPage(request, target, false);
        return;
    }
    // A clip rectangle moves the origin to its top-left corner and limits drawing to its size
    // within the target.
    int ox = 0, oy = 0, cw = target.Width(), ch = target.Height();
    if (request.clipWidth > 0 && request.clipHeight > 0) {
        ox = request.clipLeft;
        oy = request.clipTop;
        cw = std::min(cw, request.clipWidth);
        ch = std::min(ch, request.clipHeight);
    }
    target.Clear();
    // The graphics go underneath: characters and rules are ANDed on top of them.
    if (kind == 1 && request.graphics)
        RenderPage(request, target, true);
    const double f = PixelFactor(request.resolution);
    // Grey glyphs go straight into the rows of a grey image.
    const bool greyTarget = target.Depth() == 8;

    for (const RuleItem& r : content.rules) {
        int pw = CeilPx(r.width, f), ph = CeilPx(r.height, f);
        // A rule's reference point is its bottom-left corner, so its top is the pixel row minus
        // its pixel height.
        int left = RoundPx(r.h, f) - ox, top = RoundPx(r.v, f) - ph - oy;
        int x0 = std::max(left, 0), y0 = std::max(top, 0);
        int x1 = int(std::min<int64_t>(int64_t(left) + pw, cw));
        int y1 = int(std::min<int64_t>(int64_t(top) + ph, ch));
        if (x1 > x0 && y1 > y0)
            target.FillRect(x0, y0, x1 - x0, y1 - y0, r.colour);
    }

    for (const CharItem& c : content.characters) {
        if (!c.font)
            continue;
        // Only characters of colour 0 are drawn anti-aliased.
        const bool aa = request.antiAliased && c.colour == 0;
        const int pixelSize = RoundPx(c.font->scaledSize, f);
        if (pixelSize <= 0)
            continue;
        const GlyphImage* image = GetGlyph(*c.font, c.code, pixelSize, aa);
        if (!image || image->pixels.empty())
            continue;
        const int left = RoundPx(c.h, f) + image->left - ox;
        const int top = RoundPx(c.v, f) - image->top - oy;
        // Only rows and columns that fall inside the clip are visited. For example, top=-3 starts
        // at row 3 of the glyph.
        const int rowFrom = std::max(0, -top), rowTo = std::min(image->height, ch - top);
        const int colFrom = std::max(0, -left), colTo = std::min(image->width, cw - left);
        if (rowFrom >= rowTo || colFrom >= colTo)
            continue;
        // The glyph is used as grey only when its buffer holds exactly one byte per pixel for
        // every row.
        const bool grey =
            size_t(image->bytesPerRow) * size_t(image->height) == image->pixels.size() &&
            image->bytesPerRow >= image->width && aa;
        for (int row = rowFrom; row < rowTo; ++row) {
            // Glyph rows are stored bottom-up, so the top screen row is the last row in the
            // buffer.
            const uint8_t* src =
                image->pixels.data() + size_t(image->height - 1 - row) * size_t(image->bytesPerRow);
            const int y = top + row;
            if (grey && greyTarget) {
                uint8_t* dst = target.Row(y) + (left + colFrom);
                // ANDing keeps the darker of the two values, so glyphs overlap each other and the
                // graphics without erasing them.
                for (int col = colFrom; col < colTo; ++col)
                    *dst++ &= src[col];
            } else if (grey) {
                for (int col = colFrom; col < colTo; ++col)
                    if (src[col] != 0xFF)
                        target.AndGrey(left + col, y, src[col]);
            } else {
                for (int col = colFrom; col < colTo; ++col)
                    if (!(src[col >> 3] & (0x80 >> (col & 7))))
                        target.AndColour(left + col, y, c.colour);
            }
        }
    }
}

// Converts the pixel to DVI units and returns the text of the nearest src: special, where vertical
// distance counts twice as much as horizontal (2·dy² + dx²).
std::string CDVIDoc::FindSourcePosition(int page, int x, int y, int resolution) {
    const double f = PixelFactor(resolution);
    if (f <= 0.0)
        return {};
    const double px = double(x) / f, py = double(y) / f;
    const PageContent& content = GetPageContent(page, false);
    const SpecialItem* best = nullptr;
    double bestDistance = 0;
    for (const SpecialItem& s : content.specials) {
        if (!StartsWith(s.text, "src:"))
            continue;
        double dx = double(s.h) - px, dy = double(s.v) - py;
        double d = 2 * dy * dy + dx * dx;
        if (!best || d < bestDistance) {
            best = &s;
            bestDistance = d;
        }
    }
    return best ? best->text : std::string();
}

std::optional<SourceLocation> CDVIDoc::FindPageForSource(const std::string& file, int line,
                                                         int resolution) {
    // Only the base name after the last slash or backslash is compared, ignoring case.
    std::string name = file.substr(
        file.find_last_of("\\/") == std::string::npos ? 0 : file.find_last_of("\\/") + 1);
    auto sameName = [&name](const std::string& other) {
        return other.size() == name.size() &&
               std::equal(other.begin(), other.end(), name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    };
    const double f = PixelFactor(resolution);
    std::optional<SourceLocation> candidate;
    int limitPage = -1;
    for (int page = 0; page < PageCount(); ++page) {
        if (limitPage >= 0 && page > limitPage)
            break;
        for (const SpecialItem& s : GetPageContent(page, false).specials) {
            auto src = ParseSourceSpecial(s.text);
            if (!src || !sameName(src->file))
                continue;
            // The candidate becomes the last special at or before the line. An exact match returns
            // at once.
            if (src->line <= line) {
                candidate = SourceLocation{page, int(std::trunc(double(s.h) * f)),
                                           int(std::trunc(double(s.v) * f))};
                if (src->line == line)
                    return candidate;
            } else if (candidate && limitPage < 0) {
                // Once a later line appears after a candidate, scanning goes on to the end of the
                // next page and then stops.
                limitPage = page + 1;
            }
        }
    }
    return candidate;
}

}  // namespace quire::preview
