#include "platform/ui/wx_prompter.h"

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/richmsgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

namespace quire::platform {

// FromUTF8 yields an empty string for bytes that are not valid UTF-8, so a non-empty input that
// comes back empty is decoded again as Latin-1, where every byte is a character.
wxString ToWx(const std::string& text) {
    // Text is UTF-8 when it is valid UTF-8, else the Latin-1 bytes of the files it came from.
    wxString s = wxString::FromUTF8(text.data(), text.size());
    if (s.empty() && !text.empty())
        s = wxString(text.data(), wxConvISO8859_1, text.size());
    return s;
}

// utf8_str owns the converted bytes; they are copied out with their length so embedded NUL
// characters are kept.
std::string FromWx(const wxString& text) {
    auto buf = text.utf8_str();
    return std::string(buf.data(), buf.length());
}

namespace {

long StyleFor(Buttons buttons, Icon icon) {
    long style = 0;
    switch (buttons) {
        case Buttons::Ok:
            style = wxOK;
            break;
        case Buttons::OkCancel:
            style = wxOK | wxCANCEL;
            break;
        case Buttons::YesNo:
            style = wxYES_NO;
            break;
        case Buttons::YesNoCancel:
            style = wxYES_NO | wxCANCEL;
            break;
        // Retry/Cancel borrows the OK/Cancel pair: Relabel shows OK as "Retry" and AnswerFor turns
        // wxID_OK into kRetry.
        case Buttons::RetryCancel:
            style = wxOK | wxCANCEL;
            break;
        // Abort/Retry/Ignore borrows Yes/No/Cancel: Yes stands for Abort, No for Retry and Cancel
        // for Ignore.
        case Buttons::AbortRetryIgnore:
            style = wxYES_NO | wxCANCEL;
            break;
    }
    switch (icon) {
        case Icon::None:
            break;
        case Icon::Information:
            style |= wxICON_INFORMATION;
            break;
        case Icon::Warning:
            style |= wxICON_WARNING;
            break;
        case Icon::Error:
            style |= wxICON_ERROR;
            break;
        case Icon::Question:
            style |= wxICON_QUESTION;
            break;
    }
    return style;
}

// The borrowed button sets are handled first, because their wx ids mean something else there. For
// example, wxID_NO under AbortRetryIgnore gives kRetry, not kNo. Any other id, including a closed
// dialog, counts as kCancel in the plain sets.
int AnswerFor(Buttons buttons, int wxAnswer) {
    switch (buttons) {
        case Buttons::RetryCancel:
            return wxAnswer == wxID_OK ? kRetry : kCancel;
        case Buttons::AbortRetryIgnore:
            return wxAnswer == wxID_YES ? kAbort : wxAnswer == wxID_NO ? kRetry : kIgnore;
        default:
            break;
    }
    switch (wxAnswer) {
        case wxID_OK:
            return kOk;
        case wxID_YES:
            return kYes;
        case wxID_NO:
            return kNo;
        default:
            return kCancel;
    }
}

// This has to run before ShowModal so that the borrowed buttons carry the labels that AnswerFor
// expects.
void Relabel(wxMessageDialogBase& dlg, Buttons buttons) {
    if (buttons == Buttons::RetryCancel)
        dlg.SetOKCancelLabels("&Retry", "Cancel");
    if (buttons == Buttons::AbortRetryIgnore)
        dlg.SetYesNoCancelLabels("&Abort", "&Retry", "&Ignore");
}

}  // namespace

int WxPrompter::MessageBox(const std::string& text, const std::string& caption, Buttons buttons,
                           Icon icon) {
    // The parent callback is optional; without it, or when it returns nullptr, the dialog has no
    // parent window.
    wxMessageDialog dlg(m_parent ? m_parent() : nullptr, ToWx(text), ToWx(caption),
                        StyleFor(buttons, icon) | wxCENTRE);
    Relabel(dlg, buttons);
    return AnswerFor(buttons, dlg.ShowModal());
}

int WxPrompter::AskWithDontAsk(const std::string& text, const std::string& caption, Buttons buttons,
                               bool& dontAskAgain) {
    // The icon is always the question icon, whatever the caller wanted, since this box asks a
    // question.
    wxRichMessageDialog dlg(m_parent ? m_parent() : nullptr, ToWx(text), ToWx(caption),
                            StyleFor(buttons, Icon::Question) | wxCENTRE);
    Relabel(dlg, buttons);
    dlg.ShowCheckBox("Don't ask me again");
    int answer = AnswerFor(buttons, dlg.ShowModal());
    // The check box is read after ShowModal, so its state is reported whichever button was
    // pressed, Cancel included.
    dontAskAgain = dlg.IsCheckBoxChecked();
    return answer;
}

std::optional<std::string> WxPrompter::InputBox(const std::string& caption,
                                                const std::string& prompt,
                                                const std::string& initial) {
    wxTextEntryDialog dlg(m_parent ? m_parent() : nullptr, ToWx(prompt), ToWx(caption),
                          ToWx(initial));
    // Any result other than OK, including closing the dialog, means cancelled.
    if (dlg.ShowModal() != wxID_OK)
        return std::nullopt;
    return FromWx(dlg.GetValue());
}

std::optional<std::string> WxPrompter::OpenFileDialog(const FileDialogRequest& r) {
    // An empty filter falls back to a single "All files" entry. wxFD_FILE_MUST_EXIST keeps the
    // returned path to an existing file.
    wxFileDialog dlg(m_parent ? m_parent() : nullptr, ToWx(r.title), ToWx(r.folder),
                     ToWx(r.fileName), ToWx(r.filter.empty() ? "All files (*)|*" : r.filter),
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK)
        return std::nullopt;
    return FromWx(dlg.GetPath());
}

std::optional<std::string> WxPrompter::SaveFileDialog(const FileDialogRequest& r) {
    // wxFD_OVERWRITE_PROMPT makes the user confirm before an existing file's path is returned.
    wxFileDialog dlg(m_parent ? m_parent() : nullptr, ToWx(r.title), ToWx(r.folder),
                     ToWx(r.fileName), ToWx(r.filter.empty() ? "All files (*)|*" : r.filter),
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dlg.ShowModal() != wxID_OK)
        return std::nullopt;
    return FromWx(dlg.GetPath());
}

void WxPrompter::Beep() {
    wxBell();
}

}  // namespace quire::platform
