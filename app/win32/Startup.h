// Start-up (app/shared/Startup.h): the common controls, the main window,
// the about box, the message loop.
#pragma once

#include "app/shared/Startup.h"

namespace pbx::app {

class TAboutBox;
class TFormMain;

using WindowMakers = WindowMakersOf<TFormMain, TAboutBox>;

// Prepares the common controls, builds the windows, shows the main window
// and runs the message loop until it is closed. Returns the exit code: 0.
int RunProgram(const WindowMakers& makers);
// The same with the program's own windows.
int RunProgram();

}  // namespace pbx::app
