#pragma once
// File > Print of a preview window: the print dialog with the program's own
// choices (page subset, reverse order, copies made by the program, the
// "Postscript as:" list), the print-to-PDF choice, progress with Cancel, and
// Word Count, Copy and Advanced Copy of the preview's pages.

#include <optional>
#include <string>
#include <vector>

#include "output/core/print_list.h"
#include "output/core/print_routes.h"
#include "output/core/word_count.h"
#include "output/ui/export_ui.h"

class wxWindow;

namespace quire::output::ui {

/// The entry of the printer list that makes a PDF instead of printing.
inline constexpr char kPrintToPdf[] = "Print to PDF";

/// What the print dialog chose.
struct PrintChoice {
    PrintOptions options;
    /// A queue name or kPrintToPdf.
    std::string printer;
    bool toFile = false;
};

/// The print dialog ("Print"); nullopt when cancelled.
std::optional<PrintChoice> AskPrint(wxWindow* parent, const std::vector<PrinterInfo>& printers,
                                    int currentPage, int pageCount, bool printable);

/// Prints the document: with the dialog, or unattended (all pages to the default printer, as
/// the command line asks). True when the job was sent, or nothing was to be printed.
bool RunPrint(const ExportSource& source, bool unattended);

/// Word Count of a DVI document, of the selected area when there is one.
void RunWordCount(preview::CDVIDoc& doc, const std::optional<WordArea>& area, wxWindow* parent);

/// The selection to copy: its page and rectangle in 1/1000 inch.
struct CopyArea {
    int page = 0;
    double left = 0, top = 0, right = 0, bottom = 0;
};

/// Copy (advanced: after the "Copy to Clipboard Settings" dialog) of the selected area as a
/// bitmap on the clipboard; viewResolution is the preview's.
void RunCopy(preview::CBaseDoc& doc, const CopyArea& area, int viewResolution, bool advanced,
             wxWindow* parent);

}  // namespace quire::output::ui
