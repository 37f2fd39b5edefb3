/*
 * Runs the File > Export commands of a preview window. RunExport checks CanExport and hands the
 * command to a PDF, a PostScript or a single-page routine. Each routine asks its questions in turn
 * (pages, PDF information, target file) and stops at the first cancel. It then builds an
 * ExportEnvironment from the source and calls the core export function. Multi-page exports pass a
 * Progress dialog's Step in as the environment's progress callback, so Cancel reaches the
 * exporter. The PDF route also closes the target in the PDF viewer first and reopens it once it
 * has been written.
 */
#include "output/ui/export_ui.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/progdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <fstream>

#include "app/core/command_ids.h"
#include "app/ui/quire_app.h"
#include "platform/paths.h"
#include "platform/ui/wx_prompter.h"

namespace quire::output::ui {

using platform::FromWx;
using platform::ToWx;

namespace {

// Shown when the target is still not writable after the viewer has been asked to close it.
constexpr char kLockedText[] =
    "The PDF file is locked and cannot be opened for writing.\nClose Acrobat and any other "
    "programs currently locking this file and try again.";

app::QuireApp& App() {
    return wxGetApp();
}

// The PostScript the document is written from: for a DVI file the dvips output the preview
// keeps, otherwise the file itself.
std::string DocumentPostScript(preview::CBaseDoc& doc) {
    // IndexPostScript is called before the temporary path is returned; ExportPdfCommand opens that
    // path to read the creator and title.
    if (doc.DocumentType() == 0) {
        doc.IndexPostScript();
        return doc.TemporaryPostScriptPath();
    }
    return doc.PathName();
}

std::string WithExtension(const std::string& path, const std::string& extension) {
    return platform::StripExtension(path) + "." + extension;
}

// Proposes the folder and file name of proposed and adds an All files entry to filter; a nullopt
// from the prompter ends the calling command.
std::optional<std::string> AskTarget(const std::string& proposed, const std::string& filter) {
    platform::FileDialogRequest request;
    request.title = "Save As";
    request.folder = platform::FolderPart(proposed);
    request.fileName = platform::FileNamePart(proposed);
    request.filter = filter + "|All files (*)|*";
    return App().GetPrompter().SaveFileDialog(request);
}

// Progress with Cancel for a run over several pages; the window goes when the run ends.
class Progress {
public:
    // The range is at least 1, so a run of zero pages still gives the dialog a valid maximum. The
    // dialog is a member, so it closes when the Progress goes out of scope.
    Progress(wxWindow* parent, const std::string& title, int total)
        : m_dialog(ToWx(title), "Exporting...", std::max(total, 1), parent,
                   wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME) {
        m_dialog.SetName("ExportProgress");
    }
    // The value is held below the maximum, because reaching it would let wxPD_AUTO_HIDE hide the
    // box in the middle of a run; with total 3 the value never passes 2. Update returns false once
    // Cancel is pressed, and the exporter takes that as a cancel.
    bool Step(int done, int total) {
        return m_dialog.Update(std::min(done, std::max(total, 1) - 1),
                               wxString::Format("Page %d of %d", done + 1, total));
    }

private:
    wxProgressDialog m_dialog;
};

// Copies the previewer's PostScript settings and points their console at the application's;
// callers add the progress callback themselves.
ExportEnvironment Environment(const ExportSource& source) {
    ExportEnvironment env;
    env.postScript = source.postScript;
    env.postScript.console = &App().Console();
    return env;
}

// Order matters. The pages come first, then the PDF information dialog, prefilled with the creator
// and title that CreatorAndTitle finds in the document's PostScript (both stay empty when it
// cannot be opened), then the target. The viewer is told to close the target before the wait for
// it to become writable, and only a successful export reopens it.
void ExportPdfCommand(const ExportSource& source) {
    preview::CBaseDoc& doc = source.doc;
    const std::optional<std::vector<int>> pages =
        AskPages(source.parent, source.currentPage, doc.PageCount());
    if (!pages)
        return;
    PdfInfo info;
    if (std::ifstream in(DocumentPostScript(doc), std::ios::binary); in) {
        auto [creator, title] = CreatorAndTitle(in);
        info.creator = creator;
        info.title = title;
    }
    const std::optional<PdfInfo> chosen = AskPdfInfo(source.parent, info);
    if (!chosen)
        return;
    const std::optional<std::string> target =
        AskTarget(WithExtension(doc.PathName(), "pdf"), "PDF Files (*.pdf)|*.pdf;*.PDF");
    if (!target)
        return;
    typeset::PdfViewer& viewer = App().PdfLink();
    viewer.ClosePdf(*target);
    if (!WaitUntilWritable(*target)) {
        App().GetPrompter().MessageBox(kLockedText, "Quire", platform::Buttons::Ok,
                                       platform::Icon::Warning);
        return;
    }
    ExportEnvironment env = Environment(source);
    Progress progress(source.parent, "PDF Export", int(pages->size()));
    // The lambda holds progress by reference; it is only called inside ExportPdf, while progress
    // is still alive.
    env.progress = [&progress](int done, int total) { return progress.Step(done, total); };
    if (ExportPdf(doc, *pages, *chosen, *target, env))
        viewer.OpenPdf(*target);
}

// Asks the same page and target questions as the PDF route, without the information dialog or the
// viewer; the export's outcome is not reported here.
void ExportPostScriptCommand(const ExportSource& source) {
    preview::CBaseDoc& doc = source.doc;
    const std::optional<std::vector<int>> pages =
        AskPages(source.parent, source.currentPage, doc.PageCount());
    if (!pages)
        return;
    const std::optional<std::string> target =
        AskTarget(WithExtension(doc.PathName(), "ps"), "PostScript Files (*.ps)|*.ps;*.PS");
    if (!target)
        return;
    ExportEnvironment env = Environment(source);
    Progress progress(source.parent, "PostScript Export", int(pages->size()));
    env.progress = [&progress](int done, int total) { return progress.Step(done, total); };
    ExportPostScript(doc, *pages, *target, env);
}

// Exports only the current page, with a name from PageFileName and its 1-based number. RunExport
// only calls this for the EPS or Illustrator ids, so any command other than EPS means Illustrator.
// Both exports take the document's own path and its page size at 100, not the PostScript path.
void ExportOnePage(int command, const ExportSource& source) {
    preview::CBaseDoc& doc = source.doc;
    const bool eps = command == app::ids::kExportEps;
    const std::string extension = eps ? "eps" : "ai";
    const std::optional<std::string> target =
        AskTarget(PageFileName(doc.PathName(), source.currentPage + 1, extension),
                  eps ? "EPS Files (*.eps)|*.eps;*.EPS" : "Illustrator Files (*.ai)|*.ai;*.AI");
    if (!target)
        return;
    const ExportEnvironment env = Environment(source);
    // The busy cursor lasts until the export returns, since this route shows no progress box.
    wxBusyCursor busy;
    if (eps)
        ExportEps(doc.PathName(), source.currentPage, doc.PageCount(), doc.PageSizeInPixels(100),
                  *target, env);
    else
        ExportIllustrator(doc.PathName(), source.currentPage, doc.PageCount(),
                          doc.PageSizeInPixels(100), *target, env);
}

}  // namespace

// A document with no pages allows no export; DocumentType 0 is the DVI case that the header
// describes.
bool CanExport(int command, const preview::CBaseDoc& doc) {
    if (doc.PageCount() <= 0)
        return false;
    if (command == app::ids::kExportPdf || command == app::ids::kExportPostScript)
        return true;
    return (command == app::ids::kExportEps || command == app::ids::kExportIllustrator) &&
           doc.DocumentType() == 0;
}

void RunExport(int command, const ExportSource& source) {
    // Checked again here, so a command that does not apply to the document does nothing.
    if (!CanExport(command, source.doc))
        return;
    if (command == app::ids::kExportPdf)
        ExportPdfCommand(source);
    else if (command == app::ids::kExportPostScript)
        ExportPostScriptCommand(source);
    else
        ExportOnePage(command, source);
}

// The child controls belong to the dialog, which lives on the stack while ShowModal runs. With one
// page or none, only Current Page is offered and chosen; otherwise All starts out selected.
std::optional<std::vector<int>> AskPages(wxWindow* parent, int currentPage, int pageCount) {
    wxDialog dialog(parent, wxID_ANY, "Export Page(s)");
    dialog.SetName("ExportPages");
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* all = new wxRadioButton(&dialog, wxID_ANY, "All Pages", wxDefaultPosition, wxDefaultSize,
                                  wxRB_GROUP);
    auto* current = new wxRadioButton(&dialog, wxID_ANY, "Current Page");
    auto* range = new wxRadioButton(&dialog, wxID_ANY, "Pages");
    // At least 1, so the spin controls get a valid range even for an empty document; To starts at
    // the last page.
    const int last = std::max(pageCount, 1);
    auto* from = new wxSpinCtrl(&dialog, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                wxSP_ARROW_KEYS, 1, last, 1);
    auto* to = new wxSpinCtrl(&dialog, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                              wxSP_ARROW_KEYS, 1, last, last);
    from->SetName("From");
    to->SetName("To");
    top->Add(all, 0, wxALL, 6);
    top->Add(current, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(range, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    row->Add(new wxStaticText(&dialog, wxID_ANY, "From:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    row->Add(from, 0, wxRIGHT, 8);
    row->Add(new wxStaticText(&dialog, wxID_ANY, "To:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    row->Add(to);
    top->Add(row, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
    top->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
    if (pageCount <= 1) {
        all->Disable();
        range->Disable();
        from->Disable();
        to->Disable();
        current->SetValue(true);
    } else {
        all->SetValue(true);
    }
    dialog.SetSizerAndFit(top);
    dialog.CentreOnParent();
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    // The spin values are 1-based while currentPage is 0-based; SelectedPages turns the choice
    // into the list of pages.
    const PageChoice choice = all->GetValue()       ? PageChoice::kAll
                              : current->GetValue() ? PageChoice::kCurrent
                                                    : PageChoice::kRange;
    return SelectedPages(choice, currentPage, from->GetValue(), to->GetValue(), pageCount);
}

// The result is built from the controls alone, not from a copy of info.
std::optional<PdfInfo> AskPdfInfo(wxWindow* parent, const PdfInfo& info) {
    wxDialog dialog(parent, wxID_ANY, "PDF Export");
    dialog.SetName("PdfExport");
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Two columns, label and text; column 1 grows so that the text fields stretch with the dialog.
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    grid->AddGrowableCol(1);
    auto field = [&](const char* label, const std::string& value) {
        grid->Add(new wxStaticText(&dialog, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto* text =
            new wxTextCtrl(&dialog, wxID_ANY, ToWx(value), wxDefaultPosition, wxSize(360, -1));
        // Each text control is named after its label, for example "Title".
        text->SetName(label);
        grid->Add(text, 1, wxEXPAND);
        return text;
    };
    wxTextCtrl* title = field("Title", info.title);
    wxTextCtrl* subject = field("Subject", info.subject);
    wxTextCtrl* author = field("Author", info.author);
    wxTextCtrl* keywords = field("Keywords", info.keywords);
    wxTextCtrl* creator = field("Creator", info.creator);
    top->Add(grid, 0, wxEXPAND | wxALL, 8);
    auto* embed = new wxCheckBox(&dialog, wxID_ANY, "Embed even standard postscript fonts");
    auto* subset = new wxCheckBox(&dialog, wxID_ANY, "Make smaller PDF by subsetting fonts");
    embed->SetValue(info.embedStandardFonts);
    subset->SetValue(info.subsetFonts);
    top->Add(embed, 0, wxLEFT | wxRIGHT, 8);
    top->Add(subset, 0, wxALL, 8);
    top->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
    dialog.SetSizerAndFit(top);
    dialog.CentreOnParent();
    // The title is what is most often typed: it has the focus, its proposal selected.
    title->SetFocus();
    title->SelectAll();
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    PdfInfo out;
    out.title = FromWx(title->GetValue());
    out.subject = FromWx(subject->GetValue());
    out.author = FromWx(author->GetValue());
    out.keywords = FromWx(keywords->GetValue());
    out.creator = FromWx(creator->GetValue());
    out.embedStandardFonts = embed->GetValue();
    out.subsetFonts = subset->GetValue();
    return out;
}

}  // namespace quire::output::ui
