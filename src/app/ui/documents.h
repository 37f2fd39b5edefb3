#pragma once
// The document table: one wxDocTemplate per document type, in the order of
// registration. Subsystems register the classes that serve a type; until a
// type's own classes exist its files open in a plain read-only window.

#include <wx/docview.h>

#include <string>
#include <vector>

#include "app/core/desktop.h"

namespace quire::app {

class MainFrame;

/// A template that remembers the type's resource id and extension.
class QuireDocTemplate : public wxDocTemplate {
public:
    QuireDocTemplate(wxDocManager* manager, const DocumentType& type, wxClassInfo* docClass,
                     wxClassInfo* viewClass);
    int ResourceId() const { return m_type.resourceId; }
    const DocumentType& Type() const { return m_type; }
    /// Case-insensitive match of the file's extension.
    bool FileMatchesTemplate(const wxString& path) override;
    /// Changes the classes that serve the type.
    void SetClasses(wxClassInfo* docClass, wxClassInfo* viewClass) {
        m_docClassInfo = docClass;
        m_viewClassInfo = viewClass;
    }

private:
    DocumentType m_type;
};

/// PDF files open no window: they are handed to the application's PDF viewer link.
class PdfDocTemplate : public QuireDocTemplate {
public:
    using QuireDocTemplate::QuireDocTemplate;
    wxDocument* CreateDocument(const wxString& path, long flags = 0) override;
};

/// A document shown as text in a read-only window.
class PlainTextDoc : public wxDocument {
public:
    bool DoOpenDocument(const wxString& file) override;
    bool DoSaveDocument(const wxString&) override { return false; }
    const std::string& Text() const { return m_text; }

protected:
    std::string m_text;

private:
    wxDECLARE_DYNAMIC_CLASS(PlainTextDoc);
};

class PlainTextView : public wxView {
public:
    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView* sender, wxObject* hint) override;
    bool OnClose(bool deleteWindow) override;

private:
    wxWindow* m_text = nullptr;
    wxDECLARE_DYNAMIC_CLASS(PlainTextView);
};

/// A DVI, PostScript or EPS file before its preview classes are registered.
class PreviewFileDoc : public PlainTextDoc {
public:
    bool DoOpenDocument(const wxString& file) override;
    wxDECLARE_DYNAMIC_CLASS(PreviewFileDoc);
};

/// The template of a document, or nullptr.
QuireDocTemplate* TemplateOf(const wxDocument* doc);

/// Registers the seven document types with the manager, in table order.
void RegisterDocumentTemplates(wxDocManager* manager);

/// Replaces the classes that serve a type (by resource id), for the subsystems.
void SetDocumentClasses(wxDocManager* manager, int resourceId, wxClassInfo* docClass,
                        wxClassInfo* viewClass);

}  // namespace quire::app
