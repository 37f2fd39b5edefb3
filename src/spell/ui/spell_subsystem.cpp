/*
 * Connects a spell checker to the editor windows: the Spell Check command, background underlining
 * during idle time, a right-button menu of suggestions and a settings page.
 * SpellSubsystem::OnFrameCreated builds the SpellService, publishes it through g_service, adds the
 * menu command, installs IdleStep and SpellingMenu as editor hooks and starts WakeTimer. OnExit
 * undoes these before the service is destroyed. Each entry point goes through EnsureSpellChecker,
 * which attaches a ViewSpelling to the view, makes the service ready for the current language and
 * builds a Proofer on demand. g_busy, set by BusyGuard, keeps the command, the idle step and the
 * menu from overlapping, and ProoferPage reaches every live Proofer through LiveCheckers.
 */
#include "spell/ui/spell_subsystem.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <new>
#include <set>

#include "app/core/command_ids.h"
#include "app/ui/main_frame.h"
#include "app/ui/quire_app.h"
#include "app/ui/settings_sheet.h"
#include "editor/ui/editor_hooks.h"
#include "editor/ui/quire_win_view.h"
#include "platform/paths.h"
#include "platform/ui/wx_prompter.h"
#include "projects/core/project_manager.h"
#include "projects/ui/projects_ui.h"
#include "spell/core/proofer.h"
#include "spell/core/spell_checks.h"
#include "spell/ui/proofer_dialogs.h"

namespace quire::spell::ui {

namespace {

using editor::ui::CQuireWinView;
using platform::FromWx;
using platform::ToWx;

// The background check waits for this long after the last change of the text.
constexpr long kQuietMillis = 1000;
// How often the idle work is woken while nothing else happens.
constexpr int kWakeMillis = 250;
// Suggestions beyond this many are cut off, so suggestion ids stay within 1..10, below the fixed
// ids of MenuIds.
constexpr int kMaxMenuSuggestions = 10;

// Owned by SpellSubsystem. It is null before OnFrameCreated and after OnExit, and each entry point
// below checks it before use.
SpellService* g_service = nullptr;
// Set while a check, a question or a menu of the checker is up: idle time that comes
// meanwhile must not start another.
bool g_busy = false;

// Sets g_busy for one scope and clears it in the destructor, so each early return in the callers
// also ends the busy state.
class BusyGuard {
public:
    BusyGuard() { g_busy = true; }
    ~BusyGuard() { g_busy = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
};

app::QuireApp& App() {
    return wxGetApp();
}

// Directories passed to the spell service and to the dictionary helpers are all given in this
// form, with a trailing separator.
std::string Folder(const std::string& path) {
    return platform::WithTrailingSeparator(path);
}

// The spelling language of the current project, else the default.
std::string CurrentLanguage() {
    std::string language;
    if (projects::CProjectManager* projects = projects::ui::OpenProjects())
        language = projects->GetSpellWordList();
    else
        language = App().GetSettings().ispellHash;
    // An empty name from the project or from the settings falls back to "american", so callers
    // never get an empty language.
    return language.empty() ? "american" : language;
}

// The checker of one editor window: its record of a failed start and, while it is in use,
// its options and word lists.
struct ViewSpelling;
// A function-local static, so the set exists before the first ViewSpelling is built. It lets
// ProoferPage::Apply reach the options of every Proofer in use.
std::set<ViewSpelling*>& LiveCheckers() {
    static std::set<ViewSpelling*> live;
    return live;
}

struct ViewSpelling final : editor::ui::ViewAttachment {
    // failedLanguage is passed to the service's Ensure on later calls. generation is the service
    // generation this view last saw. dialogPosition carries the dialog's place from one check to
    // the next.
    std::string failedLanguage;
    std::unique_ptr<Proofer> proofer;
    std::string language;
    int generation = 0;
    std::optional<wxPoint> dialogPosition;

