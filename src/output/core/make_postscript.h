#pragma once
// The PostScript of a DVI file, made by dvips for the previewer, the printer and the
// exports.

#include <functional>
#include <string>

#include "platform/console_sink.h"

namespace quire::output {

/// One dvips run.
struct PostScriptRequest {
    std::string dviPath;
    /// The page size in hundredths of an inch.
    int widthHundredths = 850;
    int heightHundredths = 1100;
    /// Pages of the blank document written when dvips fails.
    int pageCount = 1;
    /// The folder dvips is run from (with or without a trailing separator).
    std::string programDirectory;
    /// The user's extra dvips options and the caller's.
    std::string userOptions;
    std::string extraOptions;
    /// Graphics inclusions become markers that the previewer expands itself.
    bool excludeGraphics = false;
    /// The landscape setting.
    bool landscape = false;
    /// dvips's messages ("" output is dropped when null).
    platform::ConsoleSink* console = nullptr;
};

/// Runs dvips into a new temporary file and returns its path (a blank document with the
/// document's page count when dvips fails; "" only when no temporary file can be made).
std::string MakePostScript(const PostScriptRequest& request);

/// What a previewed document calls to get its PostScript: (DVI path, extra options, exclude
/// graphics, page width and height in hundredths of an inch, page count) -> the file's path.
using PostScriptMaker =
    std::function<std::string(const std::string& dvi, const std::string& options, bool exclude,
                              int width, int height, int pages)>;

/// MakePostScript with a program directory, the landscape setting and the user's dvips
/// options fixed.
PostScriptMaker MakePostScriptWith(std::string programDirectory, bool landscape,
                                   std::string userOptions, platform::ConsoleSink* console);

}  // namespace quire::output
