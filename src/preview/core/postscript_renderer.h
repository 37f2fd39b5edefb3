#pragma once
// Rendering pages through an external PostScript interpreter: the page index of a
// PostScript file, the interpreter's command line, the bitmaps it writes and the
// cache of rendered pages, and the filter that streams one page of the preview's
// dvips output (whole, or only its graphics inclusions).

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console_sink.h"
#include "platform/prompter.h"
#include "preview/core/page_directives.h"
#include "preview/core/raster_target.h"

struct WynSpecialRequest;

namespace quire::preview {

/// Receives bytes for the interpreter; false when they could not be written.
using PsWriteFunction = std::function<bool(std::string_view)>;
/// Told before each streamed page its position among the streamed pages and its index in the
/// document; false stops the stream.
using PageStartFunction = std::function<bool(int ordinal, int page)>;

/// The two entry points of the specials library the previewer uses (either may be empty
/// when the library is not linked).
struct SpecialsLibrary {
    /// DoWYNSpecial(special, resolution, magnification, write): 1 when handled.
    std::function<int(const std::string& special, int resolution, int magnification,
                      const PsWriteFunction& write)>
        doSpecial;
    /// SetInsertionMode(flag).
    std::function<void(bool on)> setInsertionMode;
};

/// The specials library through its C entry points (as linked by the program).
SpecialsLibrary CSpecialsLibrary(int (*doSpecial)(const ::WynSpecialRequest*),
                                 unsigned char (*setInsertionMode)(unsigned char));

/// What the PostScript side of the previewer needs from the program.
struct PostScriptEnvironment {
    /// Below 1: the Jaws engine; 1 the program's own Ghostscript; 2 an installed one; 3 the
    /// user's command.
    int psRender = 1;
    std::string psRenderCmd;
    /// The program directory ("" : the folder of the running program is not known).
    std::string programDirectory;
    /// The user's extra dvips options.
    std::string dvipsOptions;
    /// Makes the PostScript of a DVI file (dvi path, extra options, exclude graphics, page
    /// width and height in hundredths of an inch, page count); the path of a temporary file
    /// or "" on failure.
    std::function<std::string(const std::string& dvi, const std::string& options, bool exclude,
                              int width, int height, int pages)>
        makePostScript;
    platform::ConsoleSink* console = nullptr;
    platform::Prompter* prompter = nullptr;
    SpecialsLibrary specials;
    /// Seconds to wait for the interpreter before looking at its output file again.
    int waitStepSeconds = 5;
};

/// The pages of a PostScript file: the header is [0, first page start), the trailer
/// [last page end, trailerEnd).
struct PostScriptIndex {
    std::vector<std::pair<int64_t, int64_t>> pages;
    int64_t trailerEnd = 0;
};

/// Indexes a file by its "%%Page:" comments (those of included documents skipped); nothing
/// when the file does not start with "%!" or has no page.
std::optional<PostScriptIndex> IndexPostScript(std::istream& in);

/// The Ghostscript command template for a renderer choice (0 or 1: the program's own; 2 the
/// installed one, announced through the prompter; 3 the user's command); "" when none.
std::string GhostscriptTemplate(const PostScriptEnvironment& env);

/// The fields of an interpreter command template.
struct GhostscriptFields {
    /// False: the arguments with %DPI, %WIDTH or %HEIGHT are left out.
    bool geometry = true;
    int resolution = 72, width = 0, height = 0;
    /// "": the argument that names the device is left out.
    std::string device;
    std::string output;
};

/// The arguments of a template with its fields filled in (each argument on its own, so a file
/// name stays one argument), tail added, and "-dSAFER" made sure of.
std::vector<std::string> GhostscriptArguments(const std::string& commandTemplate,
                                              const GhostscriptFields& fields,
                                              const std::vector<std::string>& tail);

/// The command that renders a job read from standard input with a template: the fields
/// filled in, the anti-aliasing options and "-" added, and "-dSAFER" made sure of.
std::vector<std::string> GhostscriptCommand(const std::string& commandTemplate, int resolution,
                                            int width, int height, int depth, bool antiAliased,
                                            const std::string& output);

/// ANDs a Windows bitmap file (1, 4, 8, 24 or 32 bits per pixel, uncompressed) into target
/// with its top-left pixel at (left, top); false for bytes that are not such a bitmap.
bool DrawBitmapFile(std::string_view bytes, RasterTarget& target, int left, int top);

/// A file mapped read-only into memory.
class MappedFile {
public:
    explicit MappedFile(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::string_view Bytes() const { return {static_cast<const char*>(m_data), m_size}; }

private:
    void* m_data = nullptr;
    size_t m_size = 0;
};

/// The rendered pages, oldest first; at most kCapacity entries.
class RenderCache {
public:
    static constexpr size_t kCapacity = 20;
    /// page, resolution, depth, anti-aliased, graphics only. The interpreter always draws the
    /// whole page, so the clip rectangle is not part of the key: scrolling reuses the page.
    using Key = std::array<int, 5>;
    struct Entry {
        Key key{};
        std::string path;
        std::unique_ptr<MappedFile> file;
    };

    RenderCache() = default;
    ~RenderCache() { Clear(); }
    RenderCache(const RenderCache&) = delete;
    RenderCache& operator=(const RenderCache&) = delete;

    const Entry* Find(const Key& key) const;
    /// Adds an entry, dropping (and deleting the files of) the oldest ones first.
    const Entry& Add(const Key& key, const std::string& path);
    void Clear();
    size_t Size() const { return m_entries.size(); }
    const std::deque<Entry>& Entries() const { return m_entries; }

private:
    std::deque<Entry> m_entries;
};

/// How one page of the preview's dvips output is passed on.
struct PageStreamContext {
    /// Expands the text of an excluded special (without its comment prefix) into the stream.
    std::function<void(const std::string& special, const PsWriteFunction& write)> expand;
    platform::ConsoleSink* console = nullptr;
};

/// Writes one page (its bytes from the "%%Page:" line on): whole, or, when graphicsOnly is
/// asked for and every inclusion's position is known, just what draws its inclusions.
/// False when a write failed.
bool StreamDviPage(std::string_view page, bool graphicsOnly, const PageStreamContext& context,
                   const PsWriteFunction& write);

/// ExpandExcludedSpecial: the special passes FilterSpecial (a relative file name is made
/// absolute against the document folder) and goes to the specials library.
void ExpandExcludedSpecial(std::string special, const SpecialFolders& folders,
                           const SpecialsLibrary& library, int resolution, int magnification,
                           platform::ConsoleSink* console, const PsWriteFunction& write);

struct PageContent;

/// The dvips PostScript of a page with its bitmap specials (bmp:, wmf:) put back as excluded
/// specials at their places, before the page's closing "eop": dvips without the specials
/// library drops them without a trace. A page that already has excluded specials is left
/// as it is. oneInch and pixelsPerUnit convert the page list's positions to dvips's.
std::string RestoreBitmapSpecials(std::string page, const PageContent& content, int32_t oneInch,
                                  double pixelsPerUnit);

}  // namespace quire::preview
