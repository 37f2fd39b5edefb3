// The main program: creates the application object and runs it.

#include <wx/app.h>

#include "app/ui/quire_app.h"

int main(int argc, char** argv) {
    int rc = wxEntry(argc, argv);
    // A start that handed over to the running program has done its job.
    return quire::app::QuireApp::HandedOff() ? 0 : rc;
}
