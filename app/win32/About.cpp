/*
 * Builds the about box: fonts scaled for the screen's dpi, a bevelled panel holding five labels
 * sized to their own text and the heart icon, and an OK button, owned by the main window when one
 * exists. ShowModal centres the box the first time only, disables the thread's other visible,
 * enabled windows, and pumps messages through the application until WndProc sets a nonzero result
 * from the OK button or the frame's close. It then re-enables those windows, hides the box and
 * reactivates the window that was active before. The destructor releases the handle and the icon.
 */
#include "app/win32/About.h"

#include <vector>

#include "app/shared/Layout.h"
#include "app/shared/Texts.h"
#include "app/win32/Application.h"
#include "app/win32/Pictures.h"
#include "app/win32/UnitMain.h"
#include "archive/names/win32_text.h"

namespace pbx::app {

// Set while start-up owns the box and null otherwise; the main window reads it to open the box.
TAboutBox* AboutBox = nullptr;

namespace {

constexpr wchar_t kClassName[] = L"TAboutBox";
constexpr int kHeartSize = 32;  // drawn at its own size

// Called for each top-level window of the thread. It records only the windows it disables, so
// ShowModal re-enables just those and leaves hidden or already disabled windows as they were.
// Returning TRUE keeps the enumeration going.
BOOL CALLBACK DisableOthers(HWND window, LPARAM lparam) {
  auto* state = reinterpret_cast<std::pair<HWND, std::vector<HWND>*>*>(lparam);
  if (window != state->first && IsWindowVisible(window) && IsWindowEnabled(window)) {
    EnableWindow(window, FALSE);
    state->second->push_back(window);
  }
  return TRUE;
}

}  // namespace

TAboutBox::TAboutBox(int dpi) : scale_(dpi) {
  font_ = DesignFont(scale_(layout::kFontHeight), DEFAULT_CHARSET);
  // Four of the labels share this Shift-JIS font at the title's height; only the licence label
  // gets its own smaller font.
  label_font_ = DesignFont(scale_(layout::kTitleLabel.font_height), SHIFTJIS_CHARSET);
  licence_font_ = DesignFont(scale_(layout::kLicenceLabel.font_height), DEFAULT_CHARSET);
  CreateHandle(kClassName, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
               WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, FormMain ? FormMain->Handle() : nullptr,
               0, 0, scale_(layout::kAboutClientWidth), scale_(layout::kAboutClientHeight),
               Utf8ToUtf16(kAboutCaption));
  Panel1 = CreatePanel(Handle(), Bevel::kLoweredOuterRaisedInner, scale_(layout::kAboutPanel));
  OKButton = CreateControl(WC_BUTTONW, Utf8ToUtf16(kOkButtonText), BS_DEFPUSHBUTTON | WS_TABSTOP, 0,
                           Handle(), IDOK, scale_(layout::kOkButton), font_.get());
  Label1 = MakeLabel(kToolTitle, layout::kTitleLabel, label_font_.get());
  Label2 = MakeLabel(kVersionLabel, layout::kVersionLabel, label_font_.get());
  Label3 = MakeLabel(kCredit, layout::kCreditLabel, label_font_.get());
  Label4 = MakeLabel(kReadMoreText, layout::kReadMoreLabel, label_font_.get());
  Label5 = MakeLabel(kLicenceText, layout::kLicenceLabel, licence_font_.get());
  heart_ = HeartIcon(kHeartSize);
  ImageAbout = CreateControl(WC_STATICW, L"", SS_ICON | SS_CENTERIMAGE, 0, Panel1, 0,
                             scale_(layout::kImageAbout), nullptr);
  // The icon stays in heart_ so the destructor can destroy it with the box.
  SendMessageW(ImageAbout, STM_SETICON, reinterpret_cast<WPARAM>(heart_), 0);
  Place(ImageAbout, scale_(layout::kImageAbout));
}

TAboutBox::~TAboutBox() {
  DestroyHandle();
  if (heart_) DestroyIcon(heart_);
}

HWND TAboutBox::MakeLabel(const char* text, layout::LabelPlace place, HFONT font) {
  // The rectangle is empty at the label's place. The text is measured once the label exists, and
  // the label is then resized to fit it exactly.
  const RECT at{scale_(place.left), scale_(place.top), scale_(place.left), scale_(place.top)};
  HWND label =
      CreateControl(WC_STATICW, Utf8ToUtf16(text), SS_LEFT | SS_NOPREFIX, 0, Panel1, 0, at, font);
  const SIZE size = TextSize(label);
  Place(label, {at.left, at.top, at.left + size.cx, at.top + size.cy});
  return label;
}

void TAboutBox::CentreOnScreen() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  HWND owner = GetWindow(Handle(), GW_OWNER);
  // The box is centred on the owner's monitor, falling back to its own monitor and then to the
  // primary one.
  GetMonitorInfoW(MonitorFromWindow(owner ? owner : Handle(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  RECT frame;
  GetWindowRect(Handle(), &frame);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // On a work area from 0 to 1920 with a frame 460 wide, left = 0 + (1920 - 460) / 2 = 730.
  SetWindowPos(Handle(), nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int TAboutBox::ShowModal() {
  if (!placed_) {
    CentreOnScreen();
    placed_ = true;
  }
  // This is saved before the other windows are disabled, so activation can be handed back
  // afterwards.
  HWND previous = GetActiveWindow();
  std::vector<HWND> disabled;
  std::pair<HWND, std::vector<HWND>*> state{Handle(), &disabled};
  EnumThreadWindows(GetCurrentThreadId(), DisableOthers, reinterpret_cast<LPARAM>(&state));
  // Zero means the box is still open, so the loop below runs until OK or close sets a result.
  modal_result_ = 0;
  ShowWindow(Handle(), SW_SHOW);
  SetFocus(OKButton);
  // A quit request that arrives meanwhile is remembered by the application
  // and carried out once the handlers have returned.
  while (modal_result_ == 0) Application.HandleMessage();
  // The others first, so that Windows can give the activation back.
  for (HWND window : disabled) EnableWindow(window, TRUE);
  ShowWindow(Handle(), SW_HIDE);
  if (previous && IsWindow(previous)) SetActiveWindow(previous);
  return modal_result_;
}

LRESULT TAboutBox::WndProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_COMMAND:
      // Esc gives IDCANCEL, which the box has no button for.
      if (LOWORD(wparam) == IDOK && HIWORD(wparam) == BN_CLICKED) modal_result_ = IDOK;
      return 0;
    // This tells the dialog manager that OK is the default button, so Enter presses it.
    case DM_GETDEFID: return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_CLOSE:
      // Only hidden (by ShowModal), never destroyed.
      modal_result_ = IDCANCEL;
      return 0;
    case WM_CTLCOLORSTATIC: {
      // Labels are opaque on the panel's colour; all but the web line black.
      HDC dc = reinterpret_cast<HDC>(wparam);
      // Only Label5 follows the system text colour; every other label is drawn in fixed black.
      const bool black = reinterpret_cast<HWND>(lparam) != Label5;
      SetTextColor(dc, black ? RGB(0, 0, 0) : GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
  }
  return TWindow::WndProc(msg, wparam, lparam);
}

}  // namespace pbx::app
