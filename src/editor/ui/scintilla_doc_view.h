#pragma once
// The generic document/view pair over the editing component: a document whose
// text lives in the component of its first view, and a view that creates the
// component, forwards the standard edit commands to it, searches and prints.
// Nothing here knows about TeX.

#include <wx/docview.h>

#include <memory>
#include <string>

#include "editor/ui/scintilla_buffer.h"

class wxStyledTextCtrl;
class wxStyledTextEvent;

namespace quire::editor::ui {

class CScintillaView;

/// A document whose text is the component of its first view.
class CScintillaDoc : public wxDocument {
public:
    ~CScintillaDoc() override;

    /// The first view, or nullptr while there is none.
    CScintillaView* FirstScintillaView() const;
    /// The text of the first view, or nullptr while there is none.
    ScintillaTextBuffer* Buffer() const;

    /// The component reached (false) or left (true) its save point.
    virtual void OnSavePointChanged(bool modified) { Modify(modified); }
    /// A view is about to lose its component.
    virtual void OnViewDestroying(CScintillaView*) {}
    /// Empties the component, forgets its undo history and sets its save point.
    bool DeleteContents() override;
    /// Saves to file; a saved document needs no recovery copy.
    bool OnSaveDocument(const wxString& file) override;

private:
    wxDECLARE_DYNAMIC_CLASS(CScintillaDoc);
};

/// A view that hosts the editing component.
class CScintillaView : public wxView {
public:
    CScintillaView();
    ~CScintillaView() override;

    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC*) override {}
    bool OnClose(bool deleteWindow) override;

    wxStyledTextCtrl* Ctrl() const { return m_ctrl; }
    ScintillaTextBuffer& Buffer() { return *m_buffer; }
    const ScintillaTextBuffer& Buffer() const { return *m_buffer; }
    /// The document's path ("" while untitled).
    std::string DocumentPath() const;
    /// Paste of content other than text; true when it was taken.
    virtual bool PasteSpecial() { return false; }

    /// Opens the Find (replace false) or Replace dialog for this view.
    void OpenFindDialog(bool replace);
    /// Find Next (F3): searches again with the stored state, silently.
    void FindNextAgain();
    /// Prints the text: the print dialog, the range check, then the pages.
    void Print();

protected:
    /// Makes the window frame of the view.
    virtual wxWindow* CreateChildFrame(wxDocument* doc);
    /// Runs once after the component exists, before the frame is shown.
    virtual void OnCreateControl() {}
    /// Name of a print job.
    virtual std::string PrintJobName() const { return DocumentPath(); }

private:
    void OnEditCommand(wxCommandEvent& event);
    void OnUpdateEditCommand(wxUpdateUIEvent& event);
    void OnSavePoint(wxStyledTextEvent& event);

    wxStyledTextCtrl* m_ctrl = nullptr;
    std::unique_ptr<ScintillaTextBuffer> m_buffer;

    wxDECLARE_DYNAMIC_CLASS(CScintillaView);
};

}  // namespace quire::editor::ui
