#include "app/win32/Startup.h"

#include <exception>

#include "app/win32/About.h"
#include "app/win32/Application.h"
#include "app/win32/UnitMain.h"

namespace pbx::app {

WindowMakers::WindowMakers()
    : main_window([] { return std::make_unique<TFormMain>(); }),
      about_box([] { return std::make_unique<TAboutBox>(); }) {}

int RunProgram(const WindowMakers& makers) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  // Both windows belong to start-up for the whole life of the program and
  // go with it at exit, whether or not they were ever shown.
  std::unique_ptr<TFormMain> main_window;
  std::unique_ptr<TAboutBox> about_box;
  try {
    main_window = makers.main_window();
    FormMain = main_window.get();
    about_box = makers.about_box();
    AboutBox = about_box.get();
    FormMain->Show();
    Application.Run();
  } catch (const EAbort&) {
  } catch (const std::exception& error) {
    Application.ShowException(error);
  }
  AboutBox = nullptr;
  FormMain = nullptr;
  about_box.reset();
  main_window.reset();
  return 0;
}

}  // namespace pbx::app
