/*
 * Shows a borderless, always-on-top picture centred on the screen that closes itself after 1800
 * ms. The main window stays disabled until that picture is destroyed.
 */
#include "app/ui/splash.h"

#include <wx/frame.h>
#include <wx/splash.h>
#include <wx/weakref.h>

#include "app/ui/art.h"

namespace quire::app {

void ShowSplash(wxFrame* mainWindow) {
    auto* splash = new wxSplashScreen(SplashBitmap(), wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_TIMEOUT,
                                      1800, nullptr, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP);
    splash->SetName("QuireSplash");
    // The main window takes no input while the picture is up.
    wxWeakRef<wxFrame> main(mainWindow);
    if (main)
        main->Disable();
    // The weak reference is null if the main window was destroyed first, and the handler then
    // leaves it alone.
    splash->Bind(wxEVT_DESTROY, [main](wxWindowDestroyEvent& e) {
        if (main) {
            main->Enable();
            main->Raise();
        }
        e.Skip();
    });
    splash->Update();
}

}  // namespace quire::app
