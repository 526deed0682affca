/*
 * Builds the program's windows for each test, answers modal windows from a thread timer, posts
 * keys and clicks through the queue, and reads controls back. ModalAnswerer works through
 * file-level globals: its constructor registers it in g_answerer and starts a 10 ms timer. Each
 * Tick drops answered windows that are hidden or out of grace ticks, looks for one visible,
 * enabled dialog or about box of this thread that is not in g_answered, and passes it to Answer. A
 * newer answerer replaces the older in g_answerer, and destroying either clears it.
 */
#include "tests/app/win32/window_test_support.h"

#include <algorithm>
#include <sstream>

#include "app/win32/About.h"
#include "app/win32/Application.h"
#include "app/win32/UnitMain.h"
#include "archive/names/win32_text.h"

namespace pbx::test {

using app::Application;

ProgramWindows::ProgramWindows(std::unique_ptr<app::TFormMain> form, int dpi) {
  // A fresh application object, so nothing an earlier test left in it carries over.
  Application = app::TApplication();
  // A null form gives a plain TFormMain at the given dpi; run tests pass a WatchedForm here
  // instead.
  form_ = form ? std::move(form) : std::make_unique<app::TFormMain>(dpi);
  app::FormMain = form_.get();
  about_ = std::make_unique<app::TAboutBox>(dpi);
  app::AboutBox = about_.get();
  form_->Show();
  SetForegroundWindow(form_->Handle());
  Pump();
}

ProgramWindows::~ProgramWindows() {
  // The globals are cleared before the windows go, so they never point at a destroyed window.
  app::AboutBox = nullptr;
  app::FormMain = nullptr;
  about_.reset();
  form_.reset();
  Pump();
}

std::string Describe(const std::vector<BoxSeen>& boxes) {
  std::ostringstream out;
  for (const BoxSeen& box : boxes)
    out << "[" << box.caption << " | " << box.text << " | icon " << static_cast<int>(box.icon)
        << "] ";
  return out.str();
}

// --- ModalAnswerer ---

namespace {

ModalAnswerer* g_answerer = nullptr;
// Windows answered and closing, with the ticks left before they count as
// new again (a hidden box can be shown again before any tick sees it
// hidden).
struct Answered {
  HWND window;
  int ticks_left;
};
std::vector<Answered> g_answered;
// 20 ticks of 10 ms give an answered window about 200 ms to close before it counts as new.
constexpr int kAnsweredTicks = 20;

constexpr UINT kTickMs = 10;
// 400 ticks of 10 ms: a window left unhandled for about four seconds is closed.
constexpr int kSafetyTicks = 400;
constexpr int kMessageTextId = 0xFFFF;  // the message box's text
constexpr int kMessageIconId = 0x0440;  // the message box's icon

bool IsMessageBox(HWND window) { return GetDlgItem(window, kMessageTextId) != nullptr; }

BOOL CALLBACK FindModal(HWND window, LPARAM found) {
  // A window disabled behind a modal one is skipped, as is anything hidden.
  if (!IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (wcscmp(name, L"#32770") != 0 && wcscmp(name, L"TAboutBox") != 0) return TRUE;
  if (std::any_of(g_answered.begin(), g_answered.end(),
                  [window](const Answered& a) { return a.window == window; }))
    return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  // FALSE ends the enumeration at the first match.
  return FALSE;
}

}  // namespace

ModalAnswerer::ModalAnswerer() {
  g_answerer = this;
  // Windows answered under an earlier answerer must not be skipped by this one.
  g_answered.clear();
  timer_ = SetTimer(nullptr, 0, kTickMs, Tick);
}

ModalAnswerer::~ModalAnswerer() {
  KillTimer(nullptr, timer_);
  g_answerer = nullptr;
}

void ModalAnswerer::Then(std::function<bool(HWND)> handler) {
  handlers_.push_back(std::move(handler));
}

void CALLBACK ModalAnswerer::Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (!g_answerer) return;
  g_answered.erase(
      std::remove_if(g_answered.begin(), g_answered.end(),
                     [](Answered& a) { return !IsWindowVisible(a.window) || --a.ticks_left <= 0; }),
      g_answered.end());
  HWND modal = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindModal, reinterpret_cast<LPARAM>(&modal));
  if (modal) g_answerer->Answer(modal);
}

