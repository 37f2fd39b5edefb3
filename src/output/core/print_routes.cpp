/*
 * Moves documents to the print service or into a file. ListPrinters asks the service for its
 * destinations and fills each PrinterInfo from the destination's supported formats, its default
 * resolution and its PPD. A job writes through a PrintSink: FileJob for a file, or CupsJob for a
 * printer job that is already created and started. SendPostScript or SendBitmaps feed the sink
 * through a ChunkedWriter that passes bytes on in fixed-size chunks. PrintDocument picks the
 * format, opens the sink, sends the pages, and then finishes or aborts the sink before returning a
 * status and an error text.
 */
#include "output/core/print_routes.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "specials/ascii85.h"

namespace quire::output {

namespace fs = std::filesystem;

// SendPostScript appends this after the streamed pages. The first two lines act only when their
// named dictionaries are defined, and the last line redefines showpage as an empty procedure.
const char kPostScriptJobTail[] =
    "/Pscript_WinNT_Incr dup where {pop load exec /LH {} put} {pop} ifelse\n"
    "/Pscript_Win_Driver_Incr dup where {pop load exec /LH {} put} {pop} ifelse\n"
    "/showpage {} def\n";

namespace {

// The language level and resolution a printer's PPD file states (the service reports no
// language level of its own).
void ReadPpd(const std::string& name, PrinterInfo& printer) {
    // cupsGetPPD2 gives a temporary copy of the PPD, which is removed after reading. A printer
    // without a PPD leaves printer unchanged.
    const char* file = cupsGetPPD2(CUPS_HTTP_DEFAULT, name.c_str());
    if (!file)
        return;
    const std::string path = file;
    std::ifstream in(path);
    std::string line;
    int dpi = 0;
    // At most 20000 lines are read, which bounds the time spent on a large file.
    for (int n = 0; n < 20000 && std::getline(in, line); ++n) {
        // Returns the text after key with quotes, spaces and carriage returns removed, or "" when
        // the line does not start with key. For example, "*DefaultResolution: 600dpi" gives
        // "600dpi", which atoi reads as 600.
        auto value = [&line](const char* key) -> std::string {
            const size_t length = std::strlen(key);
            if (line.compare(0, length, key) != 0)
                return {};
            std::string v = line.substr(length);
            v.erase(std::remove_if(v.begin(), v.end(),
                                   [](char c) { return c == '"' || c == ' ' || c == '\r'; }),
                    v.end());
            return v;
        };
        // A later matching line overwrites an earlier one.
        if (std::string v = value("*LanguageLevel:"); !v.empty())
            printer.languageLevel = std::atoi(v.c_str());
        else if (std::string d = value("*DefaultResolution:"); !d.empty())
            dpi = std::atoi(d.c_str());
    }
    std::remove(path.c_str());
    // The PPD's resolution is used only when the destination reported none, so ReadCapabilities
    // has to run first.
    if (printer.xDpi <= 0 && dpi > 0)
        printer.xDpi = printer.yDpi = dpi;
}

// Sets the PostScript and PWG raster flags from the destination's supported document formats, and
// the resolution from its default printer-resolution. A destination lacking that information
// leaves the fields as they were.
void ReadCapabilities(cups_dest_t& dest, PrinterInfo& printer) {
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, &dest);
    if (!info)
        return;
    if (ipp_attribute_t* formats =
            cupsFindDestSupported(CUPS_HTTP_DEFAULT, &dest, info, "document-format")) {
        for (int i = 0; i < ippGetCount(formats); ++i) {
            const char* format = ippGetString(formats, i, nullptr);
            if (!format)
                continue;
            if (std::strcmp(format, "application/postscript") == 0)
                printer.acceptsPostScript = true;
            else if (std::strcmp(format, "image/pwg-raster") == 0)
                printer.acceptsPwgRaster = true;
        }
    }
    if (ipp_attribute_t* resolution =
            cupsFindDestDefault(CUPS_HTTP_DEFAULT, &dest, info, "printer-resolution")) {
        int y = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        int x = ippGetResolution(resolution, 0, &y, &units);
        // Dots per centimetre become dots per inch, rounded: 118 per cm gives 300 dpi.
        if (units == IPP_RES_PER_CM) {
            x = int(x * 2.54 + 0.5);
            y = int(y * 2.54 + 0.5);
        }
        printer.xDpi = x;
        printer.yDpi = y;
    }
    cupsFreeDestInfo(info);
}

class FileJob final : public PrintSink {
public:
    // The data goes to a temporary file beside the target, made by mkstemp under a unique name,
    // and reaches the target's name only in Finish. If mkstemp fails, m_out stays closed and Ok
    // reports false.
    explicit FileJob(const std::string& target) : m_target(target) {
        std::string pattern = target + ".partXXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd >= 0) {
            // mkstemp makes the file private; the printed file gets the usual permissions.
            const mode_t mask = umask(0);
            umask(mask);
            fchmod(fd, 0666 & ~mask);
            close(fd);
            m_temporary = pattern;
            m_out.open(m_temporary, std::ios::binary | std::ios::trunc);
        }
    }
    // A job destroyed without Finish or Abort removes its temporary file.
    ~FileJob() override {
        if (!m_done)
            Abort();
    }
    bool Ok() const { return bool(m_out); }
    bool Write(std::string_view bytes) override {
        m_out.write(bytes.data(), std::streamsize(bytes.size()));
        return bool(m_out);
    }
    // close sets the failbit if writing the buffered rest fails, so m_out after close tells
    // whether the whole file was written. Only then does the rename replace the target.
    bool Finish() override {
        m_done = true;
        m_out.close();
        std::error_code ec;
        if (m_out)
            fs::rename(m_temporary, m_target, ec);
        if (!m_out || ec) {
            fs::remove(m_temporary, ec);
            return false;
        }
        return true;
    }
    // m_temporary is empty when mkstemp failed, and then there is nothing to remove.
    void Abort() override {
        m_done = true;
        m_out.close();
        std::error_code ec;
        if (!m_temporary.empty())
            fs::remove(m_temporary, ec);
    }

private:
    std::string m_target, m_temporary;
    std::ofstream m_out;
    bool m_done = false;
};

