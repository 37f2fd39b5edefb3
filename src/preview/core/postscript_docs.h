#pragma once
// PostScript and EPS files in the previewer: every page is drawn by the
// PostScript interpreter from the file itself.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "preview/core/dvi_document.h"

namespace quire::preview {

/// A PostScript file, its pages found by their DSC comments.
class CPostscriptDoc : public CBaseDoc {
public:
    explicit CPostscriptDoc(DviEnvironment environment);
    ~CPostscriptDoc() override;

    /// Indexes the file; one that is not readable fails. A file without page comments is one
    /// page, with a message.
    bool Open(const std::string& path);

    int DocumentType() const override { return 1; }
    int PageCount() const override { return int(m_pageRanges.size()); }
    /// The size the document's header gives (its media or bounding box), else the paper's.
    std::pair<int, int> PageSizeInPixels(int resolution) const override;
    /// The header, the listed pages and the trailer, byte for byte.
    bool StreamPages(const std::vector<int>& pages, const PsWriteFunction& write, bool graphicsOnly,
                     int resolution, const PageStartFunction& pageStart = nullptr) override;

protected:
    std::string PostScriptPath() override { return m_pathName; }
    const PostScriptEnvironment& PostScriptSetup() const override { return m_env.postScript; }

private:
    DviEnvironment m_env;
    // Width and height in points, from the header; none when it gives no size.
    std::optional<std::pair<double, double>> m_size;
};

/// An EPS file: one page the size of its bounding box.
class CEPSDoc : public CBaseDoc {
public:
    /// The bounding box; llx is -1 when the file has none.
    struct Box {
        int llx = -1, lly = 0, urx = 0, ury = 0;
        bool Valid() const { return llx != -1; }
    };

    explicit CEPSDoc(DviEnvironment environment);
    ~CEPSDoc() override;

    /// Reads the PostScript section (of a binary EPS file too) and its bounding box; a file
    /// without a box is shown on the default paper, with a message.
    bool Open(const std::string& path);

    int DocumentType() const override { return 2; }
    int PageCount() const override { return 1; }
    std::pair<int, int> PageSizeInPixels(int resolution) const override;
    /// The page wrapped so that it draws at the origin and leaves the interpreter as it was.
    bool StreamPages(const std::vector<int>& pages, const PsWriteFunction& write, bool graphicsOnly,
                     int resolution, const PageStartFunction& pageStart = nullptr) override;
    const Box& BoundingBox() const { return m_box; }

protected:
    std::string PostScriptPath() override { return m_pathName; }
    const PostScriptEnvironment& PostScriptSetup() const override { return m_env.postScript; }

private:
    DviEnvironment m_env;
    std::string m_section;
    Box m_box;
};

/// The PostScript section of an EPS file: the whole file, or the part a binary EPS header
/// (C5 D0 D3 C6) points at; empty when the header points outside the file.
std::string_view EpsPostScriptSection(std::string_view file);
/// The last "%%BoundingBox:" comment with four numbers within the first 300 lines.
CEPSDoc::Box ReadEpsBoundingBox(std::string_view section);

/// Width and height in pixels of the default paper at a resolution.
std::pair<int, int> PaperSizeInPixels(const PaperSettings& paper, int resolution);

}  // namespace quire::preview
