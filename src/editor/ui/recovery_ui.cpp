/*
 * Keeps recovery copies of modified editor documents in a RecoveryStore folder and offers them
 * back at the next start. A file-scope keeper owns the store and a timer. StartRecovery creates
 * it, and OfferRecoveredDocuments lists what an earlier run left. ForgetRecoveryCopy drops one
 * document's copy, and StopRecovery has the store remove its own copies and destroys the keeper.
 * Each modified document maps to one store key while it stays open, and its copy is removed once
 * it is unmodified again.
 */
#include "editor/ui/recovery_ui.h"

#include <wx/timer.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>

#include "app/ui/documents.h"
#include "app/ui/main_frame.h"
#include "app/ui/quire_app.h"
#include "editor/core/recovery.h"
#include "editor/ui/quire_win_doc.h"
#include "editor/ui/scintilla_doc_view.h"
#include "platform/paths.h"
#include "platform/ui/wx_prompter.h"

namespace quire::editor::ui {

using platform::FromWx;
using platform::ToWx;

namespace {

constexpr int kDefaultIntervalSeconds = 60;

// QUIRE_RECOVERY_SECONDS counts only when the whole value is a decimal number from 1 to 86400. For
// example, "90" gives 90 seconds, while "90s", "0" or an unset variable give 60.
int IntervalSeconds() {
    if (const char* value = std::getenv("QUIRE_RECOVERY_SECONDS")) {
        char* end = nullptr;
        const long seconds = std::strtol(value, &end, 10);
        if (end != value && *end == '\0' && seconds > 0 && seconds <= 24 * 3600)
            return int(seconds);
    }
    return kDefaultIntervalSeconds;
}

// The file behind the document, "" while it is untitled.
std::string OriginalPath(CScintillaDoc& doc) {
    if (auto* tex = dynamic_cast<CQuireWinDoc*>(&doc))
        return tex->Tex() ? tex->Tex()->Path() : std::string();
    return doc.GetDocumentSaved() ? FromWx(doc.GetFilename()) : std::string();
}

// Returns the first template whose extension is ".tex", compared without case. A nullptr makes
// Restore give up on a copy whose file is gone.
wxDocTemplate* TexTemplate(wxDocManager& manager) {
    for (wxDocTemplate* candidate : manager.GetTemplatesVector())
        if (auto* t = dynamic_cast<app::QuireDocTemplate*>(candidate))
            if (platform::EqualNoCase(t->Type().extension, ".tex"))
                return t;
    return nullptr;
}

// m_keys is keyed by document pointer, so each document keeps one copy in the store. The timer has
// this keeper as owner and delivers its ticks to Tick.
class RecoveryKeeper : public wxEvtHandler {
public:
    RecoveryKeeper(app::QuireApp& app, const std::string& folder)
        : m_app(app), m_store(folder), m_timer(this) {
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        m_timer.Start(IntervalSeconds() * 1000);
    }
    ~RecoveryKeeper() override { m_timer.Stop(); }

    // Copies every modified document whose text changed since its last copy.
    void Tick() {
        wxDocManager* manager = m_app.DocManager();
        if (!manager)
            return;
        for (wxDocument* doc : manager->GetDocumentsVector()) {
            auto* editorDoc = dynamic_cast<CScintillaDoc*>(doc);
            ScintillaTextBuffer* buffer = editorDoc ? editorDoc->Buffer() : nullptr;
            // Documents that are not editor documents, or that have no buffer, are passed over.
            if (!buffer)
                continue;
            auto it = m_keys.find(doc);
            if (!doc->IsModified()) {
                // Undone back to the saved text: the file holds it.
                if (it != m_keys.end()) {
                    m_store.Remove(it->second);
                    m_keys.erase(it);
                }
                continue;
            }
            // A key is made the first time the document is seen modified. It is kept until the
            // document is unmodified again, forgotten, or recovery stops.
            if (it == m_keys.end())
                it = m_keys.emplace(doc, m_store.NewKey()).first;
            std::string title = FromWx(doc->GetUserReadableName());
            // The flag mark is stripped, so "thesis.tex *" is stored as "thesis.tex".
            if (title.ends_with(" *"))
                title.resize(title.size() - 2);
            std::string error;
            // The whole text is stored with the current time in seconds.
            if (m_store.Store(it->second, OriginalPath(*editorDoc), title,
                              buffer->GetTextRange(0, buffer->Length()),
                              int64_t(std::time(nullptr)), error) == RecoveryWrite::Failed) {
                // Said once a session: the console is no place for a line a minute.
                if (!m_failureReported)
                    m_app.Console().Write("Cannot keep a recovery copy: " + error + "\n");
                m_failureReported = true;
            }
        }
    }

    // Called when a document closes; otherwise a stale entry would tie a later document at the
    // same address to the old key.
    void Forget(wxDocument* doc) {
        auto it = m_keys.find(doc);
        if (it == m_keys.end())
            return;
        m_store.Remove(it->second);
        m_keys.erase(it);
    }

    // The timer stops first, so no tick can write a copy after the store has removed its own.
    void Stop() {
        m_timer.Stop();
        m_store.RemoveOwn();
        m_keys.clear();
    }

