/*
 * Builds and runs one dvips command per request, writing into a fresh temporary file, and returns
 * that file's path. MakePostScript turns the page size into a -T option and runs dvips in the DVI
 * file's folder. It passes dvips's messages through SpecialWarningFilter to the request's console
 * and waits for the process with a time limit. A failed or empty run is replaced by a blank
 * document with the request's page count, and wide or landscape output is rewritten without its
 * landscape commands. MakePostScriptWith fixes the per-user parts of a request in a closure, so
 * callers supply only the per-document ones.
 */
#include "output/core/make_postscript.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "platform/temp_files.h"

namespace quire::output {

namespace {

// dvips's messages line by line. For the preview's PostScript its complaints about the
// bitmap specials it does not know are left out: the preview draws those itself.
class SpecialWarningFilter final : public platform::ConsoleSink {
public:
    // filter is set only when graphics are excluded, so ordinary runs keep every warning.
    SpecialWarningFilter(platform::ConsoleSink* to, bool filter) : m_to(to), m_filter(filter) {}
    // Flushing in the destructor passes on a last line that had no newline.
    ~SpecialWarningFilter() override { Flush(); }
    // Text may arrive in any pieces. Only complete lines, newline included, are passed on, and the
    // rest waits in m_pending, so a warning split across two reads is still matched as one line.
    void Write(std::string_view text) override {
        m_pending += text;
        size_t end;
        while ((end = m_pending.find('\n')) != std::string::npos) {
            Pass(m_pending.substr(0, end + 1));
            m_pending.erase(0, end + 1);
        }
    }
    void Clear() override {}
    void Flush() {
        if (!m_pending.empty())
            Pass(m_pending);
        m_pending.clear();
    }

private:
    // A null destination drops everything, filtered or not.
    void Pass(const std::string& line) {
        if (!m_to)
            return;
        if (m_filter && (line.find("in \\special will be ignored") != std::string::npos ||
                         line.find("No \\special psfile was given") != std::string::npos))
            return;
        m_to->Write(line);
    }
    platform::ConsoleSink* m_to;
    bool m_filter;
    std::string m_pending;
};

// Writes a minimal PostScript file with one empty page per counted page, so that users of the file
// still find the expected number of pages. A count of zero or less gives only the header and end
// comment. Returns whether the stream was still good after the flush.
bool WriteBlankDocument(const std::string& path, int pages) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "%!PS-Adobe\n";
    for (int i = 1; i <= pages; ++i)
        out << "%%Page: " << i << "\n showpage\n";
    out << "%%EOF\n";
    return bool(out.flush());
}

// A copy without the "@landscape" commands of the setup section and after it (dvips would
// otherwise turn pages that are already wide). Only the command goes: dvips writes it on
// lines that also open its dictionary or begin a page.
std::string WithoutLandscape(const std::string& path) {
    // In both failure cases the original path comes back, so the caller still gets the unmodified
    // output.
    std::string copy = platform::MakeTempFile();
    if (copy.empty())
        return path;
    std::ifstream in(path, std::ios::binary);
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    std::string line;
    // Once the setup comment has been seen, every following line is searched, not only the setup
    // section.
    bool setup = false;
    while (std::getline(in, line)) {
        if (line.find("%%BeginSetup") != std::string::npos)
            setup = true;
        // erase(at, 10) removes exactly the ten characters of "@landscape". The search resumes at
        // the same position because the text behind it has moved up.
        if (setup)
            for (size_t at = line.find("@landscape"); at != std::string::npos;
                 at = line.find("@landscape", at))
                line.erase(at, 10);
        out << line;
        // getline drops the newline. One is written back unless the last line ended the file
        // without one, so the copy keeps the source's ending.
        if (!in.eof())
            out << '\n';
    }
    if (!out.flush()) {
        std::error_code ec;
        std::filesystem::remove(copy, ec);
        return path;
    }
    std::error_code ec;
    // The source is removed only after the copy is complete, so exactly one of the two files
    // remains.
    std::filesystem::remove(path, ec);
    return copy;
}

}  // namespace

