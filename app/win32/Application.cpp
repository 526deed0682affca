#include "app/win32/Application.h"

#include <algorithm>
#include <stdexcept>

#include "archive/win32_text.h"

namespace pbx::app {

TApplication Application;

namespace {

// The least time between two repaints while the screen is paced.
constexpr ULONGLONG kFrameMs = 16;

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
  const ULONGLONG now = GetTickCount64();
  const bool repaint = !paced_ || now - last_repaint_ms_ >= kFrameMs;
  MSG msg;
  while (PeekNext(&msg, repaint)) {
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      continue;
    }
    Dispatch(msg);
  }
  if (repaint) last_repaint_ms_ = now;
}

bool TApplication::PeekNext(MSG* msg, bool with_repaints) {
  if (with_repaints) return PeekMessageW(msg, nullptr, 0, 0, PM_REMOVE);
  // Every message but WM_PAINT; the windows' invalid parts wait.
  return PeekMessageW(msg, nullptr, 0, WM_PAINT - 1, PM_REMOVE) ||
         PeekMessageW(msg, nullptr, WM_PAINT + 1, 0xFFFFFFFF, PM_REMOVE);
}

void TApplication::Terminate() { PostQuitMessage(0); }

void TApplication::PaceRepaints(bool on) {
  paced_ = on;
  if (on) {
    last_repaint_ms_ = GetTickCount64();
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
  MessageBoxW(GetActiveWindow(), text.c_str(), Title().c_str(),
              MB_OK | MB_ICONSTOP);
}

void TApplication::ShowUnknownException() {
  ShowException(std::runtime_error("Unknown error"));
}

void TApplication::AddKeyboardWindow(HWND window) {
  keyboard_windows_.push_back(window);
}

void TApplication::RemoveKeyboardWindow(HWND window) {
  keyboard_windows_.erase(
      std::remove(keyboard_windows_.begin(), keyboard_windows_.end(), window),
      keyboard_windows_.end());
}

}  // namespace pbx::app