// Wraps a job for which PrinterSink has already created the job and started its document; the
// writes go to the default connection's open request.
class CupsJob final : public PrintSink {
public:
    CupsJob(std::string printer, int job) : m_printer(std::move(printer)), m_job(job) {}
    ~CupsJob() override {
        if (!m_done)
            Abort();
    }
    // A write counts as successful only while the service answers HTTP_STATUS_CONTINUE.
    bool Write(std::string_view bytes) override {
        return cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) ==
               HTTP_STATUS_CONTINUE;
    }
    bool Finish() override {
        m_done = true;
        return cupsFinishDocument(CUPS_HTTP_DEFAULT, m_printer.c_str()) == IPP_STATUS_OK;
    }
    // The open document request is ended before the cancel is sent on the same connection.
    void Abort() override {
        m_done = true;
        cupsFinishDocument(CUPS_HTTP_DEFAULT, m_printer.c_str());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, m_printer.c_str(), m_job, 0);
    }

private:
    std::string m_printer;
    int m_job;
    bool m_done = false;
};

// A DVI document's streamed pages carry no page comments of their own; the print service
// counts and arranges pages by them.
preview::PageStartFunction PageStarts(preview::CBaseDoc& doc, int total,
                                      const PrintProgress& progress, ChunkedWriter& out,
                                      bool& cancelled) {
    // Called before each page with its position in the list and its document page; returning false
    // stops the stream. The callback holds references, so doc, progress, out and cancelled must
    // outlive the streaming.
    return [&doc, total, &progress, &out, &cancelled](int ordinal, int page) {
        if (progress && !progress(ordinal, total)) {
            cancelled = true;
            return false;
        }
        // Only documents of type 0 get a page comment written; other types pass without one.
        if (doc.DocumentType() != 0)
            return true;
        // The comment holds the TeX page number, then the 1-based position: the third page sent,
        // TeX page 12, gives "%%Page: 12 3".
        return out.Write("%%Page: " + std::to_string(doc.GetTeXPageNumber(page)) + " " +
                         std::to_string(ordinal + 1) + "\n");
    };
}

// This is the write callback given to cupsRasterOpenIO. It returns the full length on success and
// -1 once the writer has failed.
ssize_t RasterOut(void* context, unsigned char* bytes, size_t length) {
    auto* out = static_cast<ChunkedWriter*>(context);
    return out->Write({reinterpret_cast<const char*>(bytes), length}) ? ssize_t(length) : -1;
}