    void Offer() {
        platform::Prompter& prompter = m_app.GetPrompter();
        // The program is alone with this folder now: a temporary file is a write that a
        // crash cut short.
        m_store.RemoveUnfinishedWrites();
        const RecoveryListing listing = m_store.List();
        std::vector<DamagedRecoveryCopy> damaged = listing.damaged;

        // Yes tries to restore each listed copy, and No deletes them all.
        if (!listing.copies.empty()) {
            std::string names;
            for (const RecoveryCopy& copy : listing.copies)
                names += (copy.originalPath.empty() ? std::string("Untitled") : copy.originalPath) +
                         "\n";
            const int answer = prompter.MessageBox(
                "Quire was not closed normally. Unsaved changes to these documents were "
                "kept:\n\n" +
                    names + "\nRestore them now?",
                "Quire", platform::Buttons::YesNo, platform::Icon::Question);
            if (answer == platform::kNo) {
                for (const RecoveryCopy& copy : listing.copies)
                    m_store.Remove(copy.key);
            } else if (answer == platform::kYes) {
                for (const RecoveryCopy& copy : listing.copies) {
                    std::string error;
                    std::optional<std::string> text = m_store.ReadText(copy.key, error);
                    if (!text) {
                        // A copy that cannot be read joins the damaged list and is reported below
                        // with those the listing found.
                        damaged.push_back({copy.key, error, copy.originalPath});
                        continue;
                    }
                    if (wxDocument* doc = Restore(copy, *text)) {
                        // The restored document takes over the copy's key, so the next tick
                        // rewrites that same copy instead of making another.
                        m_keys[doc] = copy.key;
                        m_store.Adopt(copy.key, *text);
                    }
                }
            }
            // Closing the question any other way keeps the copies for the next start.
        }

        if (!damaged.empty()) {
            std::string lines;
            for (const DamagedRecoveryCopy& copy : damaged) {
                // Each damaged copy is moved aside and named by its file, or by its key when it
                // had none.
                m_store.SetAside(copy.key);
                lines += (copy.originalPath.empty() ? copy.key : copy.originalPath) + ": " +
                         copy.reason + "\n";
            }
            prompter.MessageBox("These recovery copies could not be read:\n\n" + lines +
                                    "\nThey were moved to the folder\n" + m_store.DamagedFolder(),
                                "Quire", platform::Buttons::Ok, platform::Icon::Warning);
        }
    }

private:
    // Opens a document for the copy that holds its text as an unsaved change.
    wxDocument* Restore(const RecoveryCopy& copy, const std::string& text) {
        // Returns the document that now holds the copy's text, or nullptr when no editor document
        // could be had.
        wxDocManager* manager = m_app.DocManager();
        CScintillaDoc* doc = nullptr;
        const std::string& path = copy.originalPath;
        // A path that exists and is not a folder is opened normally, then looked up among open
        // documents by filename. When none matches, doc stays null and a new document is made.
        if (!path.empty() && platform::PathExists(path) && !platform::IsFolder(path)) {
            // Through the usual opening, so the document has its file's type and time;
            // a file that changed since the copy was made still gets the copy's text.
            m_app.Frame()->OpenDocument(path);
            for (wxDocument* open : manager->GetDocumentsVector())
                if (FromWx(open->GetFilename()) == path)
                    doc = dynamic_cast<CScintillaDoc*>(open);
        }
        if (!doc) {
            wxDocTemplate* tex = TexTemplate(*manager);
            wxDocument* created = tex ? tex->CreateDocument(wxString(), wxDOC_NEW) : nullptr;
            // A document that fails OnNewDocument, or that is not an editor document, has its
            // views deleted, and nothing is restored.
            if (created && !created->OnNewDocument()) {
                created->DeleteAllViews();
                created = nullptr;
            }
            doc = dynamic_cast<CScintillaDoc*>(created);
            if (!doc) {
                if (created)
                    created->DeleteAllViews();
                return nullptr;
            }
            if (!path.empty()) {
                // The file is gone: the document keeps its name, and saving asks where.
                if (auto* texDoc = dynamic_cast<CQuireWinDoc*>(doc); texDoc && texDoc->Tex()) {
                    std::istringstream none;
                    // Loading from an empty stream gives the TexDocument the path with no text.
                    texDoc->Tex()->Load(none, path);
                }
                doc->SetFilename(ToWx(path), true);
                doc->SetTitle(ToWx(platform::FileNamePart(path)));
            }
        }
        ScintillaTextBuffer* buffer = doc->Buffer();
        if (!buffer)
            return nullptr;
        // One undoable edit: Undo brings back the file's text.
        buffer->SetSelection(0, buffer->Length());
        buffer->ReplaceSelection(text);
        // The caret goes to the start, clearing the whole-text selection.
        buffer->SetSelection(0, 0);
        if (auto* texDoc = dynamic_cast<CQuireWinDoc*>(doc))
            texDoc->ShowTitle();
        return doc;
    }

    app::QuireApp& m_app;
    RecoveryStore m_store;
    wxTimer m_timer;
    std::map<wxDocument*, std::string> m_keys;
    bool m_failureReported = false;
};

// Null before StartRecovery and after StopRecovery; the free functions then do nothing.
std::unique_ptr<RecoveryKeeper> g_keeper;

}  // namespace

void StartRecovery(app::QuireApp& app) {
    // A second call replaces the keeper, whose destructor stops the old timer.
    g_keeper = std::make_unique<RecoveryKeeper>(
        app, RecoveryFolder(app.Data().LocalDataPath(), app.Store().Folder().string()));
}

void OfferRecoveredDocuments(app::QuireApp&) {
    if (g_keeper)
        g_keeper->Offer();
}

void ForgetRecoveryCopy(wxDocument* doc) {
    if (g_keeper)
        g_keeper->Forget(doc);
}

void StopRecovery() {
    // Stop runs before reset so the store removes its copies; destruction alone would only stop
    // the timer.
    if (g_keeper)
        g_keeper->Stop();
    g_keeper.reset();
}

}  // namespace quire::editor::ui
