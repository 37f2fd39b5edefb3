#pragma once
// The model of one DVI file: the checked structure (preamble, postamble, fonts,
// the page index), the pages decoded on first use into lists of characters,
// rules and specials, and the drawing of a decoded page into a page image.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "preview/core/byte_reader.h"
#include "preview/core/font_loader.h"
#include "preview/core/font_record.h"
#include "preview/core/page_directives.h"
#include "preview/core/postscript_renderer.h"
#include "preview/core/raster_target.h"

namespace quire::preview {

struct CharItem {
    int32_t h = 0;
    int32_t v = 0;
    Colour colour = 0;
    /// Only the low 8 bits select a glyph.
    uint32_t code = 0;
    FontRecord* font = nullptr;
};

/// h, v is the lower left corner.
struct RuleItem {
    int32_t h = 0;
    int32_t v = 0;
    Colour colour = 0;
    int32_t height = 0;
    int32_t width = 0;
};

struct SpecialItem {
    int32_t h = 0;
    int32_t v = 0;
    std::string text;
};

/// One decoded page.
struct PageContent {
    bool built = false;
    std::vector<CharItem> characters;
    std::vector<RuleItem> rules;
    std::vector<SpecialItem> specials;
};

struct PageEntry {
    int32_t bopOffset = 0;
    int32_t texPageNumber = 0;
    /// [0]: virtual-font characters expanded (drawing); [1]: left as they are.
    std::array<PageContent, 2> contents;
    /// 0: characters, rules and non-drawing specials; 1: also graphics inclusions;
    /// 2: drawn wholly from PostScript.
    int pageKind = 0;
};

/// One entry of the position stack, in DVI units.
struct Position {
    int32_t h = 0, v = 0, w = 0, x = 0, y = 0, z = 0;
};

/// The paper settings the default page size comes from.
struct PaperSettings {
    /// Inches, or centimetres when cmUnits is set.
    double pageWidth = 8.5;
    double pageHeight = 11.0;
    bool cmUnits = false;
    bool landscape = false;
};

/// What a document works with besides its file.
struct DviEnvironment {
    FontSources fonts;
    PaperSettings paper;
    /// Figure and extra input folders for graphics inclusions (the document folder is the
    /// DVI file's).
    std::vector<std::string> figurePath;
    std::vector<std::string> extraTexInputPath;
    /// The interpreter, dvips and the specials library for pages drawn from PostScript.
    PostScriptEnvironment postScript;
};

/// What to draw, how.
struct DrawRequest {
    int page = 0;
    int resolution = 72;
    /// 1, 8 or 24.
    int depth = 8;
    bool antiAliased = true;
    /// Left, top, width, height in pixels of the page; an empty rectangle means the whole target.
    int clipLeft = 0, clipTop = 0, clipWidth = 0, clipHeight = 0;
    /// False while the view has not rested on a page: its graphics inclusions are left out.
    bool graphics = true;
};

/// A point of a page found for a source line.
struct SourceLocation {
    int page = 0;
    int x = 0;
    int y = 0;
};

/// The common base of the previewed documents.
class CBaseDoc {
public:
    virtual ~CBaseDoc() = default;
    /// 0 DVI, 1 PostScript, 2 EPS, 3 PDF.
    virtual int DocumentType() const = 0;
    virtual int PageCount() const = 0;

    /// Width and height of a page in pixels at a resolution.
    virtual std::pair<int, int> PageSizeInPixels(int resolution) const = 0;
    /// 0: characters and rules, 1: also graphics, 2: drawn from PostScript (PostScript
    /// documents: always).
    virtual int PageKind(int) { return 2; }
    /// The number TeX gave a page; PostScript documents number their pages from 1.
    virtual int32_t GetTeXPageNumber(int page) const { return page + 1; }
    /// Draws a page into target, whose pixel (0, 0) is the page's (clipLeft, clipTop);
    /// PostScript documents draw every page through the interpreter.
    virtual void DrawPage(const DrawRequest& request, RasterTarget& target) {
        target.Clear();
        RenderPage(request, target, false);
    }
    /// Sends the header, the listed pages and the trailer of the document's PostScript to
    /// write; graphicsOnly asks for only the graphics inclusions of the pages. False when the
    /// PostScript is not available or a write failed (or pageStart stopped it).
    virtual bool StreamPages(const std::vector<int>& pages, const PsWriteFunction& write,
                             bool graphicsOnly, int resolution,
                             const PageStartFunction& pageStart = nullptr) = 0;

    const std::string& PathName() const { return m_pathName; }
    /// Byte ranges of the pages of a PostScript document.
    std::vector<std::pair<int64_t, int64_t>>& PageRanges() { return m_pageRanges; }
    /// The end of the trailer (the size of the indexed file).
    int64_t TrailerEnd() const { return m_trailerEnd; }
    const std::string& TemporaryPostScriptPath() const { return m_tempPostScript; }

    /// Builds the page index of the document's PostScript (once); a file without page
    /// comments becomes one page, with a message.
    bool IndexPostScript();
    /// Draws a page through the PostScript interpreter (the cache first), ANDed into target
    /// whose pixel (0, 0) is the page's (clipLeft, clipTop); black when nothing was rendered.
    void RenderPage(const DrawRequest& request, RasterTarget& target, bool graphicsOnly);
    const RenderCache& RenderedPages() const { return m_renderCache; }

protected:
    /// Empties the page ranges, the rendered pages and deletes the temporary PostScript file.
    void DiscardBase();
    /// The PostScript file the page index is built over ("" when there is none).
    virtual std::string PostScriptPath() = 0;
    virtual const PostScriptEnvironment& PostScriptSetup() const = 0;
    /// Writes the byte range [from, to) of the indexed file.
    bool WriteRange(std::istream& in, int64_t from, int64_t to, const PsWriteFunction& write);

