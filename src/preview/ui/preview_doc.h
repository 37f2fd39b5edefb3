#pragma once
// The DVI document of the main program: a CDVIDoc that takes its fonts, paper
// and search folders from the application. Opening the same file again (after
// a typeset run) reloads it; the views keep their place.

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
    CDVIDoc* Dvi() const { return m_dvi.get(); }

private:
    std::unique_ptr<CDVIDoc> m_dvi;
    wxDECLARE_DYNAMIC_CLASS(CPreviewDoc);
};

/// The environment a document of the program works with: maps, lookup, paper, folders.
DviEnvironment MakeDviEnvironment();
/// Ends the making of bitmap fonts (at exit): waits for the font being made, drops the rest.
void StopBitmapFontMaker();

}  // namespace quire::preview::ui
