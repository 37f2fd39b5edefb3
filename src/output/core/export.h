#pragma once
// Writing a previewed document, or some of its pages, as PDF, PostScript, EPS or
// Illustrator artwork, and the file conversions the graphics tools use. Everything
// goes through PostScript; PDF and the conversions are made by Ghostscript.

#include <ctime>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console_sink.h"
#include "preview/core/dvi_document.h"

namespace quire::output {

/// The choice of the "Export Page(s)" dialog.
enum class PageChoice { kAll, kCurrent, kRange };

/// The 0-based pages of a choice: all pages, the current one, or from..to (1-based, taken in
/// order whichever is larger, each clamped to the document).
std::vector<int> SelectedPages(PageChoice choice, int current, int from, int to, int pageCount);

/// The fields of the "PDF Export" dialog.
struct PdfInfo {
    std::string title, subject, author, keywords, creator;
    bool embedStandardFonts = false;
    bool subsetFonts = false;
};

/// A backslash before every backslash and parenthesis, for a PostScript string.
std::string EscapePdfText(std::string_view text);
/// The creation date as month/day/year hour:minutes:seconds AM|PM, month, day and hour
/// without leading zeros.
std::string PdfDateText(const std::tm& time);
/// The document-information pdfmark.
std::string DocInfoMark(const PdfInfo& info, const std::string& date, const std::string& version);
/// The values of the "%%Creator: " and "%%Title: " comments among the first 30 lines.
std::pair<std::string, std::string> CreatorAndTitle(std::istream& postScript);

/// True when the file can be opened for writing, tried up to tries times, pauseMs apart. An
/// existing file is neither truncated nor changed; one that did not exist is not left behind.
bool WaitUntilWritable(const std::string& path, int tries = 10, int pauseMs = 100);

/// Doubles every '%' of a file name, which Ghostscript's OutputFile reads as a format.
std::string GhostscriptFileName(std::string_view path);

/// What the exports work with.
struct ExportEnvironment {
    /// The PostScript side of the previewer: the interpreter's template, the program
    /// directory, the console, and dvips for the one-page EPS.
    preview::PostScriptEnvironment postScript;
    /// Told the pages done of all; false cancels.
    std::function<bool(int done, int total)> progress;
    /// The program's version for the PDF's producer.
    std::string version = "6";
    /// The time the PDF is made (now when not set).
    std::optional<std::tm> now;
};

/// Streams the header, the selected pages and the trailer of the document's PostScript into
/// target, through a temporary file in target's folder that replaces it only when complete
/// (so a document exported onto its own file loses nothing). False with a console message
/// when it cannot be written.
bool ExportPostScript(preview::CBaseDoc& doc, const std::vector<int>& pages,
                      const std::string& target, const ExportEnvironment& env);

/// The proposed name of a one-page export: the document's name without extension followed
/// by "_page<n>" and the extension.
std::string PageFileName(const std::string& documentPath, int page, const std::string& extension);

/// EPS of one page (0-based) of a DVI file through dvips, copied to target.
bool ExportEps(const std::string& dviPath, int page, int pageCount,
               std::pair<int, int> sizeHundredths, const std::string& target,
               const ExportEnvironment& env);

/// The PostScript program that turns painting into Illustrator artwork on standard output.
std::string IllustratorDistiller();

/// Illustrator artwork of one page (0-based) of a DVI file: its EPS run through the distiller.
bool ExportIllustrator(const std::string& dviPath, int page, int pageCount,
                       std::pair<int, int> sizeHundredths, const std::string& target,
                       const ExportEnvironment& env);

/// PDF of the selected pages through Ghostscript's pdfwrite with the document information.
/// A failed or cancelled run is reported and leaves no broken target.
bool ExportPdf(preview::CBaseDoc& doc, const std::vector<int>& pages, const PdfInfo& info,
               const std::string& target, const ExportEnvironment& env);

/// The conversions of the graphics tools (each runs in the source's folder and waits).
bool ConvertToEps(const std::string& source, const std::string& target,
                  const preview::PostScriptEnvironment& env);
bool ConvertToPdf(const std::string& source, const std::string& target,
                  const preview::PostScriptEnvironment& env);
/// A bitmap (BMP, PNG, JPEG, GIF, TIFF) as an EPS file of the image at its resolution.
bool ConvertBitmap(const std::string& source, const std::string& target);

}  // namespace quire::output
