#include "app/subsystems.h"

#include "app/ui/quire_app.h"

namespace quire::app {

void AddSubsystems(QuireApp& app) {
    (void)app;
}

}  // namespace quire::app
