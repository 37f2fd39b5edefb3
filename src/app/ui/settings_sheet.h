#pragma once
// The Default Settings sheet. Each subsystem adds its page through a factory
// with its place in the sheet; the sheet runs them in that order.

#include <wx/panel.h>
#include <wx/propdlg.h>

#include <functional>
#include <string>
#include <vector>

namespace quire::app {

class QuireApp;

/// One page of the sheet: reads the settings when shown, writes them on OK.
class SettingsPage : public wxPanel {
public:
    explicit SettingsPage(wxWindow* parent) : wxPanel(parent, wxID_ANY) {}
    virtual std::string Title() const = 0;
    /// Copies the page's values into the in-memory settings (OK was pressed).
    virtual void Apply(QuireApp& app) = 0;
};

using SettingsPageFactory = std::function<SettingsPage*(wxWindow* parent, QuireApp& app)>;

/// Places of the pages in the sheet.
enum SettingsPagePlace {
    kViewSettingsPage = 1,
    kPageSizePage = 2,
    kEditorPage = 3,
    kProjectOptionsPage = 4,
    kTypesettingPage = 5,
    kProoferPage = 6,
    kBibTeXPage = 7,
    kAdvancedPage = 8,
};

/// Adds a page to every sheet shown from now on.
void RegisterSettingsPage(int place, SettingsPageFactory factory);
/// Registers the pages the shell itself owns.
void RegisterShellSettingsPages();
/// Shows the sheet; on OK the pages apply, the option strings are trimmed and the settings saved.
bool ShowSettingsSheet(wxWindow* parent, QuireApp& app);

}  // namespace quire::app
