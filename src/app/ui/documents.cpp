/*
 * Builds the document table from DocumentTypes(): one template per type, with file filters that
 * match either letter case. Until a subsystem swaps in its own classes through SetDocumentClasses,
 * the fallback document and view classes serve each type. PlainTextDoc reads a file's bytes,
 * PreviewFileDoc shows only its name and size, and PlainTextView puts either into a read-only
 * styled text control inside a CQuireMDIChildWnd. PDF files bypass the window: their template
 * hands the path to the application's PDF link and creates no document.
 */
#include "app/ui/documents.h"

#include <wx/filename.h>
#include <wx/stc/stc.h>
#include <wx/utils.h>

#include <fstream>
#include <sstream>

#include "app/ui/main_frame.h"
#include "app/ui/quire_app.h"
#include "platform/paths.h"
#include "platform/ui/wx_prompter.h"

namespace quire::app {

using platform::FromWx;
using platform::ToWx;

wxIMPLEMENT_DYNAMIC_CLASS(PlainTextDoc, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(PlainTextView, wxView);
wxIMPLEMENT_DYNAMIC_CLASS(PreviewFileDoc, PlainTextDoc);

namespace {

wxString FilterOf(const DocumentType& t) {
    // "TEX Files (*.tex)" with pattern "*.tex": match both cases on Linux.
    std::string ext = t.extension.empty() ? "" : t.extension.substr(1);
    // The extension keeps its leading dot, so ".tex" gives "*.tex;*.TEX"; an empty extension gives
    // "*.;*.".
    return ToWx("*." + platform::ToLowerAscii(ext) + ";*." + platform::ToUpperAscii(ext));
}

}  // namespace

// The description comes from the type's filter pattern, and the default extension is the type's
// extension without its dot, in lower case.
QuireDocTemplate::QuireDocTemplate(wxDocManager* manager, const DocumentType& type,
                                   wxClassInfo* docClass, wxClassInfo* viewClass)
    : wxDocTemplate(manager, ToWx(type.filterPattern), FilterOf(type), wxEmptyString,
                    ToWx(platform::ToLowerAscii(type.extension.substr(1))), ToWx(type.typeId),
                    ToWx(type.typeName), docClass, viewClass),
      m_type(type) {}

bool QuireDocTemplate::FileMatchesTemplate(const wxString& path) {
    // The dot is added back before comparing, so "paper.TeX" matches a ".tex" type.
    std::string ext = platform::Extension(FromWx(path));
    return platform::EqualNoCase("." + ext, m_type.extension);
}

wxDocument* PdfDocTemplate::CreateDocument(const wxString& path, long) {
    // Returning nullptr tells the manager that no document was created, so no view is made for the
    // PDF.
    wxGetApp().PdfLink().OpenPdf(FromWx(path));
    return nullptr;
}

bool PlainTextDoc::DoOpenDocument(const wxString& file) {
    std::ifstream in(FromWx(file), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    // The whole file is read as bytes; a path that cannot be opened makes the open fail.
    ss << in.rdbuf();
    m_text = ss.str();
    return true;
}

bool PreviewFileDoc::DoOpenDocument(const wxString& file) {
    wxFileName name(file);
    if (!name.FileExists())
        return false;
    // Only the name and the size are shown, e.g. "a.dvi", then "1234 bytes" and the note.
    m_text = FromWx(name.GetFullName()) + "\n" + FromWx(name.GetSize().ToString()) +
             " bytes\n\nThis kind of file is shown once its previewer is available.";
    return true;
}

bool PlainTextView::OnCreate(wxDocument* doc, long) {
    auto* app = &wxGetApp();
    MainFrame* parent = app->Frame();
    // The view's window is an MDI child of the application's main frame.
    auto* frame = new CQuireMDIChildWnd(doc, this, parent, doc->GetUserReadableName());
    auto* text = new wxStyledTextCtrl(frame, wxID_ANY);
    text->SetWrapMode(wxSTC_WRAP_WORD);
    text->StyleSetFont(wxSTC_STYLE_DEFAULT, wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
    text->StyleClearAll();
    m_text = text;
    SetFrame(frame);
    frame->Show();
    // OnUpdate is called directly so the text appears at once, without waiting for the document to
    // send an update.
    OnUpdate(nullptr, nullptr);
    return true;
}

void PlainTextView::OnUpdate(wxView*, wxObject*) {
    auto* doc = dynamic_cast<PlainTextDoc*>(GetDocument());
    auto* text = dynamic_cast<wxStyledTextCtrl*>(m_text);
    if (!doc || !text)
        return;
    // Read-only is lifted around SetText because a read-only control refuses changes, and the undo
    // history is emptied so Undo cannot remove the loaded text.
    text->SetReadOnly(false);
    text->SetText(ToWx(doc->Text()));
    text->SetReadOnly(true);
    text->EmptyUndoBuffer();
}

bool PlainTextView::OnClose(bool deleteWindow) {
    if (!wxView::OnClose(deleteWindow))
        return false;
    // The view deactivates itself only after the base class has agreed to close.
    Activate(false);
    return true;
}

QuireDocTemplate* TemplateOf(const wxDocument* doc) {
    return doc ? dynamic_cast<QuireDocTemplate*>(doc->GetDocumentTemplate()) : nullptr;
}

void RegisterDocumentTemplates(wxDocManager* manager) {
    for (const auto& type : DocumentTypes()) {
        // These three resource ids get the size-only document, 151 gets the PDF template, and
        // every other type gets the plain-text document; all use PlainTextView.
        bool preview = type.resourceId == 132 || type.resourceId == 149 || type.resourceId == 150;
        wxClassInfo* doc = preview ? wxCLASSINFO(PreviewFileDoc) : wxCLASSINFO(PlainTextDoc);
        if (type.resourceId == 151)
            new PdfDocTemplate(manager, type, doc, wxCLASSINFO(PlainTextView));
        else
            new QuireDocTemplate(manager, type, doc, wxCLASSINFO(PlainTextView));
    }
}

void SetDocumentClasses(wxDocManager* manager, int resourceId, wxClassInfo* docClass,
                        wxClassInfo* viewClass) {
    // Every registered template is checked, so each one with the resource id changes, and
    // templates of other classes are skipped; documents already open keep the classes they were
    // created with.
    for (auto* node = manager->GetTemplates().GetFirst(); node; node = node->GetNext()) {
        auto* t = dynamic_cast<QuireDocTemplate*>(static_cast<wxDocTemplate*>(node->GetData()));
        if (!t || t->ResourceId() != resourceId)
            continue;
        t->SetClasses(docClass, viewClass);
    }
}

}  // namespace quire::app
