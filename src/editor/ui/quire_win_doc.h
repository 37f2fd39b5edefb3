#pragma once
// The TeX source document: loads and saves its file through the editor core,
// keeps the title with " *" while modified, notices changes made by other
// programs, and saves before typesetting.

#include <memory>
#include <string>

#include "editor/core/tex_document.h"
#include "editor/ui/scintilla_doc_view.h"

namespace quire::editor::ui {

class CQuireWinDoc : public CScintillaDoc {
public:
    CQuireWinDoc();
    ~CQuireWinDoc() override;

    bool OnOpenDocument(const wxString& file) override;
    bool Save() override;
    bool OnSaveModified() override;
    void Modify(bool modified) override;
    wxString GetUserReadableName() const override;
    void OnSavePointChanged(bool modified) override;
    void OnViewDestroying(CScintillaView* view) override;

    /// The file side of the document, or nullptr while it has no view.
    TexDocument* Tex();
    /// The title as the window shows it.
    std::string Title() const;
    /// Empty text: brings the " *" up to date; otherwise sets the title.
    void SetTitleText(const std::string& text = {});
    /// The path shortened to the print job name.
    std::string AbbreviatedPath() const;
    /// Asks whether to reload the file when another program changed it.
    ExternalCheck CheckExternalModification();
    /// Shows the title in the windows of the document.
    void ShowTitle();

protected:
    bool DoOpenDocument(const wxString& file) override;
    bool DoSaveDocument(const wxString& file) override;

private:
    std::unique_ptr<TexDocument> m_tex;

    wxDECLARE_DYNAMIC_CLASS(CQuireWinDoc);
};

}  // namespace quire::editor::ui
