/*
 * Turns PostScript into pixels and supplies the helpers for it. One path builds an interpreter
 * command line from a template, always with -dSAFER. The interpreter writes a BMP file, which
 * RenderCache::Add maps into memory and DrawBitmapFile copies onto a raster target.
 * IndexPostScript splits a PostScript stream into header, page and trailer byte ranges by its DSC
 * comments. StreamDviPage expands each excluded-special marker through the specials library and
 * writes either the whole page or only its inclusions. Library output reaches the caller's write
 * function through WriteToCurrentStream, which uses a thread-local pointer that CSpecialsLibrary's
 * wrapper sets for one call.
 */
#include "preview/core/postscript_renderer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/process.h"
#include "specials/wynspecial.h"

namespace quire::preview {

namespace {

// Safe for any length: substr clamps to s, so a string shorter than the prefix compares unequal.
bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// GhostscriptArguments fills in the %-fields per argument; at 300 dpi and a 2550 by 3300 pixel
// page the last two become "-r300x300" and "-g2550x3300".
constexpr std::string_view kGhostscriptOptions =
    "-q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=%DEVICE -sOutputFile=\"%OUTPUT\" "
    "-r%DPIx%DPI -g%WIDTHx%HEIGHT";

// An empty folder stays empty, so the name appended after it is used without any folder.
std::string WithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not expanded again and the loop ends.
void ReplaceAll(std::string& s, std::string_view what, std::string_view with) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

// Runs "program --version" and keeps its first line without trailing CR or blanks; an empty result
// means no usable program, which GhostscriptTemplate reports as not installed.
std::string GhostscriptVersion(const std::string& program) {
    platform::PipeProcess process;
    if (!process.StartArgs({program, "--version"}, ""))
        return {};
    process.CloseInput();
    std::string line;
    if (!process.ReadLine(line, 10000))
        return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// Little-endian reads; the caller guarantees the bytes exist, e.g. 36 00 00 00 reads as 54.
uint32_t U16(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}
uint32_t U32(std::string_view b, size_t at) {
    return U16(b, at) | U16(b, at + 2) << 16;
}

}  // namespace

namespace {
// The library's write callback carries no context: the stream being written lives here for
// the duration of one call.
thread_local const PsWriteFunction* t_specialWrite = nullptr;

// A negative length means the text is NUL-terminated; returns 1 once the current stream has taken
// the text, else 0.
int WriteToCurrentStream(const char* text, int length) {
    if (!t_specialWrite || !text)
        return 0;
    const size_t n = length < 0 ? std::char_traits<char>::length(text) : size_t(length);
    return (*t_specialWrite)(std::string_view(text, n)) ? 1 : 0;
}
}  // namespace

// A null entry point leaves the matching std::function empty, which callers test before calling.
SpecialsLibrary CSpecialsLibrary(int (*doSpecial)(const WynSpecialRequest*),
                                 unsigned char (*setInsertionMode)(unsigned char)) {
    SpecialsLibrary library;
    if (doSpecial)
        library.doSpecial = [doSpecial](const std::string& special, int resolution,
                                        int magnification, const PsWriteFunction& write) {
            WynSpecialRequest request{};
            request.size = sizeof request;
            request.special = special.c_str();
            request.write = WriteToCurrentStream;
            request.resolution = resolution;
            request.magnification = magnification;
            // Saving and restoring the previous pointer means that after a nested call on the same
            // thread, the outer call writes to its own stream again.
            const PsWriteFunction* saved = t_specialWrite;
            t_specialWrite = &write;
            int handled = doSpecial(&request);
            t_specialWrite = saved;
            return handled;
        };
    if (setInsertionMode)
        library.setInsertionMode = [setInsertionMode](bool on) { setInsertionMode(on ? 1 : 0); };
    return library;
}

// Page ranges run from the start of a "%%Page:" line to the start of the next one or of the
// trailer; everything before the first page is the header. Comments between BeginDocument and
// EndDocument belong to embedded files and are skipped. Nothing is returned when the first line
// lacks "%!", when there are no pages, or when the trailer comes first.
std::optional<PostScriptIndex> IndexPostScript(std::istream& in) {
    PostScriptIndex index;
    std::string line;
    int64_t offset = 0;
    int depth = 0;
    bool first = true, ended = false;
    while (std::getline(in, line)) {
        const int64_t start = offset;
        // getline drops the "\n", so one is added back except for a last line without one. For
        // "%!\n%%Page: 1 1\nshow\n%%Trailer\n" the page is (3, 20) and trailerEnd is 30.
        offset += int64_t(line.size()) + (in.eof() ? 0 : 1);
        if (first) {
            if (!StartsWith(line, "%!"))
                return std::nullopt;
            first = false;
            continue;
        }
        // After the trailer only the offsets are still counted, so that trailerEnd reaches the end
        // of the file.
        if (ended || !StartsWith(line, "%%"))
            continue;
        std::string_view keyword = std::string_view(line).substr(2);
        if (StartsWith(keyword, "BeginDocument")) {
            ++depth;
        } else if (StartsWith(keyword, "EndDocument")) {
            // A stray end must not hide every later page.
            depth = std::max(depth - 1, 0);
        } else if (depth == 0 && StartsWith(keyword, "Page:")) {
            if (!index.pages.empty())
                index.pages.back().second = start;
            index.pages.emplace_back(start, start);
        } else if (depth == 0 && (StartsWith(keyword, "Trailer") || StartsWith(keyword, "EOF"))) {
            if (index.pages.empty())
                return std::nullopt;
            index.pages.back().second = start;
            ended = true;
        }
    }
    if (first || index.pages.empty())
        return std::nullopt;
    index.trailerEnd = offset;
    // Without a trailer comment the last page runs to the end and the trailer is empty.
    if (!ended)
        index.pages.back().second = offset;
    return index;
}

// psRender 3 uses the user's command as written, 2 uses the gs found on the path, and anything
// else uses the interpreter under the program directory with its own library and font folders. An
// empty result means no interpreter.
std::string GhostscriptTemplate(const PostScriptEnvironment& env) {
    if (env.psRender == 3)
        return env.psRenderCmd;
    if (env.psRender == 2) {
        const std::string dir = platform::FindOnPath("gs");
        const std::string version =
            dir.empty() ? "" : GhostscriptVersion(WithSeparator(dir) + "gs");
        if (dir.empty() || version.empty()) {
            if (env.prompter)
                env.prompter->MessageBox("AFPL Ghostscript installation not detected");
            return {};
        }
        if (env.prompter)
            env.prompter->MessageBox("AFPL Ghostscript v" + version + " detected.");
        return platform::QuoteArgument(WithSeparator(dir) + "gs") + " " +
               std::string(kGhostscriptOptions);
    }
    // Without a program directory there is no interpreter of our own to run.
    if (env.programDirectory.empty())
        return {};
    const std::string root = WithSeparator(env.programDirectory);
    return platform::QuoteArgument(root + "GS/bin/gs") + " \"-I" + root + "GS/lib\" \"-I" + root +
           "texmf-wyn/fonts/pfb/Quire/PS35\" " + std::string(kGhostscriptOptions);
}

// With geometry off, every argument that mentions a size field is dropped whole, and an argument
// holding %DEVICE is dropped when no device is given. The tail then follows the filled template.
std::vector<std::string> GhostscriptArguments(const std::string& commandTemplate,
                                              const GhostscriptFields& fields,
                                              const std::vector<std::string>& tail) {
    std::vector<std::string> argv = platform::SplitCommandLine(commandTemplate);
    if (argv.empty())
        return argv;
    // The fields are filled in per argument, so a file name with blanks or quotes stays one.
    std::vector<std::string> out;
    for (std::string a : argv) {
        if (!fields.geometry &&
            (a.find("%DPI") != std::string::npos || a.find("%WIDTH") != std::string::npos ||
             a.find("%HEIGHT") != std::string::npos))
            continue;
        if (fields.geometry) {
            ReplaceAll(a, "%DPI", std::to_string(fields.resolution));
            ReplaceAll(a, "%WIDTH", std::to_string(fields.width));
            ReplaceAll(a, "%HEIGHT", std::to_string(fields.height));
        }
        if (a.find("%DEVICE") != std::string::npos && fields.device.empty())
            continue;
        ReplaceAll(a, "%DEVICE", fields.device);
        ReplaceAll(a, "%OUTPUT", fields.output);
        out.push_back(std::move(a));
    }
    out.insert(out.end(), tail.begin(), tail.end());
    // The job comes from documents of any origin: the interpreter never gets to touch files
    // beyond its output, whatever the command says.
    std::erase_if(out, [](const std::string& a) {
        return a == "-dNOSAFER" || a == "-dDELAYSAFER" || StartsWith(a, "-dNOSAFER=") ||
               StartsWith(a, "-dDELAYSAFER=");
    });
    // Inserted right after the program name, which SplitCommandLine puts first.
    if (std::find(out.begin(), out.end(), "-dSAFER") == out.end())
        out.insert(out.begin() + 1, "-dSAFER");
    return out;
}

std::vector<std::string> GhostscriptCommand(const std::string& commandTemplate, int resolution,
                                            int width, int height, int depth, bool antiAliased,
                                            const std::string& output) {
    GhostscriptFields fields;
    fields.resolution = resolution;
    fields.width = width;
    fields.height = height;
    // Depth 1 gives a one-bit device, 24 a colour one, and any other depth greyscale.
    fields.device = depth == 1 ? "bmpmono" : depth == 24 ? "bmp16m" : "bmpgray";
    fields.output = output;
    std::vector<std::string> tail;
    if (antiAliased)
        tail = {"-dTextAlphaBits=4", "-dGraphicsAlphaBits=2"};
    // "-" makes the interpreter read the job from standard input, where the page is written.
    tail.push_back("-");
    return GhostscriptArguments(commandTemplate, fields, tail);
}

// Accepts only uncompressed BMPs with an info header of at least 40 bytes and 1, 4, 8, 24 or 32
// bits per pixel. 54 is the 14-byte file header plus the smallest info header. A positive height
// means the rows are stored bottom-up.
bool DrawBitmapFile(std::string_view b, RasterTarget& target, int left, int top) {
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return false;
    const uint64_t dataOffset = U32(b, 10);
    const uint32_t infoSize = U32(b, 14);
    const int32_t width = int32_t(U32(b, 18));
    const int32_t rawHeight = int32_t(U32(b, 22));
    const uint32_t bits = U16(b, 28);
    const uint32_t compression = U32(b, 30);
    const uint32_t used = U32(b, 46);
    if (infoSize < 40 || width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN ||
        compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return false;
    const bool bottomUp = rawHeight > 0;
    const int64_t height = bottomUp ? rawHeight : -int64_t(rawHeight);
    // Rows are padded to four bytes: 2550 pixels at 1 bit need 318.75 bytes and take a stride of
    // 320.
    const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
    // Checked by division, so height times stride cannot overflow; stride is never zero because
    // width and bits are positive.
    if (dataOffset > b.size() || uint64_t(height) > (b.size() - dataOffset) / stride)
        return false;
    std::vector<Colour> palette;
    if (bits <= 8) {
        // A used count of zero means the full 2^bits entries; larger counts are capped. The
        // palette follows the info header, four bytes an entry, and must end before the pixel
        // data.
        const uint64_t count = used ? std::min<uint64_t>(used, 1u << bits) : (1u << bits);
        const uint64_t at = 14 + uint64_t(infoSize);
        if (at + 4 * count > dataOffset)
            return false;
        for (uint64_t i = 0; i < count; ++i) {
            const size_t p = size_t(at + 4 * i);
            // Entries are stored blue, green, red; Colour packs red into the low byte, like the
            // 24- and 32-bit pixels below.
            palette.push_back(Colour(uint8_t(b[p + 2])) | Colour(uint8_t(b[p + 1])) << 8 |
                              Colour(uint8_t(b[p])) << 16);
        }
    }
    // Only the columns and rows that land on the target are visited; with left at -100, drawing
    // starts at bitmap column 100.
    const int64_t x0 = std::max<int64_t>(0, -int64_t(left));
    const int64_t x1 = std::min<int64_t>(width, int64_t(target.Width()) - left);
    const int64_t y0 = std::max<int64_t>(0, -int64_t(top));
    const int64_t y1 = std::min<int64_t>(height, int64_t(target.Height()) - top);
    for (int64_t y = y0; y < y1; ++y) {
        const int64_t fileRow = bottomUp ? height - 1 - y : y;
        const char* row = b.data() + dataOffset + uint64_t(fileRow) * stride;
        const int ty = int(y + top);
        for (int64_t x = x0; x < x1; ++x) {
            Colour c;
            if (bits == 24 || bits == 32) {
                const char* p = row + x * (bits / 8);
                c = Colour(uint8_t(p[2])) | Colour(uint8_t(p[1])) << 8 |
                    Colour(uint8_t(p[0])) << 16;
            } else {
                // The leftmost pixel sits in the high bits: at 4 bits, x 0 shifts by 4 and x 1 by
                // 0. An index past the palette draws as 0.
                const unsigned byte = uint8_t(row[x * bits / 8]);
                const unsigned shift = unsigned(8 - bits - (x * bits) % 8);
                const unsigned i = (byte >> shift) & ((1u << bits) - 1);
                c = i < palette.size() ? palette[i] : 0;
            }
            // White is skipped and other colours are ANDed in, so the target shows through where
            // the page is blank.
            if (c != kWhite)
                target.AndColour(int(x + left), ty, c);
        }
    }
    return true;
}

// A file that will not open, is empty or fails to map leaves the object without data. Closing the
// descriptor does not end a POSIX mapping, which lasts until the destructor.
MappedFile::MappedFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            m_data = p;
            m_size = size_t(st.st_size);
        }
    }
    ::close(fd);
}