    ViewSpelling() { LiveCheckers().insert(this); }
    ~ViewSpelling() override {
        // The proofer is dropped first, so its options and personal dictionary are written before
        // the record goes away.
        DropProofer();
        LiveCheckers().erase(this);
    }

    // Writes the options and a changed personal dictionary and forgets the lists.
    void DropProofer() {
        if (!proofer)
            return;
        WriteProoferOptions(App().Paths(), proofer->Options(), App().Console());
        // A failed save is only reported on the console. The proofer is released anyway, so
        // unsaved personal words are lost.
        if (!proofer->SavePersonal())
            App().Console().Write("Could not write the personal dictionary " +
                                  proofer->PersonalPath() + "\n");
        proofer.reset();
    }
};

// Returns null when there is no service, when the service cannot be made ready for the language,
// or when building the Proofer throws bad_alloc. Otherwise the returned record holds a Proofer for
// the current language.
ViewSpelling* EnsureSpellChecker(CQuireWinView& view) {
    if (!g_service)
        return nullptr;
    // The slot belongs to the view, so one ViewSpelling is made per view and lives as long as the
    // view keeps its attachment.
    std::unique_ptr<editor::ui::ViewAttachment>& slot = view.SpellChecker();
    if (!slot)
        slot = std::make_unique<ViewSpelling>();
    auto* state = static_cast<ViewSpelling*>(slot.get());
    const std::string language = CurrentLanguage();
    if (!g_service->Ensure(language, state->failedLanguage))
        return nullptr;
    // When the service's generation differs from the one this view last saw, every line loses its
    // checked mark, so the background pass checks the whole text again.
    if (state->generation != g_service->Generation()) {
        state->generation = g_service->Generation();
        view.Tracker().Reset();
    }
    // On a language change the old Proofer is dropped, writing its options and dictionary, before
    // one for the new language is built.
    if (state->proofer && state->language != language)
        state->DropProofer();
    if (!state->proofer) {
        ProoferOptions options;
        ReadProoferOptions(App().Paths(), options, App().Console());
        const app::DataPaths& data = App().Data();
        // Called each time a Proofer is built, before the personal dictionary path in the local
        // data folder is used.
        MigrateCustomDictionary(Folder(data.ProgramDirectory()), Folder(data.LocalDataPath()));
        try {
            state->proofer = std::make_unique<Proofer>(
                *g_service, options,
                PersonalDictionaryPath(Folder(data.LocalDataPath()), language));
            state->proofer->LoadPersonal();
        } catch (const std::bad_alloc&) {
            state->proofer.reset();
            App().GetPrompter().MessageBox(
                "Unable to load dictionaries!\nFiles are missing or not enough memory.", "Proofer",
                platform::Buttons::Ok, platform::Icon::Warning);
            // The failed language is remembered and handed to Ensure on later calls.
            state->failedLanguage = language;
            return nullptr;
        }
        state->language = language;
    }
    return state;
}

// Prefers the document manager's current view when it is an editor window, and otherwise falls
// back to CQuireWinView::Current().
CQuireWinView* ActiveTeXView() {
    if (wxDocManager* manager = App().DocManager())
        if (auto* view = dynamic_cast<CQuireWinView*>(manager->GetCurrentView()))
            return view;
    return CQuireWinView::Current();
}

// ---- the three faces ----

void CheckSpelling() {
    CQuireWinView* view = ActiveTeXView();
    if (!view || g_busy)
        return;
    // Setting the busy state before the checker is built stops IdleStep and SpellingMenu from
    // starting while the dialog is up.
    BusyGuard busy;
    ViewSpelling* state = EnsureSpellChecker(*view);
    if (!state)
        return;
    {
        // The dialog lives only in this block, so it is destroyed before the tracker is reset and
        // the Proofer is dropped.
        ProoferDialog dialog(App().Frame(), *state->proofer, App().GetPrompter(), state->language,
                             state->dialogPosition, state->proofer->PersonalPath());
        RunInteractiveCheck(view->Buffer(), *state->proofer, dialog, App().GetPrompter(),
                            state->language);
    }
    // Replacements made in the dialog may have changed any line, so all lines are marked unchecked
    // for the background pass.
    view->Tracker().Reset();
    // The Proofer is dropped after each interactive check, which writes the options and the
    // personal words. The next use builds it again.
    state->DropProofer();
    view->Ctrl()->SetFocus();
}

void IdleStep(CQuireWinView& view) {
    // Returns at once while another checker action is running, before the service exists, or when
    // automatic checking is off for this view.
    if (g_busy || !g_service || !view.AutoSpellCheckOn())
        return;
    // Runs only after kQuietMillis of no edits. For example, with the last change at 5000 ms, idle
    // time at 5600 ms returns here and idle time at 6000 ms goes on.
    if (wxGetLocalTimeMillis() - view.LastModificationTime() < kQuietMillis)
        return;
    wxStyledTextCtrl* c = view.Ctrl();
    const int firstDisplay = c->GetFirstVisibleLine();
    const int first = c->DocLineFromVisible(firstDisplay);
    const int end = c->DocLineFromVisible(firstDisplay + c->LinesOnScreen()) + 1;
    editor::LineTracker& tracker = view.Tracker();
    // The tracker is resized to the current line count, so its indexes match the text after lines
    // were added or removed.
    tracker.Resize(c->GetLineCount());
    bool pending = false;
    // Stops at the first unchecked line on screen. A screen that is fully checked returns below
    // without building a Proofer.
    for (int line = first; line < end && line < tracker.Size() && !pending; ++line)
        pending = !tracker.IsChecked(line);
    if (!pending)
        return;
    BusyGuard busy;
    ViewSpelling* state = EnsureSpellChecker(view);
    if (!state)
        return;
    BackgroundPass(view.Buffer(), tracker, *state->proofer, first, end);
}

// Suggestions use ids kFirstSuggestion..kFirstSuggestion+9. The fixed entries have ids above that
// range.
enum MenuIds { kFirstSuggestion = 1, kNoSuggestions = 20, kAdd = 21, kIgnoreAll = 22 };

// Returns false to let the ordinary context menu appear: when busy, with no service, with a
// selection, with no word at position, when no checker is available, or when the word is accepted.
// Returns true when it showed its own menu.
bool SpellingMenu(CQuireWinView& view, int position, const wxPoint& where) {
    if (g_busy || !g_service)
        return false;
    editor::TextBuffer& buffer = view.Buffer();
    if (buffer.SelectionStart() != buffer.SelectionEnd())
        return false;
    const std::optional<WordSpan> span = WordAt(buffer, position);
    if (!span)
        return false;
    BusyGuard busy;
    ViewSpelling* state = EnsureSpellChecker(view);
    if (!state)
        return false;
    Proofer& proofer = *state->proofer;
    const int start = int(span->start);
    const int end = int(span->end);
    const std::string word = buffer.GetTextRange(start, end);
    // A word the checker accepts (a personal or ignored one too) gets the ordinary menu.
    if (proofer.IsCorrect(word))
        return false;
    std::vector<std::string> suggestions = proofer.GetSuggestions(word);
    if (suggestions.size() > kMaxMenuSuggestions)
        suggestions.resize(kMaxMenuSuggestions);

    // The word is selected before the menu is shown, so ReplaceSelection replaces exactly that
    // word.
    buffer.SetSelection(start, end);
    wxMenu menu;
    for (size_t i = 0; i < suggestions.size(); ++i)
        menu.Append(kFirstSuggestion + int(i), ToWx(suggestions[i]));
    if (suggestions.empty())
        menu.Append(kNoSuggestions, "No Suggestions")->Enable(false);
    menu.AppendSeparator();
    menu.Append(kAdd, "Add");
    menu.Append(kIgnoreAll, "Ignore All");
    // A dismissed menu returns wxID_NONE. That matches no branch below, so the caret only moves to
    // the end of the word.
    const int chosen = view.Ctrl()->GetPopupMenuSelectionFromUser(menu, where);

    int caret = end;
    if (chosen >= kFirstSuggestion && chosen < kFirstSuggestion + int(suggestions.size())) {
        const std::string& replacement = suggestions[size_t(chosen - kFirstSuggestion)];
        buffer.ReplaceSelection(replacement);
        // The caret goes after the replacement, counted in bytes. For example, with start 10 and
        // replacement "their", the caret ends at 15.
        caret = start + int(replacement.size());
    } else if (chosen == kAdd || chosen == kIgnoreAll) {
        if (chosen == kAdd) {
            proofer.AddPersonal(word);
            // Written at once: a word the user added is not lost with a crash.
            if (!proofer.SavePersonal())
                App().Console().Write("Could not write the personal dictionary " +
                                      proofer.PersonalPath() + "\n");
        } else {
            proofer.AddIgnore(word);
        }
        // The spelling indicator is cleared over the word so its underline goes at once. The
        // tracker is reset so that other lines holding the same word are checked again.
        buffer.StartStyling(start, editor::kIndicatorSpelling);
        buffer.SetStyling(end - start, 0);
        view.Tracker().Reset();
    }
    // Collapses the selection made above to a caret.
    buffer.SetSelection(caret, caret);
    return true;
}

// ---- the settings page ----

class ProoferPage final : public app::SettingsPage {
public:
    // Starts from the options file, not from a live Proofer. If the current language is not among
    // the service's languages (or there is no service), it is put first, so the choice can still
    // show it as selected.
    ProoferPage(wxWindow* parent, app::QuireApp& app) : app::SettingsPage(parent) {
        ReadProoferOptions(app.Paths(), m_options, app.Console());
        auto* top = new wxBoxSizer(wxVERTICAL);
        // Makes one check box, adds it under the previous one and returns it, so each option field
        // gets its own box.
        auto box = [&](const char* label, int value) {
            auto* check = new wxCheckBox(this, wxID_ANY, label);
            check->SetValue(value != 0);
            top->Add(check, 0, wxLEFT | wxRIGHT | wxTOP, 8);
            return check;
        };
        m_tex = box("Ignore TeX commands", m_options.ignoreTeX);
        m_comments = box("Ignore TeX comments", m_options.ignoreComments);
        m_math = box("Ignore Math Mode blocks", m_options.ignoreMath);
        m_backup = box("Make Backup before saving", m_options.makeBackup);
        m_repeated = box("Detect repeated words", m_options.findRepeated);
        m_args = box("Ignore \\cite, \\ref , \\label Arguments", m_options.ignoreCmdArgs);

        m_language = CurrentLanguage();
        std::vector<std::string> languages =
            g_service ? g_service->Languages() : std::vector<std::string>{};
        if (std::find(languages.begin(), languages.end(), m_language) == languages.end())
            languages.insert(languages.begin(), m_language);
        m_choice = new wxChoice(this, wxID_ANY);
        for (const std::string& l : languages)
            m_choice->Append(ToWx(l));
        m_choice->SetStringSelection(ToWx(m_language));
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(this, wxID_ANY, "Spelling &dictionary:"), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        row->Add(m_choice, 0);
        top->Add(row, 0, wxALL, 8);
        SetSizer(top);
    }

