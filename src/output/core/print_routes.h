#pragma once
// Sending a document to a printer of the system's print service, or to a
// file: the document's own PostScript (the program makes the copies), page
// bitmaps rendered by the PostScript interpreter at the printer's resolution,
// or a PDF for the "print to PDF" choice.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/core/export.h"
#include "output/core/print_list.h"
#include "preview/core/dvi_document.h"

namespace quire::output {

/// A queue of the print service and what it accepts.
struct PrinterInfo {
    std::string name;
    /// The description the service gives, and where the printer is (its device).
    std::string info, port;
    bool isDefault = false;
    bool acceptsPostScript = false;
    /// The PostScript language level the printer's description reports (0: none).
    int languageLevel = 0;
    bool acceptsPwgRaster = false;
    int xDpi = 0, yDpi = 0;
};

/// The queues of the print service (the one CUPS_SERVER names, else the system's), the
/// default first; empty when the service cannot be reached.
std::vector<PrinterInfo> ListPrinters();

/// Where the bytes of a job go.
class PrintSink {
public:
    virtual ~PrintSink() = default;
    virtual bool Write(std::string_view bytes) = 0;
    /// Ends the job normally; false when it could not be completed.
    virtual bool Finish() = 0;
    /// Drops the job (what was sent is discarded).
    virtual void Abort() = 0;
};

/// A file written beside target that takes its place when the job finishes.
std::unique_ptr<PrintSink> FileSink(const std::string& target);

/// What a printer job is sent as.
enum class JobFormat { kPostScript, kPwgRaster };

/// A job of a queue; copies and collation are the printer's (1 when the program makes them);
/// landscape turns the pages on the paper. nullptr with error set when the job could not be
/// started.
std::unique_ptr<PrintSink> PrinterSink(const std::string& printer, const std::string& jobName,
                                       JobFormat format, int copies, bool collate, bool landscape,
                                       std::string* error);

/// Passes bytes on in pieces of at most kChunk bytes.
class ChunkedWriter {
public:
    static constexpr size_t kChunk = 65534;
    explicit ChunkedWriter(PrintSink& sink) : m_sink(sink) {}
    bool Write(std::string_view bytes);
    bool Flush();

private:
    PrintSink& m_sink;
    std::string m_buffer;
    bool m_ok = true;
};

/// The PostScript that ends a PostScript-mode job: it keeps a printer driver's own page code
/// from adding a page.
extern const char kPostScriptJobTail[];

/// Told the pages done of all; false cancels.
using PrintProgress = std::function<bool(int done, int total)>;

/// Streams the header, the listed pages (whole) and the trailer of the document's PostScript,
/// then the job tail. False when a write failed or progress cancelled (cancelled is set then).
bool SendPostScript(preview::CBaseDoc& doc, const std::vector<int>& pages, int resolution,
                    PrintSink& sink, const PrintProgress& progress, bool* cancelled = nullptr);

/// Renders each listed page through the PostScript interpreter at dpi (24 bits per pixel in
/// colour, else 1, no anti-aliasing) and sends it as PWG raster or as a PostScript image.
bool SendBitmaps(preview::CBaseDoc& doc, const std::vector<int>& pages, int dpi, bool colour,
                 JobFormat format, PrintSink& sink, const PrintProgress& progress,
                 bool* cancelled = nullptr);

/// The outcome of a print.
enum class PrintStatus { kPrinted, kCancelled, kNotStarted, kFailed };

/// Everything one print needs besides the document.
struct PrintJob {
    PrintOptions options;
    std::vector<int> pages;
    /// The queue, or empty with toFile set.
    std::optional<PrinterInfo> printer;
    std::string toFile;
    std::string jobName;
    /// The pages are wider than high, or the Landscape setting is on.
    bool landscape = false;
};

/// Prints through the route the options and the printer choose. With error set when the job
/// could not be started.
PrintStatus PrintDocument(preview::CBaseDoc& doc, const PrintJob& job,
                          const PrintProgress& progress, std::string* error);

}  // namespace quire::output
