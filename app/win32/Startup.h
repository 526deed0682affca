// Start-up: the main window first, then the about box, then the message
// loop until the main window is closed. An exception on the way is shown in
// the error box; the program then ends, with no window shown when building
// one failed.
#pragma once

#include <functional>
#include <memory>

namespace pbx::app {

class TAboutBox;
class TFormMain;

// How start-up builds each window. The program uses the defaults; a test
// can put in a maker that fails.
struct WindowMakers {
  std::function<std::unique_ptr<TFormMain>()> main_window;
  std::function<std::unique_ptr<TAboutBox>()> about_box;
  WindowMakers();
};

// Prepares the common controls, builds the windows, registers them in
// FormMain and AboutBox, shows the main window and runs the message loop.
// Both windows are destroyed before it returns, and the globals are null
// again. Returns the exit code: 0.
int RunProgram(const WindowMakers& makers = WindowMakers());

}  // namespace pbx::app
