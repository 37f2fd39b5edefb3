/*
 * Connects the feedback and crash-report features to the running application. Once the settings
 * can be read, it resolves the crash-report address and passes it to the crash handler. When the
 * frame is created, it adds a "Give us Feedback" item to the Help menu. Choosing that item gathers
 * OS, build and JitDbId facts and opens the desktop mail program on a prefilled mailto URL through
 * a detached xdg-open. If that cannot happen, it shows a message naming the address. The pids of
 * the started openers are kept in m_children and reaped without blocking at the next request.
 */
#include "crash/ui/feedback_ui.h"

#include <sys/wait.h>
#include <wx/menu.h>

#include <cstdlib>
#include <vector>

#include "app/core/command_ids.h"
#include "app/core/profile.h"
#include "app/ui/main_frame.h"
#include "crash/core/build_info.h"
#include "crash/core/crash_handler.h"
#include "crash/core/feedback.h"
#include "platform/process.h"
#include "platform/prompter.h"

namespace quire::crash::ui {

namespace {

namespace ids = app::ids;

class FeedbackSubsystem final : public app::Subsystem {
public:
    void OnTemplatesRegistered(app::QuireApp& app) override {
        // The crash handler was installed before the settings could be read.
        const std::string stored = app.GetProfile().GetString("Settings", "CrashReportAddress", "");
        // QUIRE_CRASH_URL from the environment overrides the stored setting.
        SetCrashReportAddress(ResolveCrashReportAddress(std::getenv("QUIRE_CRASH_URL"), stored));
    }

    void OnFrameCreated(app::QuireApp& app, app::MainFrame& frame) override {
        if (wxMenuBar* bar = frame.GetMenuBar()) {
            const int helpIndex = bar->FindMenu("&Help");
            if (helpIndex != wxNOT_FOUND) {
                wxMenu* help = bar->GetMenu(size_t(helpIndex));
                size_t at = 0;
                const bool found = help->FindChildItem(ids::kGoToUpdateWebsite, &at) != nullptr;
                // The item goes right after the update-website entry when that entry exists,
                // otherwise at the end of Help. Without a Help menu no item is added, though the
                // event is still bound below.
                help->Insert(found ? at + 1 : help->GetMenuItemCount(), ids::kGiveFeedback,
                             "Give us &Feedback",
                             "Send comments back to Quire management and developers");
            }
        }
        // The handler captures app by reference and this, so both must outlive the frame's ability
        // to send this menu event.
        frame.Bind(
            wxEVT_MENU, [&app, this](wxCommandEvent&) { GiveFeedback(app); }, ids::kGiveFeedback);
    }

private:
    void GiveFeedback(app::QuireApp& app) {
        // Finished openers from earlier requests are collected first, so m_children does not keep
        // growing with dead entries.
        ReapMailPrograms();
        const OsDescription os = DescribeOs();
        FeedbackFacts facts;
        facts.osName = os.name;
        facts.osBuild = os.build;
        facts.osDetails = os.details;
        facts.buildIdentifier = ProgramBuildIdentifier();
        facts.jitDbId = app.GetProfile().GetString("Settings", "JitDbId", "");
        if (DesktopHasMailHandler()) {
            const std::string url =
                MailtoUrl(kFeedbackAddress, kFeedbackSubject, FeedbackBody(facts));
            const pid_t pid = platform::StartDetached({"xdg-open", url});
            // A non-positive pid means xdg-open did not start. Control then falls through to the
            // message, just as when no handler is registered.
            if (pid > 0) {
                m_children.push_back(pid);
                return;
            }
        }
        app.GetPrompter().MessageBox(NoMailProgramMessage(kFeedbackAddress));
    }

    void ReapMailPrograms() {
        // waitpid with WNOHANG returns 0 while the child still runs, and that entry is kept. A
        // reaped child or an error both give a non-zero result and drop the pid.
        std::erase_if(m_children, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
    }

    std::vector<pid_t> m_children;
};

}  // namespace

std::unique_ptr<app::Subsystem> MakeFeedbackSubsystem() {
    return std::make_unique<FeedbackSubsystem>();
}

}  // namespace quire::crash::ui
