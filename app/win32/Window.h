// What the program's two windows share on Win32: a window class of their
// own whose procedure reaches the C++ object, every message handled inside
// the application's guard, the screen's scale, and the design font.
#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "app/shared/Layout.h"
#include "app/win32/Win32.h"

namespace pbx::app {

// Pixels of the 96-dpi design turned into pixels of a screen of `dpi`.
class TScale {
 public:
  explicit TScale(int dpi) : dpi_(dpi) {}
  int operator()(int design_pixels) const { return MulDiv(design_pixels, dpi_, 96); }
  RECT operator()(layout::Box box) const;

 private:
  int dpi_;
};

// The screen's text size in dots per inch (96 for "100 %").
int ScreenDpi();

struct FontDeleter {
  void operator()(HFONT font) const { DeleteObject(font); }
};
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

// "ＭＳ Ｐゴシック" (or what the system puts in its place) of the given
// pixel height, in the Shift-JIS or the default character set.
FontHandle DesignFont(int pixel_height, BYTE charset);

// A window's text, as the API gives it and as UTF-8.
std::wstring WideWindowText(HWND window);
std::string WindowText(HWND window);

// A top-level window of the program. The handle lives as long as the
// object; the class's procedure calls WndProc, guarded.
class TWindow {
 public:
  TWindow() = default;
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;
  virtual ~TWindow();

  HWND Handle() const { return handle_; }

 protected:
  // Creates the window with a client area of client_width x client_height
  // (already scaled); x and y place the frame, CW_USEDEFAULT lets Windows.
  void CreateHandle(const wchar_t* class_name, DWORD style, DWORD ex_style, HWND owner, int x,
                    int y, int client_width, int client_height, const std::wstring& caption);
  virtual LRESULT WndProc(UINT msg, WPARAM wparam, LPARAM lparam);
  // Destroys the window and its controls; derived windows call it first in
  // their destructors, while the fonts and pictures the controls use exist.
  void DestroyHandle();

 private:
  static LRESULT CALLBACK StaticWndProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);
  HWND handle_ = nullptr;
};

// Child controls.
enum class Bevel {
  kNone,
  kLowered,                 // one lowered line
  kLoweredOuterRaisedInner  // lowered outside, raised inside
};
// A panel: a face of the button colour with its bevel, which passes its
// children's notifications on to the window it sits in.
HWND CreatePanel(HWND parent, Bevel bevel, const RECT& place);
HWND CreateControl(const wchar_t* class_name, const std::wstring& text, DWORD style, DWORD ex_style,
                   HWND parent, int id, const RECT& place, HFONT font);
// Places a window at a rectangle of its parent's client area.
void Place(HWND window, const RECT& place);
// The size a static text control needs for its text in its font.
SIZE TextSize(HWND label);

}  // namespace pbx::app