    std::string Title() const override { return "Proofer Options"; }

    // Writes the options file and copies the options into every live Proofer. The language is
    // stored only when a non-empty choice differs from the one shown at construction, and then in
    // both the settings and any open project.
    void Apply(app::QuireApp& app) override {
        m_options.ignoreTeX = m_tex->GetValue();
        m_options.ignoreComments = m_comments->GetValue();
        m_options.ignoreMath = m_math->GetValue();
        m_options.makeBackup = m_backup->GetValue();
        m_options.findRepeated = m_repeated->GetValue();
        m_options.ignoreCmdArgs = m_args->GetValue();
        WriteProoferOptions(app.Paths(), m_options, app.Console());
        // Checkers in use would write their older copy back when they end.
        for (ViewSpelling* live : LiveCheckers())
            if (live->proofer)
                live->proofer->Options() = m_options;
        const std::string chosen = FromWx(m_choice->GetStringSelection());
        if (!chosen.empty() && chosen != m_language) {
            app.GetSettings().ispellHash = chosen;
            if (projects::CProjectManager* projects = projects::ui::OpenProjects())
                projects->SetSpellWordList(chosen);
        }
    }

private:
    ProoferOptions m_options;
    std::string m_language;
    wxChoice* m_choice;
    wxCheckBox *m_tex, *m_comments, *m_math, *m_backup, *m_repeated, *m_args;
};

// Wakes the idle work now and then so that the background check runs after a pause even
// when no other event comes, and keeps Spell Check enabled only while a TeX window is active.
class WakeTimer final : public wxTimer {
public:
    void Notify() override {
        // Wakes idle processing only while an editor window is current and no checker action is
        // running, so that IdleStep gets a chance to run.
        if (CQuireWinView::Current() && !g_busy)
            wxWakeUpIdle();
        const bool available = ActiveTeXView() != nullptr;
        // Availability is updated only when it changes. Before the frame exists, m_available stays
        // as it was, so the next tick tries again.
        if (available != m_available)
            if (app::MainFrame* frame = App().Frame()) {
                frame->SetCommandAvailable(app::ids::kCheckSpelling, available);
                m_available = available;
            }
    }

private:
    bool m_available = false;
};

class SpellSubsystem final : public app::Subsystem {
public:
    void OnTemplatesRegistered(app::QuireApp&) override {
        // The page is registered with a factory, so a new ProoferPage is built each time the
        // settings sheet asks for it.
        app::RegisterSettingsPage(app::kProoferPage, [](wxWindow* parent, app::QuireApp& app) {
            return new ProoferPage(parent, app);
        });
    }