// One page as a PWG raster page: black_1 (1 is ink) or srgb_8.
bool WritePwgPage(cups_raster_t* raster, const preview::RasterTarget& image, int dpi, bool colour) {
    // Converts the pixel size to hundredths of a millimetre for choosing the media: 2550 pixels at
    // 300 dpi give 21590, which is 8.5 inches.
    const int widthHmm = int(int64_t(image.Width()) * 2540 / dpi);
    const int heightHmm = int(int64_t(image.Height()) * 2540 / dpi);
    cups_page_header2_t header;
    if (!cupsRasterInitPWGHeader(&header, pwgMediaForSize(widthHmm, heightHmm),
                                 colour ? "srgb_8" : "black_1", dpi, dpi, "one-sided", nullptr))
        return false;
    header.cupsWidth = unsigned(image.Width());
    header.cupsHeight = unsigned(image.Height());
    // 1-bit rows round up to whole bytes: 2550 pixels take 319 bytes.
    header.cupsBytesPerLine = colour ? header.cupsWidth * 3 : (header.cupsWidth + 7) / 8;
    // PageSize is in points, at 72 per inch.
    header.PageSize[0] = unsigned(int64_t(image.Width()) * 72 / dpi);
    header.PageSize[1] = unsigned(int64_t(image.Height()) * 72 / dpi);
    if (!cupsRasterWriteHeader2(raster, &header))
        return false;
    std::vector<unsigned char> row(header.cupsBytesPerLine);
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* source = image.Row(y);
        if (colour) {
            std::memcpy(row.data(), source, row.size());
        } else {
            // Each byte is inverted to give black_1's convention.
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = uint8_t(~source[i]);
            // The bits past the right edge stay white.
            if (const int spare = int(row.size() * 8) - image.Width(); spare > 0)
                row.back() &= uint8_t(0xFF << spare);
        }
        // cupsRasterWritePixels returns the number of bytes it took, and any shortfall fails the
        // page.
        if (cupsRasterWritePixels(raster, row.data(), unsigned(row.size())) != row.size())
            return false;
    }
    return true;
}

// One page as a PostScript image filling the page.
bool WritePostScriptPage(ChunkedWriter& out, const preview::RasterTarget& image, int dpi,
                         bool colour, int ordinal) {
    // Page size in points: 2550 by 3300 pixels at 300 dpi give 612 by 792.
    const double w = image.Width() * 72.0 / dpi, h = image.Height() * 72.0 / dpi;
    char head[512];
    // Each %%%% prints as %%. The matrix [w 0 0 -h 0 h] maps the image onto the unit square with
    // its first row at the top, and the scale stretches that square to the page. Colour uses three
    // 8-bit components per pixel; black and white uses a 1-bit image.
    std::snprintf(head, sizeof head,
                  "%%%%Page: %d %d\n%%%%PageBoundingBox: 0 0 %d %d\n%%%%BeginPageSetup\n"
                  "<< /PageSize [%.3f %.3f] >> setpagedevice\n%%%%EndPageSetup\n"
                  "gsave\n%.3f %.3f scale\n"
                  "%d %d %d [%d 0 0 -%d 0 %d]\ncurrentfile /ASCII85Decode filter\n%s\n",
                  ordinal, ordinal, int(w + 0.999), int(h + 0.999), w, h, w, h, image.Width(),
                  image.Height(), colour ? 8 : 1, image.Width(), image.Height(), image.Height(),
                  colour ? "false 3 colorimage" : "image");
    bool ok = out.Write(head);
    specials::Ascii85Encoder encoder([&out](std::string_view text) { return out.Write(text); });
    // Bytes taken from each row: 3 per pixel in colour, otherwise 1 bit per pixel rounded up to
    // whole bytes.
    const size_t bytes = colour ? size_t(image.Width()) * 3 : (size_t(image.Width()) + 7) / 8;
    for (int y = 0; ok && y < image.Height(); ++y)
        ok = encoder.Add(image.Row(y), bytes);
    // Finish completes the encoded data before the page is closed.
    ok = ok && encoder.Finish();
    return ok && out.Write("grestore\nshowpage\n");
}

}  // namespace

std::vector<PrinterInfo> ListPrinters() {
    std::vector<PrinterInfo> printers;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
        cups_dest_t& dest = dests[i];
        // Instances of a destination are skipped, so each queue is listed once.
        if (dest.instance)
            continue;
        PrinterInfo printer;
        printer.name = dest.name;
        printer.isDefault = dest.is_default != 0;
        if (const char* info = cupsGetOption("printer-info", dest.num_options, dest.options))
            printer.info = info;
        if (const char* uri = cupsGetOption("device-uri", dest.num_options, dest.options))
            printer.port = uri;
        ReadCapabilities(dest, printer);
        ReadPpd(printer.name, printer);
        printers.push_back(std::move(printer));
    }
    // Names and texts were copied into strings, so freeing the list leaves printers intact.
    cupsFreeDests(count, dests);
    // stable_partition moves the default printer to the front and keeps the service's order for
    // the rest.
    std::stable_partition(printers.begin(), printers.end(),
                          [](const PrinterInfo& p) { return p.isDefault; });
    return printers;
}

