/*
 * A modal wxWidgets dialog for package management shows installed and available packages side by
 * side and delegates all work to a PackageInstaller it owns. Run gathers the lists and shows the
 * dialog. Each click in a list goes through OnSelection, which clears the other list, records the
 * caret and enables the buttons to match. Install, Uninstall and the source buttons change the
 * installer's setup or trees and then call Refresh to gather and refill both lists. Done calls
 * FinishChanges before closing, and the two public entry points store the dialog's Internet-access
 * choice in the program settings.
 */
#include "packages/ui/package_browser.h"

#include <sys/wait.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choicdlg.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/ui/main_frame.h"
#include "app/ui/quire_app.h"
#include "packages/core/jitdb.h"
#include "packages/core/package_browser.h"
#include "packages/core/package_installer.h"
#include "packages/ui/packages_ui.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/ui/wx_prompter.h"

namespace quire::packages::ui {

namespace {

using platform::FromWx;
using platform::ToWx;

// Shown before asking for a CD or local repository path.
constexpr const char* kCdNotice =
    "  This will allow you to install extra TeX packages from\nyour Quire CD, a TeXLive CD, or "
    "from TPM-style ZIP files.\n  Note that these packages were are not written by and are "
    "not\nsupported by Quire.\n  We appreciate feedback about your experience with using 3rd "
    "party packages,\nbut cannot guarantee compatibility with every package.\n  The individual "
    "authors hold all rights to their packages.\n  Packages bundled on the Quire CD are "
    "believed freely distributable.";
constexpr const char* kWebNotice =
    "  This will allow you to install extra TeX packages from\nthe online repository.\n  Note "
    "that these packages were are not written by and are not\nsupported by Quire.\n  We "
    "appreciate feedback about your experience with using 3rd party packages,\nbut cannot "
    "guarantee compatibility with every package.\n  The individual authors hold all rights to "
    "their packages.";

app::QuireApp& App() {
    return wxGetApp();
}

// Desktop viewers started for documentation, reaped when the next one starts.
std::vector<pid_t>& Viewers() {
    static std::vector<pid_t> pids;
    return pids;
}

void OpenOnDesktop(const std::string& path) {
    // waitpid with WNOHANG returns the pid once the child has ended, 0 while it runs and a
    // negative value when it is no child of ours; ended and unknown pids are dropped.
    std::erase_if(Viewers(), [](pid_t pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || r < 0;
    });
    const pid_t pid = platform::StartDetached({"xdg-open", path});
    if (pid > 0)
        Viewers().push_back(pid);
}

// Sorted ascending, so callers walk the selected lines top to bottom and the front is the topmost
// one.
std::vector<int> Selections(const wxListBox* box) {
    wxArrayInt lines;
    box->GetSelections(lines);
    std::vector<int> out(lines.begin(), lines.end());
    std::sort(out.begin(), out.end());
    return out;
}

class PackageBrowser : public wxDialog {
public:
    PackageBrowser(wxWindow* parent, bool netAccess)
        : wxDialog(parent, wxID_ANY, "Package Manager", wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          m_netAccess(netAccess) {
        // The dialog owns the installer through m_installer, so the installer and its netAccess
        // function, which captures this, go away with the dialog.
        InstallerSetup setup = ProgramInstallerSetup(false);
        // A package folder or the online list is chosen anew in every opening.
        setup.roots.repositoryFolder.clear();
        setup.roots.onlineList.clear();
        // Downloads started here follow the dialog's check box.
        setup.netAccess = [this] { return m_netAccess; };
        m_installer = std::make_unique<PackageInstaller>(std::move(setup));
        BuildControls();
    }

    // Hides any progress window the installer left open when the dialog goes away.
    ~PackageBrowser() override { HideProgress(); }

    /// Fills the lists and shows the dialog; the name selects an installed package.
    int Run(const std::string& nameToSelect) {
        {
            wxBusyCursor wait;
            Refresh();
        }
        if (!nameToSelect.empty())
            SelectInstalled(nameToSelect);
        else if (m_installed->GetCount() > 0)
            SelectOnly(m_installed, 0);
        m_web->Enable(m_netAccess);
        // Brings the description and buttons in line with the line selected above, or with none.
        OnSelection(true, FirstSelection(m_installed));
        return ShowModal();
    }

    bool NetAccess() const { return m_netAccess; }

private:
    void BuildControls() {
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* lists = new wxBoxSizer(wxHORIZONTAL);
        // Each list is a labelled column with extended (multiple) selection; both columns share
        // the width equally.
        auto list = [&](const char* label, wxListBox*& box) {
            auto* column = new wxBoxSizer(wxVERTICAL);
            column->Add(new wxStaticText(this, wxID_ANY, label), 0, wxBOTTOM, 3);
            box = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(300, 260), 0, nullptr,
                                wxLB_EXTENDED | wxLB_HSCROLL);
            column->Add(box, 1, wxEXPAND);
            lists->Add(column, 1, wxEXPAND | wxALL, 5);
        };
        list("Installed:", m_installed);
        list("Available:", m_available);
        top->Add(lists, 1, wxEXPAND);

        m_description = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 90),
                                       wxTE_MULTILINE | wxTE_READONLY);
        top->Add(m_description, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

        auto* actions = new wxBoxSizer(wxHORIZONTAL);
        m_install = new wxButton(this, wxID_ANY, "&Install");
        m_uninstall = new wxButton(this, wxID_ANY, "&Uninstall");
        m_documentation = new wxButton(this, wxID_ANY, "View &Documentation");
        for (wxButton* b : {m_install, m_uninstall, m_documentation}) {
            b->Disable();
            actions->Add(b, 0, wxRIGHT, 5);
        }
        actions->AddStretchSpacer();
        m_fileName = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(160, -1));
        m_locate = new wxButton(this, wxID_ANY, "Locate &file ...");
        // As the default button, Locate takes the Enter key from anywhere in the dialog;
        // LocateFile turns an empty name into "Done".
        m_locate->SetDefault();
        actions->Add(m_fileName, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        actions->Add(m_locate, 0);
        top->Add(actions, 0, wxEXPAND | wxALL, 5);

        auto* sources = new wxBoxSizer(wxHORIZONTAL);
        m_cd = new wxButton(this, wxID_ANY, "Use &CD or Local Archive");
        m_web = new wxButton(this, wxID_ANY, "Use &Web Archive");
        m_net = new wxCheckBox(this, wxID_ANY, "&Enable Internet access");
        m_net->SetValue(m_netAccess);
        m_done = new wxButton(this, wxID_OK, "Done");
        sources->Add(m_cd, 0, wxRIGHT, 5);
        sources->Add(m_web, 0, wxRIGHT, 10);
        sources->Add(m_net, 0, wxALIGN_CENTER_VERTICAL);
        sources->AddStretchSpacer();
        sources->Add(m_done, 0);
        top->Add(sources, 0, wxEXPAND | wxALL, 5);
        SetSizerAndFit(top);
        // Escape and the close box leave without regenerating anything; "Done" is the only
        // way that does.
        Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
            if (e.GetKeyCode() == WXK_ESCAPE)
                EndModal(wxID_CANCEL);
            else
                e.Skip();
        });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(wxID_CANCEL); });

        m_installed->Bind(wxEVT_LISTBOX,
                          [this](wxCommandEvent& e) { OnSelection(true, e.GetSelection()); });
        m_available->Bind(wxEVT_LISTBOX,
                          [this](wxCommandEvent& e) { OnSelection(false, e.GetSelection()); });
        m_install->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Install(); });
        m_uninstall->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Uninstall(); });
        m_documentation->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ViewDocumentation(); });
        m_locate->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { LocateFile(); });
        m_cd->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { UseLocalArchive(); });
        m_web->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { UseWebArchive(); });
        m_net->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
            m_netAccess = m_net->GetValue();
            m_web->Enable(m_netAccess);
        });
        m_done->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Done(); });
    }

    // Index i of this vector is line i of the matching list box, because Fill adds one label per
    // package in vector order.
    std::vector<TpmPackage>& Packages(bool installed) {
        return installed ? m_installer->Lists().installed : m_installer->Lists().available;
    }

    static int FirstSelection(const wxListBox* box) {
        const std::vector<int> lines = Selections(box);
        return lines.empty() ? wxNOT_FOUND : lines.front();
    }

    // Clears every selected line, selects the one given and scrolls it to the top.
    static void SelectOnly(wxListBox* box, int line) {
        for (int n : Selections(box))
            box->Deselect(n);
        box->SetSelection(line);
        box->SetFirstItem(line);
    }

    // The installed-list line of a package (name compared without regard to case) is
    // selected and scrolled to the top; no match selects nothing.
    void SelectInstalled(const std::string& name) {
        for (int n : Selections(m_installed))
            m_installed->Deselect(n);
        const auto& installed = Packages(true);
        for (size_t i = 0; i < installed.size(); ++i) {
            if (platform::EqualNoCase(installed[i].Name(), name)) {
                SelectOnly(m_installed, int(i));
                return;
            }
        }
    }

    // Gathers the lists again; the selected lines stay selected by position.
    void Refresh() {
        const std::vector<int> installed = Selections(m_installed);
        const std::vector<int> available = Selections(m_available);
        m_installer->Gather();
        Fill(m_installed, Packages(true), installed);
        Fill(m_available, Packages(false), available);
    }

    static void Fill(wxListBox* box, const std::vector<TpmPackage>& packages,
                     const std::vector<int>& keep) {
        wxArrayString labels;
        for (const TpmPackage& p : packages)
            labels.Add(ToWx(p.ListLabel()));
        // Freeze and Thaw keep the box from redrawing for each line while it is refilled.
        box->Freeze();
        box->Clear();
        if (!labels.empty())
            box->Append(labels);
        bool first = true;
        for (int n : keep) {
            if (n >= int(box->GetCount()))
                continue;
            box->SetSelection(n);
            // Only the first kept line is scrolled to the top.
            if (first)
                box->SetFirstItem(n);
            first = false;
        }
        box->Thaw();
    }

    void OnSelection(bool installedList, int caret) {
        // Only one list holds a selection at a time, which lets Install use whichever list has
        // lines selected.
        wxListBox* other = installedList ? m_available : m_installed;
        for (int n : Selections(other))
            other->Deselect(n);
        m_caret = caret;
        m_caretInInstalled = installedList;
        auto& packages = Packages(installedList);
        TpmPackage* package = nullptr;
        // A caret outside the list, such as wxNOT_FOUND, leaves the description as it was and
        // disables every action button.
        if (caret >= 0 && caret < int(packages.size())) {
            package = &packages[size_t(caret)];
            // The control keeps the platform's line breaks: line feeds stay as they are.
            m_description->ChangeValue(ToWx(package->Description()));
        }
        // IsInstalled may switch the package's source to its installed description; Uninstall
        // stays disabled for a listed package whose description is in no installed tree.
        const bool installed = package && package->IsInstalled(m_installer->Setup().roots);
        m_documentation->Enable(installed && !package->Documentation().empty());
        m_install->Enable(!installedList && package);
        m_uninstall->Enable(installedList && installed);
    }

    // Names compare exactly here, unlike SelectInstalled.
    TpmPackage* FindIn(bool installed, const std::string& name) {
        for (TpmPackage& p : Packages(installed))
            if (p.Name() == name)
                return &p;
        return nullptr;
    }

    void Install() {
        bool fromInstalled = true;
        std::vector<int> lines = Selections(m_installed);
        if (lines.empty()) {
            fromInstalled = false;
            lines = Selections(m_available);
        }
        if (lines.empty())
            return;
        // Names are collected first and each package is looked up again by name before it is
        // installed, rather than by line number.
        std::vector<std::string> names;
        for (int n : lines)
            if (n < int(Packages(fromInstalled).size()))
                names.push_back(Packages(fromInstalled)[size_t(n)].Name());
        std::string last;
        {
            wxBusyCursor wait;
            for (const std::string& name : names) {
                TpmPackage* package = FindIn(fromInstalled, name);
                if (!package)
                    continue;
                // Packages of the online list are fetched first; packages of a TeX Live
                // repository are fetched and checked by the installation itself.
                if (package->IsWebPackage() && package->RepositoryName().empty() &&
                    !m_installer->DownloadWebPackage(*package)) {
                    // What was installed before stays; the lists are not gathered again.
                    HideProgress();
                    return;
                }
                // last ends as the name of the final package handled, which is then selected in
                // the refreshed installed list.
                m_installer->InstallByName(name, true);
                last = name;
            }
            Refresh();
        }
        SelectInstalled(last);
        OnSelection(true, FirstSelection(m_installed));
        HideProgress();
    }

    // The progress hook is optional in the setup, so it is called only when set.
    void HideProgress() {
        if (m_installer->Setup().progress.hide)
            m_installer->Setup().progress.hide();
    }

    void Uninstall() {
        std::vector<std::string> names;
        // Lines beyond the package vector are skipped, as in Install.
        for (int n : Selections(m_installed))
            if (n < int(Packages(true).size()))
                names.push_back(Packages(true)[size_t(n)].Name());
        wxBusyCursor wait;
        for (const std::string& name : names)
            m_installer->Uninstall(name);
        Refresh();
        // The buttons follow what is selected now, not the package just removed.
        OnSelection(true, FirstSelection(m_installed));
    }

    void ViewDocumentation() {
        // The caret from the last click is used when it was in the installed list; otherwise the
        // topmost selected installed line.
        const int caret = m_caretInInstalled ? m_caret : FirstSelection(m_installed);
        if (caret < 0 || caret >= int(Packages(true).size()))
            return;
        const TpmPackage& package = Packages(true)[size_t(caret)];
        const std::vector<std::string> documentation = package.Documentation();
        platform::Prompter& prompter = App().GetPrompter();
        if (documentation.empty()) {
            prompter.MessageBox("There is no documentation available for " + package.Name());
            return;
        }
        // The first documentation entry is the documentation folder, mapped here to a path in the
        // install tree.
        const std::string folder = m_installer->Target(documentation.front());
        std::string target = documentation.front();
        const std::vector<std::string> choices =
            DocumentationChoices(documentation, !folder.empty() && platform::IsFolder(folder));
        // With no choices, target stays the folder entry, which is then opened on the desktop
        // unless its name ends in pdf or dvi.
        if (!choices.empty()) {
            wxArrayString items;
            for (const std::string& c : choices)
                items.Add(ToWx(c));
            wxSingleChoiceDialog chooser(this, "Choose a document:", "Package Documentation",
                                         items);
            if (chooser.ShowModal() != wxID_OK)
                return;
            target = ChosenDocumentation(documentation, FromWx(chooser.GetStringSelection()));
        }
        const std::string path = m_installer->Target(target);
        if (path.empty() || !platform::PathExists(path)) {
            prompter.MessageBox("There is no documentation available for " + package.Name());
            return;
        }
        // PDF and DVI files open in the program's own window when there is one; anything else goes
        // to the desktop's default application.
        const std::string extension = platform::ToLowerAscii(platform::Extension(path));
        if (extension == "pdf" || extension == "dvi") {
            if (app::MainFrame* frame = App().Frame())
                frame->OpenDocument(path);
        } else {
            OpenOnDesktop(path);
        }
    }

    void LocateFile() {
        std::string name = FromWx(m_fileName->GetValue());
        // Blanks and tabs are trimmed at both ends: "  cmr10.tfm\t" becomes "cmr10.tfm". An
        // all-blank entry becomes empty, since both erase calls then remove everything.
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t") + 1);
        if (name.empty()) {
            // Enter pressed elsewhere in the dialog means "Done".
            if (FindFocus() == m_locate)
                App().GetPrompter().MessageBox("Please enter a file name, for example 'cmr10.tfm'");
            else
                Done();
            return;
        }
        wxBusyCursor wait;
        // The first function searches for the file and the second stops that search.
        LocateFileWithTrace(
            name, [](const std::string& file) { return App().Lookup().Find(file, false); },
            [] { App().Lookup().Stop(); }, App().Console());
    }

    void UseLocalArchive() {
        platform::Prompter& prompter = App().GetPrompter();
        app::Profile& profile = App().GetProfile();
        prompter.MessageBox(kCdNotice, "Quire", platform::Buttons::Ok, platform::Icon::Information);
        // The last local folder is proposed first, then the last TeX Live repository.
        std::string proposed = profile.GetString("Settings", "TPMrepository", "");
        if (proposed.empty())
            proposed = profile.GetString("Settings", "PackageRepository", "");
        const std::optional<std::string> path = prompter.InputBox(
            "Load TeX Packages", "Please enter the path to your CD or repository:", proposed);
        if (!path)
            return;
        // An invalid path only shows a message; the lists are still gathered again below.
        switch (ClassifyPackageSource(*path)) {
            case PackageSourceKind::Invalid:
                prompter.MessageBox("The specified path is invalid");
                break;
            case PackageSourceKind::TexLiveRepository:
                profile.PutString("Settings", "PackageRepository", *path);
                ResetProgramRepository();
                // The repository part of the setup is rebuilt from the settings just stored.
                m_installer->Setup().repository = ProgramInstallerSetup(true).repository;
                break;
            case PackageSourceKind::TpmFolder:
                profile.PutString("Settings", "TPMrepository", *path);
                m_installer->Setup().roots.repositoryFolder = *path;
                break;
        }
        wxBusyCursor wait;
        Refresh();
    }

    void UseWebArchive() {
        App().GetPrompter().MessageBox(kWebNotice, "Quire", platform::Buttons::Ok,
                                       platform::Icon::Information);
        InstallerSetup& setup = m_installer->Setup();
        // The online list is read from the "tpm" folder under the TDS root.
        setup.repository = ProgramInstallerSetup(true).repository;
        setup.roots.onlineList =
            platform::JoinPath(platform::JoinPath(setup.roots.tdsPath, "tpm"), kJitDbFileName);
        wxBusyCursor wait;
        Refresh();
    }

    // The only path that calls FinishChanges before the dialog closes.
    void Done() {
        {
            wxBusyCursor wait;
            m_installer->FinishChanges();
        }
        EndModal(wxID_OK);
    }

    std::unique_ptr<PackageInstaller> m_installer;
    bool m_netAccess;
    // The list line last clicked, wxNOT_FOUND before any click; m_caretInInstalled tells which
    // list it belongs to.
    int m_caret = wxNOT_FOUND;
    bool m_caretInInstalled = true;
    wxListBox* m_installed = nullptr;
    wxListBox* m_available = nullptr;
    wxTextCtrl* m_description = nullptr;
    wxButton* m_install = nullptr;
    wxButton* m_uninstall = nullptr;
    wxButton* m_documentation = nullptr;
    wxTextCtrl* m_fileName = nullptr;
    wxButton* m_locate = nullptr;
    wxButton* m_cd = nullptr;
    wxButton* m_web = nullptr;
    wxCheckBox* m_net = nullptr;
    wxButton* m_done = nullptr;
};

bool RunBrowser(const std::string& nameToSelect) {
    app::QuireApp& app = App();
    // Starts from the stored Internet setting and returns the check box state when the dialog
    // closes, whether it was left with Done or cancelled.
    PackageBrowser dialog(app.Frame(), app.GetSettings().netAccess != 0);
    dialog.Run(nameToSelect);
    return dialog.NetAccess();
}

}  // namespace

void OpenPackageBrowser() {
    app::Settings& settings = App().GetSettings();
    const bool before = settings.netAccess != 0;
    const bool after = RunBrowser("");
    // Settings change only when the choice differs from the stored one.
    if (after == before)
        return;
    // Access switched on: the missing-file installer asks again before it installs.
    if (!before)
        App().GetProfile().PutInt("Prompts", "JITinstall", 1);
    settings.netAccess = after ? 1 : 0;
}

// Unlike OpenPackageBrowser, the setting is always written and the installer prompt is not reset.
void OpenPackageBrowserFor(const std::string& nameToSelect) {
    const bool after = RunBrowser(nameToSelect);
    App().GetSettings().netAccess = after ? 1 : 0;
}

}  // namespace quire::packages::ui
