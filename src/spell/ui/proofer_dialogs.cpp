/*
 * Runs the spell checker's review dialog and its options and dictionary editors. For each word,
 * Review builds a fresh ReviewActions, fills the fields and shows the dialog modally. Every button
 * that settles the word goes through Finish, which stores the outcome and the dialog's position
 * and ends the modal loop; Review then hands back the outcome and m_replacement. The position is
 * kept in a wxPoint owned by the caller, so a later dialog reopens where the last one closed. The
 * Options button opens OptionsDialog, whose Edit button opens DictionaryDialog; the free functions
 * copy a dialog's result out only on OK.
 */
#include "spell/ui/proofer_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "platform/ui/wx_prompter.h"

namespace quire::spell::ui {

using platform::FromWx;
using platform::ToWx;

// ---- review dialog ----

ProoferDialog::ProoferDialog(wxWindow* parent, Proofer& proofer, platform::Prompter& prompter,
                             const std::string& language, std::optional<wxPoint>& lastPosition,
                             const std::string& personalPath)
    : wxDialog(parent, wxID_ANY, ToWx(ProoferCaption(language))),
      m_proofer(proofer),
      m_prompter(prompter),
      m_language(language),
      m_personalPath(personalPath),
      m_lastPosition(lastPosition) {
    SetName("ProoferDialog");
    auto* fields = new wxBoxSizer(wxVERTICAL);
    m_wordLabel = new wxStaticText(this, wxID_ANY, "&Not in Dictionary:");
    m_word = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(220, -1), wxTE_READONLY);
    m_word->SetName("NotInDictionary");
    m_changeTo = new wxTextCtrl(this, wxID_ANY);
    m_changeTo->SetName("ChangeTo");
    m_suggestions = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(220, 160));
    m_suggestions->SetName("Suggestions");
    fields->Add(m_wordLabel, 0, wxLEFT | wxTOP, 8);
    fields->Add(m_word, 0, wxEXPAND | wxALL, 8);
    fields->Add(new wxStaticText(this, wxID_ANY, "Change &To:"), 0, wxLEFT, 8);
    fields->Add(m_changeTo, 0, wxEXPAND | wxALL, 8);
    fields->Add(new wxStaticText(this, wxID_ANY, "&Suggestions:"), 0, wxLEFT, 8);
    fields->Add(m_suggestions, 1, wxEXPAND | wxALL, 8);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    // The helper stacks each button in the right-hand column; the id parameter lets Close carry
    // wxID_CANCEL.
    auto button = [&](const char* label, const char* tip, wxWindowID id = wxID_ANY) {
        auto* b = new wxButton(this, id, label);
        b->SetToolTip(tip);
        buttons->Add(b, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);
        return b;
    };
    m_ignore = button("&Ignore", "Ignore this time only");
    wxButton* ignoreAll = button("I&gnore All", "Ignore throughout document");
    m_replace = button("&Replace", "Replace word");
    m_replaceAll = button("R&eplace All", "Replace throughout document");
    wxButton* add = button("&Add to Custom Dictionary", "Add word to dictionary");
    wxButton* options = button("&Options...", "Set default behavior");
    // The cancel id lets Escape act as Close.
    wxButton* close = button("&Close", "Cancel spell check", wxID_CANCEL);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(fields, 1, wxEXPAND);
    top->Add(buttons, 0, wxEXPAND | wxRIGHT | wxBOTTOM, 6);
    SetSizerAndFit(top);

    // Ignore settles the word without consulting ReviewActions. Ignore All and Add take their
    // outcome from m_actions, which Review sets up before it shows the dialog.
    m_ignore->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(ReviewOutcome::GoOn); });
    ignoreAll->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(m_actions->IgnoreAll()); });
    m_replace->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReplace(false); });
    m_replaceAll->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReplace(true); });
    add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(m_actions->AddToDictionary()); });
    options->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOptions(); });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(ReviewOutcome::Stop); });
    // The close event is not skipped, so closing from the title bar only ends the modal loop with
    // Stop, and the window remains for the next word.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(ReviewOutcome::Stop); });
    // ChangeValue sends no wxEVT_TEXT, so code that sets Change To calls UpdateButtons itself;
    // this handler covers typing.
    m_changeTo->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateButtons(); });
    m_suggestions->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) {
        m_changeTo->ChangeValue(e.GetString());
        UpdateButtons();
    });
    // A double click in the list replaces once the click is over. Enter is left to the default
    // button (Replace), which the list's own activation would otherwise press a second time.
    m_suggestions->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
        // Skip lets the list box handle the click first, so the selection and Change To already
        // show the clicked entry when the deferred call runs.
        e.Skip();
        // The counter taken now is checked later. If the dialog has moved on to another word or is
        // no longer modal, the deferred call does nothing, so it cannot act on a later word.
        const int review = m_review;
        CallAfter([this, review] {
            if (review == m_review && IsModal())
                OnReplace(false);
        });
    });
    // A click into the word copies it into the Change To field.
    m_word->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
        m_changeTo->ChangeValue(m_word->GetValue());
        UpdateButtons();
        m_changeTo->SetFocus();
    });
}

