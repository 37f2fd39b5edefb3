/*
 * Runs printing, word counting and Copy to Clipboard for a preview window. RunPrint lists the
 * print service's queues and either takes the default queue (unattended) or asks through
 * PrintDialog. It turns the options into a page list with BuildPrintList and then routes the job:
 * the Print to PDF entry goes through PrintPdf and ExportPdf, and every other choice goes through
 * PrintDocument, to a queue or to a file. RunWordCount counts with CountWords under a progress
 * box, opens the log in the editor and reports the total. RunCopy renders a page area with
 * DrawPage at a chosen resolution, can map its colours, and puts it on the clipboard as a bitmap.
 */
#include "output/ui/print_ui.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/colordlg.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/progdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <cstring>
#include <ctime>

#include "app/ui/documents.h"
#include "app/ui/main_frame.h"
#include "app/ui/quire_app.h"
#include "output/core/copy_bitmap.h"
#include "platform/paths.h"
#include "platform/ui/wx_prompter.h"

namespace quire::output::ui {

using platform::FromWx;
using platform::ToWx;

namespace {

app::QuireApp& App() {
    return wxGetApp();
}

// Written to the console when there is no queue for an unattended print, and shown in a box when
// an attended job could not start.
constexpr char kNotStarted[] = "Could not start print job.";

std::string WithExtension(const std::string& path, const std::string& extension) {
    return platform::StripExtension(path) + "." + extension;
}

// Works like the export Save As box but takes the title from the caller; nullopt ends the print.
std::optional<std::string> AskFile(const std::string& title, const std::string& proposed,
                                   const std::string& filter) {
    platform::FileDialogRequest request;
    request.title = title;
    request.folder = platform::FolderPart(proposed);
    request.fileName = platform::FileNamePart(proposed);
    request.filter = filter + "|All files (*)|*";
    return App().GetPrompter().SaveFileDialog(request);
}

// Progress of a job with Cancel; the main window is disabled while it is up.
class PrintProgressBox {
public:
    // m_total is declared before m_dialog, so it is already set when the dialog's maximum is taken
    // from it; if the two members were reordered, that read would happen before m_total is set.
    PrintProgressBox(wxWindow* parent, const std::string& text, int total)
        : m_total(std::max(total, 1)),
          m_dialog("Printing", ToWx(text), m_total, parent,
                   wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_AUTO_HIDE) {
        m_dialog.SetName("PrintProgress");
    }
    // Keeps the value below the maximum so that wxPD_AUTO_HIDE does not close the box in the
    // middle of a job. It returns false after Cancel is pressed, and the print then stops as
    // cancelled.
    bool Step(int done, int total) {
        return m_dialog.Update(std::min(done, m_total - 1),
                               wxString::Format("Page %d of %d", done + 1, total));
    }

private:
    int m_total;
    wxProgressDialog m_dialog;
};

// The Print dialog. Choice reads every control back after ShowModal returns OK, and the printer
// choice decides which modes FillModes offers.
class PrintDialog : public wxDialog {
public:
    PrintDialog(wxWindow* parent, const std::vector<PrinterInfo>& printers, int pageCount,
                bool printable)
        : wxDialog(parent, wxID_ANY, "Print"), m_printers(printers), m_printable(printable) {
        SetName("PrintDialog");
        auto* top = new wxBoxSizer(wxVERTICAL);

        auto* printerBox = new wxStaticBoxSizer(wxVERTICAL, this, "Printer");
        auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
        nameRow->Add(new wxStaticText(printerBox->GetStaticBox(), wxID_ANY, "&Name:"), 0,
                     wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        m_name = new wxChoice(printerBox->GetStaticBox(), wxID_ANY);
        m_name->SetName("Name");
        for (const PrinterInfo& p : printers)
            m_name->Append(ToWx(p.name));
        // The PDF entry always comes after the queues. So an index below m_printers.size() names a
        // queue and FillModes treats any other index as PDF; with no queues, selection 0 is the
        // PDF entry.
        m_name->Append(kPrintToPdf);
        m_name->SetSelection(0);
        nameRow->Add(m_name, 1);
        printerBox->Add(nameRow, 0, wxEXPAND | wxALL, 4);
        m_where = new wxStaticText(printerBox->GetStaticBox(), wxID_ANY, "");
        printerBox->Add(m_where, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
        m_toFile = new wxCheckBox(printerBox->GetStaticBox(), wxID_ANY, "Print to fi&le");
        printerBox->Add(m_toFile, 0, wxALL, 4);
        top->Add(printerBox, 0, wxEXPAND | wxALL, 8);

        auto* middle = new wxBoxSizer(wxHORIZONTAL);
        auto* rangeBox = new wxStaticBoxSizer(wxVERTICAL, this, "Print range");
        wxWindow* rb = rangeBox->GetStaticBox();
        m_all =
            new wxRadioButton(rb, wxID_ANY, "&All", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
        m_current = new wxRadioButton(rb, wxID_ANY, "C&urrent Page");
        m_pages = new wxRadioButton(rb, wxID_ANY, "Pa&ges");
        // At least 1 so that the spin ranges stay valid; To starts at the last page.
        const int last = std::max(pageCount, 1);
        m_from = new wxSpinCtrl(rb, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                1, last, 1);
        m_to = new wxSpinCtrl(rb, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                              1, last, last);
        m_from->SetName("From");
        m_to->SetName("To");
        rangeBox->Add(m_all, 0, wxALL, 3);
        rangeBox->Add(m_current, 0, wxALL, 3);
        auto* pagesRow = new wxBoxSizer(wxHORIZONTAL);
        pagesRow->Add(m_pages, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        pagesRow->Add(new wxStaticText(rb, wxID_ANY, "&from:"), 0,
                      wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        pagesRow->Add(m_from, 0, wxRIGHT, 6);
        pagesRow->Add(new wxStaticText(rb, wxID_ANY, "&to:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                      4);
        pagesRow->Add(m_to);
        rangeBox->Add(pagesRow, 0, wxALL, 3);
        middle->Add(rangeBox, 1, wxEXPAND | wxRIGHT, 8);

        auto* copiesBox = new wxStaticBoxSizer(wxVERTICAL, this, "Copies");
        wxWindow* cb = copiesBox->GetStaticBox();
        auto* copiesRow = new wxBoxSizer(wxHORIZONTAL);
        copiesRow->Add(new wxStaticText(cb, wxID_ANY, "Number of &copies:"), 0,
                       wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        m_copies = new wxSpinCtrl(cb, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                  wxSP_ARROW_KEYS, 1, kMaxCopies, 1);
        m_copies->SetName("Copies");
        copiesRow->Add(m_copies);
        copiesBox->Add(copiesRow, 0, wxALL, 3);
        m_collate = new wxCheckBox(cb, wxID_ANY, "C&ollate");
        copiesBox->Add(m_collate, 0, wxALL, 3);
        middle->Add(copiesBox, 1, wxEXPAND);
        top->Add(middle, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

        auto* grid = new wxFlexGridSizer(2, 4, 8);
        grid->Add(new wxStaticText(this, wxID_ANY, "Page &subset"), 0, wxALIGN_CENTER_VERTICAL);
        m_subset = new wxChoice(this, wxID_ANY);
        m_subset->SetName("PageSubset");
        m_subset->Append("Odd & Even");
        m_subset->Append("Odd Only");
        m_subset->Append("Even Only");
        m_subset->SetSelection(0);
        grid->Add(m_subset, 0, wxEXPAND);
        grid->Add(new wxStaticText(this, wxID_ANY, "Postscript as:"), 0, wxALIGN_CENTER_VERTICAL);
        m_mode = new wxChoice(this, wxID_ANY);
        m_mode->SetName("PostscriptAs");
        grid->Add(m_mode, 0, wxEXPAND);
        top->Add(grid, 0, wxALL, 8);
        m_reverse = new wxCheckBox(this, wxID_ANY, "&Reverse page order");
        top->Add(m_reverse, 0, wxLEFT | wxRIGHT, 8);
        top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
        SetSizerAndFit(top);

        // With one page or none only the range controls are disabled, and All is still selected
        // below.
        if (pageCount <= 1) {
            m_pages->Disable();
            m_from->Disable();
            m_to->Disable();
        }
        m_all->SetValue(true);
        m_name->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { FillModes(); });
        // Touching either bound, with the arrows or by typing, selects Pages, so a typed range is
        // what Choice reads.
        auto pickRange = [this](wxEvent&) { m_pages->SetValue(true); };
        m_from->Bind(wxEVT_SPINCTRL, pickRange);
        m_to->Bind(wxEVT_SPINCTRL, pickRange);
        m_from->Bind(wxEVT_TEXT, pickRange);
        m_to->Bind(wxEVT_TEXT, pickRange);
        // Run once for the first entry. It uses m_mode and m_where, so it must come after they are
        // created.
        FillModes();
        CentreOnParent();
        m_name->SetFocus();
    }

    // The printer is the entry's text, so the PDF entry comes back as kPrintToPdf. A bitmap mode
    // counts only when the document is printable; colour is taken from the mode unchanged.
    PrintChoice Choice() const {
        PrintChoice choice;
        choice.printer = FromWx(m_name->GetStringSelection());
        choice.toFile = m_toFile->GetValue();
        PrintOptions& o = choice.options;
        o.range = m_all->GetValue()       ? PrintRange::kAll
                  : m_current->GetValue() ? PrintRange::kCurrentPage
                                          : PrintRange::kPages;
        o.from = m_from->GetValue();
        o.to = m_to->GetValue();
        o.copies = m_copies->GetValue();
        o.collate = m_collate->GetValue();
        // Subset and mode are matched back from the text that is shown, so those texts must agree
        // with SubsetOfText and ModeOfText.
        o.subset = SubsetOfText(FromWx(m_subset->GetStringSelection()));
        o.reverse = m_reverse->GetValue();
        const PrintModeEntry mode = ModeOfText(FromWx(m_mode->GetStringSelection()));
        o.bitmap = m_printable && mode.bitmap;
        o.colour = mode.colour;
        return choice;
    }

private:
    // The "Postscript as:" entries of the chosen printer.
    void FillModes() {
        // The mode list is rebuilt on every change of printer; for PDF it holds a single disabled
        // Postscript entry.
        m_mode->Clear();
        const int index = m_name->GetSelection();
        const bool pdf = index < 0 || size_t(index) >= m_printers.size();
        if (pdf) {
            m_where->SetLabel("Where: a PDF file");
            m_mode->Append("Postscript");
            m_mode->SetSelection(0);
            m_mode->Disable();
            return;
        }
        const PrinterInfo& p = m_printers[size_t(index)];
        // The location shown is the port, or the description when the port is empty.
        m_where->SetLabel(ToWx("Where: " + (p.port.empty() ? p.info : p.port)));
        // A printer that reports no horizontal resolution is taken as 300 dpi for the modes
        // offered.
        for (const PrintModeEntry& e : PrintModeEntries(p.acceptsPostScript, p.languageLevel,
                                                        p.xDpi > 0 ? p.xDpi : 300, m_printable))
            m_mode->Append(ToWx(e.text));
        m_mode->SetSelection(0);
        // For a document that is not printable, the list stays disabled on its first entry, and
        // Choice turns bitmap off anyway.
        m_mode->Enable(m_printable);
    }

    std::vector<PrinterInfo> m_printers;
    bool m_printable;
    wxChoice* m_name;
    wxStaticText* m_where;
    wxCheckBox* m_toFile;
    wxRadioButton *m_all, *m_current, *m_pages;
    wxSpinCtrl *m_from, *m_to, *m_copies;
    wxCheckBox* m_collate;
    wxChoice* m_subset;
    wxChoice* m_mode;
    wxCheckBox* m_reverse;
};

// Refuses DocumentType 3, the case the message calls a PDF file. Unattended, it writes the PDF
// beside the document without asking; attended, it asks for a name and adds .pdf when the chosen
// name has no extension. The PDF's title is the document's file name, and the result is
// ExportPdf's.
bool PrintPdf(const ExportSource& source, const std::vector<int>& pages, bool unattended) {
    preview::CBaseDoc& doc = source.doc;
    if (doc.DocumentType() == 3) {
        App().GetPrompter().MessageBox("You cannot print a PDF file to the PDF distiller");
        return false;
    }
    std::string target = WithExtension(doc.PathName(), "pdf");
    if (!unattended) {
        const std::optional<std::string> chosen =
            AskFile("Save PDF File As", target, "PDF Files (*.pdf)|*.pdf");
        if (!chosen)
            return false;
        target = *chosen;
        if (platform::Extension(target).empty())
            target += ".pdf";
    }
    ExportEnvironment env;
    env.postScript = source.postScript;
    env.postScript.console = &App().Console();
    PdfInfo info;
    info.title = platform::FileNamePart(doc.PathName());
    PrintProgressBox progress(source.parent, JobName(info.title) + "\n" + kPrintToPdf,
                              int(pages.size()));
    env.progress = [&progress](int done, int total) { return progress.Step(done, total); };
    return ExportPdf(doc, pages, info, target, env);
}

// Opens a text file of any extension in the editor, through the TeX document's template.
void OpenInEditor(const std::string& path) {
    // If a document with exactly this file name is already open, it is reloaded and its views are
    // updated. Otherwise the first template whose type is .tex creates a document silently, and
    // its views are deleted if it cannot open the file. Only that one template is tried, and with
    // no such template nothing opens.
    wxDocManager* manager = App().DocManager();
    for (wxDocument* open : manager->GetDocumentsVector())
        if (FromWx(open->GetFilename()) == path) {
            open->OnOpenDocument(ToWx(path));
            open->UpdateAllViews();
            return;
        }
    for (wxDocTemplate* candidate : manager->GetTemplatesVector()) {
        auto* texTemplate = dynamic_cast<app::QuireDocTemplate*>(candidate);
        if (!texTemplate || !platform::EqualNoCase(texTemplate->Type().extension, ".tex"))
            continue;
        wxDocument* doc = texTemplate->CreateDocument(ToWx(path), wxDOC_SILENT);
        if (doc && !doc->OnOpenDocument(ToWx(path)))
            doc->DeleteAllViews();
        return;
    }
}

}  // namespace

// Shows PrintDialog; nullopt when it is not closed with OK.
std::optional<PrintChoice> AskPrint(wxWindow* parent, const std::vector<PrinterInfo>& printers, int,
                                    int pageCount, bool printable) {
    PrintDialog dialog(parent, printers, pageCount, printable);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return dialog.Choice();
}

// Returns true only when the job was printed, the PDF was exported, or the page list was empty;
// cancelling any question or the progress box gives false. A DocumentType up to 2 counts as
// printable for the bitmap modes.
bool RunPrint(const ExportSource& source, bool unattended) {
    preview::CBaseDoc& doc = source.doc;
    const bool printable = doc.DocumentType() <= 2;
    std::vector<PrinterInfo> printers;
    {
        // The busy cursor covers only the query to the print service.
        wxBusyCursor busy;
        printers = ListPrinters();
    }
    PrintChoice choice;
    if (unattended) {
        // All pages to the default printer, as PostScript when it takes it.
        if (printers.empty()) {
            App().Console().Write(std::string(kNotStarted) + "\n");
            return false;
        }
        // ListPrinters puts the default first, so front() is the default queue; every other option
        // keeps its default value.
        choice.printer = printers.front().name;
        choice.options.bitmap = !printers.front().acceptsPostScript;
    } else {
        std::optional<PrintChoice> asked =
            AskPrint(source.parent, printers, source.currentPage, doc.PageCount(), printable);
        if (!asked)
            return false;
        choice = *asked;
    }
    // To a file the program makes every copy.
    PrintOptions listOptions = choice.options;
    // Only the page list is built with bitmap off; job.options keeps the choice as it was made.
    if (choice.toFile)
        listOptions.bitmap = false;
    PrintJob job;
    job.options = choice.options;
    job.pages = BuildPrintList(listOptions, doc.PageCount(), source.currentPage);
    // The PDF route leaves before the printer lookup and ignores Print to file; PrintPdf uses the
    // page list already built.
    if (choice.printer == kPrintToPdf)
        return PrintPdf(source, job.pages, unattended);
    // A name that matches no queue leaves job.printer empty; when names repeat, the last match is
    // kept.
    for (const PrinterInfo& p : printers)
        if (p.name == choice.printer)
            job.printer = p;
    if (choice.toFile) {
        const std::optional<std::string> target =
            AskFile("Print to File", WithExtension(doc.PathName(), "ps"),
                    "PostScript Files (*.ps)|*.ps;*.PS");
        if (!target)
            return false;
        job.toFile = *target;
    }
    job.jobName = JobName(platform::FileNamePart(doc.PathName()));
    const auto [pageWidth, pageHeight] = doc.PageSizeInPixels(100);
    // The Landscape setting counts as on when nonzero; PrintLandscape combines it with the page's
    // width and height.
    job.landscape = PrintLandscape(pageWidth, pageHeight, App().GetSettings().landscape != 0);
    // An empty page list ends here as success, before any job is started.
    if (job.pages.empty())
        return true;
    // The progress text names the destination: FILE for a file, otherwise the queue's port, which
    // is empty when no queue matched.
    const std::string where =
        job.toFile.empty() ? (job.printer ? job.printer->port : std::string()) : "FILE";
    std::string error;
    PrintStatus status;
    {
        PrintProgressBox progress(source.parent,
                                  job.jobName + "\n" + choice.printer + " on " + where,
                                  int(job.pages.size()));
        status = PrintDocument(
            doc, job, [&progress](int done, int total) { return progress.Step(done, total); },
            &error);
    }
    // A job that never started puts its error on the console and, when attended, also shows a box.
    // A failed job is only logged, and a cancelled one returns false without a message.
    if (status == PrintStatus::kNotStarted) {
        if (!error.empty())
            App().Console().Write(error + "\n");
        if (!unattended)
            App().GetPrompter().MessageBox(kNotStarted, "Quire", platform::Buttons::Ok,
                                           platform::Icon::Error);
        return false;
    }
    if (status == PrintStatus::kFailed)
        App().Console().Write("Printing " + job.jobName + " failed: " + error + "\n");
    return status == PrintStatus::kPrinted;
}

// The date for the log is the local time taken now. The progress box works on a percent scale and
// is closed by its scope before the editor and the message appear; a log that was not written is
// reported instead of being opened.
void RunWordCount(preview::CDVIDoc& doc, const std::optional<WordArea>& area, wxWindow* parent) {
    const std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    WordCountResult result;
    {
        wxProgressDialog progress("Word Count", "Counting words ...", 100, parent,
                                  wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        progress.SetName("WordCountProgress");
        result = CountWords(doc, area, now, [&progress](int done, int total) {
            // Percent of pages done, held at 99 so the box stays up: 3 of 4 pages gives 75, and 0
            // of 0 gives 0.
            progress.Update(std::min(99, done * 100 / std::max(total, 1)));
        });
    }
    platform::Prompter& prompter = App().GetPrompter();
    if (!result.logWritten)
        prompter.MessageBox("Cannot create word count log file.");
    else
        OpenInEditor(result.logPath);
    prompter.MessageBox(WordCountMessage(result));
}

namespace {

// The "Copy to Clipboard Settings" dialog; false when cancelled.
bool AskCopySettings(wxWindow* parent, app::Settings& settings, int& resolutionChoice,
                     preview::Colour& foreground, preview::Colour& background) {
    // The colours start from the saved settings and are handed back through the references whether
    // or not they are made default. The settings change only when the last box is ticked, and only
    // then is the Transparent Background choice kept.
    wxDialog dialog(parent, wxID_ANY, "Copy to Clipboard Settings");
    dialog.SetName("CopySettings");
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* resolutionBox = new wxStaticBoxSizer(wxVERTICAL, &dialog, "Resolution");
    auto* maximum = new wxRadioButton(resolutionBox->GetStaticBox(), wxID_ANY, "Maximum",
                                      wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    auto* screen =
        new wxRadioButton(resolutionBox->GetStaticBox(), wxID_ANY, "Current Screen Preview");
    resolutionBox->Add(maximum, 0, wxALL, 3);
    resolutionBox->Add(screen, 0, wxALL, 3);
    (settings.copyResolution == 1 ? screen : maximum)->SetValue(true);
    top->Add(resolutionBox, 0, wxEXPAND | wxALL, 8);
    // Colours pack red in the low byte, then green, then blue: red 255, green 128, blue 0 gives
    // 0x0080FF.
    auto toColour = [](preview::Colour c) {
        return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    };
    auto fromColour = [](const wxColour& c) {
        return preview::Colour(c.Red()) | preview::Colour(c.Green()) << 8 |
               preview::Colour(c.Blue()) << 16;
    };
    foreground = settings.copyForeColor;
    background = settings.copyBackColor;
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* fore = new wxButton(&dialog, wxID_ANY, "Foreground Color");
    auto* back = new wxButton(&dialog, wxID_ANY, "Background Color");
    row->Add(fore, 0, wxRIGHT, 8);
    row->Add(back);
    top->Add(row, 0, wxLEFT | wxRIGHT, 8);
    // Cancelling the colour chooser leaves the colour as it was.
    auto pick = [&dialog, toColour, fromColour](preview::Colour& colour) {
        wxColourData data;
        data.SetColour(toColour(colour));
        wxColourDialog chooser(&dialog, &data);
        if (chooser.ShowModal() == wxID_OK)
            colour = fromColour(chooser.GetColourData().GetColour());
    };
    // The handlers write straight into the caller's foreground and background, which outlive the
    // dialog.
    fore->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { pick(foreground); });
    back->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { pick(background); });
    auto* transparent = new wxCheckBox(&dialog, wxID_ANY, "Transparent Background");
    transparent->SetValue(settings.copyBackTrans != 0);
    top->Add(transparent, 0, wxALL, 8);
    auto* makeDefault =
        new wxCheckBox(&dialog, wxID_ANY, "Make these settings default for Copy to Clipboard");
    top->Add(makeDefault, 0, wxLEFT | wxRIGHT, 8);
    top->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    dialog.SetSizerAndFit(top);
    dialog.CentreOnParent();
    if (dialog.ShowModal() != wxID_OK)
        return false;
    resolutionChoice = screen->GetValue() ? 1 : 0;
    if (makeDefault->GetValue()) {
        settings.copyResolution = resolutionChoice;
        settings.copyForeColor = foreground;
        settings.copyBackColor = background;
        settings.copyBackTrans = transparent->GetValue() ? 1 : 0;
    }
    return true;
}

}  // namespace

// There are three cases. Advanced asks for the settings and stops on Cancel. Otherwise
// copyAlwaysSpecial applies the saved settings as if advanced were set. Otherwise the area is
// drawn with the defaults 0 and kWhite and no colour mapping.
void RunCopy(preview::CBaseDoc& doc, const CopyArea& area, int viewResolution, bool advanced,
             wxWindow* parent) {
    app::Settings& settings = App().GetSettings();
    int resolutionChoice = 0;
    preview::Colour foreground = 0, background = preview::kWhite;
    if (advanced) {
        if (!AskCopySettings(parent, settings, resolutionChoice, foreground, background))
            return;
    } else if (settings.copyAlwaysSpecial) {
        advanced = true;
        resolutionChoice = settings.copyResolution;
        foreground = settings.copyForeColor;
        background = settings.copyBackColor;
    }
    // Maximum means 300; the screen choice uses the view's resolution.
    const int resolution = resolutionChoice == 1 ? viewResolution : 300;
    // The area's width and height and its top-left corner are converted to pixels at that
    // resolution, and the drawing is clipped to exactly that rectangle of the page.
    const auto [width, height] =
        CopyPixelSize(area.right - area.left, area.bottom - area.top, resolution);
    const auto [left, top] = CopyPixelOrigin(area.left, area.top, resolution);
    preview::RasterTarget image(width, height, 24);
    preview::DrawRequest request;
    request.page = area.page;
    request.resolution = resolution;
    request.depth = 24;
    request.antiAliased = false;
    request.clipLeft = left;
    request.clipTop = top;
    request.clipWidth = width;
    request.clipHeight = height;
    {
        wxBusyCursor busy;
        doc.DrawPage(request, image);
    }
    if (advanced)
        MapCopyColours(image, foreground, background);
    // The image is created without clearing because every row is then overwritten; each copy takes
    // only width*3 bytes of a 24-bit raster row.
    wxImage picture(width, height, false);
    unsigned char* data = picture.GetData();
    for (int y = 0; y < height; ++y)
        std::memcpy(data + size_t(y) * size_t(width) * 3, image.Row(y), size_t(width) * 3);
    // The clipboard offers the picture as PNG, among others.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    // If the clipboard cannot be opened, nothing is copied and nothing is reported.
    if (wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(picture)));
        wxTheClipboard->Close();
        // The picture stays on the clipboard when the program ends.
        wxTheClipboard->Flush();
    }
}

}  // namespace quire::output::ui
