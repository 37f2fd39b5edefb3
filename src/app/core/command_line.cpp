/*
 * Turns the program's argument list into a CommandLine and copies its paper and orientation
 * choices into Settings. ParseCommandLine reports each problem through the prompter. Only an empty
 * value after PRINT=, TEXMODE=, TEX= or FORMAT= stops parsing with proceed false; other errors
 * show a message and parsing goes on. ApplyCommandLine changes only the settings fields that the
 * parsed line sets.
 */
#include "app/core/command_line.h"

#include <cmath>
#include <cstdlib>

#include "app/core/settings.h"
#include "platform/paths.h"

namespace quire::app {

using platform::EqualNoCase;
using platform::StartsWithNoCase;

namespace {

const char* const kOptionPrefixes[] = {
    "PRINT=", "TEX=", "TEXMODE=", "FORMAT=", "WORKDIR=", "OR=", "PAPER=", "W=", "H="};

// Decides whether a slash argument is an option: "/NOLOGO" is one, while "/home/me/a.tex" is not
// and becomes a file. Matching ignores case, and a prefix only has to start the body, so
// "/W=8.5in" counts as an option.
bool NamesOption(std::string_view body) {
    if (EqualNoCase(body, "NOLOGO") || EqualNoCase(body, "updated"))
        return true;
    for (const char* p : kOptionPrefixes)
        if (StartsWithNoCase(body, p))
            return true;
    return false;
}

bool Contains(std::string_view text, std::string_view what) {
    return text.find(what) != std::string_view::npos;
}

// W= and H=: a number above 1 and at most 100, with "in" or "cm" after it.
void ReadDimension(std::string_view value, int& stored, int& units) {
    std::string text(value);
    double number = std::atof(text.c_str());
    if (!(number > 1.0 && number <= 100.0))
        return;
    // Stores thousandths, rounded: "8.5in" gives 8500 and "29.7cm" gives 29700. A value of 1 or
    // less, over 100, or not numeric leaves both outputs untouched. units is shared by W= and H=:
    // the first one sets it, and a later one in the other unit, or one with no unit, turns it to
    // -1.
    stored = int(std::floor(number * 1000.0 + 0.5));
    if (Contains(value, "in") || Contains(value, "IN"))
        units = units == 1 ? -1 : 0;
    else if (Contains(value, "cm") || Contains(value, "CM"))
        units = units == 0 ? -1 : 1;
    else
        units = -1;
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& args, platform::Prompter& prompter) {
    ParseResult result;
    CommandLine& cl = result.line;
    auto error = [&](const std::string& text) { prompter.MessageBox(text); };
    for (const std::string& arg : args) {
        if (arg.empty())
            continue;
        bool dash = arg[0] == '-';
        bool slash = arg[0] == '/';
        std::string_view body = std::string_view(arg).substr(1);
        // Arguments without a leading '-' or '/', and slash arguments that name no option, are
        // files to open. Any such file also sets noSplash.
        if ((!dash && !slash) || (slash && !NamesOption(body))) {
            cl.files.push_back(arg);
            cl.noSplash = true;
            continue;
        }
        if (EqualNoCase(body, "NOLOGO")) {
            cl.noSplash = true;
        } else if (StartsWithNoCase(body, "PRINT=")) {
            // PRINT= with nothing after it ends parsing at once, so later arguments are never
            // read.
            if (body.size() == 6) {
                error("Invalid PRINT command!");
                result.proceed = false;
                return result;
            }
            cl.printRequest = true;
            cl.printPath = std::string(body.substr(6));
            cl.noSplash = true;
        } else if (StartsWithNoCase(body, "TEXMODE=")) {
            if (body.size() == 8) {
                error("Invalid TEXMODE command!");
                result.proceed = false;
                return result;
            }
            // Only the first letter of the value counts: "TEXMODE=batch" gives 3, "nonstop" gives
            // 2 and "scroll" gives 1. Any other letter leaves the mode unchanged and shows no
            // message.
            switch (body[8]) {
                case 'B':
                case 'b':
                    cl.interactionMode = 3;
                    break;
                case 'N':
                case 'n':
                    cl.interactionMode = 2;
                    break;
                case 'S':
                case 's':
                    cl.interactionMode = 1;
                    break;
                default:
                    break;
            }
        } else if (StartsWithNoCase(body, "TEX=")) {
            if (body.size() == 4) {
                error("Invalid TEX command!");
                result.proceed = false;
                return result;
            }
            cl.typesetRequest = true;
            cl.typesetPath = std::string(body.substr(4));
            cl.noSplash = true;
        } else if (StartsWithNoCase(body, "FORMAT=")) {
            if (body.size() == 7) {
                error("Invalid FORMAT command!");
                result.proceed = false;
                return result;
            }
            cl.formatName = platform::ToUpperAscii(body.substr(7));
        } else if (StartsWithNoCase(body, "WORKDIR=")) {
            // Unlike the checks above, an empty WORKDIR= only shows a message, and parsing
            // continues.
            if (body.size() == 8)
                error("Invalid WORKDIR command!");
            else
                cl.workDirectory = std::string(body.substr(8)) + "\\.";
        } else if (StartsWithNoCase(body, "OR=")) {
            // The value must be exactly two characters: "OR=la" gives 2, while "OR=PORTRAIT"
            // leaves v empty and reports an error.
            std::string_view v = body.size() == 5 ? body.substr(3) : std::string_view{};
            if (EqualNoCase(v, "PA"))
                cl.orientation = 1;
            else if (EqualNoCase(v, "LA"))
                cl.orientation = 2;
            else
                error("Invalid ORIENTATION command!");
        } else if (StartsWithNoCase(body, "PAPER=")) {
            static const std::pair<const char*, int> kPapers[] = {
                {"LETTER", 1}, {"LEGAL", 2}, {"EXEC", 3}, {"A4", 4}, {"CUSTOM", 5}};
            std::string_view name = body.substr(6);
            int paper = 0;
            // Names match as prefixes, so "PAPER=A4" and "PAPER=A4size" both give 4; the first
            // matching entry wins.
            for (const auto& [n, v] : kPapers)
                if (StartsWithNoCase(name, n)) {
                    paper = v;
                    break;
                }
            if (paper)
                cl.paper = paper;
            else
                error("Invalid PAPER command!");
        } else if (StartsWithNoCase(body, "W=")) {
            ReadDimension(body.substr(2), cl.customWidth, cl.customUnits);
        } else if (StartsWithNoCase(body, "H=")) {
            ReadDimension(body.substr(2), cl.customHeight, cl.customUnits);
        } else if (EqualNoCase(body, "updated")) {
            cl.justUpdated = true;
        } else {
            error(arg + "\n\nInvalid command line parameter!\n");
        }
    }
    // This check runs after the loop, so PAPER=CUSTOM may come before or after W= and H=. Without
    // both sizes in one unit, paper falls back to 0 and ApplyCommandLine leaves the page size
    // alone.
    if (cl.paper == 5 && (cl.customWidth == 0 || cl.customHeight == 0 || cl.customUnits < 0)) {
        error("Invalid PAPER=CUSTOM command!");
        cl.paper = 0;
    }
    return result;
}

void ApplyCommandLine(const CommandLine& cl, Settings& s) {
    // The 1-based command-line codes become 0-based settings: landscape (2) stores 1, and A4 (4)
    // stores 3.
    if (cl.orientation)
        s.dviOrientation = cl.orientation - 1;
    if (cl.paper) {
        s.dviPageSize = cl.paper - 1;
        // Only a custom paper carries dimensions; a named one keeps the stored custom size.
        if (cl.paper == 5) {
            s.dviPageWidth = cl.customWidth;
            s.dviPageHeight = cl.customHeight;
            s.dviPageUnits = cl.customUnits;
        }
    }
}

}  // namespace quire::app
