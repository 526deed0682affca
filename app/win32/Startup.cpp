// Start-up of the Win32 front end: RunProgram of app/shared/Startup.h.
#include "app/shared/Startup.h"

#include "app/win32/About.h"
#include "app/win32/Application.h"
#include "app/win32/UnitMain.h"

namespace pbx::app {

int RunProgram(const WindowMakers& makers) {
  // Standard and bar classes cover the buttons, fields, statics and status bar, and must be
  // registered before RunWindows builds any window.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  return RunWindows(
      makers, FormMain, AboutBox,
      [](TFormMain& form) {
        // Show comes first because Run loops until Application.Terminate.
        form.Show();
        Application.Run();
      },
      [](const std::exception& error) { Application.ShowException(error); });
}

int RunProgram() { return RunProgram(WindowMakers()); }

}  // namespace pbx::app
