#pragma once
// The subsystems the main program is made of, added to the application in order.

namespace quire::app {
class QuireApp;
/// Adds every subsystem of the program to the application.
void AddSubsystems(QuireApp& app);
}  // namespace quire::app
