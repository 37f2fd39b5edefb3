#pragma once
// File > Export of a preview window: the page choice, the PDF information
// dialog, the Save As box, progress with Cancel, and the PDF shown in the
// desktop's viewer when it is made.

#include <optional>
#include <vector>

#include "output/core/export.h"
#include "preview/core/dvi_document.h"

class wxWindow;

namespace quire::output::ui {

/// What an export command works on: the document of the active preview, its current page
/// (0-based) and the PostScript side of the previewer.
struct ExportSource {
    preview::CBaseDoc& doc;
    int currentPage = 0;
    preview::PostScriptEnvironment postScript;
    wxWindow* parent = nullptr;
};

/// True when the command applies to the document: PDF and PostScript to every previewed
/// document with pages, EPS and Illustrator only to a DVI file (they are made by dvips).
bool CanExport(int command, const preview::CBaseDoc& doc);

/// Runs one of the four export commands (the File > Export ids).
void RunExport(int command, const ExportSource& source);

/// The "Export Page(s)" dialog; nullopt when cancelled.
std::optional<std::vector<int>> AskPages(wxWindow* parent, int currentPage, int pageCount);

/// The "PDF Export" dialog filled with info; nullopt when cancelled.
std::optional<PdfInfo> AskPdfInfo(wxWindow* parent, const PdfInfo& info);

}  // namespace quire::output::ui