    std::string m_pathName;
    std::vector<std::pair<int64_t, int64_t>> m_pageRanges;
    int64_t m_trailerEnd = 0;
    bool m_indexed = false;
    std::string m_tempPostScript;
    RenderCache m_renderCache;
    // The interpreter's command template, worked out on the first render and again when the
    // renderer settings it came from change.
    std::optional<std::string> m_commandTemplate;
    std::tuple<int, std::string, std::string> m_templateChoice;
};

class CDVIDoc : public CBaseDoc {
public:
    explicit CDVIDoc(DviEnvironment environment);
    ~CDVIDoc() override;
    CDVIDoc(const CDVIDoc&) = delete;
    CDVIDoc& operator=(const CDVIDoc&) = delete;

    /// Loads a file; on failure writes "Bad/missing DVI file <path>" to the console.
    bool Open(const std::string& path);
    /// Loads a file with all structural checks; false for a bad or missing file.
    bool Load(const std::string& path);
    /// Discards everything and opens the same path again.
    bool Reload();
    /// Discards the pages, fonts, ranges and the temporary PostScript file.
    void DeleteContents();

    int DocumentType() const override { return 0; }
    int PageCount() const override { return int(m_pages.size()); }
    /// Width and height of a page in pixels at a resolution.
    std::pair<int, int> PageSizeInPixels(int resolution) const override;
    /// Streams pages of the dvips output, excluded graphics expanded through the specials
    /// library (in insertion mode around each page).
    bool StreamPages(const std::vector<int>& pages, const PsWriteFunction& write, bool graphicsOnly,
                     int resolution, const PageStartFunction& pageStart = nullptr) override;
    /// 0, 1 or 2; decodes the page when needed.
    int PageKind(int page) override;
    int32_t GetTeXPageNumber(int page) const override;
    /// The page's contents, decoded on first use (an empty list for a bad index).
    const PageContent& GetPageContent(int page, bool expandVirtualFonts);
    /// Drops the drawing list of a page so that the next draw decodes it again.
    void DiscardDrawingContents(int page);

    /// Gives a bitmap font that was made (path "" when it could not be) to the fonts awaiting
    /// it; true when some font now draws with it, so that the pages are worth drawing again.
    bool AttachBitmapFont(const std::string& name, int dpi, const std::string& path) {
        return preview::AttachBitmapFont(m_fonts, name, dpi, path, m_env.fonts) > 0;
    }

    /// Draws a page into target, whose pixel (0, 0) is the page's (clipLeft, clipTop).
    void DrawPage(const DrawRequest& request, RasterTarget& target) override;

    /// Pixels per DVI unit at a resolution.
    double PixelFactor(double resolution) const;
    /// One inch in DVI units.
    int32_t OneInch() const;

    /// The text of the source special nearest to a pixel of a page ("" when none).
    std::string FindSourcePosition(int page, int x, int y, int resolution);
    /// The page and pixel position of a source line, if any special names the file.
    std::optional<SourceLocation> FindPageForSource(const std::string& file, int line,
                                                    int resolution);

    /// Executes one command of a page or packet; the opcode, or -1 at the end or on an error.
    int ExecuteCommand(ByteReader& in, FontRecord*& font, std::vector<Position>& stack,
                       const FontNumberMap& numbers, PageContent& target, bool expand);
    /// Executes the packet of a virtual-font character into target.
    void ExpandVirtualChar(const CharItem& item, PageContent& target);

    int32_t Num() const { return m_num; }
    int32_t Den() const { return m_den; }
    int32_t Mag() const { return m_mag; }
    int32_t PaperWidth() const { return m_paperWidth; }
    int32_t PaperHeight() const { return m_paperHeight; }
    const FontList& Fonts() const { return m_fonts; }
    const FontNumberMap& FontNumbers() const { return m_fontNumbers; }
    const ColourState& Colours() const { return m_colours; }
    DviEnvironment& Environment() { return m_env; }

protected:
    std::string PostScriptPath() override;
    const PostScriptEnvironment& PostScriptSetup() const override { return m_env.postScript; }

private:
    bool LoadBytes();
    void Decode(int page, bool expand);
    void RebuildColourState(int page);
    void ScanColours(size_t bop);
    int32_t Scale(int32_t a) const;
    void RecordChar(uint32_t code, FontRecord* font, const Position& at, PageContent& target,
                    bool expand);
    int PageKindOf(const PageContent& content) const;

    DviEnvironment m_env;
    std::vector<uint8_t> m_bytes;
    int32_t m_num = 0, m_den = 0, m_mag = 0;
    std::vector<PageEntry> m_pages;
    FontList m_fonts;
    FontNumberMap m_fontNumbers;
    ColourState m_colours;
    // The colour state at the start of every page scanned so far (index = page).
    std::vector<ColourState> m_pageStartColours;
    int32_t m_paperWidth = 0, m_paperHeight = 0;
    double m_dimensionScale = 1.0;
    int m_vfDepth = 0;
    SpecialFolders m_folders;
};

}  // namespace quire::preview
