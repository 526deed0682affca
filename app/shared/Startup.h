// Start-up as both front ends do it, once their application object exists
// (each front end's Startup.cpp defines RunProgram with its own loop):
// the main window first, then the about box, each in its global as soon as
// it is built; then the main window is shown and the message loop runs
// until it is closed. An exception on the way is shown in the error box
// (the silent one is not) and the program ends, with no window shown when
// building one failed. Both windows go before it returns, and the globals
// are null again. The exit code is 0.
#pragma once

#include <exception>
#include <functional>
#include <memory>

#include "app/shared/Abort.h"

namespace pbx::app {

// How start-up builds each window. The program uses the defaults; a test
// can put in a maker that fails.
template <class Form, class About>
struct WindowMakersOf {
  std::function<std::unique_ptr<Form>()> main_window = [] { return std::make_unique<Form>(); };
  std::function<std::unique_ptr<About>()> about_box = [] { return std::make_unique<About>(); };
};

// show_and_run(form) shows the main window and runs the loop;
// show_error(error) is the front end's error box.
template <class Form, class About, class ShowAndRun, class ShowError>
int RunWindows(const WindowMakersOf<Form, About>& makers, Form*& form_global, About*& about_global,
               ShowAndRun show_and_run, ShowError show_error) {
  // Both windows belong to start-up for the whole life of the program and
  // go with it at exit, whether or not they were ever shown.
  std::unique_ptr<Form> main_window;
  std::unique_ptr<About> about_box;
  try {
    main_window = makers.main_window();
    form_global = main_window.get();
    about_box = makers.about_box();
    about_global = about_box.get();
    show_and_run(*main_window);
  } catch (const EAbort&) {
  } catch (const std::exception& error) {
    show_error(error);
  }
  about_global = nullptr;
  form_global = nullptr;
  about_box.reset();
  main_window.reset();
  return 0;
}

// The front end's two windows (app/qt or app/win32).
class TAboutBox;
class TFormMain;
using WindowMakers = WindowMakersOf<TFormMain, TAboutBox>;

// Builds the windows, shows the main window and runs the message loop
// until it is closed (RunWindows); the Win32 front end first prepares the
// common controls. Returns the exit code: 0.
int RunProgram(const WindowMakers& makers);
// The same with the program's own windows.
int RunProgram();

}  // namespace pbx::app
