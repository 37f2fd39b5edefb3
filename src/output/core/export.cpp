/*
 * Exports a previewed document by streaming its PostScript either into a file or into a
 * Ghostscript process, and converts single files through Ghostscript or the image writer. The
 * PostScript, PDF, Illustrator and bitmap exports write to a mkstemp sibling of the target, which
 * ReplaceWith renames over the target only after success, so a failure removes the partial file
 * and leaves the old target. PageStarts reports progress and can cancel, WaitForInterpreter drains
 * a child's output until it ends or must be stopped, and ExportTemplate makes each run use a
 * Ghostscript command. The EPS and Illustrator exports start from a one-page dvips EPS that is
 * removed after use.
 */
#include "output/core/export.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/temp_files.h"
#include "specials/image_file.h"
#include "specials/image_output.h"

namespace quire::output {

namespace fs = std::filesystem;

namespace {

// Resolution of the PostScript the PDF and the PostScript export are made from (the one the
// preview's dvips run uses).
constexpr int kPdfResolution = 300;
// An interpreter run that neither ends nor writes for this long is given up.
constexpr int kIdleLimitSeconds = 600;

// Messages go only to the PostScript environment's console; with none set they are dropped.
void Say(const ExportEnvironment& env, const std::string& text) {
    if (env.postScript.console)
        env.postScript.console->Write(text);
}

// Before each exported page: the progress (which may cancel) and, for a DVI document whose
// page comments the streaming leaves out, a page comment of its own, so that the exported
// PostScript still has its pages marked for readers that go by them.
preview::PageStartFunction PageStarts(preview::CBaseDoc& doc, int total,
                                      const ExportEnvironment& env,
                                      const preview::PsWriteFunction& write, bool& cancelled) {
    // doc, env and cancelled are captured by reference, so all three must outlive the StreamPages
    // call that runs this; write is captured by value.
    return [&doc, total, &env, write, &cancelled](int ordinal, int page) {
        // Progress is told the 0-based ordinal before that page, e.g. (0, 3) before the first of
        // three pages; a false answer sets the flag and returns false to StreamPages.
        if (env.progress && !env.progress(ordinal, total)) {
            cancelled = true;
            return false;
        }
        // Only document type 0 gets a page comment; other types pass without writing one.
        if (doc.DocumentType() != 0)
            return true;
        // TeX page number first, then the 1-based ordinal, e.g. "%%Page: 7 1" when the first
        // exported page is TeX page 7; a failed write returns false.
        return write("%%Page: " + std::to_string(doc.GetTeXPageNumber(page)) + " " +
                     std::to_string(ordinal + 1) + "\n");
    };
}

// Used as the working folder of child processes; a bare file name gives an empty string.
std::string Folder(const std::string& path) {
    return fs::path(path).parent_path().string();
}

// Reads what a running interpreter says into sink until it ends; false when it had to be
// stopped (cancelled, or silent and idle for too long).
bool WaitForInterpreter(platform::PipeProcess& process, platform::ConsoleSink* sink,
                        const std::function<bool()>& cancelled, std::string* output = nullptr) {
    // The idle clock restarts at every read that returns text, so only silence counts toward the
    // limit.
    auto last = std::chrono::steady_clock::now();
    while (true) {
        const bool running = process.IsRunning();
        std::string text = process.ReadAvailable();
        if (!text.empty()) {
            last = std::chrono::steady_clock::now();
            if (output)
                *output += text;
            else if (sink)
                sink->Write(text);
        }
        // Running is sampled before reading, so output written just before exit is still read; the
        // loop ends only when the process had stopped and nothing more came.
        if (!running && text.empty())
            return true;
        // An empty cancelled function is never called, so the callers passing {} can stop only on
        // the idle limit.
        if ((cancelled && cancelled()) ||
            std::chrono::steady_clock::now() - last > std::chrono::seconds(kIdleLimitSeconds)) {
            process.Terminate();
            return false;
        }
        // Sleeps only when nothing was read, so a busy interpreter is drained without pauses.
        if (text.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The interpreter's command template for the exports (the program's own Ghostscript unless
// another is chosen).
std::string ExportTemplate(const preview::PostScriptEnvironment& env) {
    // A copy is changed so the caller's environment keeps its psRender value; any value below 1 is
    // raised to 1.
    preview::PostScriptEnvironment ghostscript = env;
    if (ghostscript.psRender < 1)
        ghostscript.psRender = 1;
    return preview::GhostscriptTemplate(ghostscript);
}

// The permissions a file made by the user would get: those of the file it replaces, else
// read-write for everyone the user's umask allows (the temporary file was made private).
mode_t NewFileMode(const std::string& target) {
    struct stat st {};
    // Only the permission bits, setuid, setgid and sticky included, are kept from the file being
    // replaced.
    if (::stat(target.c_str(), &st) == 0)
        return st.st_mode & 07777;
    // 022 is the fallback when /proc/self/status cannot be read or has no Umask line; the value
    // after "Umask:" is parsed as octal, e.g. 0002 gives 0664.
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0)
            mask = mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 0666 & ~mask;
}

// Replaces target by a finished temporary file of the same folder.
bool ReplaceWith(const std::string& temporary, const std::string& target) {
    ::chmod(temporary.c_str(), NewFileMode(target));
    // A chmod failure is ignored; a failed rename removes the temporary file.
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec)
        fs::remove(temporary, ec);
    return !ec;
}

// A new file beside target for writing it completely before it takes target's place.
std::string SiblingTemporary(const std::string& target) {
    // mkstemp replaces the six X's, giving a name like "out.pdf.partA1b2C3" in the target's
    // folder, so the final rename stays on the same file system.
    std::string pattern = target + ".partXXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        return {};
    // Only the name is returned; the empty file stays and is opened again by name, and an empty
    // string means none could be made.
    close(fd);
    return pattern;
}

// Runs source through the given Ghostscript output device in source's folder, writing target
// directly and forwarding messages to the console.
bool RunConversion(const std::string& source, const std::string& target, const char* device,
                   const preview::PostScriptEnvironment& env) {
    preview::GhostscriptFields fields;
    fields.geometry = false;
    fields.device = device;
    // Percent signs of the target are doubled so OutputFile takes the name literally.
    fields.output = GhostscriptFileName(target);
    std::vector<std::string> argv =
        preview::GhostscriptArguments(ExportTemplate(env), fields, {source});
    platform::PipeProcess process;
    // Fails without running anything when no arguments come back or the process cannot start.
    if (argv.empty() || !process.StartArgs(argv, Folder(source)))
        return false;
    platform::ForwardingConsole sink(env.console);
    // Whether the wait was stopped is not checked; the exit code and the target's size decide the
    // result.
    WaitForInterpreter(process, &sink, {});
    std::error_code ec;
    // A zero-length target counts as failure, and on failure the target, written in place, is
    // deleted.
    const bool ok = process.ExitCode() == 0 && fs::file_size(target, ec) > 0 && !ec;
    if (!ok)
        fs::remove(target, ec);
    return ok;
}

}  // namespace

std::vector<int> SelectedPages(PageChoice choice, int current, int from, int to, int pageCount) {
    std::vector<int> pages;
    // No pages for an empty document, whatever the choice.
    if (pageCount <= 0)
        return pages;
    switch (choice) {
        case PageChoice::kAll:
            for (int p = 0; p < pageCount; ++p)
                pages.push_back(p);
            break;
        case PageChoice::kCurrent:
            // current is already 0-based and is clamped, e.g. 9 in a 5-page document gives page 4.
            pages.push_back(std::clamp(current, 0, pageCount - 1));
            break;
        case PageChoice::kRange: {
            // Range ends are 1-based: from 8 to 3 in a 5-page document swaps to 3..8, clamps to
            // 3..5 and returns 2, 3, 4; two ends past the last page give just the last page.
            if (from > to)
                std::swap(from, to);
            from = std::clamp(from, 1, pageCount);
            to = std::clamp(to, 1, pageCount);
            for (int p = from; p <= to; ++p)
                pages.push_back(p - 1);
            break;
        }
    }
    return pages;
}

std::string EscapePdfText(std::string_view text) {
    std::string out;
    // Byte by byte, other bytes pass unchanged, so "a(b)" becomes "a\(b\)".
    for (char c : text) {
        if (c == '\\' || c == '(' || c == ')')
            out += '\\';
        out += c;
    }
    return out;
}

std::string PdfDateText(const std::tm& t) {
    // Hours 0 and 12 both print as 12, e.g. tm_hour 0 gives "12 ... AM" and 13 gives "1 ... PM".
    const int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    char text[64];
    // tm_mon is 0-based and tm_year counts from 1900, hence the +1 and +1900.
    std::snprintf(text, sizeof text, "%d/%d/%d %d:%02d:%02d %s", t.tm_mon + 1, t.tm_mday,
                  t.tm_year + 1900, hour12, t.tm_min, t.tm_sec, t.tm_hour < 12 ? "AM" : "PM");
    return text;
}

std::string DocInfoMark(const PdfInfo& info, const std::string& date, const std::string& version) {
    // The five user fields are escaped but the date is put in as given; the producer is "Quire"
    // followed by the version.
    return " [  /Title (" + EscapePdfText(info.title) + ")  /Subject (" +
           EscapePdfText(info.subject) + ")  /Keywords (" + EscapePdfText(info.keywords) +
           ")  /Author (" + EscapePdfText(info.author) + ")  /Creator (" +
           EscapePdfText(info.creator) + ")  /CreationDate (" + date + ")  /Producer (Quire " +
           version + ")  /DOCINFO pdfmark";
}

std::pair<std::string, std::string> CreatorAndTitle(std::istream& in) {
    std::string creator, title, line;
    // Only the first 30 lines are read, and a later comment of the same kind replaces an earlier
    // one.
    for (int n = 0; n < 30 && std::getline(in, line); ++n) {
        // getline drops the '\n' but not the '\r' of CRLF lines, which is stripped here.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        // The substr offsets skip each prefix, including the space after the colon.
        if (line.rfind("%%Creator: ", 0) == 0)
            creator = line.substr(11);
        else if (line.rfind("%%Title: ", 0) == 0)
            title = line.substr(9);
    }
    return {creator, title};
}

bool WaitUntilWritable(const std::string& path, int tries, int pauseMs) {
    for (int i = 0; i < tries; ++i) {
        // Existence is recorded first so that a file this test creates is removed again.
        const bool existed = platform::PathExists(path);
        // Opened for writing without truncation: the test changes nothing.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            if (!existed)
                unlink(path.c_str());
            return true;
        }
        // No pause after the last try, so a failure takes (tries - 1) x pauseMs, e.g. 900 ms with
        // the defaults; tries of 0 or less fail at once.
        if (i + 1 < tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return false;
}

std::string GhostscriptFileName(std::string_view path) {
    std::string out;
    for (char c : path) {
        out += c;
        // Doubling makes e.g. "a%d.pdf" into "a%%d.pdf".
        if (c == '%')
            out += '%';
    }
    return out;
}

bool ExportPostScript(preview::CBaseDoc& doc, const std::vector<int>& pages,
                      const std::string& target, const ExportEnvironment& env) {
    // An empty temporary name leaves out unopened, so both failures get the same message.
    const std::string temporary = SiblingTemporary(target);
    std::ofstream out;
    if (!temporary.empty())
        out.open(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
        if (!temporary.empty())
            std::remove(temporary.c_str());
        Say(env, "Could not open file for writing: " + target);
        return false;
    }
    bool cancelled = false;
    // Each write returns the stream's state after writing.
    const preview::PsWriteFunction write = [&out](std::string_view bytes) {
        out.write(bytes.data(), std::streamsize(bytes.size()));
        return bool(out);
    };
    // The page comments from PageStarts go through the same write function, so they land in order
    // with the page bytes.
    const bool ok = doc.StreamPages(pages, write, false, kPdfResolution,
                                    PageStarts(doc, int(pages.size()), env, write, cancelled));
    out.close();
    // A cancel removes the temporary without a message; a stream or write failure reports the
    // target.
    if (!ok || !out || cancelled) {
        std::remove(temporary.c_str());
        if (!cancelled)
            Say(env, "Could not open file for writing: " + target);
        return false;
    }
    return ReplaceWith(temporary, target);
}

// page is used as given, e.g. "/d/book.dvi", 3, "eps" gives "/d/book_page3.eps".
std::string PageFileName(const std::string& documentPath, int page, const std::string& extension) {
    fs::path p(documentPath);
    return (p.parent_path() /
            (p.stem().string() + "_page" + std::to_string(page) + "." + extension))
        .string();
}

namespace {

// The EPS of one page through dvips: a temporary file, "" on failure.
std::string OnePageEps(const std::string& dviPath, int page, int pageCount,
                       std::pair<int, int> size, const ExportEnvironment& env) {
    // Without a dvips function no EPS can be made, and the empty name makes both callers fail.
    if (!env.postScript.makePostScript)
        return {};
    // dvips counts "=" pages from 1, so 0-based page 0 becomes "-p =1"; -n1 limits it to one page
    // and -E asks for EPS.
    const std::string options = "-E -n1 -p =" + std::to_string(page + 1);
    return env.postScript.makePostScript(dviPath, options, false, size.first, size.second,
                                         pageCount);
}

}  // namespace

bool ExportEps(const std::string& dviPath, int page, int pageCount, std::pair<int, int> size,
               const std::string& target, const ExportEnvironment& env) {
    const std::string eps = OnePageEps(dviPath, page, pageCount, size, env);
    if (eps.empty())
        return false;
    // The copy takes the private mode of dvips's temporary file: give it a user's file's.
    const mode_t mode = NewFileMode(target);
    std::error_code ec;
    // The copy writes target directly rather than through a temporary.
    fs::copy_file(eps, target, fs::copy_options::overwrite_existing, ec);
    // The dvips file is deleted whether or not the copy worked; its name still appears in the
    // warning.
    fs::remove(eps);
    if (!ec)
        ::chmod(target.c_str(), mode);
    if (ec) {
        Say(env, "Warning: could not copy '" + eps + "' to '" + target + "'\n");
        return false;
    }
    return true;
}

std::string IllustratorDistiller() {
    // The job redefines fill, eofill, show and showpage so painting is printed as m, l, c and h
    // lines ending in "f", inside an EPS header with a fixed 612 by 792 box; eofill is treated as
    // fill. Text is printed as its glyph outlines from charpath, taken at 100 times device scale
    // and divided back by bmc_pt, and then shown normally.
    return R"PS(/BD { bind def } bind def
/bmcscale 100.0 def
/bmcscaling false def
/bmc_nl { (\n) print } BD
/bmc_num { =string cvs print ( ) print } BD
% A user-space point printed in device space (divided by the scale while it is in force).
/bmc_pt {
  transform
  bmcscaling { bmcscale div exch bmcscale div exch } if
  exch bmc_num bmc_num
} BD
/bmc_printpath {
  { bmc_pt (m) print bmc_nl }
  { bmc_pt (l) print bmc_nl }
  { 6 -2 roll bmc_pt 4 -2 roll bmc_pt bmc_pt (c) print bmc_nl }
  { (h) print bmc_nl }
  pathforall
} BD
(%!PS-Adobe-3.0 EPSF-3.0) print bmc_nl
(%%Creator: Quire AI distiller 5.0) print bmc_nl
(%%BoundingBox: 0 0 612 792) print bmc_nl
(%%EndComments) print bmc_nl
(%%BeginProlog) print bmc_nl
(/m {moveto} def /l {lineto} def /c {curveto} def /h {closepath} def) print bmc_nl
(/F {fill} def /f {closepath fill} def) print bmc_nl
(/u {} def /U {} def /*u {} def /*U {} def) print bmc_nl
(%%EndProlog) print bmc_nl
(%%BeginSetup) print bmc_nl
(%%EndSetup) print bmc_nl
initmatrix
/bmc_realshow /show load def
/fill { closepath bmc_printpath (f) print bmc_nl newpath } BD
/eofill { fill } BD
/show {
  /bmc_string exch def
  currentpoint transform /bmc_dy exch def /bmc_dx exch def
  gsave
    % The outline is taken with device space scaled up, for precision.
    matrix currentmatrix [bmcscale 0 0 bmcscale 0 0] matrix concatmatrix setmatrix
    newpath bmc_dx bmcscale mul bmc_dy bmcscale mul itransform moveto
    /bmcscaling true def
    bmc_string false charpath
    matrix currentmatrix [bmcscale 0 0 bmcscale 0 0] matrix invertmatrix
    matrix concatmatrix setmatrix
    /bmcscaling false def
    closepath bmc_printpath (f) print bmc_nl
  grestore
  bmc_string bmc_realshow
} BD
/showpage { (%%Trailer) print bmc_nl (%%EOF) print bmc_nl flush } BD
)PS";
}

bool ExportIllustrator(const std::string& dviPath, int page, int pageCount,
                       std::pair<int, int> size, const std::string& target,
                       const ExportEnvironment& env) {
    const std::string eps = OnePageEps(dviPath, page, pageCount, size, env);
    if (eps.empty())
        return false;
    // No page is drawn: the job prints the artwork on standard output, read from here.
    preview::GhostscriptFields fields;
    fields.geometry = false;
    fields.output = "/dev/null";
    std::vector<std::string> argv = preview::GhostscriptArguments(
        ExportTemplate(env.postScript), fields, {"-dNODISPLAY", "-", eps});
    platform::PipeProcess process;
    bool ok = !argv.empty() && process.StartArgs(argv, Folder(dviPath));
    std::string artwork;
    if (ok) {
        // The whole distiller is written and input closed before waiting; the artwork goes into a
        // string instead of the console.
        process.Write(IllustratorDistiller());
        process.CloseInput();
        // Success needs a normal exit and "%%EOF" in the output, which the redefined showpage
        // prints.
        ok = WaitForInterpreter(process, nullptr, {}, &artwork) && process.ExitCode() == 0 &&
             artwork.find("%%EOF") != std::string::npos;
    }
    // The dvips EPS is removed on success and failure alike.
    fs::remove(eps);
    if (ok) {
        // An empty temporary name makes the stream fail to open, which the check below rejects.
        const std::string temporary = SiblingTemporary(target);
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << artwork;
        out.close();
        ok = !temporary.empty() && bool(out) && ReplaceWith(temporary, target);
        if (!ok && !temporary.empty())
            std::remove(temporary.c_str());
    }
    if (!ok) {
        Say(env, "Adobe Illustrator Export failed: " + target + "\n");
        return false;
    }
    Say(env, "Adobe Illustrator Export complete\n");
    return true;
}

bool ExportPdf(preview::CBaseDoc& doc, const std::vector<int>& pages, const PdfInfo& info,
               const std::string& target, const ExportEnvironment& env) {
    std::tm now{};
    // env.now fixes the time; otherwise the local time is taken with localtime_r, the thread-safe
    // form.
    if (env.now) {
        now = *env.now;
    } else {
        const std::time_t t = std::time(nullptr);
        localtime_r(&t, &now);
    }
    // The page size in pixels at 300 dpi is passed with that resolution.
    const auto [width, height] = doc.PageSizeInPixels(kPdfResolution);
    preview::GhostscriptFields fields;
    fields.resolution = kPdfResolution;
    fields.width = width;
    fields.height = height;
    fields.device = "pdfwrite";
    // Written beside the target and put in its place when complete.
    const std::string temporary = SiblingTemporary(target);
    fields.output = GhostscriptFileName(temporary);
    std::vector<std::string> argv =
        // "-_": the job on standard input read as a file, in large pieces; "-" would read it
        // as a terminal, in small ones, a third slower.
        preview::GhostscriptArguments(ExportTemplate(env.postScript), fields, {"-_"});
    platform::PipeProcess process;
    // A temporary made before a failed start is removed, so no .part file is left.
    if (temporary.empty() || argv.empty() || !process.StartArgs(argv, Folder(doc.PathName()))) {
        if (!temporary.empty())
            std::remove(temporary.c_str());
        Say(env, "PDF export failed: the PostScript interpreter did not start\n");
        return false;
    }
    platform::ForwardingConsole sink(env.postScript.console);
    // The interpreter's messages are taken on a second thread while the pages are written
    // here, so that neither side waits for the other with a full pipe.
    std::atomic<bool> writing{true};
    std::string messages;
    // Appending stops once the messages reach 1 MiB; the messages reach the console only after the
    // run.
    std::thread reader([&] {
        while (writing) {
            process.Wait(20);
            std::string text = process.ReadAvailable();
            if (text.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (messages.size() < (1u << 20))
                messages += text;
        }
    });
    std::string params;
    if (info.subsetFonts)
        params += "/SubsetFonts true ";
    if (info.embedStandardFonts)
        params += "/EmbedBase14Fonts true ";
    // Font embedding, compression and page-by-page rotation are always set; subsetting and base-14
    // embedding are added only when chosen.
    const std::string distillerParams = "<< " + params +
                                        " /UseFlateCompression true /EmbedAllFonts true "
                                        "/AutoRotatePages /PageByPage /CompressPages true >> "
                                        "setdistillerparams ";
    bool cancelled = false;
    const preview::PsWriteFunction write = [&process](std::string_view bytes) {
        return process.Write(bytes);
    };
    // Short-circuit: a failed parameter write skips the pages, and a failed page stream skips the
    // information mark.
    bool ok = process.Write(distillerParams + "\n") &&
              doc.StreamPages(pages, write, false, kPdfResolution,
                              PageStarts(doc, int(pages.size()), env, write, cancelled));
    // The document information goes last, so that the comments of the document's own header
    // (its title and creator) cannot override what the user chose.
    ok = ok && process.Write("\n" + DocInfoMark(info, PdfDateText(now), env.version) + "\n");
    // Closing input lets the interpreter reach the end of the job; after a cancel it is terminated
    // instead.
    process.CloseInput();
    if (cancelled)
        process.Terminate();
    // Polls until exit with no time limit while the reader thread keeps draining the output.
    while (process.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The flag is cleared only after exit, and text still unread is appended after the join
    // without the size cap.
    writing = false;
    reader.join();
    messages += process.ReadAvailable();
    if (!messages.empty())
        sink.Write(messages);
    std::error_code ec;
    // A cancelled run fails here even when Ghostscript exited normally, so its output is deleted.
    ok = ok && !cancelled && process.ExitCode() == 0 && fs::file_size(temporary, ec) > 0 && !ec;
    if (!ok) {
        std::remove(temporary.c_str());
        if (!cancelled)
            Say(env, "PDF export failed: " + target + "\n");
        return false;
    }
    // A failed rename is reported as an unwritable target.
    if (!ReplaceWith(temporary, target)) {
        Say(env, "Could not open file for writing: " + target);
        return false;
    }
    return true;
}

bool ConvertToEps(const std::string& source, const std::string& target,
                  const preview::PostScriptEnvironment& env) {
    return RunConversion(source, target, "eps2write", env);
}

bool ConvertToPdf(const std::string& source, const std::string& target,
                  const preview::PostScriptEnvironment& env) {
    return RunConversion(source, target, "pdfwrite", env);
}

bool ConvertBitmap(const std::string& source, const std::string& target) {
    specials::ImageData image;
    // Unreadable or empty images fail before any file is made.
    if (specials::ReadImageFile(source, true, image) != specials::ImageStatus::kOk ||
        image.width <= 0 || image.height <= 0)
        return false;
    // The image keeps its size: its own resolution, or 72 pixels per inch.
    const double xDpi = image.xDpi > 0 ? image.xDpi : 72.0,
                 yDpi = image.yDpi > 0 ? image.yDpi : 72.0;
    // Size in points, e.g. 600 pixels at 300 dpi give 144 points, two inches.
    const double w = image.width * 72.0 / xDpi, h = image.height * 72.0 / yDpi;
    const std::string temporary = SiblingTemporary(target);
    if (temporary.empty())
        return false;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    // The box is read by TeX and dvips: its numbers never follow the locale.
    auto fixed3 = [](double v) {
        char text[40];
        auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 3);
        return ec == std::errc() ? std::string(text, end) : std::string("0");
    };
    // The integer box rounds up so it covers the image, e.g. 144.2 gives 145, while the HiRes box
    // keeps three decimals.
    const std::string box = "%%BoundingBox: 0 0 " + std::to_string(int(std::ceil(w))) + " " +
                            std::to_string(int(std::ceil(h))) + "\n%%HiResBoundingBox: 0 0 " +
                            fixed3(w) + " " + fixed3(h) + "\n";
    out << "%!PS-Adobe-3.0 EPSF-3.0\n"
        << box << "%%Creator: Quire\n%%EndComments\n"
        << "gsave\n";
    // The image is not written when the header already failed; the closing lines are written
    // either way and the stream state decides.
    bool ok = bool(out) && specials::WriteImagePostScript(image, w, h, [&out](std::string_view s) {
                  out.write(s.data(), std::streamsize(s.size()));
                  return bool(out);
              });
    out << "\ngrestore\nshowpage\n%%EOF\n";
    out.close();
    // On any failure the temporary is removed; on success ReplaceWith gives it the target's mode
    // or the umask default.
    ok = ok && bool(out) && ReplaceWith(temporary, target);
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}

}  // namespace quire::output
