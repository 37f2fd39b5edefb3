// The main program: creates the application object with its subsystems and runs it.

#include <wx/app.h>

#include "app/subsystems.h"
#include "app/ui/quire_app.h"

int main(int argc, char** argv) {
    auto* app = new quire::app::QuireApp;
    quire::app::AddSubsystems(*app);
    wxApp::SetInstance(app);
    int rc = wxEntry(argc, argv);
    // A start that handed over to the running program has done its job.
    return quire::app::QuireApp::HandedOff() ? 0 : rc;
}