ReviewOutcome ProoferDialog::Review(const std::string& word, std::string& replacement) {
    // Raising the counter cancels any double-click call still queued from the previous word.
    ++m_review;
    // emplace destroys the previous word's ReviewActions and builds one for this word.
    m_actions.emplace(m_proofer, m_prompter, word);
    const bool repeated = m_actions->IsRepeated();
    m_wordLabel->SetLabel(repeated ? "&Duplicated word:" : "&Not in Dictionary:");
    m_word->ChangeValue(ToWx(word));
    m_suggestions->Clear();
    m_changeTo->ChangeValue("");
    for (const std::string& s : m_actions->Suggestions())
        m_suggestions->Append(ToWx(s));
    // The first suggestion is selected and copied into Change To, so Enter replaces with it at
    // once. With no suggestions, Change To stays empty and Ignore becomes the default button.
    if (m_suggestions->GetCount() > 0) {
        m_suggestions->SetSelection(0);
        m_changeTo->ChangeValue(m_suggestions->GetString(0));
    }
    UpdateButtons();
    // The keyboard starts in the list (arrows choose, Enter replaces) once the dialog shows.
    wxWindow* first = m_suggestions->GetCount() > 0 ? static_cast<wxWindow*>(m_suggestions)
                                                    : static_cast<wxWindow*>(m_changeTo);
    // Focus is set through CallAfter because the dialog is not shown yet; the call runs from
    // within the modal loop.
    CallAfter([first] { first->SetFocus(); });
    if (m_lastPosition)
        Move(*m_lastPosition);
    // Stop is the result if the modal loop ends without a button setting another outcome.
    m_outcome = ReviewOutcome::Stop;
    ShowModal();
    // m_replacement is written only by the actions' Replace and ReplaceAll, through OnReplace.
    replacement = m_replacement;
    return m_outcome;
}

void ProoferDialog::UpdateButtons() {
    // An empty Change To disables both replace buttons and makes Ignore the default, so Enter then
    // ignores the word.
    const bool text = !m_changeTo->GetValue().empty();
    m_replace->Enable(text);
    m_replaceAll->Enable(text);
    (text ? m_replace : m_ignore)->SetDefault();
}

void ProoferDialog::Finish(ReviewOutcome outcome) {
    // The position is stored however the word is settled, so the next Review moves the dialog
    // there.
    m_lastPosition = GetPosition();
    m_outcome = outcome;
    // The modal return code is not used; the outcome travels in m_outcome.
    if (IsModal())
        EndModal(wxID_OK);
}

void ProoferDialog::OnReplace(bool all) {
    const std::string changeTo = FromWx(m_changeTo->GetValue());
    // Covers Enter or a deferred double click arriving here with nothing to replace.
    if (changeTo.empty())
        return;
    const std::optional<ReviewOutcome> outcome =
        all ? m_actions->ReplaceAll(changeTo, m_replacement)
            : m_actions->Replace(changeTo, m_replacement);
    // An empty optional keeps the dialog open on the same word.
    if (outcome)
        Finish(*outcome);
}

