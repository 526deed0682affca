// The main window: layout at two screen text sizes, resizing, fonts and
// texts, pictures, focus order and keys.
#include <gtest/gtest.h>

#include "app/shared/Texts.h"
#include "app/win32/About.h"
#include "app/win32/Application.h"
#include "app/win32/UnitMain.h"
#include "archive/names/win32_text.h"
#include "tests/app/win32/window_test_support.h"

namespace {

using pbx::app::TFormMain;
using namespace pbx::test;

struct Expected {
  const char* name;
  HWND TFormMain::*control;
  HWND TFormMain::*parent;  // nullptr: the window itself
  int left, top, width, height;
};

// At 96 dpi, in the parent's client area.
const Expected kDesign[] = {
    {"Panel2", &TFormMain::Panel2, nullptr, 0, 0, 446, 49},
    {"EditInput", &TFormMain::EditInput, &TFormMain::Panel2, 16, 16, 241, 20},
    {"BitBtnFileOpen", &TFormMain::BitBtnFileOpen, &TFormMain::Panel2, 272, 14, 33, 25},
    {"btnAbout", &TFormMain::btnAbout, &TFormMain::Panel2, 352, 14, 73, 25},
    {"Panel1", &TFormMain::Panel1, nullptr, 0, 49, 446, 223},
    {"Panel3", &TFormMain::Panel3, &TFormMain::Panel1, 0, 0, 17, 223},
    {"MemoList", &TFormMain::MemoList, &TFormMain::Panel1, 17, 0, 412, 223},
    {"Panel4", &TFormMain::Panel4, &TFormMain::Panel1, 429, 0, 17, 223},
    {"Panel5", &TFormMain::Panel5, nullptr, 0, 272, 446, 44},
    {"EditOutDir", &TFormMain::EditOutDir, &TFormMain::Panel5, 16, 12, 201, 20},
    {"BtnAct", &TFormMain::BtnAct, &TFormMain::Panel5, 328, 10, 97, 25},
    {"StatusBar", &TFormMain::StatusBar, nullptr, 0, 316, 446, 19},
};

class MainWindowLayoutTest : public testing::TestWithParam<int> {};

TEST_P(MainWindowLayoutTest, EveryControlAtItsPlaceScaledToTheScreen) {
  const int dpi = GetParam();
  const auto s = [dpi](int v) { return MulDiv(v, dpi, 96); };
  ProgramWindows program(nullptr, dpi);
  TFormMain& form = program.form();
  RECT client;
  GetClientRect(form.Handle(), &client);
  // The screen must be large enough for the window (scripts/windows-test.sh
  // gives the tests 1280 x 1024).
  EXPECT_EQ(client.right, s(446));
  EXPECT_EQ(client.bottom, s(335));
  for (const Expected& e : kDesign) {
    SCOPED_TRACE(e.name);
    HWND control = form.*e.control;
    HWND parent = e.parent ? form.*e.parent : form.Handle();
    EXPECT_EQ(GetParent(control), parent);
    // Aligned controls follow from the scaled client area and bars, so a
    // scale that is no whole number may round them a pixel either way.
    const RECT r = PlaceInParent(control);
    EXPECT_NEAR(r.left, s(e.left), 1);
    EXPECT_NEAR(r.top, s(e.top), 1);
    EXPECT_NEAR(r.right - r.left, s(e.width), 1);
    EXPECT_NEAR(r.bottom - r.top, s(e.height), 1);
  }
  // The label is sized to its text, at its place.
  const RECT label = PlaceInParent(form.Label1);
  EXPECT_EQ(GetParent(form.Label1), form.Panel5);
  EXPECT_EQ(label.left, s(224));
  EXPECT_EQ(label.top, s(16));
  EXPECT_GT(label.right - label.left, s(50));
  EXPECT_LT(label.right - label.left, s(110));
  // The frame around the client area is the system's (454 x 360 with the
  // classic metrics).
  RECT frame;
  GetWindowRect(form.Handle(), &frame);
  RecordProperty("frame", std::to_string(frame.right - frame.left) + "x" +
                              std::to_string(frame.bottom - frame.top));
}

INSTANTIATE_TEST_SUITE_P(Dpi, MainWindowLayoutTest, testing::Values(96, 144, 192));

TEST(MainWindowTest, ResizingChangesOnlyTheList) {
  ProgramWindows program;
  TFormMain& form = program.form();
  RECT frame;
  GetWindowRect(form.Handle(), &frame);
  const auto resize_by = [&](int dx, int dy) {
    SetWindowPos(form.Handle(), nullptr, 0, 0, frame.right - frame.left + dx,
                 frame.bottom - frame.top + dy, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
  };
  resize_by(100, 80);
  EXPECT_EQ(PlaceInParent(form.Panel2).bottom, 49);
  EXPECT_EQ(PlaceInParent(form.Panel2).right, 546);
  RECT list = PlaceInParent(form.MemoList);
  EXPECT_EQ(list.right - list.left, 512);
  EXPECT_EQ(list.bottom - list.top, 303);
  RECT bottom = PlaceInParent(form.Panel5);
  EXPECT_EQ(bottom.top, 352);
  EXPECT_EQ(bottom.bottom - bottom.top, 44);
  EXPECT_EQ(PlaceInParent(form.StatusBar).top, 396);
  EXPECT_EQ(PlaceInParent(form.BtnAct).left, 328);  // kept from the left edge

  // As small as the window gets: the bars keep their heights, the list has
  // none left.
  resize_by(-1000, -1000);
  RECT client;
  GetClientRect(form.Handle(), &client);
  list = PlaceInParent(form.MemoList);
  EXPECT_EQ(list.bottom - list.top, std::max(0L, client.bottom - 49 - 44 - 19));
  EXPECT_EQ(PlaceInParent(form.Panel2).bottom, 49);
  bottom = PlaceInParent(form.Panel5);
  EXPECT_EQ(bottom.bottom - bottom.top, 44);
  const RECT status = PlaceInParent(form.StatusBar);
  EXPECT_EQ(status.bottom - status.top, 19);
}

TEST(MainWindowTest, TextsFontsAndPictures) {
  ProgramWindows program;
  TFormMain& form = program.form();
  EXPECT_EQ(pbx::app::WindowText(form.Handle()),
            "PBX Unpacker Ver0.10    \u3000 (C) 2002 PBX Unpacker authors");
  EXPECT_EQ(pbx::app::WindowText(form.btnAbout), "これ何?");
  EXPECT_EQ(pbx::app::WindowText(form.BtnAct), "どきどき");
  EXPECT_EQ(pbx::app::WindowText(form.BitBtnFileOpen), "");
  EXPECT_EQ(pbx::app::WindowText(form.Label1), "出力ディレクトリ");
  EXPECT_EQ(form.StatusText(), "");
  EXPECT_TRUE(SendMessageW(form.StatusBar, SB_ISSIMPLE, 0, 0));
  EXPECT_TRUE(GetWindowLongW(form.StatusBar, GWL_STYLE) & SBARS_SIZEGRIP);
  for (HWND control : {form.EditInput, form.BitBtnFileOpen, form.btnAbout, form.EditOutDir,
                       form.Label1, form.BtnAct, form.MemoList}) {
    const FontSeen font = FontOf(control);
    EXPECT_EQ(font.face, "ＭＳ Ｐゴシック");
    EXPECT_EQ(font.height, -12);
    EXPECT_EQ(font.charset, SHIFTJIS_CHARSET);
  }
  EXPECT_NE(FontOf(form.StatusBar).face, "ＭＳ Ｐゴシック");  // the system's
  // The heart in the title bar; the folder on its button.
  EXPECT_NE(SendMessageW(form.Handle(), WM_GETICON, ICON_BIG, 0) +
                GetClassLongPtrW(form.Handle(), GCLP_HICON),
            0);
  BUTTON_IMAGELIST picture{};
  ASSERT_TRUE(
      SendMessageW(form.BitBtnFileOpen, BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&picture)));
  int width = 0, height = 0;
  ASSERT_TRUE(ImageList_GetIconSize(picture.himl, &width, &height));
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 16);
  EXPECT_EQ(ImageList_GetImageCount(picture.himl), 1);
  // Nothing is disabled or read-only; the list scrolls vertically only.
  for (HWND control : {form.EditInput, form.EditOutDir, form.MemoList})
    EXPECT_FALSE(GetWindowLongW(control, GWL_STYLE) & ES_READONLY);
  const LONG list_style = GetWindowLongW(form.MemoList, GWL_STYLE);
  EXPECT_TRUE(list_style & WS_VSCROLL);
  EXPECT_FALSE(list_style & (WS_HSCROLL | ES_AUTOHSCROLL));
}

