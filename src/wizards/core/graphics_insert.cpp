/*
 * Inserts a picture into a LaTeX document through a size dialog. The name is checked for
 * characters TeX cannot take, the picture is converted to EPS and PDF copies in a
 * converted_graphics folder next to the main file, the EPS bounding box is read, and an
 * \includegraphics command is built and wrapped for the chosen placement. InsertGraphic runs these
 * steps in order: CheckGraphicFileName, ConvertGraphic, ReadBoundingBox, the GraphicSizes setup
 * and env.showDialog. It then edits the main file's preamble (graphicx and \graphicspath) before
 * the command replaces the target's selection. Each converted name has a .src file with the
 * picture's recorded path. ConvertedName reads it to reuse or choose a name, and
 * PictureOfInclusion reads it to map a command back to its picture.
 */
#include "wizards/core/graphics_insert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <vector>

#include "platform/paths.h"
#include "specials/image_file.h"

namespace quire::wizards {

namespace fs = std::filesystem;
using platform::ForwardSlashes;
using platform::JoinPath;

namespace {

// Only these characters make HasTeXTroubleChars refuse a name; SuggestedFileName replaces a wider
// set once one of them is present.
constexpr std::string_view kTroubleChars = " {}#%~";

std::string Lower(std::string_view s) {
    return platform::ToLowerAscii(s);
}

std::string Trim(std::string s) {
    const auto notBlank = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notBlank));
    s.erase(std::find_if(s.rbegin(), s.rend(), notBlank).base(), s.end());
    return s;
}

std::string LineOf(const editor::TextBuffer& text, int line) {
    return text.GetTextRange(text.PositionFromLine(line), text.LineEndPosition(line));
}

// Removes trailing slashes but keeps a lone "/", and gives "." when the path has no folder part.
std::string FolderOf(const std::string& path) {
    std::string folder = platform::FolderPart(path);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder.empty() ? std::string(".") : folder;
}

// When fs::absolute fails, the given path is used instead. lexically_normal removes "." and ".."
// parts, so folders compare equal as strings.
std::string Absolute(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    return (ec ? fs::path(path) : p).lexically_normal().string();
}

// "folder/" with forward slashes, as \graphicspath wants its entries.
std::string PathEntry(std::string folder) {
    folder = ForwardSlashes(folder);
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// Overwrites an existing target; any filesystem error gives false.
bool CopyFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

}  // namespace

std::string GraphicsFileFilter() {
    const std::string l = kGraphicsPatterns;
    return "Graphics files (" + l + ")|" + l + "|All Files (*.*)|*.*||";
}

bool HasTeXTroubleChars(std::string_view text) {
    return text.find_first_of(kTroubleChars) != std::string_view::npos;
}