    void OnFrameCreated(app::QuireApp& app, app::MainFrame& frame) override {
        const app::DataPaths& data = app.Data();
        // The service gets the program, tree and local data folders in folder form, plus a
        // default-constructed last member of SpellSetup.
        m_service = std::make_unique<SpellService>(SpellSetup{Folder(data.ProgramDirectory()),
                                                              Folder(data.TdsPath()),
                                                              Folder(data.LocalDataPath()),
                                                              {}},
                                                   app.GetPrompter(), app.Console());
        // Other code reaches the service only through g_service, which is set here and cleared in
        // OnExit.
        g_service = m_service.get();

        if (wxMenu* tools = frame.ToolsMenu()) {
            tools->Insert(0, app::ids::kCheckSpelling, "Spell Chec&k\tF5",
                          "Check the spelling of the document");
            tools->InsertSeparator(1);
        }
        frame.Bind(
            wxEVT_MENU, [](wxCommandEvent&) { CheckSpelling(); }, app::ids::kCheckSpelling);

        editor::ui::Hooks().idleStep = IdleStep;
        editor::ui::Hooks().spellingMenu = SpellingMenu;
        m_timer.Start(kWakeMillis);
    }

    void OnExit(app::QuireApp&) override {
        // The timer is stopped and the hooks removed before g_service is cleared and the service
        // destroyed, so no tick or editor hook can reach a destroyed service.
        m_timer.Stop();
        editor::ui::Hooks().idleStep = nullptr;
        editor::ui::Hooks().spellingMenu = nullptr;
        g_service = nullptr;
        m_service.reset();
    }

private:
    std::unique_ptr<SpellService> m_service;
    WakeTimer m_timer;
};

}  // namespace

std::unique_ptr<app::Subsystem> MakeSpellSubsystem() {
    return std::make_unique<SpellSubsystem>();
}

// Null before the frame is created and after exit.
SpellService* Service() {
    return g_service;
}

}  // namespace quire::spell::ui