void ProoferDialog::OnOptions() {
    // SavePersonal runs before the options dialog and LoadPersonal after it, because the options
    // dialog can open the dictionary editor, which reads and writes the file at personalPath.
    m_proofer.SavePersonal();
    // Options() binds to ProoferOptions&, so OK writes the new settings straight into the proofer,
    // and the bool result is not needed here.
    EditProoferOptions(this, m_proofer.Options(), m_language, m_personalPath, m_prompter);
    m_proofer.LoadPersonal();
}

// ---- options dialog ----

namespace {

// Shows one check box per ProoferOptions flag. The constructor reads the flags, and Store writes
// all six back, which EditProoferOptions does only after OK.
class OptionsDialog final : public wxDialog {
public:
    OptionsDialog(wxWindow* parent, const ProoferOptions& options, const std::string& language,
                  const std::string& personalPath, platform::Prompter& prompter)
        : wxDialog(parent, wxID_ANY, "Proofer Options") {
        auto* top = new wxBoxSizer(wxVERTICAL);
        // Any non-zero value checks the box.
        auto box = [&](const char* label, int value) {
            auto* check = new wxCheckBox(this, wxID_ANY, label);
            check->SetValue(value != 0);
            top->Add(check, 0, wxLEFT | wxRIGHT | wxTOP, 8);
            return check;
        };
        m_tex = box("Ignore TeX commands", options.ignoreTeX);
        m_comments = box("Ignore TeX comments", options.ignoreComments);
        m_math = box("Ignore Math Mode blocks", options.ignoreMath);
        m_backup = box("Make Backup before saving", options.makeBackup);
        m_repeated = box("Detect repeated words", options.findRepeated);
        m_args = box("Ignore \\cite, \\ref , \\label Arguments", options.ignoreCmdArgs);
        auto* edit = new wxButton(this, wxID_ANY, "Edit Custom Dictionary");
        top->Add(edit, 0, wxALL, 8);
        top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
        SetSizerAndFit(top);
        // language and personalPath are copied into the handler, while prompter is captured by
        // reference; this holds because the dialog lives only inside EditProoferOptions. The
        // editor saves on its own OK, even if this dialog is then cancelled.
        edit->Bind(wxEVT_BUTTON, [this, language, personalPath, &prompter](wxCommandEvent&) {
            EditPersonalDictionary(this, language, personalPath, prompter);
        });
    }

    void Store(ProoferOptions& o) const {
        o.ignoreTeX = m_tex->GetValue();
        o.ignoreComments = m_comments->GetValue();
        o.ignoreMath = m_math->GetValue();
        o.makeBackup = m_backup->GetValue();
        o.findRepeated = m_repeated->GetValue();
        o.ignoreCmdArgs = m_args->GetValue();
    }

private:
    wxCheckBox *m_tex, *m_comments, *m_math, *m_backup, *m_repeated, *m_args;
};

// Edits a copy of the personal word list; nothing reaches the file until EditPersonalDictionary
// reads Words() after OK.
class DictionaryDialog final : public wxDialog {
public:
    DictionaryDialog(wxWindow* parent, const std::string& language, std::vector<std::string> words,
                     platform::Prompter& prompter)
        : wxDialog(parent, wxID_ANY, ToWx("Edit custom distionary - " + language)),
          m_prompter(prompter) {
        SetName("DictionaryEditor");
        m_word = new wxTextCtrl(this, wxID_ANY);
        // wxLB_SORT keeps the entries sorted as they are added, so Words() returns them in sorted
        // order.
        m_list = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(220, 200), 0, nullptr,
                               wxLB_SORT | wxLB_SINGLE);
        for (const std::string& w : words)
            m_list->Append(ToWx(w));
        auto* fields = new wxBoxSizer(wxVERTICAL);
        fields->Add(new wxStaticText(this, wxID_ANY, "Word:"), 0, wxLEFT | wxTOP, 8);
        fields->Add(m_word, 0, wxEXPAND | wxALL, 8);
        fields->Add(new wxStaticText(this, wxID_ANY, "Dictionary:"), 0, wxLEFT, 8);
        fields->Add(m_list, 1, wxEXPAND | wxALL, 8);
        auto* buttons = new wxBoxSizer(wxVERTICAL);
        auto button = [&](const char* label, wxWindowID id = wxID_ANY) {
            auto* b = new wxButton(this, id, label);
            buttons->Add(b, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);
            return b;
        };
        wxButton* add = button("Add");
        wxButton* replace = button("Replace");
        wxButton* remove = button("Delete");
        wxButton* clear = button("Clear Dictionary");
        button("OK", wxID_OK);
        button("Cancel", wxID_CANCEL);
        auto* top = new wxBoxSizer(wxHORIZONTAL);
        top->Add(fields, 1, wxEXPAND);
        top->Add(buttons, 0, wxEXPAND | wxRIGHT | wxBOTTOM, 6);
        SetSizerAndFit(top);

