#include "app/qt/Startup.h"

#include <exception>

#include "app/qt/About.h"
#include "app/qt/Application.h"
#include "app/qt/UnitMain.h"

namespace pbx::app {

WindowMakers::WindowMakers()
    : main_window([] { return std::make_unique<TFormMain>(); }),
      about_box([] { return std::make_unique<TAboutBox>(); }) {}

int RunProgram(const WindowMakers& makers) {
  // Both windows belong to start-up for the whole life of the program and
  // go with it at exit, whether or not they were ever shown.
  std::unique_ptr<TFormMain> main_window;
  std::unique_ptr<TAboutBox> about_box;
  try {
    main_window = makers.main_window();
    FormMain = main_window.get();
    about_box = makers.about_box();
    AboutBox = about_box.get();
    FormMain->show();
    QApplication::exec();
  } catch (const std::exception& error) {
    TApplication::ShowException(error);
  }
  AboutBox = nullptr;
  FormMain = nullptr;
  about_box.reset();
  main_window.reset();
  return 0;
}

}  // namespace pbx::app
