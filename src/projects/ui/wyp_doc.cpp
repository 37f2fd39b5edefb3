/*
 * Hands project files to an opener instead of opening them as documents: SetOpener keeps one
 * function in a function-local static, and OnCreate passes it each opened file's path.
 */
#include "projects/ui/wyp_doc.h"

#include "platform/ui/wx_prompter.h"

namespace quire::projects::ui {

wxIMPLEMENT_DYNAMIC_CLASS(CWYPDoc, wxDocument);

namespace {

std::function<void(const std::string&)>& Opener() {
    static std::function<void(const std::string&)> open;
    return open;
}

}  // namespace

void CWYPDoc::SetOpener(std::function<void(const std::string&)> open) {
    Opener() = std::move(open);
}

bool CWYPDoc::OnCreate(const wxString& path, long flags) {
    if (!(flags & wxDOC_NEW) && Opener())
        Opener()(platform::FromWx(path));
    return false;
}

}  // namespace quire::projects::ui
