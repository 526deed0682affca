// The application object of the Win32 front end: the message loop, the
// once-per-entry servicing that the extraction run asks for, the quit
// request, and the error display for an exception that escapes a window
// message.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "app/shared/Abort.h"
#include "app/win32/Win32.h"

namespace pbx::app {

class TApplication {
 public:
  // The program's title: the executable's name without its extension. It
  // captions the error box.
  std::wstring Title() const;

  // Runs the message loop until the quit request.
  void Run();
  // Waits for one message and handles it; a quit request ends the loop.
  void HandleMessage();
  // Handles every message that is waiting, then returns. A quit request
  // found here is only remembered: the loop ends once the handler that
  // called this has returned.
  void ProcessMessages();
  // Asks the loop to end (the main window was closed).
  void Terminate();
  bool Terminated() const { return terminated_; }

  // While the screen is paced (during a run), ProcessMessages handles
  // every message at once but paints only once per frame of the screen: 60
  // frames a second at most, and fewer where painting is slow, so that it
  // never takes more than about a tenth of the time. catch_up is called
  // before each frame and before each message is handled: the window puts
  // there what it held back from the screen, so that no handler and no
  // frame sees it behind. Ending the pacing paints what is left.
  void PaceRepaints(bool on, std::function<void()> catch_up = {});

  // A modal error box with the message, captioned with the title, with the
  // stop icon and an OK button.
  void ShowException(const std::exception& error);

  // Windows whose keys go through the dialog manager: Tab and Shift+Tab
  // move the focus, Enter presses the focused button.
  void AddKeyboardWindow(HWND window);
  void RemoveKeyboardWindow(HWND window);

  // Calls handler() for one window message. An exception must never unwind
  // through Windows' own code: it is caught here and shown (EAbort
  // silently), and the message's result is `failed`.
  template <typename Handler>
  LRESULT Guard(Handler&& handler, LRESULT failed = 0) noexcept {
    try {
      return handler();
    } catch (const EAbort&) {
    } catch (const std::exception& error) {
      ShowException(error);
    } catch (...) {
      ShowUnknownException();
    }
    return failed;
  }

 private:
  void Dispatch(MSG& msg);
  void ShowUnknownException();

  bool terminated_ = false;
  void PaintFrame();

  bool paced_ = false;
  std::function<void()> catch_up_;
  ULONGLONG next_frame_ms_ = 0;
  std::vector<HWND> keyboard_windows_;
};

extern TApplication Application;

}  // namespace pbx::app