TEST(MainWindowTest, TabVisitsTheControlsInOrderBothWays) {
  ProgramWindows program;
  TFormMain& form = program.form();
  ASSERT_EQ(GetFocus(), form.EditInput);
  const HWND order[] = {form.EditInput, form.BitBtnFileOpen, form.btnAbout, form.EditOutDir,
                        form.BtnAct,    form.MemoList,       form.EditInput};
  for (size_t i = 1; i < std::size(order); ++i) {
    PressKey(VK_TAB);
    EXPECT_EQ(GetFocus(), order[i]) << "after " << i << " Tab";
  }
  for (size_t i = std::size(order) - 1; i > 0; --i) {
    PressKey(VK_TAB, /*shift=*/true);
    EXPECT_EQ(GetFocus(), order[i - 1]) << "Shift+Tab back to step " << i - 1;
  }
}

TEST(MainWindowTest, EnteringAFieldByTabSelectsItsText) {
  ProgramWindows program;
  TFormMain& form = program.form();
  SetWindowTextW(form.EditOutDir, L"C:\\out");
  SetFocus(form.btnAbout);
  PressKey(VK_TAB);
  ASSERT_EQ(GetFocus(), form.EditOutDir);
  DWORD start = 1, end = 0;
  SendMessageW(form.EditOutDir, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
               reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 6u);
}

