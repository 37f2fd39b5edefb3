#pragma once
// The previewed document of the main program: a DVI file (CDVIDoc) that takes
// its fonts, paper and search folders from the application, or a PostScript or
// EPS file. Opening the same file again (after a typeset run) reloads it; the
// views keep their place.

#include <wx/docview.h>

#include <memory>

#include "preview/core/dvi_document.h"

namespace quire::preview::ui {

class CPreviewDoc : public wxDocument {
public:
    CPreviewDoc();
    ~CPreviewDoc() override;

    bool DoOpenDocument(const wxString& file) override;
    bool DoSaveDocument(const wxString&) override { return false; }
    bool IsModified() const override { return false; }

    /// The loaded file; nullptr until a file was opened.
    CBaseDoc* Base() const { return m_doc.get(); }
    /// The loaded DVI file; nullptr for other kinds.
    CDVIDoc* Dvi() const { return dynamic_cast<CDVIDoc*>(m_doc.get()); }

private:
    std::unique_ptr<CBaseDoc> m_doc;
    wxDECLARE_DYNAMIC_CLASS(CPreviewDoc);
};

/// The environment a document of the program works with: maps, lookup, paper, folders.
DviEnvironment MakeDviEnvironment();
/// Ends the making of bitmap fonts (at exit): waits for the font being made, drops the rest.
void StopBitmapFontMaker();

}  // namespace quire::preview::ui
