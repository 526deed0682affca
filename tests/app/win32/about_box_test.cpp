// The about box: layout, texts, where it opens, and how it closes.
#include <gtest/gtest.h>

#include "app/win32/About.h"
#include "app/win32/Application.h"
#include "app/win32/UnitMain.h"
#include "tests/app/win32/window_test_support.h"

namespace {

using namespace pbx::test;
using pbx::app::TAboutBox;
using pbx::app::WindowText;

// After building, the box is hidden and owned by the main window. Its client area is 307 by 205.
TEST(AboutBoxTest, LayoutTextsAndFonts) {
  ProgramWindows program;
  TAboutBox& about = program.about();
  EXPECT_FALSE(IsWindowVisible(about.Handle()));
  EXPECT_EQ(GetWindow(about.Handle(), GW_OWNER), program.form().Handle());
  EXPECT_EQ(WindowText(about.Handle()), "ﾊﾞｰｼﾞｮﾝ情報");
  RECT client;
  GetClientRect(about.Handle(), &client);
  EXPECT_EQ(client.right, 307);
  EXPECT_EQ(client.bottom, 205);
  // A dialog frame: a close box, no sizing, no minimise or maximise box.
  const LONG style = GetWindowLongW(about.Handle(), GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_TRUE(GetWindowLongW(about.Handle(), GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);

  // left and top are measured in the parent's client area. An empty text or a zero font height
  // skips that check for controls without text or font.
  struct Place {
    HWND control;
    HWND parent;
    int left, top;
    const char* text;
    int font_height;
  };
  const Place places[] = {
      {about.Panel1, about.Handle(), 5, 16, "", 0},
      {about.OKButton, about.Handle(), 117, 172, "OK", -12},
      {about.Label1, about.Panel1, 8, 22, "PBX Unpacker", -16},
      {about.ImageAbout, about.Panel1, 26, 43, "", 0},
      {about.Label2, about.Panel1, 96, 48, "Version 0.10", -16},
      {about.Label3, about.Panel1, 40, 82, "(C) 2002 PBX Unpacker authors", -16},
      {about.Label5, about.Panel1, 40, 104, "MIT License", -15},
      {about.Label4, about.Panel1, 64, 118, "(see README.md)", -16},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.text);
    EXPECT_EQ(GetParent(p.control), p.parent);
    const RECT r = PlaceInParent(p.control);
    EXPECT_EQ(r.left, p.left);
    EXPECT_EQ(r.top, p.top);
    // Panel1 and ImageAbout have no text to compare.
    if (*p.text) {
      EXPECT_EQ(WindowText(p.control), p.text);
    }
    if (p.font_height) {
      EXPECT_EQ(FontOf(p.control).height, p.font_height);
      EXPECT_EQ(FontOf(p.control).face, "ＭＳ Ｐゴシック");
    }
  }
  const RECT panel = PlaceInParent(about.Panel1);
  EXPECT_EQ(panel.right - panel.left, 297);
  EXPECT_EQ(panel.bottom - panel.top, 145);
  const RECT ok = PlaceInParent(about.OKButton);
  EXPECT_EQ(ok.right - ok.left, 75);
  EXPECT_EQ(ok.bottom - ok.top, 25);
  // Label1 uses the Shift-JIS character set, while Label5 uses the default one.
  EXPECT_EQ(FontOf(about.Label1).charset, SHIFTJIS_CHARSET);
  EXPECT_EQ(FontOf(about.Label5).charset, DEFAULT_CHARSET);
  // A non-zero answer to STM_GETICON means an icon is set on the picture.
  EXPECT_TRUE(SendMessageW(about.ImageAbout, STM_GETICON, 0, 0));
}

TEST(AboutBoxTest, OpensCentredThenWhereItWasLeft) {
  ProgramWindows program;
  TAboutBox& about = program.about();
  RECT first{}, second{};
  // The first answer records where the box opened, moves it to (20, 30) and clicks OK, so the
  // first ShowModal returns IDOK.
  const auto record_then_move = [&](HWND box) {
    GetWindowRect(box, &first);
    SetWindowPos(box, nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    PostMessageW(about.OKButton, BM_CLICK, 0, 0);
    return true;
  };
  // The second answer records the place and closes the box from its frame, so the second ShowModal
  // returns IDCANCEL.
  const auto record = [&](HWND box) {
    GetWindowRect(box, &second);
    PostMessageW(box, WM_CLOSE, 0, 0);
    return true;
  };
  ModalAnswerer answerer;
  answerer.Then(record_then_move);
  answerer.Then(record);
  const HWND handle = about.Handle();
  EXPECT_EQ(about.ShowModal(), IDOK);
  EXPECT_EQ(about.ShowModal(), IDCANCEL);  // closed from its frame
  // ShowModal reuses one window, which is why the position set in the first showing carries over
  // to the second.
  EXPECT_EQ(about.Handle(), handle);       // the same box each time

  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(program.form().Handle(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  // Halving integer rectangles can differ by one pixel, so the centre is compared within 1.
  EXPECT_NEAR((first.left + first.right) / 2, (area.left + area.right) / 2, 1);
  EXPECT_NEAR((first.top + first.bottom) / 2, (area.top + area.bottom) / 2, 1);
  EXPECT_EQ(second.left, 20);
  EXPECT_EQ(second.top, 30);
}

TEST(AboutBoxTest, EnterClosesItEscDoesNotAndTheMainWindowWaits) {
  ProgramWindows program;
  TAboutBox& about = program.about();
  ModalAnswerer answerer;
  int step = 0;
  bool main_disabled = false, focus_on_ok = false, open_after_esc = false;
  // The answer returns false while the box should stay open and keep being watched. Only in the
  // last step does it return true, and only once the box is hidden.
  answerer.Then([&](HWND box) {
    // One key a tick, so that each is handled before the next look.
    switch (step++) {
      case 0:
        main_disabled = !IsWindowEnabled(program.form().Handle());
        focus_on_ok = GetFocus() == about.OKButton;
        // Esc goes to the focused control, which is OK here. It must leave the box open, as step 1
        // checks.
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1);
        return false;
      case 1:
        open_after_esc = IsWindowVisible(box);
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 1);
        return false;
      default: return !IsWindowVisible(box);
    }
  });
  EXPECT_EQ(about.ShowModal(), IDOK);
  EXPECT_TRUE(main_disabled);
  EXPECT_TRUE(focus_on_ok);
  EXPECT_TRUE(open_after_esc);
  EXPECT_FALSE(IsWindowVisible(about.Handle()));
  EXPECT_TRUE(IsWindowEnabled(program.form().Handle()));
  // Every modal window was answered, so no unexpected box opened.
  EXPECT_EQ(answerer.unhandled, 0);
}

}  // namespace