        // Selecting an entry copies it into the Word field, ready for Replace or Delete.
        m_list->Bind(wxEVT_LISTBOX,
                     [this](wxCommandEvent& e) { m_word->ChangeValue(e.GetString()); });
        add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddWord(); });
        replace->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            // The selection is removed before AddWord runs, so when the Word field is empty or
            // names another listed entry, Replace only deletes the selection.
            const int selected = m_list->GetSelection();
            if (selected != wxNOT_FOUND)
                m_list->Delete(selected);
            AddWord();
        });
        remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            // Delete removes the entry equal to the Word text, compared case-sensitively, not the
            // selected entry.
            const int found = m_list->FindString(m_word->GetValue(), true);
            if (found != wxNOT_FOUND)
                m_list->Delete(found);
        });
        clear->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            // Only the list is emptied; the file changes only if the editor is then closed with
            // OK.
            if (m_prompter.MessageBox("Are you sure you want to clear the dictionary?", "Proofer",
                                      platform::Buttons::OkCancel,
                                      platform::Icon::Question) == platform::kOk)
                m_list->Clear();
        });
    }

    std::vector<std::string> Words() const {
        std::vector<std::string> words;
        for (unsigned i = 0; i < m_list->GetCount(); ++i)
            words.push_back(FromWx(m_list->GetString(i)));
        return words;
    }

private:
    void AddWord() {
        // Leading and trailing whitespace is stripped. The duplicate check is case-sensitive, so
        // "Paris" and "paris" can both be listed.
        const wxString word = m_word->GetValue().Strip(wxString::both);
        if (!word.empty() && m_list->FindString(word, true) == wxNOT_FOUND)
            m_list->Append(word);
    }

    platform::Prompter& m_prompter;
    wxTextCtrl* m_word;
    wxListBox* m_list;
};

}  // namespace

bool EditProoferOptions(wxWindow* parent, ProoferOptions& options, const std::string& language,
                        const std::string& personalPath, platform::Prompter& prompter) {
    // Returns false on Cancel and leaves the options as they were.
    OptionsDialog dialog(parent, options, language, personalPath, prompter);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    dialog.Store(options);
    return true;
}

void EditPersonalDictionary(wxWindow* parent, const std::string& language,
                            const std::string& personalPath, platform::Prompter& prompter) {
    // The word list is read from the file each time the editor opens.
    DictionaryDialog dialog(parent, language, ReadPersonalDictionary(personalPath), prompter);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // A failed write only shows a warning; the edited list is not kept.
    if (!WritePersonalDictionary(personalPath, dialog.Words()))
        prompter.MessageBox("Could not write the dictionary " + personalPath, "Proofer",
                            platform::Buttons::Ok, platform::Icon::Warning);
}

}  // namespace quire::spell::ui
