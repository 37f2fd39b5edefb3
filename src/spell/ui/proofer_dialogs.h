#pragma once
// The windows of the spell checker: the review dialog of the interactive
// check, the options dialog, the personal dictionary editor and the page of
// the Default Settings sheet.

#include <wx/dialog.h>

#include <optional>
#include <string>

#include "platform/prompter.h"
#include "spell/core/proofer.h"
#include "spell/core/spell_checks.h"

class wxButton;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

namespace quire::spell::ui {

/// The review dialog ("Proofer - " + language), shown modally once per word under review.
class ProoferDialog final : public wxDialog, public Reviewer {
public:
    ProoferDialog(wxWindow* parent, Proofer& proofer, platform::Prompter& prompter,
                  const std::string& language, std::optional<wxPoint>& lastPosition,
                  const std::string& personalPath);

    ReviewOutcome Review(const std::string& word, std::string& replacement) override;

private:
    void UpdateButtons();
    void Finish(ReviewOutcome outcome);
    void OnReplace(bool all);
    void OnOptions();

    Proofer& m_proofer;
    platform::Prompter& m_prompter;
    std::string m_language;
    std::string m_personalPath;
    std::optional<wxPoint>& m_lastPosition;
    std::optional<ReviewActions> m_actions;
    ReviewOutcome m_outcome = ReviewOutcome::Stop;
    int m_review = 0;
    std::string m_replacement;
    wxStaticText* m_wordLabel;
    wxTextCtrl* m_word;
    wxTextCtrl* m_changeTo;
    wxListBox* m_suggestions;
    wxButton* m_ignore;
    wxButton* m_replace;
    wxButton* m_replaceAll;
};

/// The options dialog ("Proofer Options"); true on OK (options changed in place).
bool EditProoferOptions(wxWindow* parent, ProoferOptions& options, const std::string& language,
                        const std::string& personalPath, platform::Prompter& prompter);

/// The personal dictionary editor; on OK the file is written.
void EditPersonalDictionary(wxWindow* parent, const std::string& language,
                            const std::string& personalPath, platform::Prompter& prompter);

}  // namespace quire::spell::ui
