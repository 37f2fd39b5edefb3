#pragma once
// The TeX editor window: colouring, completion, the line tracker of the
// background spell checker, the TeX commands, linked-command clicks, the
// status panes, command help, and the operations through which the rest of
// the program reaches into the text.

#include <wx/longlong.h>

#include <memory>
#include <string>

#include "editor/core/line_tracker.h"
#include "editor/core/tex_commands.h"
#include "editor/ui/scintilla_doc_view.h"

class wxKeyEvent;
class wxMouseEvent;
class wxContextMenuEvent;
class wxFocusEvent;
class wxIdleEvent;

namespace quire::editor::ui {

class CQuireWinDoc;

/// State that another subsystem keeps for one editor window; deleted with the window.
class ViewAttachment {
public:
    virtual ~ViewAttachment() = default;
};

class CQuireWinView : public CScintillaView {
public:
    CQuireWinView();
    ~CQuireWinView() override;

    /// The editor view that has the keyboard focus, or nullptr.
    static CQuireWinView* Current();
    /// Applies the editor settings to every open TeX editor.
    static void ApplyEditorSettingsToAll();

    CQuireWinDoc* Doc() const;

    /// Moves the caret to a 1-based line and centres it; beeps when there is no such line.
    bool GoToTeXLine(int line);
    /// Inserts a template whose 0xA4 byte marks the caret, then takes the focus.
    void InsertTemplate(const std::string& text);
    /// Font, colours, margin and wrap mode from the settings.
    void ApplyEditorSettings();
    void GetSelection(int& start, int& end) const;
    void SetSelection(int start, int end);
    void ReplaceSelection(const std::string& text);
    std::string GetTextRange(int start, int end) const;
    std::string GetLineText(int line) const;
    std::string GetSelectedText() const;
    std::string GetCaretText() const;
    void SetCaretFromText(const std::string& text);

    /// The per-line flags of the background spell checker.
    LineTracker& Tracker() { return m_tracker; }
    /// Milliseconds of the last insertion or deletion.
    wxLongLong LastModificationTime() const { return m_lastModification; }
    bool ChromaCodingOn() const { return m_chromaCoding; }
    bool AutoCompleteOn() const { return m_autoComplete; }
    bool AutoSpellCheckOn() const { return m_autoSpellCheck; }
    TexCommands& Commands() { return *m_commands; }
    /// The spell checker of this window (absent until first used).
    std::unique_ptr<ViewAttachment>& SpellChecker() { return m_spellChecker; }

    void OnChangeFilename() override;
    bool PasteSpecial() override;

protected:
    wxWindow* CreateChildFrame(wxDocument* doc) override;
    void OnCreateControl() override;
    std::string PrintJobName() const override;

private:
    void BindCommands();
    void SetUpKeys();
    void UpdateStatusPanes();
    void OnCommand(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void OnStyleNeeded(wxStyledTextEvent& event);
    void OnCharAdded(wxStyledTextEvent& event);
    void OnModified(wxStyledTextEvent& event);
    void OnHotspotClick(wxStyledTextEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnIdle(wxIdleEvent& event);
    void CommandHelp();
    void AskGoToTeXLine();
    void GotoTypesetDvi();
    void ShowEditMenu(const wxPoint& where);

    std::unique_ptr<TexCommands> m_commands;
    LineTracker m_tracker;
    std::unique_ptr<ViewAttachment> m_spellChecker;
    wxLongLong m_lastModification = 0;
    bool m_chromaCoding = true;
    bool m_autoComplete = true;
    bool m_autoSpellCheck = true;
    // Focus changes that follow a question about an outside change do not ask again.
    wxLongLong m_quietFocusUntil = 0;

    wxDECLARE_DYNAMIC_CLASS(CQuireWinView);
};

}  // namespace quire::editor::ui
