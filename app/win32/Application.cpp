#include "app/win32/Application.h"

#include <algorithm>
#include <stdexcept>

#include "archive/names/win32_text.h"

namespace pbx::app {

TApplication Application;

namespace {

// While the screen is paced: the least time between two frames, and how
// many times a frame's painting takes that passes before the next one. A
// frame that took longer than the cap (a dialog opened in it, say) counts
// as the cap.
constexpr ULONGLONG kFrameMs = 16;
constexpr ULONGLONG kPaintShare = 10;
constexpr ULONGLONG kMaxFrameCostMs = 50;

}  // namespace

std::wstring TApplication::Title() const {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, n);
  name.erase(0, name.find_last_of(L"\\/") + 1);
  const size_t dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos && dot > 0) name.erase(dot);
  return name;
}

void TApplication::Run() {
  while (!terminated_) HandleMessage();
}

void TApplication::HandleMessage() {
  MSG msg;
  const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
  if (got == 0 || got == -1) {
    terminated_ = true;
    return;
  }
  Dispatch(msg);
}

void TApplication::ProcessMessages() {
  // While the screen is paced, every message but WM_PAINT: the windows'
  // invalid parts wait for the frame. One call looks for all of them, since
  // under Wine each call is a round trip to its server.
  const UINT only = paced_ ? (QS_ALLINPUT & ~QS_PAINT) << 16 : 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | only)) {
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      continue;
    }
    if (paced_ && catch_up_) catch_up_();
    Dispatch(msg);
  }
  if (paced_ && GetTickCount64() >= next_frame_ms_) PaintFrame();
}

void TApplication::PaintFrame() {
  const ULONGLONG start = GetTickCount64();
  if (catch_up_) catch_up_();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) Dispatch(msg);
  const ULONGLONG end = GetTickCount64();
  const ULONGLONG cost = std::min(end - start, kMaxFrameCostMs);
  next_frame_ms_ = end + std::max(kFrameMs, kPaintShare * cost);
}

void TApplication::Terminate() { PostQuitMessage(0); }

void TApplication::PaceRepaints(bool on, std::function<void()> catch_up) {
  paced_ = on;
  catch_up_ = std::move(catch_up);
  if (on) {
    next_frame_ms_ = GetTickCount64() + kFrameMs;
    return;
  }
  for (HWND window : keyboard_windows_)
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TApplication::Dispatch(MSG& msg) {
  if (msg.hwnd) {
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    if (std::find(keyboard_windows_.begin(), keyboard_windows_.end(), root) !=
            keyboard_windows_.end() &&
        IsDialogMessageW(root, &msg))
      return;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

void TApplication::ShowException(const std::exception& error) {
  const std::wstring text = Utf8ToUtf16(error.what());
  MessageBoxW(GetActiveWindow(), text.c_str(), Title().c_str(), MB_OK | MB_ICONSTOP);
}

void TApplication::ShowUnknownException() { ShowException(std::runtime_error("Unknown error")); }

void TApplication::AddKeyboardWindow(HWND window) { keyboard_windows_.push_back(window); }

void TApplication::RemoveKeyboardWindow(HWND window) {
  keyboard_windows_.erase(std::remove(keyboard_windows_.begin(), keyboard_windows_.end(), window),
                          keyboard_windows_.end());
}

}  // namespace pbx::app
