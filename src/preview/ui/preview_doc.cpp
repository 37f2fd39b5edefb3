#include "preview/ui/preview_doc.h"

#include "output/core/make_postscript.h"
#include "specials/wynspecial.h"

#include "app/ui/quire_app.h"
#include "platform/ui/wx_prompter.h"

namespace quire::preview::ui {

wxIMPLEMENT_DYNAMIC_CLASS(CPreviewDoc, wxDocument);

CPreviewDoc::CPreviewDoc() = default;
CPreviewDoc::~CPreviewDoc() = default;

DviEnvironment MakeDviEnvironment() {
    app::QuireApp& app = wxGetApp();
    const app::Settings& settings = app.GetSettings();
    DviEnvironment env;
    app::TexFileLookup* lookup = &app.Lookup();
    env.fonts.lookup = [lookup](const std::string& name, bool install) {
        return lookup->Find(name, install);
    };
    env.fonts.fontMap = &app.FontMaps().Table();
    env.fonts.console = &app.Console();
    env.paper.pageWidth = settings.pageWidth;
    env.paper.pageHeight = settings.pageHeight;
    env.paper.cmUnits = settings.cmUnits != 0;
    env.paper.landscape = settings.landscape != 0;
    env.figurePath = settings.figurePath;
    env.extraTexInputPath = settings.extraTexInputPath;
    // Pages with graphics or PostScript of their own go through dvips and Ghostscript.
    PostScriptEnvironment& ps = env.postScript;
    ps.psRender = settings.psRender;
    ps.psRenderCmd = settings.psRenderCmd;
    ps.programDirectory = app.ProgramDirectory();
    ps.dvipsOptions = settings.dvipsOptions;
    ps.console = &app.Console();
    ps.prompter = &app.GetPrompter();
    ps.makePostScript = output::MakePostScriptWith(app.ProgramDirectory(), settings.landscape != 0,
                                                   settings.dvipsOptions, &app.Console());
    ps.specials = CSpecialsLibrary(&DoWYNSpecial, &SetInsertionMode);
    return env;
}

bool CPreviewDoc::DoOpenDocument(const wxString& file) {
    const std::string path = platform::FromWx(file);
    if (m_dvi && m_dvi->PathName() == path) {
        // The paper settings may have changed since the file was first opened.
        DviEnvironment fresh = MakeDviEnvironment();
        m_dvi->Environment().paper = fresh.paper;
        return m_dvi->Reload();
    }
    auto dvi = std::make_unique<CDVIDoc>(MakeDviEnvironment());
    if (!dvi->Open(path))
        return false;
    m_dvi = std::move(dvi);
    return true;
}

}  // namespace quire::preview::ui
