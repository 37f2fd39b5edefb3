#include "app/ui/splash.h"

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "app/ui/art.h"

namespace quire::app {

namespace {

class SplashWindow : public wxFrame {
public:
    explicit SplashWindow(wxFrame* main)
        : wxFrame(nullptr, wxID_ANY, "Quire", wxDefaultPosition, wxSize(293, 316),
                  wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP | wxBORDER_NONE),
          m_main(main),
          m_bitmap(SplashBitmap()),
          m_timer(this) {
        SetName("QuireSplash");
        SetClientSize(293, 316);
        Centre(wxBOTH);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.DrawBitmap(m_bitmap, 0, 0);
        });
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Finish(); });
        if (m_main) m_main->Disable();
        m_timer.StartOnce(1800);
    }

private:
    void Finish() {
        if (m_main) {
            m_main->Enable();
            m_main->Raise();
        }
        Destroy();
    }
    wxWeakRef<wxFrame> m_main;
    wxBitmap m_bitmap;
    wxTimer m_timer;
};

}  // namespace

void ShowSplash(wxFrame* mainWindow) {
    auto* splash = new SplashWindow(mainWindow);
    splash->Show();
    splash->Update();
}

}  // namespace quire::app