std::unique_ptr<PrintSink> FileSink(const std::string& target) {
    auto sink = std::make_unique<FileJob>(target);
    // A file that cannot be created gives nullptr, just as PrinterSink does on failure.
    if (!sink->Ok())
        return nullptr;
    return sink;
}

std::unique_ptr<PrintSink> PrinterSink(const std::string& printer, const std::string& jobName,
                                       JobFormat format, int copies, bool collate, bool landscape,
                                       std::string* error) {
    cups_option_t* options = nullptr;
    int count = 0;
    // Copies are clamped to 1..999 before the option is formed, and multiple-document-handling is
    // sent only for more than one copy.
    copies = std::clamp(copies, 1, kMaxCopies);
    count = cupsAddOption("copies", std::to_string(copies).c_str(), count, &options);
    if (copies > 1)
        count = cupsAddOption(
            "multiple-document-handling",
            collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies",
            count, &options);
    if (landscape)
        count = cupsAddOption("orientation-requested", "4", count, &options);
    const int job =
        cupsCreateJob(CUPS_HTTP_DEFAULT, printer.c_str(), jobName.c_str(), count, options);
    // The options are no longer needed once cupsCreateJob has returned.
    cupsFreeOptions(count, options);
    if (job <= 0) {
        if (error)
            *error = cupsLastErrorString();
        return nullptr;
    }
    const char* type =
        format == JobFormat::kPwgRaster ? "image/pwg-raster" : "application/postscript";
    // The final 1 marks this as the job's last document. If the start fails, the created job is
    // cancelled so no empty job is left behind.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, printer.c_str(), job, jobName.c_str(), type, 1) !=
        HTTP_STATUS_CONTINUE) {
        if (error)
            *error = cupsLastErrorString();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), job, 0);
        return nullptr;
    }
    return std::make_unique<CupsJob>(printer, job);
}

// Bytes are collected and passed on in whole kChunk pieces, and a remainder under kChunk waits for
// the next call or for Flush. After one failed sink write, every later call fails at once without
// writing.
bool ChunkedWriter::Write(std::string_view bytes) {
    if (!m_ok)
        return false;
    m_buffer.append(bytes);
    size_t at = 0;
    while (m_ok && m_buffer.size() - at >= kChunk) {
        m_ok = m_sink.Write(std::string_view(m_buffer).substr(at, kChunk));
        at += kChunk;
    }
    // A single erase after the loop moves the remainder to the front once, rather than once per
    // chunk.
    m_buffer.erase(0, at);
    return m_ok;
}

// Sends whatever is left, even if it is under kChunk. The buffer is emptied even on failure.
bool ChunkedWriter::Flush() {
    if (m_ok && !m_buffer.empty())
        m_ok = m_sink.Write(m_buffer);
    m_buffer.clear();
    return m_ok;
}

// Streams the pages as the document's own PostScript at the given resolution, with page comments
// from PageStarts, and then the tail. A cancel from progress makes the result false and sets
// *cancelled.
bool SendPostScript(preview::CBaseDoc& doc, const std::vector<int>& pages, int resolution,
                    PrintSink& sink, const PrintProgress& progress, bool* cancelled) {
    ChunkedWriter out(sink);
    bool stopped = false;
    const preview::PsWriteFunction write = [&out](std::string_view bytes) {
        return out.Write(bytes);
    };
    bool ok = doc.StreamPages(pages, write, false, resolution,
                              PageStarts(doc, int(pages.size()), progress, out, stopped));
    // The tail and the flush happen only after every page has streamed without a cancel, so a
    // cancelled or failed job gets no tail.
    ok = ok && !stopped && out.Write(kPostScriptJobTail) && out.Flush();
    if (cancelled)
        *cancelled = stopped;
    return ok;
}

