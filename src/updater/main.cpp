// The update program: a small progress window over one update run.

#include <wx/wx.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "updater/core/options.h"
#include "updater/core/system.h"
#include "updater/core/update_run.h"
#include "updater/update_public_key.h"

namespace fs = std::filesystem;
using namespace quire::updater;

namespace {

constexpr const char* kCaption = "Quire Updater";

// Closing the window through its title bar only sets the cancel flag; it really closes only after
// CloseForGood.
class ProgressFrame : public wxFrame {
public:
    ProgressFrame()
        : wxFrame(nullptr, wxID_ANY, "Updating", wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX)) {
        auto* panel = new wxPanel(this);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        // A fixed width with the middle ellipsized keeps long paths from resizing the window.
        m_status = new wxStaticText(panel, wxID_ANY, "", wxDefaultPosition, wxSize(380, -1),
                                    wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
        m_gauge = new wxGauge(panel, wxID_ANY, 100, wxDefaultPosition, wxSize(380, -1));
        auto* cancel = new wxButton(panel, wxID_CANCEL, "Cancel");
        sizer->Add(m_status, 0, wxALL | wxEXPAND, 10);
        sizer->Add(m_gauge, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
        sizer->Add(cancel, 0, wxALL | wxALIGN_CENTER, 10);
        panel->SetSizer(sizer);
        sizer->SetSizeHints(this);
        // Cancel only sets a flag; the run sees it the next time it calls CancelPressed.
        cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_cancelled = true; });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
            // A close that can be vetoed, before CloseForGood, counts as Cancel and keeps the
            // window. A forced close, or the final one, destroys the frame.
            if (e.CanVeto() && !m_closing) {
                m_cancelled = true;
                e.Veto();
            } else {
                Destroy();
            }
        });
        Centre();
    }
    void SetStatus(const std::string& text) { m_status->SetLabel(wxString::FromUTF8(text)); }
    void SetProgress(uint64_t position, uint64_t range) {
        // The gauge counts in ints; large files are shown in kilobytes.
        while (range > uint64_t(INT_MAX)) {
            // Each pass divides both values by 1024, so a range of 3 GiB becomes 3 Mi units and
            // the position keeps its share.
            range >>= 10;
            position >>= 10;
        }
        m_gauge->SetRange(int(range));
        // min keeps the gauge from going past full when the position is beyond the range.
        m_gauge->SetValue(int(std::min(position, range)));
    }
    bool Cancelled() const { return m_cancelled; }
    void CloseForGood() {
        m_closing = true;
        Close(true);
    }

private:
    wxStaticText* m_status;
    wxGauge* m_gauge;
    bool m_cancelled = false;
    bool m_closing = false;
};

// Every status, progress and cancel call pumps events, because the run works inside a CallAfter
// callback and would otherwise freeze the window.
class WxUi : public UpdaterUi {
public:
    explicit WxUi(ProgressFrame* frame) : m_frame(frame) {}
    void SetStatus(const std::string& text) override {
        if (m_frame)
            m_frame->SetStatus(text);
        Pump();
    }
    void SetProgress(uint64_t position, uint64_t range) override {
        if (m_frame)
            m_frame->SetProgress(position, range);
        Pump();
    }
    bool CancelPressed() override {
        Pump();
        return m_frame && m_frame->Cancelled();
    }
    bool Message(const std::string& text, Buttons buttons) override {
        long style = wxOK | wxICON_INFORMATION;
        if (buttons == Buttons::YesNo)
            style = wxYES_NO | wxICON_QUESTION;
        else if (buttons == Buttons::OkCancel)
            style = wxOK | wxCANCEL | wxICON_WARNING;
        const int answer = wxMessageBox(wxString::FromUTF8(text), kCaption, style, m_frame);
        return answer == wxYES || answer == wxOK;
    }
    void CloseWindow() override {
        if (m_frame)
            m_frame->CloseForGood();
        // From now on m_frame is null, so later calls only pump events and message boxes have no
        // parent.
        m_frame = nullptr;
    }

private:
    // Yield(true) does not complain when a yield is already running, as happens when these calls
    // nest.
    static void Pump() { wxTheApp->Yield(true); }
    ProgressFrame* m_frame;
};

class RealSystem : public UpdaterSystem {
public:
    bool Start(const fs::path& program, const std::vector<std::string>& args) override {
        return StartProgram(program, args);
    }
    bool CloseMainProgram() override {
        // Passes the instance socket under the settings folder, and 1000.
        return AskMainProgramToClose(InstanceSocketPath(ConfigFolder()), 1000);
    }
    void Wait(int milliseconds) override { wxMilliSleep(milliseconds); }
};

// Reads the running program's path from /proc/self/exe. readlink adds no terminating zero, so the
// byte count n sets the length; a failure gives an empty path.
fs::path OwnPath() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return fs::path(std::string(buf, size_t(n)));
}

class UpdaterApp : public wxApp {
public:
    bool OnInit() override {
        SetAppName("updater");
        // Destroying the frame must not end the program before the exit code is set and
        // ExitMainLoop is called.
        SetExitOnFrameDelete(false);
        auto* frame = new ProgressFrame;
        frame->Show();
        // CallAfter starts the run once the main loop is running, so the window is already on
        // screen.
        CallAfter([this, frame] {
            std::vector<std::string> args;
            for (int i = 1; i < argc; ++i)
                args.push_back(argv[i].ToStdString());
            UpdateSetup setup;
            setup.ownPath = OwnPath();
            setup.programDir = setup.ownPath.parent_path();
            setup.arguments = args;
            setup.publicKeyPem = kUpdatePublicKey;
            std::error_code ec;
            setup.logFolder = fs::temp_directory_path(ec);
            setup.configFolder = ConfigFolder();
            WxUi ui(frame);
            RealSystem system;
            m_exitCode = RunUpdater(ParseUpdaterOptions(args), setup, ui, system);
            ui.CloseWindow();
            ExitMainLoop();
        });
        return true;
    }
    int OnRun() override {
        wxApp::OnRun();
        // The exit code is the run's, not the loop's; it stays 1 when the run never finished.
        return m_exitCode;
    }

private:
    int m_exitCode = 1;
};

}  // namespace

wxIMPLEMENT_APP(UpdaterApp);