MappedFile::~MappedFile() {
    if (m_data)
        ::munmap(m_data, m_size);
}

// A linear search, since Add keeps the entries to at most kCapacity.
const RenderCache::Entry* RenderCache::Find(const Key& key) const {
    for (const Entry& e : m_entries)
        if (e.key == key)
            return &e;
    return nullptr;
}

// Evicts the oldest entries first, whatever their use, and deletes their files, ignoring removal
// errors. The new file is mapped at once.
const RenderCache::Entry& RenderCache::Add(const Key& key, const std::string& path) {
    while (m_entries.size() >= kCapacity) {
        std::error_code ec;
        std::filesystem::remove(m_entries.front().path, ec);
        m_entries.pop_front();
    }
    m_entries.push_back(Entry{key, path, std::make_unique<MappedFile>(path)});
    return m_entries.back();
}

// Deletes every cached output file along with its entry.
void RenderCache::Clear() {
    for (const Entry& e : m_entries) {
        std::error_code ec;
        std::filesystem::remove(e.path, ec);
    }
    m_entries.clear();
}

namespace {

// Must match the marker that RestoreBitmapSpecials writes into the page.
constexpr std::string_view kExcluded = "%%QuireSpecialExcluded: ";

// Strips line ends only, not blanks.
std::string_view TrimEnd(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Splits text into lines that keep their "\n".
std::vector<std::string_view> Lines(std::string_view text) {
    // An empty text gives no lines, and the last line may lack its "\n".
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Parentheses split tokens too, so "(fig) 3 x" gives fig, 3 and x.
std::vector<std::string> Tokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::string current;
    for (char c : text) {
        if (c == ' ' || c == '(' || c == ')' || c == '\t' || c == '\n' || c == '\r') {
            if (!current.empty())
                tokens.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        tokens.push_back(std::move(current));
    return tokens;
}

// Where an inclusion is drawn, worked out from the text before its "@beginspecial": the
// positioning line and the special's set-up up to the included document. Nothing when the
// position cannot be recovered.
struct Inclusion {
    std::string position;
    std::string setup;
};

// If no "@beginsp" lies within the last 512 bytes, or its special is already closed, a fixed
// position and a bare set-up are used. Otherwise the up to 60 bytes before it are split into
// tokens, and the last one names the kind of move to rebuild.
std::optional<Inclusion> InclusionBefore(std::string_view before) {
    // The set-up that dvips writes between "@beginspecial" and the included document (the
    // box, the scale, the clip) stays with the inclusion; it ends where the page's own
    // drawing would begin again.
    size_t at = before.rfind("@beginsp");
    if (at == std::string_view::npos || before.find("@endspecial", at) != std::string_view::npos ||
        before.size() - at > 512)
        return Inclusion{"257 1257 a\n", "@beginspecial @setspecial\n"};
    std::string setup(before.substr(at));
    if (setup.find("@setspecial") == std::string::npos)
        setup += " @setspecial";
    if (setup.back() != '\n')
        setup += '\n';
    std::vector<std::string> tokens =
        Tokens(before.substr(at >= 60 ? at - 60 : 0, at >= 60 ? 60 : at));
    if (tokens.empty())
        return std::nullopt;
    const std::string& last = tokens.back();
    const size_t n = tokens.size();
    // "300 1500 a @beginspecial" gives the position "300 1500 a"; a trailing "y" is written as "a"
    // with the same two numbers.
    if ((last == "a" || last == "y") && n >= 3)
        return Inclusion{tokens[n - 3] + " " + tokens[n - 2] + " a\n", setup};
    if (last == "x" && n >= 2)
        return Inclusion{tokens[n - 2] + " x\n", setup};
    // Any single letter from l to t, like "w", becomes "<n> w" with the number before it.
    if (last.size() == 1 && last[0] >= 'l' && last[0] <= 't' && n >= 2)
        return Inclusion{tokens[n - 2] + " w\n", setup};
    if (last == "w" && n >= 2)
        return Inclusion{tokens[n - 2] + " w\n", setup};
    return std::nullopt;
}

bool IsBeginDocument(std::string_view line) {
    return StartsWith(line, "%%BeginDocument:");
}
bool IsEndDocument(std::string_view line) {
    return StartsWith(line, "%%EndDocument");
}

// The graphics-only form of a page, or nothing when one of its inclusions cannot be placed.
std::optional<std::string> GraphicsOnly(std::string_view page, platform::ConsoleSink* console) {
    std::vector<std::string_view> lines = Lines(page);
    std::string out;
    bool texDict = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        const size_t lineStart = size_t(line.data() - page.data());
        if (StartsWith(line, "%%Page: ")) {
            out += TrimEnd(line);
            out += '\n';
            std::vector<std::string> numbers = Tokens(line.substr(8));
            long a = numbers.size() > 0 ? std::strtol(numbers[0].c_str(), nullptr, 10) : 0;
            long b = numbers.size() > 1 ? std::strtol(numbers[1].c_str(), nullptr, 10) : a;
            // dvips opens its dictionary on the line that begins the page.
            texDict = i + 1 < lines.size() && StartsWith(lines[i + 1], "TeXDict begin");
            out += (texDict ? "TeXDict begin " : "") + std::to_string(a) + " " +
                   std::to_string(b - 1) + " bop\n";
            continue;
        }
        // An end with no open inclusion is reported and skipped.
        if (IsEndDocument(line)) {
            if (console)
                console->Write("Stack underflow scanning PS graphics\n");
            continue;
        }
        if (!IsBeginDocument(line))
            continue;
        std::optional<Inclusion> inclusion = InclusionBefore(page.substr(0, lineStart));
        if (!inclusion)
            return std::nullopt;
        out += inclusion->position;
        out += inclusion->setup;
        // The inclusion runs to its own end, nested documents included.
        for (int depth = 0; i < lines.size(); ++i) {
            out += lines[i];
            if (IsBeginDocument(lines[i]))
                ++depth;
            else if (IsEndDocument(lines[i]) && --depth == 0)
                break;
        }
        if (out.back() != '\n')
            out += '\n';
        // Closes the special that the set-up opened.
        out += "\n@endspecial\n";
    }
    out += texDict ? "eop end\n" : "eop\n";
    return out;
}

}  // namespace

// With graphicsOnly, each expansion is wrapped as an inclusion so that GraphicsOnly keeps it; if
// an inclusion cannot be placed, the whole page is written instead. The whole page keeps library
// output as it is, drops the page's "%%" lines and empty pieces, and stops at the first write that
// fails.
bool StreamDviPage(std::string_view page, bool graphicsOnly, const PageStreamContext& context,
                   const PsWriteFunction& write) {
    // The page with its excluded specials expanded, in pieces: the library's output is passed
    // on as it is, the page's own lines without their comments.
    struct Piece {
        std::string text;
        bool fromLibrary;
    };
    std::vector<Piece> pieces;
    for (std::string_view line : Lines(page)) {
        if (StartsWith(line, kExcluded)) {
            // Without an expander the marker becomes an empty piece, which is never written.
            std::string out;
            if (context.expand)
                context.expand(std::string(TrimEnd(line.substr(kExcluded.size()))),
                               [&out](std::string_view s) {
                                   out += s;
                                   return true;
                               });
            pieces.push_back({std::move(out), true});
        } else {
            pieces.push_back({std::string(line), false});
        }
    }
    if (graphicsOnly) {
        // Each expansion is an inclusion of its own, placed where the marker stood.
        std::string expanded;
        for (const Piece& p : pieces) {
            if (!p.fromLibrary) {
                expanded += p.text;
                continue;
            }
            expanded += "%%BeginDocument: QUIREInclusion\n";
            expanded += p.text;
            if (!p.text.empty() && p.text.back() != '\n')
                expanded += '\n';
            expanded += "%%EndDocument\n";
        }
        if (std::optional<std::string> out = GraphicsOnly(expanded, context.console))
            return write(*out);
    }
    for (const Piece& p : pieces)
        if ((p.fromLibrary || !StartsWith(p.text, "%%")) && !p.text.empty() && !write(p.text))
            return false;
    return true;
}

// Nothing happens when FilterSpecial rejects the special or the library has no entry point. A
// relative graphics name is joined to the document folder, so "fig.eps" under "/work/paper"
// becomes "/work/paper/fig.eps", while a name starting with "/" is kept. The library's result is
// not used.
void ExpandExcludedSpecial(std::string special, const SpecialFolders& folders,
                           const SpecialsLibrary& library, int resolution, int magnification,
                           platform::ConsoleSink* console, const PsWriteFunction& write) {
    if (!FilterSpecial(special, folders, console) || !library.doSpecial)
        return;
    // The library opens the file from the program's current folder, which is not the
    // document's: a name relative to the document is handed over in full.
    if (IsGraphicsInclusion(special) && !folders.documentFolder.empty()) {
        if (const auto range = GraphicsFileName(special)) {
            const auto [from, to] = *range;
            std::string name = special.substr(from, to - from);
            if (!name.empty() && name.front() != '/') {
                std::string full = (std::filesystem::path(folders.documentFolder) / name).string();
                special.replace(from, to - from, full);
            }
        }
    }
    library.doSpecial(special, resolution, magnification, write);
}

}  // namespace quire::preview