// Renders each page at dpi into a bitmap and sends it either as PWG raster or as a PostScript
// image page. A cancel from progress or a failed write stops at that page.
bool SendBitmaps(preview::CBaseDoc& doc, const std::vector<int>& pages, int dpi, bool colour,
                 JobFormat format, PrintSink& sink, const PrintProgress& progress,
                 bool* cancelled) {
    ChunkedWriter out(sink);
    if (cancelled)
        *cancelled = false;
    cups_raster_t* raster = nullptr;
    bool ok = true;
    if (format == JobFormat::kPwgRaster) {
        raster = cupsRasterOpenIO(RasterOut, &out, CUPS_RASTER_WRITE_PWG);
        ok = raster != nullptr;
    } else {
        ok =
            out.Write("%!PS-Adobe-3.0\n%%Creator: Quire\n%%Pages: " + std::to_string(pages.size()) +
                      "\n%%EndComments\n");
    }
    for (size_t i = 0; ok && i < pages.size(); ++i) {
        if (progress && !progress(int(i), int(pages.size()))) {
            if (cancelled)
                *cancelled = true;
            ok = false;
            break;
        }
        // The size comes from the document at dpi, not from the page being drawn; a zero or
        // negative size ends the job as failed.
        const auto [width, height] = doc.PageSizeInPixels(dpi);
        if (width <= 0 || height <= 0) {
            ok = false;
            break;
        }
        preview::RasterTarget image(width, height, colour ? 24 : 1);
        preview::DrawRequest request;
        request.page = pages[i];
        request.resolution = dpi;
        request.depth = colour ? 24 : 1;
        request.antiAliased = false;
        doc.RenderPage(request, image, false);
        // Pages are numbered by their position in the job, from 1, not by document page.
        ok = raster ? WritePwgPage(raster, image, dpi, colour)
                    : WritePostScriptPage(out, image, dpi, colour, int(i) + 1);
    }
    // The raster stream is closed even after a failure. The PostScript form gets its end comment
    // only on success.
    if (raster)
        cupsRasterClose(raster);
    else if (ok)
        ok = out.Write("%%EOF\n");
    return ok && out.Flush();
}

PrintStatus PrintDocument(preview::CBaseDoc& doc, const PrintJob& job,
                          const PrintProgress& progress, std::string* error) {
    // An empty page list counts as printed without opening anything.
    if (job.pages.empty())
        return PrintStatus::kPrinted;
    const bool toFile = !job.toFile.empty();
    if (!toFile && !job.printer)
        return PrintStatus::kNotStarted;
    const bool bitmap = job.options.bitmap;
    // PWG raster is used only for bitmap jobs sent to a printer that accepts it; files and every
    // other case get PostScript.
    const JobFormat format = bitmap && !toFile && job.printer->acceptsPwgRaster
                                 ? JobFormat::kPwgRaster
                                 : JobFormat::kPostScript;
    std::unique_ptr<PrintSink> sink;
    if (toFile) {
        sink = FileSink(job.toFile);
        if (!sink && error)
            *error = "Could not open file for writing: " + job.toFile;
    } else {
        // The program makes the copies of a PostScript job; the printer those of bitmaps.
        sink = PrinterSink(job.printer->name, job.jobName, format, bitmap ? job.options.copies : 1,
                           bitmap && job.options.collate, job.landscape, error);
    }
    if (!sink)
        return PrintStatus::kNotStarted;
    // With no printer, or one that reports no resolution, this is 0, and then bitmaps use 300 dpi
    // and PostScript uses 600.
    const int printerDpi = job.printer ? std::max(job.printer->xDpi, job.printer->yDpi) : 0;
    bool cancelled = false;
    bool ok;
    if (bitmap) {
        ok = SendBitmaps(doc, job.pages,
                         BitmapResolution(printerDpi, printerDpi, job.options.colour),
                         job.options.colour, format, *sink, progress, &cancelled);
    } else {
        ok = SendPostScript(doc, job.pages, printerDpi > 0 ? printerDpi : 600, *sink, progress,
                            &cancelled);
    }
    // On failure the sink is aborted, which removes a partial file or cancels the printer job. A
    // cancel from progress gives kCancelled and leaves *error untouched.
    if (!ok) {
        sink->Abort();
        if (!cancelled && error)
            *error = toFile ? "the file could not be written: " + job.toFile
                            : std::string("the job could not be sent: ") + cupsLastErrorString();
        return cancelled ? PrintStatus::kCancelled : PrintStatus::kFailed;
    }
    // Finish renames the file into place or closes the printer document, and its failure is
    // reported apart from a failed send.
    if (!sink->Finish()) {
        if (error)
            *error = toFile ? "the file could not be completed: " + job.toFile
                            : std::string("the job was refused: ") + cupsLastErrorString();
        return PrintStatus::kFailed;
    }
    return PrintStatus::kPrinted;
}

}  // namespace quire::output
