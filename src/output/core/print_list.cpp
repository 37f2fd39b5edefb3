/*
 * Turns the print dialog's choices into concrete job data. This covers the ordered list of 0-based
 * pages with copies, a printer's mode entries, the mode and subset named by list texts, a
 * byte-limited job name, the orientation and the bitmap resolution. The functions share no state,
 * and they clamp the dialog's numbers into range themselves.
 */
#include "output/core/print_list.h"

#include <algorithm>

namespace quire::output {

std::vector<int> BuildPrintList(const PrintOptions& options, int pageCount, int currentPage) {
    std::vector<int> list;
    if (pageCount <= 0)
        return list;
    int from = 1, to = pageCount;
    if (options.range == PrintRange::kCurrentPage) {
        // currentPage is 0-based and is clamped into the document, then stored 1-based:
        // currentPage 7 in a 5-page document prints page 5.
        from = to = std::clamp(currentPage, 0, pageCount - 1) + 1;
    } else if (options.range == PrintRange::kPages) {
        // from and to may come in either order and out of range: from 9 and to 3 in a 5-page
        // document give pages 3 to 5.
        from = std::clamp(std::min(options.from, options.to), 1, pageCount);
        to = std::clamp(std::max(options.from, options.to), 1, pageCount);
    }
    std::vector<int> range;
    for (int p = from; p <= to; ++p) {
        const bool odd = p % 2 == 1;
        // Pages are tested by their 1-based number, then stored 0-based.
        if (odd ? options.subset != PageSubset::kEvenOnly : options.subset != PageSubset::kOddOnly)
            range.push_back(p - 1);
    }
    if (options.reverse)
        std::reverse(range.begin(), range.end());
    // Bitmap jobs get a single pass; the printer makes their copies.
    const int copies = options.bitmap ? 1 : std::clamp(options.copies, 1, kMaxCopies);
    // Example: pages 0 and 1 with 2 copies give 0,1,0,1 collated and 0,0,1,1 otherwise.
    if (options.collate) {
        for (int c = 0; c < copies; ++c)
            list.insert(list.end(), range.begin(), range.end());
    } else {
        for (int page : range)
            list.insert(list.end(), size_t(copies), page);
    }
    return list;
}

std::vector<PrintModeEntry> PrintModeEntries(bool acceptsPostScript, int languageLevel, int dpi,
                                             bool printable) {
    // The single entry has empty text and both flags false.
    if (!printable)
        return {PrintModeEntry{}};
    std::vector<PrintModeEntry> entries;
    if (acceptsPostScript) {
        std::string text = "Postscript";
        if (languageLevel > 0)
            text += " (Level " + std::to_string(languageLevel) + ")";
        entries.push_back({text, false, false});
    }
    entries.push_back({"B&W " + std::to_string(dpi) + "dpi", true, false});
    entries.push_back({"Color " + std::to_string(dpi) + "dpi", true, true});
    return entries;
}

PrintModeEntry ModeOfText(const std::string& text) {
    PrintModeEntry mode;
    mode.text = text;
    // The empty text of a non-printable document therefore reads as a black-and-white bitmap.
    mode.bitmap = text.find("Postscript") == std::string::npos;
    mode.colour = text.find("Color") != std::string::npos;
    return mode;
}

PageSubset SubsetOfText(const std::string& text) {
    if (text.empty())
        return PageSubset::kOddAndEven;
    const bool odd = text.find("Odd") != std::string::npos;
    const bool even = text.find("Even") != std::string::npos;
    if (odd && !even)
        return PageSubset::kOddOnly;
    if (even && !odd)
        return PageSubset::kEvenOnly;
    return PageSubset::kOddAndEven;
}

std::string JobName(const std::string& title, size_t maxBytes) {
    if (title.size() <= maxBytes)
        return title;
    size_t cut = maxBytes;
    // Back over continuation bytes (10xxxxxx) to the start of the character that is cut.
    while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80)
        --cut;
    return title.substr(0, cut);
}

bool PrintLandscape(int pageWidth, int pageHeight, bool landscapeSetting) {
    return pageWidth > pageHeight || landscapeSetting;
}

int BitmapResolution(int xDpi, int yDpi, bool colour) {
    int dpi = std::max(xDpi, yDpi);
    if (dpi <= 0)
        dpi = 300;
    // Example: a 600 by 600 printer gives 300 in colour and 600 in black and white; a 2400 dpi
    // printer gets 1200 in black and white.
    return std::min(dpi, colour ? 300 : 1200);
}

}  // namespace quire::output
