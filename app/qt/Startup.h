// Start-up after the application object exists (app/shared/Startup.h):
// the main window, the about box, the event loop.
#pragma once

#include "app/shared/Startup.h"

namespace pbx::app {

class TAboutBox;
class TFormMain;

using WindowMakers = WindowMakersOf<TFormMain, TAboutBox>;

// Builds the windows, shows the main window and runs the event loop until
// it is closed. Returns the exit code: 0.
int RunProgram(const WindowMakers& makers);
// The same with the program's own windows.
int RunProgram();

}  // namespace pbx::app
