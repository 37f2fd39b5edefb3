#pragma once
// The document class of project files: opening one opens its project and no
// window of its own.

#include <wx/docview.h>

#include <functional>
#include <string>

namespace quire::projects::ui {

class CWYPDoc : public wxDocument {
public:
    /// The function that opens a project by the path of its project file.
    static void SetOpener(std::function<void(const std::string&)> open);

    /// Opens the project and reports failure, so that the framework keeps no document and
    /// shows no window (and no message) for the project file itself.
    bool OnCreate(const wxString& path, long flags) override;

private:
    wxDECLARE_DYNAMIC_CLASS(CWYPDoc);
};

}  // namespace quire::projects::ui
