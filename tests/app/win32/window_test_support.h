// Helpers for the Win32 window tests: the program's two windows as start-up
// builds them, modal windows answered from a timer while they are up, keys
// and clicks through the message queue (so that the dialog manager and
// modality apply), and the state of controls.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/win32/Win32.h"

namespace pbx::app {
class TAboutBox;
class TFormMain;
}  // namespace pbx::app

namespace pbx::test {

// A fresh application object, then the two windows created as start-up
// creates them (the main window first, both registered in FormMain and
// AboutBox); the main window is shown and active. Destroying the object
// destroys both and clears the globals.
class ProgramWindows {
 public:
  explicit ProgramWindows(std::unique_ptr<app::TFormMain> form = nullptr, int dpi = 96);
  ~ProgramWindows();
  app::TFormMain& form() { return *form_; }
  app::TAboutBox& about() { return *about_; }

 private:
  std::unique_ptr<app::TFormMain> form_;
  std::unique_ptr<app::TAboutBox> about_;
};

enum class BoxIcon { kNone, kExclamation, kStop, kOther };

struct BoxSeen {
  std::string caption;
  std::string text;
  BoxIcon icon = BoxIcon::kNone;
  bool operator==(const BoxSeen&) const = default;
};
std::string Describe(const std::vector<BoxSeen>& boxes);

// While it lives, answers the modal windows that open on this thread: each
// message box is recorded and closed with OK; any other modal window (file
// dialog, about box) goes to the next handler queued with Then(), which
// may close it or return false to be called again on a later tick. A
// window nobody handles is closed after a few seconds, so that a failing
// test ends instead of hanging. Handlers run inside the window's own modal
// loop: they must not wait or pump messages themselves.
class ModalAnswerer {
 public:
  ModalAnswerer();
  ~ModalAnswerer();
  ModalAnswerer(const ModalAnswerer&) = delete;
  ModalAnswerer& operator=(const ModalAnswerer&) = delete;

  void Then(std::function<bool(HWND)> handler);
  std::vector<BoxSeen> boxes;
  int unhandled = 0;  // windows closed by the safety net

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  void Answer(HWND window);

  UINT_PTR timer_ = 0;
  std::vector<std::function<bool(HWND)>> handlers_;
  HWND current_ = nullptr;
  int ticks_on_current_ = 0;
};

// Handles the program's messages until done() or timeout_ms; false on
// timeout.
bool PumpUntil(const std::function<bool()>& done, int timeout_ms = 5000);
// Handles what is waiting.
void Pump();

// A key pressed and released on the focused control, through the queue.
void PressKey(WORD key, bool shift = false);
// A click on a button, through the queue, as the mouse gives it.
void PostClick(HWND button);

// The text of a message box, and which icon it shows.
BoxSeen ReadBox(HWND box);
// True for a visible message box or dialog of this thread.
bool IsDialogWindow(HWND window);

// A path with Windows' separator, as a user types it.
std::string WinPath(std::string path);

// A control's place in its parent's client area.
RECT PlaceInParent(HWND control);
// The lines of a multi-line edit control.
std::vector<std::string> Lines(HWND edit);

// What the window's font is: its face and height.
struct FontSeen {
  std::string face;
  int height = 0;
  int charset = 0;
};
FontSeen FontOf(HWND window);

}  // namespace pbx::test
