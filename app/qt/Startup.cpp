// Start-up of the Qt front end: RunProgram of app/shared/Startup.h.
#include "app/shared/Startup.h"

#include "app/qt/About.h"
#include "app/qt/Application.h"
#include "app/qt/UnitMain.h"

namespace pbx::app {

int RunProgram(const WindowMakers& makers) {
  return RunWindows(
      makers, FormMain, AboutBox,
      [](TFormMain& form) {
        form.show();
        QApplication::exec();
      },
      [](const std::exception& error) { TApplication::ShowException(error); });
}

int RunProgram() { return RunProgram(WindowMakers()); }

}  // namespace pbx::app
