// kpathsearch: a long-running file-lookup program over the TeX trees.
//
// It reads commands from standard input, one a line, and answers each with
// one line on standard output, flushed at once:
//   find NAME   ->  "OK " + full path   when NAME is found through the trees,
//                   "NOTFOUND " + NAME  otherwise
//   pk NAME DPI      the bitmap font of NAME at DPI dots per inch (or a nearby
//                    resolution kpathsea accepts), answered as find is
//   makepk NAME DPI  as pk, but a missing bitmap font is first made with
//                    mktexpk (for 600 dpi, mode ljfour, as dvips does)
//   quit        ->  ends the program (so does the end of the input)
//   other       ->  "ERROR " + the line
// The search uses libkpathsea with the configuration of the environment, so
// it sees the same trees as the TeX programs started with that environment.
// The file format is chosen from the name's suffix as kpsewhich does; a name
// without a known suffix is searched as TeX input. Nothing is generated
// (no mktextfm and the like) but by makepk, and kpathsea's messages never reach standard
// output: standard error goes to KPATHSEA_DEBUG_OUTPUT when that is set, else
// it is discarded.

#include <fcntl.h>
#include <kpathsea/kpathsea.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

namespace {

bool EndsWith(std::string_view name, std::string_view suffix) {
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

bool SuffixMatches(const_string* list, std::string_view name) {
    for (; list && *list; ++list)
        if (EndsWith(name, *list))
            return true;
    return false;
}

kpse_file_format_type FormatOf(kpathsea kpse, std::string_view name) {
    for (int f = kpse_tfm_format; f < kpse_last_format; ++f) {
        auto fmt = kpse_file_format_type(f);
        if (!kpse->format_info[f].type)
            kpathsea_init_format(kpse, fmt);
        const auto& info = kpse->format_info[f];
        if (SuffixMatches(info.suffix, name) || SuffixMatches(info.alt_suffix, name))
            return fmt;
    }
    return kpse_tex_format;
}

std::string Absolute(std::string path) {
    if (!path.empty() && path[0] == '/')
        return path;
    while (path.compare(0, 2, "./") == 0)
        path.erase(0, 2);
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return path;
    std::string out = cwd;
    if (out.back() != '/')
        out += '/';
    return out + path;
}

void QuietStandardError() {
    const char* log = std::getenv("KPATHSEA_DEBUG_OUTPUT");
    int fd = (log && *log) ? open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)
                           : open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        dup2(fd, 2);
        close(fd);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QuietStandardError();
    std::string progname = "latex";
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a.rfind("-progname=", 0) == 0)
            progname = std::string(a.substr(10));
    }
    kpathsea kpse = kpathsea_new();
    kpathsea_set_program_name(kpse, argv[0], progname.c_str());
    // Bitmap fonts for a 600 dpi laser printer, as dvips makes them: one cache for both.
    kpathsea_init_prog(kpse, "QUIRE", 600, "ljfour", nullptr);
    for (int f = 0; f < kpse_last_format; ++f)
        kpathsea_set_program_enabled(kpse, kpse_file_format_type(f), false, kpse_src_cmdline);

    std::string line;
    while (std::getline(std::cin, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        std::string reply;
        if (line == "quit")
            break;
        if (line.rfind("find ", 0) == 0 && line.size() > 5) {
            std::string name = line.substr(5);
            char* found = kpathsea_find_file(kpse, name.c_str(), FormatOf(kpse, name), false);
            if (found) {
                reply = "OK " + Absolute(found);
                std::free(found);
            } else {
                reply = "NOTFOUND " + name;
            }
        } else if (line.rfind("pk ", 0) == 0 || line.rfind("makepk ", 0) == 0) {
            const bool make = line[0] == 'm';
            std::string rest = line.substr(make ? 7 : 3);
            const size_t blank = rest.rfind(' ');
            const std::string name = blank == std::string::npos ? "" : rest.substr(0, blank);
            const long dpi = blank == std::string::npos ? 0 : std::atol(rest.c_str() + blank + 1);
            if (name.empty() || dpi <= 0 || dpi > 65535) {
                reply = "ERROR " + line;
            } else {
                kpathsea_set_program_enabled(kpse, kpse_pk_format, make, kpse_src_cmdline);
                kpse_glyph_file_type glyph{};
                char* found =
                    kpathsea_find_glyph(kpse, name.c_str(), unsigned(dpi), kpse_pk_format, &glyph);
                kpathsea_set_program_enabled(kpse, kpse_pk_format, false, kpse_src_cmdline);
                // Only the font itself will do, not the fallback font of the configuration.
                if (found && glyph.name && name == glyph.name) {
                    reply = "OK " + Absolute(found);
                } else {
                    reply = "NOTFOUND " + name;
                }
                std::free(found);
            }
        } else {
            reply = "ERROR " + line;
        }
        std::fputs((reply + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
    kpathsea_finish(kpse);
    return 0;
}
