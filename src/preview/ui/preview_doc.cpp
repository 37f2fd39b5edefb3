#include "preview/ui/preview_doc.h"

#include <cstdio>

#include "preview/core/bitmap_font_maker.h"
#include "preview/core/postscript_docs.h"
#include "preview/ui/base_view.h"
#include "preview/ui/preview_ids.h"

#include "output/core/make_postscript.h"
#include "specials/wynspecial.h"

#include "app/ui/documents.h"
#include "app/ui/quire_app.h"
#include "platform/ui/wx_prompter.h"

namespace quire::preview::ui {

wxIMPLEMENT_DYNAMIC_CLASS(CPreviewDoc, wxDocument);

CPreviewDoc::CPreviewDoc() = default;
CPreviewDoc::~CPreviewDoc() = default;

namespace {

std::unique_ptr<BitmapFontMaker> g_fontMaker;

// A bitmap font was made (or could not be): every open preview that waits for it gets it and
// is drawn again. The lookup program is restarted so that it sees the new file's folder.
void BitmapFontArrived(const std::string& name, int dpi, const std::string& path) {
    app::QuireApp& app = wxGetApp();
    app.Lookup().Stop();
    wxDocManager* manager = app.DocManager();
    if (!manager)
        return;
    for (wxDocument* doc : manager->GetDocumentsVector()) {
        auto* preview = dynamic_cast<CPreviewDoc*>(doc);
        if (preview && preview->Dvi() && preview->Dvi()->AttachBitmapFont(name, dpi, path))
            for (wxView* view : preview->GetViewsVector())
                if (auto* page = dynamic_cast<CBaseView*>(view))
                    page->RedrawPages();
    }
}

BitmapFontMaker& FontMaker() {
    if (!g_fontMaker) {
        const std::string programDirectory = wxGetApp().ProgramDirectory();
        // The maker's thread asks a lookup program of its own, which runs METAFONT.
        auto lookup = std::make_shared<std::unique_ptr<app::TexFileLookup>>();
        g_fontMaker = std::make_unique<BitmapFontMaker>(
            [programDirectory, lookup](const std::string& name, int dpi) {
                if (!*lookup)
                    *lookup = std::make_unique<app::TexFileLookup>(programDirectory);
                return (*lookup)->FindBitmapFont(name, dpi, true);
            },
            [](const std::string& name, int dpi, bool done, const std::string& path) {
                wxTheApp->CallAfter([name, dpi, done, path] {
                    if (!done) {
                        char line[64];
                        std::snprintf(line, sizeof line, " at %d dpi ...\n", dpi);
                        wxGetApp().Console().Write("Making bitmap font " + name + line);
                    } else {
                        BitmapFontArrived(name, dpi, path);
                    }
                });
            });
    }
    return *g_fontMaker;
}

}  // namespace

void StopBitmapFontMaker() {
    g_fontMaker.reset();
}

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
    // Fonts without an outline draw from bitmap fonts; missing ones are made in the background
    // while the page is shown without them.
    env.fonts.findBitmapFont = [lookup](const std::string& name, int dpi, bool make) {
        return lookup->FindBitmapFont(name, dpi, make);
    };
    env.fonts.makeBitmapFontLater = [](const std::string& name, int dpi) {
        FontMaker().Request(name, dpi);
    };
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
    const app::QuireDocTemplate* type = app::TemplateOf(this);
    const int kind = type ? type->ResourceId() : ids::kDviResource;
    if (kind == ids::kPostScriptResource || kind == ids::kEpsResource) {
        // Read again from the file each time: it may have been rewritten.
        std::unique_ptr<CBaseDoc> doc;
        if (kind == ids::kPostScriptResource) {
            auto ps = std::make_unique<CPostscriptDoc>(MakeDviEnvironment());
            if (!ps->Open(path))
                return false;
            doc = std::move(ps);
        } else {
            auto eps = std::make_unique<CEPSDoc>(MakeDviEnvironment());
            if (!eps->Open(path))
                return false;
            doc = std::move(eps);
        }
        m_doc = std::move(doc);
        return true;
    }
    if (CDVIDoc* dvi = Dvi(); dvi && dvi->PathName() == path) {
        // The paper settings may have changed since the file was first opened.
        DviEnvironment fresh = MakeDviEnvironment();
        dvi->Environment().paper = fresh.paper;
        return dvi->Reload();
    }
    auto dvi = std::make_unique<CDVIDoc>(MakeDviEnvironment());
    if (!dvi->Open(path))
        return false;
    m_doc = std::move(dvi);
    return true;
}

}  // namespace quire::preview::ui
