// Start-up and the error display: the program's windows, the message loop
// and what an exception does at either level.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "app/win32/About.h"
#include "app/win32/Application.h"
#include "app/shared/Startup.h"
#include "archive/names/win32_text.h"
#include "tests/app/win32/watched_form.h"
#include "tests/app/win32/window_test_support.h"

namespace {

using pbx::app::Application;
using namespace pbx::test;

// The expected error box has the application title as caption, the given text and a stop icon.
BoxSeen ErrorBox(const std::string& text) {
  return {pbx::Utf16ToUtf8(Application.Title()), text, BoxIcon::kStop};
}

// EnumThreadWindows passes the counter's address through LPARAM. Returning TRUE continues the walk
// over every window.
BOOL CALLBACK CountVisible(HWND window, LPARAM count) {
  if (IsWindowVisible(window)) ++*reinterpret_cast<int*>(count);
  return TRUE;
}

// Counts the visible windows of this thread, so an error shown before any window is built can be
// checked.
int VisibleWindows() {
  int count = 0;
  EnumThreadWindows(GetCurrentThreadId(), CountVisible, reinterpret_cast<LPARAM>(&count));
  return count;
}

struct HandlerError {
  const char* name;
  std::function<void()> raise;
  std::vector<BoxSeen> boxes;
};

TEST(ApplicationTest, AnErrorInAHandlerIsShownAndTheProgramGoesOn) {
  // A plain exception is shown with its message in a box. EAbort shows nothing. In both cases the
  // window stays open, the run is not left running, and the program does not end.
  const HandlerError errors[] = {
      {"an error",
       [] { throw std::runtime_error("ハンドラが失敗"); },
       {ErrorBox("ハンドラが失敗")}},
      {"the silent error", [] { throw pbx::app::EAbort(); }, {}},
  };
  for (const HandlerError& e : errors) {
    SCOPED_TRACE(e.name);
    ProgramWindows program(std::make_unique<WatchedForm>(96));
    auto& form = static_cast<WatchedForm&>(program.form());
    form.input_path_throws = e.raise;
    ModalAnswerer answerer;
    PostClick(form.BtnAct);
    Pump();
    EXPECT_EQ(answerer.boxes, e.boxes) << Describe(answerer.boxes);
    EXPECT_TRUE(IsWindowVisible(form.Handle()));
    EXPECT_FALSE(form.Running());
    EXPECT_FALSE(Application.Terminated());
  }
}

// A timer callback gets no user pointer, so the count lives in a global.
int g_timer_calls = 0;
void CALLBACK CountTimer(HWND, UINT, UINT_PTR, DWORD) { ++g_timer_calls; }

// During a run the window is serviced once per entry: every waiting
// message is handled then, each after the window has caught up, but the
// windows are painted only when a frame is due.
TEST(ApplicationTest, APacedServicingHandlesEveryMessageAndPaintsPerFrame) {
  ProgramWindows program;
  HWND list = program.form().MemoList;
  Pump();
  int catch_ups = 0;
  const ULONGLONG start = GetTickCount64();
  // The callback counts each catch-up that the paced servicing makes before handling a waiting
  // message.
  Application.PaceRepaints(true, [&] { ++catch_ups; });
  InvalidateRect(list, nullptr, TRUE);
  PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
  Pump();
  MSG left;
  // The posted WM_APP must have been removed, showing that every waiting message was handled.
  EXPECT_FALSE(PeekMessageW(&left, nullptr, WM_APP, WM_APP, PM_NOREMOVE));
  EXPECT_GE(catch_ups, 1);
  // Frames come 60 times a second at the most.
  const ULONGLONG frame_ms = 1000 / 60;
  // Only when less than one frame has passed can the list still be expected to have an unpainted
  // area.
  if (GetTickCount64() - start < frame_ms) {
    EXPECT_TRUE(GetUpdateRect(list, nullptr, FALSE));
  }
  g_timer_calls = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, CountTimer);
  // The wait lasts at least two timer periods and longer than one frame, so the timer fires and a
  // frame falls due before the next pump.
  Sleep(std::max<DWORD>(2 * USER_TIMER_MINIMUM, frame_ms + 1));
  Pump();
  KillTimer(nullptr, timer);
  EXPECT_GE(g_timer_calls, 1);
  EXPECT_FALSE(GetUpdateRect(list, nullptr, FALSE));
  // A quit request found here ends the loop once the handler returns.
  PostQuitMessage(0);
  Pump();
  EXPECT_TRUE(Application.Terminated());
  Application.PaceRepaints(false);
  // The application object is replaced so that its terminated state and pacing do not carry into
  // later tests.
  Application = pbx::app::TApplication();
}

TEST(ApplicationTest, TheProgramEndsWhenTheMainWindowIsClosed) {
  Application = pbx::app::TApplication();
  ModalAnswerer answerer;
  HWND main_window = nullptr;
  bool about_hidden = false;
  pbx::app::WindowMakers makers;
  // The about maker runs after the main window exists, which is why FormMain already has a handle
  // here.
  makers.about_box = [&] {
    auto about = std::make_unique<pbx::app::TAboutBox>(96);
    main_window = pbx::app::FormMain->Handle();
    about_hidden = !IsWindowVisible(about->Handle());
    PostMessageW(main_window, WM_CLOSE, 0, 0);  // handled by the loop
    return about;
  };
  // RunProgram returns 0 once the main window closes. The window, FormMain and AboutBox are all
  // gone by then, and no box was shown.
  EXPECT_EQ(pbx::app::RunProgram(makers), 0);
  EXPECT_TRUE(about_hidden);
  EXPECT_FALSE(IsWindow(main_window));
  EXPECT_EQ(pbx::app::FormMain, nullptr);
  EXPECT_EQ(pbx::app::AboutBox, nullptr);
  EXPECT_TRUE(answerer.boxes.empty()) << Describe(answerer.boxes);
}

TEST(ApplicationTest, AWindowThatCannotBeBuiltIsShownAsAnErrorAndNoWindowOpens) {
  for (bool main_fails : {true, false}) {
    SCOPED_TRACE(main_fails ? "main window" : "about box");
    Application = pbx::app::TApplication();
    ModalAnswerer answerer;
    pbx::app::WindowMakers makers;
    int visible_when_failing = -1;
    // The fail helper records how many windows were visible at the moment building fails, then
    // throws.
    const auto fail = [&visible_when_failing] {
      visible_when_failing = VisibleWindows();
      throw std::runtime_error("cannot build the window");
    };
    if (main_fails)
      makers.main_window = [&]() -> std::unique_ptr<pbx::app::TFormMain> {
        fail();
        return nullptr;
      };
    else
      makers.about_box = [&]() -> std::unique_ptr<pbx::app::TAboutBox> {
        fail();
        return nullptr;
      };
    EXPECT_EQ(pbx::app::RunProgram(makers), 0);
    EXPECT_EQ(answerer.boxes, std::vector<BoxSeen>{ErrorBox("cannot build the window")})
        << Describe(answerer.boxes);
    // Zero shows that no window was shown before both were built. The error box is still the only
    // thing the user sees, and RunProgram still returns 0.
    EXPECT_EQ(visible_when_failing, 0);
    EXPECT_EQ(VisibleWindows(), 0);
    EXPECT_EQ(pbx::app::FormMain, nullptr);
  }
}

}  // namespace