// Enter presses the focused button and nothing from a field; Esc presses
// nothing anywhere.
TEST(MainWindowTest, EnterPressesOnlyAFocusedButtonAndEscNothing) {
  ProgramWindows program;
  TFormMain& form = program.form();
  ModalAnswerer answerer;
  bool about_shown = false;
  for (HWND field : {form.EditInput, form.EditOutDir}) {
    SetFocus(field);
    PressKey(VK_RETURN);
    PressKey(VK_ESCAPE);
  }
  for (HWND button : {form.BitBtnFileOpen, form.btnAbout, form.BtnAct}) {
    SetFocus(button);
    PressKey(VK_ESCAPE);
  }
  SetFocus(form.MemoList);
  PressKey(VK_ESCAPE);
  Pump();
  EXPECT_TRUE(answerer.boxes.empty()) << Describe(answerer.boxes);
  EXPECT_FALSE(pbx::app::Application.Terminated());
  EXPECT_TRUE(IsWindowVisible(form.Handle()));

  // On the start button: a run, which finds no archive at the empty path.
  SetFocus(form.BtnAct);
  PressKey(VK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return !answerer.boxes.empty(); }));
  EXPECT_EQ(answerer.boxes[0].text, "ファイルが読めません");
  // On the about button: the about box.
  answerer.Then([&](HWND window) {
    about_shown = window == program.about().Handle();
    PostMessageW(program.about().OKButton, BM_CLICK, 0, 0);
    return true;
  });
  SetFocus(form.btnAbout);
  PressKey(VK_RETURN);
  EXPECT_TRUE(PumpUntil([&] { return about_shown; }));
}

TEST(MainWindowTest, TheListTakesEnterAndLetsTabGo) {
  ProgramWindows program;
  TFormMain& form = program.form();
  SetFocus(form.MemoList);
  SendMessageW(form.MemoList, WM_CHAR, L'a', 1);
  PressKey(VK_RETURN);
  SendMessageW(form.MemoList, WM_CHAR, L'b', 1);
  EXPECT_EQ(Lines(form.MemoList), (std::vector<std::string>{"a", "b"}));
  PressKey(VK_TAB);
  EXPECT_EQ(GetFocus(), form.EditInput);
  EXPECT_EQ(Lines(form.MemoList), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
