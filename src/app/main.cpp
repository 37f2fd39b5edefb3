// The main program: creates the application object with its subsystems and runs it.

#include <wx/app.h>

#include <string>

#include "app/subsystems.h"
#include "app/ui/quire_app.h"
#include "crash/core/crash_handler.h"
#include "specials/wynspecial.h"

namespace {

// Installed by static initialisation, before the application starts, so that a fault
// during start-up is reported too.
[[maybe_unused]] const bool g_crashHandlerInstalled =
    quire::crash::InstallCrashHandler(quire::crash::DefaultCrashHandlerOptions());

quire::app::QuireApp* g_app = nullptr;

// The specials library reports one message at a time; each becomes a line of the console.
void SpecialsMessage(const char* text) {
    if (!g_app || !text)
        return;
    std::string line(text);
    if (line.empty() || line.back() != '\n')
        line += '\n';
    g_app->OutputConsole().Write(line);
}

}  // namespace

int main(int argc, char** argv) {
    auto* app = new quire::app::QuireApp;
    quire::app::AddSubsystems(*app);
    g_app = app;
    app->Seams().installSpecialsConsole = [] { SetConsole(&SpecialsMessage); };
    wxApp::SetInstance(app);
    int rc = wxEntry(argc, argv);
    g_app = nullptr;
    // A start that handed over to the running program has done its job.
    return quire::app::QuireApp::HandedOff() ? 0 : rc;
}