std::string MakePostScript(const PostScriptRequest& request) {
    // An empty result tells the caller that no temporary file could be made; nothing else is
    // attempted.
    const std::string output = platform::MakeTempFile();
    if (output.empty())
        return {};
    char size[64];
    // Hundredths become inches with two decimals: the default 850 by 1100 gives "-T
    // 8.50in,11.00in".
    std::snprintf(size, sizeof size, "-T %.2fin,%.2fin ", request.widthHundredths / 100.0,
                  request.heightHundredths / 100.0);
    // -D300 sets a resolution of 300 dpi. The user's options come before the caller's extra
    // options.
    const std::string options =
        std::string(size) + " -D300 " + " " + request.userOptions + " " + request.extraOptions;
    // The separator is added so that "dvips" is appended to a folder; an empty directory leaves
    // the bare name "dvips".
    std::string root = request.programDirectory;
    if (!root.empty() && root.back() != '/')
        root += '/';
    const std::filesystem::path dvi(request.dviPath);
    // "-Pps" is left out: dvips reads that configuration by default, and asking for it again
    // makes TeX Live 2022's dvips recurse until it crashes.
    const std::string command = platform::QuoteArgument(root + "dvips") + " -M -q " + options +
                                " -o" + platform::QuoteArgument(output) + " " +
                                platform::QuoteArgument(dvi.filename().string());
    // The exclusion reaches dvips through an environment variable rather than an option.
    std::vector<std::string> environment;
    if (request.excludeGraphics)
        environment.push_back("QUIRE_EXCLUDESPECIAL=1");

    platform::PipeProcess process;
    SpecialWarningFilter console(request.console, request.excludeGraphics);
    bool ok = process.Start(command, dvi.parent_path().string(), environment);
    if (ok) {
        // Nothing is sent to dvips, so its input is closed at once.
        process.CloseInput();
        // Five seconds or until dvips ends, then steps while the output still grows.
        const auto start = std::chrono::steady_clock::now();
        // Polls in steps of Wait(2), reading output as it comes so the pipe is drained while dvips
        // runs.
        while (process.IsRunning() &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
            process.Wait(2);
            const std::string text = process.ReadAvailable();
            if (!text.empty())
                console.Write(text);
        }
        // Collects output written between the last poll and the end of the process.
        const std::string rest = process.ReadAvailable();
        if (!rest.empty())
            console.Write(rest);
        // If dvips is still running after five seconds, WaitForOutputFile gets one more chance and
        // receives the console so messages keep flowing.
        if (process.IsRunning())
            process.WaitForOutputFile(output, console);
        console.Flush();
        // A dvips still alive after both waits is killed, and the run counts as failed even if
        // output exists. That output is then overwritten by the blank document.
        if (process.IsRunning()) {
            process.Terminate();
            ok = false;
        } else {
            ok = process.ExitCode() == 0;
        }
    }
    std::error_code ec;
    // ec is checked because a missing file reports an error rather than a size of zero; in either
    // case the blank document stands in.
    if (!ok || std::filesystem::file_size(output, ec) == 0 || ec)
        WriteBlankDocument(output, request.pageCount);

    // Wide pages are treated like the landscape setting: 1100 by 850 qualifies even with landscape
    // off.
    if (request.widthHundredths > request.heightHundredths || request.landscape)
        return WithoutLandscape(output);
    return output;
}

PostScriptMaker MakePostScriptWith(std::string programDirectory, bool landscape,
                                   std::string userOptions, platform::ConsoleSink* console) {
    // The closure copies the directory and options but keeps only the console pointer, which must
    // outlive every call of the returned function.
    return [programDirectory = std::move(programDirectory), landscape,
            userOptions = std::move(userOptions),
            console](const std::string& dvi, const std::string& options, bool exclude, int width,
                     int height, int pages) {
        PostScriptRequest request;
        request.dviPath = dvi;
        request.widthHundredths = width;
        request.heightHundredths = height;
        request.pageCount = pages;
        request.programDirectory = programDirectory;
        request.userOptions = userOptions;
        request.extraOptions = options;
        request.excludeGraphics = exclude;
        request.landscape = landscape;
        request.console = console;
        return MakePostScript(request);
    };
}

}  // namespace quire::output