void ModalAnswerer::Answer(HWND window) {
  if (window != current_) {
    current_ = window;
    ticks_on_current_ = 0;
  }
  bool done = false;
  if (IsMessageBox(window)) {
    boxes.push_back(ReadBox(window));
    // Posted rather than sent, so the box closes in its own modal loop after this tick returns.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    done = true;
  } else if (!handlers_.empty()) {
    // A handler may queue the next one: take it off first.
    std::function<bool(HWND)> handler = handlers_.front();
    done = handler(window);
    // A handler returning false stays first in the queue and is called again on the next tick.
    if (done) handlers_.erase(handlers_.begin());
  }
  // Counts only ticks on which the same window stays unanswered, e.g. a handler that keeps
  // returning false is overruled on tick 401.
  if (!done && ++ticks_on_current_ > kSafetyTicks) {
    ++unhandled;
    PostMessageW(window, WM_CLOSE, 0, 0);
    done = true;
  }
  if (done) {
    // Keeps FindModal from answering the same window again while it closes.
    g_answered.push_back({window, kAnsweredTicks});
    current_ = nullptr;
  }
}

// --- Messages, keys, clicks ---

void Pump() { Application.ProcessMessages(); }

bool PumpUntil(const std::function<bool()>& done, int timeout_ms) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
  while (!done()) {
    // done() is checked first, so a condition already met returns true even with a zero timeout.
    if (GetTickCount64() > end) return false;
    Pump();
    Sleep(1);
  }
  return true;
}

void PressKey(WORD key, bool shift) {
  BYTE state[256];
  GetKeyboardState(state);
  const BYTE shift_before = state[VK_SHIFT];
  if (shift) {
    // The high bit marks a key as down, so the control sees Shift held while the posted keys are
    // handled.
    state[VK_SHIFT] |= 0x80;
    SetKeyboardState(state);
  }
  const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  HWND focus = GetFocus();
  // lParam holds a repeat count of 1 and the scan code in bits 16 to 23; the key-up message also
  // sets the previous-state and transition bits.
  PostMessageW(focus, WM_KEYDOWN, key, 1 | (scan << 16));
  PostMessageW(focus, WM_KEYUP, key, 1 | (scan << 16) | 0xC0000000u);
  Pump();
  if (shift) {
    GetKeyboardState(state);
    state[VK_SHIFT] = shift_before;
    SetKeyboardState(state);
  }
}

void PostClick(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

// --- Reading windows ---

BoxSeen ReadBox(HWND box) {
  BoxSeen seen;
  seen.caption = Utf16ToUtf8(app::WideWindowText(box));
  seen.text = Utf16ToUtf8(app::WideWindowText(GetDlgItem(box, kMessageTextId)));
  HWND icon = GetDlgItem(box, kMessageIconId);
  if (icon && IsWindowVisible(icon)) {
    const auto shown = reinterpret_cast<HICON>(SendMessageW(icon, STM_GETICON, 0, 0));
    if (!shown)
      seen.icon = BoxIcon::kNone;
    else if (shown == LoadIconW(nullptr, IDI_EXCLAMATION))
      seen.icon = BoxIcon::kExclamation;
    else if (shown == LoadIconW(nullptr, IDI_HAND))
      seen.icon = BoxIcon::kStop;
    else
      seen.icon = BoxIcon::kOther;
  }
  return seen;
}

std::string WinPath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

RECT PlaceInParent(HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  // Two points: both corners of the rectangle go from screen to parent client coordinates.
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::vector<std::string> Lines(HWND edit) {
  const std::string text = Utf16ToUtf8(app::WideWindowText(edit));
  std::vector<std::string> lines;
  // Empty text gives no lines rather than one empty line.
  if (text.empty()) return lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find("\r\n", start);
    // With end at npos the substring runs to the end; "a\r\nb" gives "a" and "b", and a trailing
    // "\r\n" gives a final empty line.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

FontSeen FontOf(HWND window) {
  FontSeen seen;
  auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  LOGFONTW lf{};
  // A window with no font set leaves the empty face and zero height.
  if (font && GetObjectW(font, sizeof lf, &lf)) {
    seen.face = Utf16ToUtf8(lf.lfFaceName);
    seen.height = lf.lfHeight;
    seen.charset = lf.lfCharSet;
  }
  return seen;
}

}  // namespace pbx::test
