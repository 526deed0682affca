// The about box: title, version, credit, contact and the heart picture.
// Created once at start-up and only hidden when closed, so it reappears
// where it was left.
#pragma once

#include "app/win32/Win32.h"
#include "app/win32/Window.h"

namespace pbx::app {

class TAboutBox : public TWindow {
 public:
  // Builds the box hidden, owned by the main window when there is one,
  // laid out for a screen of `dpi`.
  explicit TAboutBox(int dpi = ScreenDpi());
  ~TAboutBox() override;

  HWND Panel1 = nullptr;
  HWND OKButton = nullptr;
  HWND Label1 = nullptr;
  HWND Label2 = nullptr;
  HWND Label3 = nullptr;
  HWND Label4 = nullptr;
  HWND ImageAbout = nullptr;
  HWND Label5 = nullptr;

  // Shows the box modally: centred on the screen the first time, where it
  // was left afterwards. The program's other windows take no input until
  // it is closed. Returns IDOK (1) for the OK button, IDCANCEL (2) when the
  // box was closed from its frame.
  int ShowModal();

 protected:
  LRESULT WndProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

 private:
  HWND MakeLabel(const char* text, layout::LabelPlace place, HFONT font);
  void CentreOnScreen();

  TScale scale_;
  FontHandle font_;          // the box's and its button's
  FontHandle label_font_;    // 16 pixels, Shift-JIS
  FontHandle licence_font_;  // 15 pixels, the default character set
  HICON heart_ = nullptr;
  bool placed_ = false;
  int modal_result_ = 0;
};

extern TAboutBox* AboutBox;

}  // namespace pbx::app
