// The program's entry: the application object, the program's icon, then
// start-up (app/qt/Startup.h). Command-line arguments are ignored.
#include <cstdio>

#include "app/qt/Application.h"
#include "app/qt/Pictures.h"
#include "app/shared/Startup.h"

int main(int argc, char** argv) {
  if (!pbx::app::HasDisplay()) {
    std::fputs(pbx::app::kNoDisplayMessage, stderr);
    return 1;
  }
  // Qt only sees the program's name: options such as -reverse or -style
  // must not change the program. The title is formed from this name.
  int qt_argc = argc > 0 ? 1 : 0;
  char* qt_argv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  pbx::app::TApplication application(qt_argc, qt_argv);
  // The counterpart of the executable's icon resource: every window of the
  // program shows the heart in its title bar.
  QApplication::setWindowIcon(pbx::app::HeartIcon());
  return pbx::app::RunProgram();
}