// A name with no trouble character comes back as it is, underscores included. Otherwise "my
// fig#1.eps" gives "my-fig-PND-1.eps", with '_' also turned into '-'.
std::string SuggestedFileName(std::string_view fileName) {
    if (!HasTeXTroubleChars(fileName))
        return std::string(fileName);
    std::string out;
    for (char c : fileName) {
        switch (c) {
            case ' ':
            case '_':
                out += '-';
                break;
            case '\\':
                out += "-BKS-";
                break;
            case '{':
                out += "-LBR-";
                break;
            case '}':
                out += "-RBR-";
                break;
            case '$':
                out += "-DOL-";
                break;
            case '&':
                out += "-AND-";
                break;
            case '#':
                out += "-PND-";
                break;
            case '^':
                out += "-HAT-";
                break;
            case '%':
                out += "-PCT-";
                break;
            case '~':
                out += "-TIL-";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Escapes a name for caption text, for example "a_b" gives "a\_b" and "~" gives "\~{}"; a name
// with nothing to escape is returned as it is.
std::string EscapeCaptionText(std::string_view name) {
    if (name.find_first_of(" \\{}$&#_%^~") == std::string_view::npos)
        return std::string(name);
    std::string out;
    for (char c : name) {
        switch (c) {
            case '\\':
                out += "$\\backslash$";
                break;
            case '{':
            case '}':
            case '$':
            case '&':
            case '#':
            case '_':
            case '%':
                out += '\\';
                out += c;
                break;
            case '^':
                out += "\\^{}";
                break;
            case '~':
                out += "\\~{}";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Units per inch, so 2 in gives 5.08 cm. Any other unit, "in" included, gives 1.
double UnitFactor(std::string_view unit) {
    if (unit == "cm")
        return 2.54;
    if (unit == "pt")
        return 72.27;
    if (unit == "pc")
        return 6.0225;
    if (unit == "bp")
        return 72.0;
    return 1.0;
}

// General format with `digits` significant digits; a failed conversion gives "0".
std::string FormatG(double value, int digits) {
    char buffer[64];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// Looks only at the first 300 lines, cut to 1024 characters. The first line whose four values
// parse wins, so "%%BoundingBox: (atend)" is skipped and the search goes on. The 1e9 bound keeps
// the int conversion in range; fractions are cut toward zero.
std::optional<BoundingBox> ReadBoundingBox(std::istream& eps) {
    static constexpr std::string_view kKey = "%%BoundingBox:";
    std::string line;
    for (int n = 0; n < 300 && std::getline(eps, line); ++n) {
        if (line.size() > 1024)
            line.resize(1024);
        if (line.compare(0, kKey.size(), kKey) != 0)
            continue;
        const char* p = line.data() + kKey.size();
        const char* end = line.data() + line.size();
        double v[4];
        int i = 0;
        for (; i < 4; ++i) {
            while (p < end && (*p == ' ' || *p == '\t'))
                ++p;
            if (p < end && *p == '+')
                ++p;
            auto [next, ec] = std::from_chars(p, end, v[i]);
            if (ec != std::errc() || !std::isfinite(v[i]) || std::fabs(v[i]) > 1e9)
                break;
            p = next;
        }
        if (i == 4)
            return BoundingBox{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
    }
    return std::nullopt;
}

void GraphicSizes::SetLimits(double pageWidth, double pageHeight, double picWidth,
                             double picHeight) {
    // The floors of 1 keep the aspect ratios and slider sums from dividing by zero.
    largestWidth = std::max(pageWidth, 1.0);
    largestHeight = std::max(pageHeight, 1.0);
    imageWidth = picWidth > 0 ? picWidth : 1;
    imageHeight = picHeight > 0 ? picHeight : 1;
}

// For a 4 x 3 picture on an 8 x 5 page, SetWidth(8) gives a height of 6, which is over 5. The
// height is held at 5 and the width becomes 5 * 4 / 3 = 6.67.
void GraphicSizes::SetWidth(double inches) {
    width = std::clamp(inches, smallest, largestWidth);
    if (!keepAspect)
        return;
    const double h = width * imageHeight / imageWidth;
    if (h > largestHeight) {
        height = largestHeight;
        width = std::clamp(height * imageWidth / imageHeight, smallest, largestWidth);
    } else {
        height = std::max(h, smallest);
    }
}

// Mirrors SetWidth: when the width the ratio asks for is too large, the width is held at the limit
// and the height is worked out again from it.
void GraphicSizes::SetHeight(double inches) {
    height = std::clamp(inches, smallest, largestHeight);
    if (!keepAspect)
        return;
    const double w = height * imageWidth / imageHeight;
    if (w > largestWidth) {
        width = largestWidth;
        height = std::clamp(width * imageHeight / imageWidth, smallest, largestHeight);
    } else {
        width = std::max(w, smallest);
    }
}

// Position 0 stands for smallest and 100 for the page limit.
int GraphicSizes::WidthSlider() const {
    return int(std::lround((width - smallest) * 100 / (largestWidth - smallest)));
}
int GraphicSizes::HeightSlider() const {
    return int(std::lround((height - smallest) * 100 / (largestHeight - smallest)));
}
// The inverse of the slider position: 50 gives the size halfway between smallest and the limit.
double GraphicSizes::WidthAt(int position) const {
    return smallest + (largestWidth - smallest) * position / 100.0;
}
double GraphicSizes::HeightAt(int position) const {
    return smallest + (largestHeight - smallest) * position / 100.0;
}

// Sizes are held in inches and converted for output, so a width of 2 in cm gives "width=5.08cm". A
// non-empty bbOption already ends with a comma.
std::string IncludeCommand(const std::string& bbOption, const GraphicState& state,
                           const std::string& file) {
    const double factor = UnitFactor(state.unit);
    return "\\includegraphics[" + bbOption + "width=" + FormatG(state.sizes.width * factor) +
           state.unit + ",height=" + FormatG(state.sizes.height * factor) + state.unit +
           (state.keepAspect ? ",keepaspectratio" : "") + "]{" + file + "}";
}

std::string WrapCommand(const std::string& command, const GraphicState& state,
                        const std::string& picturePath) {
    switch (state.placement) {
        case Placement::kInline:
            return command;
        case Placement::kLeft:
            return "\\leftline{" + command + "}\n";
        case Placement::kCenter:
            return "\\centerline{" + command + "}\n";
        case Placement::kRight:
            return "\\rightline{" + command + "}\n";
        case Placement::kFloating:
            break;
    }
    // Only the chosen placement letters go in, so with none the figure gets empty brackets.
    std::string letters;
    if (state.here)
        letters += 'h';
    if (state.top)
        letters += 't';
    if (state.bottom)
        letters += 'b';
    if (state.otherPage)
        letters += 'p';
    std::string out = "\n\\begin{figure}[" + letters +
                      "] % float placement: (h)ere, page (t)op, page (b)ottom, other (p)age\n"
                      "  \\centering\n";
    // The original file name is kept as a LaTeX comment in the figure.
    if (!state.useFullPath)
        out += "  % file name: " + picturePath + "\n";
    out += "  " + command + "\n  \\caption{" + state.caption + "}\n  \\label{" + state.label +
           "}\n\\end{figure}\n\n";
    return out;
}

// Returns the first line where `what` appears before any '%'. For "\begin" only \begin{document},
// with optional spaces, counts, and it must start at the first "\begin" on the line. maxLines of 0
// or less searches the whole text; -1 means not found.
int FindPreambleLine(const editor::TextBuffer& text, std::string_view what, int maxLines) {
    static const std::regex kBeginDocument(
        "[\\]begin[[:space:]]*[{][[:space:]]*document[[:space:]]*[}]", std::regex::extended);
    const int count = maxLines > 0 ? std::min(maxLines, text.LineCount()) : text.LineCount();
    const bool isBegin = what == "\\begin";
    for (int line = 0; line < count; ++line) {
        const std::string s = LineOf(text, line);
        const size_t at = s.find(what);
        if (at == std::string::npos || s.find('%') < at)
            continue;
        if (isBegin) {
            std::smatch m;
            const std::string rest = s.substr(at);
            if (!std::regex_search(rest, m, kBeginDocument) || m.position(0) != 0)
                continue;
        }
        return line;
    }
    return -1;
}

std::optional<std::pair<int, std::string>> FindPackage(const editor::TextBuffer& text,
                                                       std::string_view package) {
    static constexpr std::string_view kUse = "\\usepackage";
    const int count = std::min(100, text.LineCount());
    for (int line = 0; line < count; ++line) {
        const std::string s = LineOf(text, line);
        const size_t at = s.find(kUse);
        if (at == std::string::npos || s.find('%') < at)
            continue;
        std::string rest;
        for (char c : s.substr(at + kUse.size())) {
            if (c == ' ' || c == '\t')
                continue;
            rest += c;
            if (c == '}')
                break;
        }
        std::string options;
        size_t p = 0;
        if (!rest.empty() && rest[0] == '[') {
            const size_t close = rest.find(']');
            if (close == std::string::npos)
                continue;
            options = rest.substr(1, close - 1);
            p = close + 1;
        }
        if (p >= rest.size() || rest[p] != '{' || rest.back() != '}')
            continue;
        const std::string names = rest.substr(p + 1, rest.size() - p - 2);
        size_t start = 0;
        // `<=` also checks the empty name after a trailing comma.
        while (start <= names.size()) {
            size_t comma = names.find(',', start);
            if (comma == std::string::npos)
                comma = names.size();
            if (std::string_view(names).substr(start, comma - start) == package)
                return std::make_pair(text.PositionFromLine(line), options);
            start = comma + 1;
        }
    }
    return std::nullopt;
}

bool HasPreamble(const editor::TextBuffer& text) {
    return FindPreambleLine(text, "\\documentclass") >= 0 && FindPreambleLine(text, "\\begin") >= 0;
}

// A line already found anywhere counts as done, with no change. Otherwise the line goes just above
// \begin{document}, and a selection at or after that point moves down by the inserted length.
bool InsertPreambleLine(editor::TextBuffer& text, const std::string& line) {
    if (FindPreambleLine(text, line) >= 0)
        return true;
    const int begin = FindPreambleLine(text, "\\begin");
    if (begin < 0)
        return false;
    const int at = text.PositionFromLine(begin);
    int start = text.SelectionStart(), end = text.SelectionEnd();
    const int added = int(line.size()) + 1;
    text.InsertText(at, line + "\n");
    if (start >= at)
        start += added;
    if (end >= at)
        end += added;
    text.SetSelection(start, end);
    return true;
}

// When no \graphicspath exists, a new one is inserted above \begin{document}. Otherwise its
// entries are read, up to 100 lines on, and the command is rewritten with the new entry added.
// kPresent means the entry was already there; kUnreadable means the command could not be parsed
// and nothing was changed.
GraphicsPathEdit AddGraphicsPath(editor::TextBuffer& text, const std::string& folder) {
    const std::string entry = PathEntry(folder);
    const int first = FindPreambleLine(text, "\\graphicspath{");
    if (first < 0) {
        InsertPreambleLine(text, "\\graphicspath{{" + entry + "}}");
        return GraphicsPathEdit::kAdded;
    }
    // Collect the brace groups inside the command's outer braces.
    std::vector<std::string> entries;
    int depth = 0;
    bool started = false, closed = false;
    std::string current;
    int line = first;
    const int startPos =
        text.PositionFromLine(first) + int(LineOf(text, first).find("\\graphicspath{"));
    int endPos = -1;
    for (; line < text.LineCount() && line < first + 100 && !closed; ++line) {
        std::string s = LineOf(text, line);
        // A line starting with \begin before the closing brace means the command cannot be read.
        if (line > first && Trim(s).rfind("\\begin", 0) == 0)
            return GraphicsPathEdit::kUnreadable;
        // \graphicspath{ is 14 characters long, so +13 lands on its '{', which the loop counts as
        // depth 1.
        size_t from = line == first ? s.find("\\graphicspath{") + 13 : 0;
        for (size_t i = from; i < s.size(); ++i) {
            const char c = s[i];
            if (c == '%')
                break;
            if (c == '{') {
                ++depth;
                started = true;
                // Depth 1 is the command's own braces and depth 2 one entry. Deeper braces are
                // kept as part of the entry's text.
                if (depth == 2)
                    current.clear();
                else if (depth > 2)
                    current += c;
            } else if (c == '}') {
                if (depth == 2)
                    entries.push_back(current);
                else if (depth > 2)
                    current += c;
                --depth;
                if (started && depth == 0) {
                    closed = true;
                    endPos = text.PositionFromLine(line) + int(i) + 1;
                    break;
                }
            } else if (depth >= 2) {
                current += c;
            }
        }
    }
    if (!closed)
        return GraphicsPathEdit::kUnreadable;
    // Existing entries are compared as written with the new entry, which PathEntry has already
    // given a trailing slash.
    for (const auto& e : entries)
        if (e == entry)
            return GraphicsPathEdit::kPresent;
    entries.push_back(entry);
    std::string block = "\\graphicspath{%\n";
    // Every entry is written again through PathEntry, one per line, each ending in a '%' comment.
    for (const auto& e : entries)
        block += "    {" + PathEntry(e) + "}% inserted by Quire\n";
    block += "}";
    // The old command's line end stays, so the block ends with "}\n".
    int start = text.SelectionStart(), end = text.SelectionEnd();
    // Only a selection at or after the old command's end moves; one inside the command stays where
    // it was.
    const int delta = int(block.size()) - (endPos - startPos);
    text.DeleteRange(startPos, endPos - startPos);
    text.InsertText(startPos, block);
    if (start >= endPos)
        start += delta;
    if (end >= endPos)
        end += delta;
    text.SetSelection(start, end);
    return GraphicsPathEdit::kAdded;
}

// Compares the normalized absolute paths part by part. True only when path has at least one part
// beyond folder, so "/a/b/c.png" is below "/a/b" but "/a/b" is not below itself.
bool IsBelowFolder(const std::string& path, const std::string& folder) {
    const fs::path p = fs::path(Absolute(path));
    const fs::path f = fs::path(Absolute(folder));
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        // A trailing slash leaves an empty last part, which is skipped so "/a/b/" acts like
        // "/a/b".
        if (fi->empty() && std::next(fi) == f.end())
            break;  // a trailing separator
        if (pi == p.end() || *pi != *fi)
            return false;
    }
    return pi != p.end();
}

// With the main folder /doc, /doc/img/p.png is recorded as "img/p.png"; a picture outside it keeps
// its absolute path, written with forward slashes.
std::string RecordedPath(const std::string& picture, const std::string& mainFolder) {
    if (IsBelowFolder(picture, mainFolder))
        return ForwardSlashes(
            fs::path(Absolute(picture)).lexically_relative(Absolute(mainFolder)).string());
    return ForwardSlashes(Absolute(picture));
}

// Tries stem, then stem-1, stem-2 and so on. A name is taken when its .src file is missing or
// unreadable, or when its first line equals this picture's recorded path. So a picture keeps its
// earlier name, and another picture with the same stem gets a suffix.
std::string ConvertedName(const std::string& convertedFolder, const std::string& picture,
                          const std::string& mainFolder) {
    const std::string stem = platform::StripExtension(platform::FileNamePart(picture));
    const std::string recorded = RecordedPath(picture, mainFolder);
    for (int n = 0;; ++n) {
        const std::string name = n == 0 ? stem : stem + "-" + std::to_string(n);
        std::ifstream in(JoinPath(convertedFolder, name + ".src"));
        std::string line;
        if (!in || !std::getline(in, line))
            return name;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (ForwardSlashes(line) == recorded)
            return name;
    }
}

std::optional<ConvertedGraphic> ConvertGraphic(const std::string& picture,
                                               const std::string& mainFolder,
                                               typeset::GraphicsConverter& converter,
                                               platform::ConsoleSink& console) {
    const std::string folder = JoinPath(mainFolder, "converted_graphics");
    if (!platform::IsFolder(folder) && !platform::CreateFolders(folder)) {
        console.Write("Could not create " + folder + "\n");
        return std::nullopt;
    }
    const std::string ext = Lower(platform::Extension(picture));
    const std::string stem = platform::StripExtension(platform::FileNamePart(picture));
    ConvertedGraphic out;
    out.name = ConvertedName(folder, picture, mainFolder);
    // renamed is true when a suffix was needed; callers then reach the picture only through the
    // copies.
    out.renamed = out.name != stem;
    const std::string eps = JoinPath(folder, out.name + ".eps");
    const std::string pdf = JoinPath(folder, out.name + ".pdf");
    bool ok = true;
    // EPS and PS are used in place unless renamed, in which case they are copied under the new
    // name; a PDF is always made.
    if (ext == "eps" || ext == "ps") {
        out.eps = picture;
        // A renamed copy must be found under its new name by latex too.
        if (out.renamed) {
            ok = CopyFile(picture, eps);
            out.eps = eps;
        }
        ok = ok && converter.ConvertToPdf(picture, pdf);
        if (ok)
            console.Write("Converted EPS to PDF for DVI/PDF compatibility\n");
    } else if (ext == "pdf") {
        // From a PDF an EPS is made for latex. A renamed PDF is also copied under the new name.
        out.eps = eps;
        ok = converter.ConvertToEps(picture, eps);
        if (ok && out.renamed)
            ok = CopyFile(picture, pdf);
        if (ok)
            console.Write("Converted PDF to EPS for DVI/PDF compatibility\n");
    } else {
        out.eps = eps;
        ok = converter.ConvertBitmap(picture, eps);
        // pdfTeX reads JPEG and PNG itself, but only under the picture's own name.
        if (ok && ((ext != "jpg" && ext != "png") || out.renamed)) {
            ok = converter.ConvertToPdf(eps, pdf);
            if (ok)
                console.Write("Converted graphic to PDF for DVI/PDF compatibility\n");
        }
    }
    if (!ok) {
        console.Write("Could not convert " + picture + "\n");
        return std::nullopt;
    }
    // The .src file is written only after the conversions succeed; it is what lets ConvertedName
    // reuse this name next time.
    if (!platform::ReplaceFileContents(JoinPath(folder, out.name + ".src"),
                                       RecordedPath(picture, mainFolder) + "\n")) {
        console.Write("Could not write " + JoinPath(folder, out.name + ".src") + "\n");
        return std::nullopt;
    }
    return out;
}

// Keeps asking until the path has no trouble character, lies below the main folder, or has a clean
// name and sits directly in the main folder. Returns empty on No, on a cancelled dialog, or when
// the copy fails. Otherwise it returns the path to use, copying the picture there when it changed.
std::string CheckGraphicFileName(const std::string& picture, const std::string& mainFolder,
                                 platform::Prompter& prompter) {
    std::string path = picture;
    for (;;) {
        const std::string name = platform::FileNamePart(path);
        if (!HasTeXTroubleChars(path) || IsBelowFolder(path, mainFolder) ||
            (!HasTeXTroubleChars(name) &&
             Absolute(FolderOf(path)) == Absolute(FolderOf(JoinPath(mainFolder, "x")))))
            break;
        const std::string suggested = SuggestedFileName(name);
        const int answer = prompter.MessageBox(
            "The graphics file name will not work with TeX\n\n   " + path +
                "\n\n(the file name contains a space or another character that will confuse "
                "TeX).\n\nChoose Yes to copy the file to a new directory or rename the "
                "file.\nSuggested name: " +
                suggested,
            "Quire", platform::Buttons::YesNo, platform::Icon::Warning);
        if (answer != platform::kYes)
            return {};
        auto chosen = prompter.SaveFileDialog(
            {"Choose new graphics file location or name", mainFolder, suggested, ""});
        if (!chosen || chosen->empty())
            return {};
        path = *chosen;
    }
    if (path != picture && !CopyFile(picture, path))
        return {};
    return path;
}

bool InsertGraphic(editor::TextBuffer& target, const std::string& picturePath,
                   const std::optional<editor::GraphicInclusion>& prefill, GraphicsWizardEnv& env) {
    // Every path is worked out from the main folder; the process's folder is never changed.
    const std::string mainFolder = FolderOf(Absolute(env.mainFile));
    const std::string picture = CheckGraphicFileName(picturePath, mainFolder, env.prompter);
    if (picture.empty())
        return false;
    auto converted = ConvertGraphic(picture, mainFolder, env.converter, env.console);
    if (!converted)
        return false;

    std::ifstream epsIn(converted->eps, std::ios::binary);
    std::optional<BoundingBox> box = ReadBoundingBox(epsIn);
    if (!box) {
        std::error_code ec;
        const auto size = fs::file_size(converted->eps, ec);
        // The file size is shown only to help diagnose the missing box; it shows 0 when the size
        // cannot be read.
        env.console.Write("** Bounding box not found for " + converted->eps +
                          ", size = " + std::to_string(ec ? 0 : size) + "\n");
    }
    if (!box || box->Width() == 0 || box->Height() == 0) {
        env.console.Write("Could not find valid bounding box\n");
        return false;
    }

    const std::string ext = Lower(platform::Extension(picture));
    const bool vector = ext == "eps" || ext == "ps" || ext == "pdf";
    GraphicState state;
    state.picture = picture;
    state.bitmap = !vector;
    double imageW = box->Width(), imageH = box->Height();
    if (!vector) {
        specials::ImageData image;
        if (specials::ReadImageFile(picture, false, image) != specials::ImageStatus::kOk ||
            image.width <= 0 || image.height <= 0) {
            env.prompter.MessageBox("Unknown graphics format", "Quire", platform::Buttons::Ok,
                                    platform::Icon::Error);
            return false;
        }
        imageW = image.width;
        imageH = image.height;
    }
    // The bb option is given for vector files and for bitmaps other than JPEG and PNG; pdfTeX
    // reads JPEG and PNG sizes itself.
    std::string bb;
    if (vector || (ext != "jpg" && ext != "png"))
        bb = "bb=" + std::to_string(box->llx) + " " + std::to_string(box->lly) + " " +
             std::to_string(box->urx) + " " + std::to_string(box->ury) + ",";

    state.unit = env.cmUnits ? "cm" : "in";
    // Page sizes come in the user's units and are turned into inches, which is what GraphicSizes
    // works in.
    const double toInches = env.cmUnits ? 1 / 2.54 : 1.0;
    const double pageW = env.pageWidth * toInches, pageH = env.pageHeight * toInches;
    state.keepAspect = true;
    state.resolution = 100;
    state.caption = "Caption for " + EscapeCaptionText(converted->name);
    state.label = "fig:" + SuggestedFileName(converted->name);
    state.pathLabel = RecordedPath(picture, mainFolder);
    const double f = UnitFactor(state.unit);
    if (vector) {
        // Bounding box values are points, so a 144 x 72 box gives 2 x 1 in. imageW and imageH are
        // scaled by 100, which leaves the ratio used by the size code unchanged.
        const double w = box->Width() / 72.0, h = box->Height() / 72.0;
        state.info = "Original image is " + FormatG(w * f) + state.unit + " by " + FormatG(h * f) +
                     state.unit + ", Page is " + FormatG(pageW * f) + state.unit + " by " +
                     FormatG(pageH * f) + state.unit;
        imageW = w * 100;
        imageH = h * 100;
    } else {
        state.info = "Image is " + std::to_string(int(imageW)) + "px by " +
                     std::to_string(int(imageH)) + "px, Page is " + FormatG(pageW * f) +
                     state.unit + " by " + FormatG(pageH * f) + state.unit;
    }
    state.sizes.SetLimits(pageW, pageH, imageW, imageH);
    state.sizes.keepAspect = true;
    // When editing, aspect keeping is off while both saved sizes are applied, so the second does
    // not change the first. A value from_chars cannot parse stays 0 and is clamped to smallest.
    if (prefill && !prefill->width.empty()) {
        // Editing: the command's own sizes, placed where the command stands.
        state.editing = true;
        state.placement = Placement::kInline;
        state.keepAspect = prefill->keepAspectRatio;
        state.sizes.keepAspect = false;
        double w = 0, h = 0;
        std::from_chars(prefill->width.data(), prefill->width.data() + prefill->width.size(), w);
        std::from_chars(prefill->height.data(), prefill->height.data() + prefill->height.size(), h);
        if (!prefill->widthUnit.empty())
            state.unit = prefill->widthUnit;
        state.sizes.SetWidth(w / UnitFactor(prefill->widthUnit));
        state.sizes.SetHeight(h / UnitFactor(prefill->heightUnit));
        state.sizes.keepAspect = state.keepAspect;
    } else {
        // A new picture starts at two thirds of the page width, with the height following the
        // aspect ratio.
        state.sizes.SetWidth(state.sizes.largestWidth * 2 / 3);
    }
    // The dialog may change state; a missing dialog or a cancel returns false with nothing
    // written.
    if (!env.showDialog || !env.showDialog(state))
        return false;

    editor::TextBuffer* main = env.mainText ? env.mainText() : nullptr;
    // Preamble edits go to the main file, which may be a different buffer from target.
    if (!main || !HasPreamble(*main)) {
        env.prompter.MessageBox("Could not access LaTeX preamble in main file.", "Quire",
                                platform::Buttons::Ok, platform::Icon::Error);
        if (env.restoreView)
            env.restoreView();
        return false;
    }
    if (!FindPackage(*main, "graphicx"))
        InsertPreambleLine(*main, "\\usepackage{graphicx}");
    // converted_graphics is always added. The picture's own folder is added only when the picture
    // was not renamed and lies outside the main folder itself, and as a relative path when it is
    // below it.
    bool unreadable = AddGraphicsPath(*main, "converted_graphics") == GraphicsPathEdit::kUnreadable;
    const std::string pictureFolder = FolderOf(Absolute(picture));
    if (!converted->renamed) {
        if (IsBelowFolder(picture, mainFolder) && pictureFolder != mainFolder)
            unreadable |= AddGraphicsPath(*main, RecordedPath(pictureFolder, mainFolder)) ==
                          GraphicsPathEdit::kUnreadable;
        else if (pictureFolder != mainFolder)
            unreadable |= AddGraphicsPath(*main, ForwardSlashes(pictureFolder)) ==
                          GraphicsPathEdit::kUnreadable;
    }
    if (unreadable)
        env.prompter.MessageBox(kGraphicsPathUnreadable, "Quire", platform::Buttons::Ok,
                                platform::Icon::Warning);
    if (main != &target && env.restoreView)
        env.restoreView();

    // A renamed picture is reached through its copies, never through its own name.
    const std::string file = state.useFullPath && !converted->renamed
                                 ? RecordedPath(picture, mainFolder)
                                 : converted->name;
    // The recorded path is passed for the figure's file-name comment.
    const std::string text =
        WrapCommand(IncludeCommand(bb, state, file), state, RecordedPath(picture, mainFolder));
    target.ReplaceSelection(text);
    return true;
}

// Looks in this order: the picture recorded in the stem's .src file, if it still exists; then the
// file as given, when it has an extension; then the file with each listed extension. Empty when
// nothing is found.
std::string PictureOfInclusion(const std::string& file, const std::string& mainFile) {
    const std::string mainFolder = FolderOf(Absolute(mainFile));
    const std::string stem = platform::StripExtension(platform::FileNamePart(file));
    std::ifstream in(JoinPath(JoinPath(mainFolder, "converted_graphics"), stem + ".src"));
    std::string line;
    if (in && std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        std::string picture = platform::IsAbsolutePath(line) ? line : JoinPath(mainFolder, line);
        if (platform::PathExists(picture))
            return picture;
    }
    const std::string base = platform::IsAbsolutePath(file) ? file : JoinPath(mainFolder, file);
    if (!platform::Extension(file).empty() && platform::PathExists(base))
        return base;
    for (const char* e : {".eps", ".ps", ".pdf", ".png", ".jpg", ".gif", ".bmp", ".tif"})
        if (platform::PathExists(base + e))
            return base + e;
    return {};
}

}  // namespace quire::wizards
