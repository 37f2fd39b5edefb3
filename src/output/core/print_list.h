#pragma once
// The choices of the print dialog and what they mean for a job: the pages to
// send, in order and with the copies the program makes itself, the entries of
// the "Postscript as:" list and the job's name.

#include <string>
#include <vector>

namespace quire::output {

/// Which pages of a range are printed.
enum class PageSubset { kOddAndEven, kOddOnly, kEvenOnly };

/// The page range of the print dialog.
enum class PrintRange { kAll, kCurrentPage, kPages };

/// What the print dialog chose.
struct PrintOptions {
    PrintRange range = PrintRange::kAll;
    /// 1-based, for kPages.
    int from = 1, to = 1;
    int copies = 1;
    bool collate = false;
    PageSubset subset = PageSubset::kOddAndEven;
    bool reverse = false;
    /// The page bitmaps are sent instead of the document's PostScript.
    bool bitmap = false;
    /// With bitmap: 24 bits per pixel, else 1.
    bool colour = false;
};

/// The most copies a job is made of.
inline constexpr int kMaxCopies = 999;

/// The 0-based pages to print, in order. In PostScript mode the program makes the copies
/// (collated: the whole range again; else each page n times in a row); in bitmap mode the
/// printer makes them and every page comes once. A document without pages prints nothing.
std::vector<int> BuildPrintList(const PrintOptions& options, int pageCount, int currentPage);

/// One entry of the "Postscript as:" list of a printer.
struct PrintModeEntry {
    std::string text;
    bool bitmap = false;
    bool colour = false;
};

/// The "Postscript as:" entries: "Postscript" (with " (Level n)" when the printer reports a
/// level) for a printer that accepts PostScript, then "B&W <dpi>dpi" and "Color <dpi>dpi".
/// A document that is not drawn from PostScript gets one empty entry.
std::vector<PrintModeEntry> PrintModeEntries(bool acceptsPostScript, int languageLevel, int dpi,
                                             bool printable);

/// The mode an entry's text stands for: bitmap unless it contains "Postscript", colour when it
/// contains "Color".
PrintModeEntry ModeOfText(const std::string& text);

/// The subset a list text stands for ("Odd" and "Even" in it; an empty text counts as both).
PageSubset SubsetOfText(const std::string& text);

/// The job's name: the title cut to at most maxBytes bytes, never inside a UTF-8 character.
std::string JobName(const std::string& title, size_t maxBytes = 31);

/// True when the printed pages should be turned: the page is wider than high, or the
/// Landscape setting is on.
bool PrintLandscape(int pageWidth, int pageHeight, bool landscapeSetting);

/// The resolution page bitmaps are made at: the larger of the printer's two, at most 300 dpi
/// in colour (a colour page at the full resolution of a fine printer would need gigabytes)
/// and 1200 dpi in black and white; 300 when the printer reports none.
int BitmapResolution(int xDpi, int yDpi, bool colour);

}  // namespace quire::output
