/*
 * Gives the Win32 front end its shared window plumbing. A TWindow registers its class once and
 * passes its own pointer to CreateWindowExW. StaticWndProc stores that pointer in the user data
 * and routes each later message, guarded, to the virtual WndProc. Panels are a second class whose
 * user data holds DrawEdge flags and which forward their children's notifications to the top-level
 * window. Controls are placed in client coordinates that TScale has turned from 96-dpi design
 * pixels into screen pixels.
 */
#include "app/win32/Window.h"

#include <stdexcept>

#include "app/shared/Texts.h"
#include "app/win32/Application.h"
#include "archive/names/win32_text.h"

namespace pbx::app {

// Width and height are scaled on their own rather than as scaled edges. At 144 dpi, left 10 and
// width 20 give left 15 and right 15 + 30 = 45.
RECT TScale::operator()(layout::Box box) const {
  const int left = (*this)(box.left), top = (*this)(box.top);
  return {left, top, left + (*this)(box.width), top + (*this)(box.height)};
}

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // A failed query gives 0; the 96-dpi design is used then, so TScale changes nothing.
  return dpi > 0 ? dpi : 96;
}

FontHandle DesignFont(int pixel_height, BYTE charset) {
  const std::wstring face = Utf8ToUtf16(kDesignFace);
  // A negative height asks for the character height, not the cell height, so pixel_height is the
  // glyph size.
  return FontHandle(CreateFontW(-pixel_height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                VARIABLE_PITCH | FF_DONTCARE, face.c_str()));
}

std::wstring WideWindowText(HWND window) {
  // The +1 leaves room for the terminator GetWindowTextW writes. The string is then cut to the
  // characters actually copied.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  const int n = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(n));
  return text;
}

std::string WindowText(HWND window) { return Utf16ToUtf8(WideWindowText(window)); }

namespace {

// Registers a window class of the button face's colour the first time it
// is asked for; with_icon gives it the heart in the title bar.
void RegisterClassOnce(const wchar_t* class_name, WNDPROC proc, bool with_icon) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  // An already registered class returns early, so later calls keep the first procedure and icon
  // setting.
  if (GetClassInfoExW(instance, class_name, &wc)) return;
  wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  if (with_icon) {
    wc.hIcon = LoadIconW(instance, L"MAINICON");
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  }
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour index plus one is how a class names that colour's brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = class_name;
  if (!RegisterClassExW(&wc)) throw std::runtime_error("RegisterClassEx failed");
}

}  // namespace

// --- TWindow ---

TWindow::~TWindow() { DestroyHandle(); }

void TWindow::DestroyHandle() {
  if (!handle_) return;
  Application.RemoveKeyboardWindow(handle_);
  // With the user data cleared, the messages of the destruction find no object in StaticWndProc
  // and go to DefWindowProcW.
  SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
  DestroyWindow(handle_);
  handle_ = nullptr;
}

void TWindow::CreateHandle(const wchar_t* class_name, DWORD style, DWORD ex_style, HWND owner,
                           int x, int y, int client_width, int client_height,
                           const std::wstring& caption) {
  RegisterClassOnce(class_name, StaticWndProc, /*with_icon=*/true);
  RECT frame{0, 0, client_width, client_height};
  // Grows the rectangle by frame and caption, so the client area gets the requested size.
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  // The this pointer travels as the create parameter. StaticWndProc stores it at WM_NCCREATE, so
  // messages sent during creation already reach WndProc.
  handle_ =
      CreateWindowExW(ex_style, class_name, caption.c_str(), style, x, y, frame.right - frame.left,
                      frame.bottom - frame.top, owner, nullptr, GetModuleHandleW(nullptr), this);
  if (!handle_) throw std::runtime_error("CreateWindowEx failed");
  Application.AddKeyboardWindow(handle_);
}

LRESULT TWindow::WndProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  // A nonzero LOWORD(lparam) means wparam is the control to focus. Otherwise a nonzero wparam
  // steps backwards through the tab stops.
  if (msg == WM_NEXTDLGCTL) {
    // The dialog manager moves the focus with this message, which only a
    // dialog's own procedure would otherwise handle. As in a dialog, a field
    // entered by the keyboard has its whole text selected.
    HWND next = LOWORD(lparam) ? reinterpret_cast<HWND>(wparam)
                               : GetNextDlgTabItem(handle_, GetFocus(), wparam != 0);
    if (next) {
      SetFocus(next);
      // Only controls that report DLGC_HASSETSEL, such as edit fields, get their text selected.
      if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageW(next, EM_SETSEL, 0, -1);
    }
    return 0;
  }
  return DefWindowProcW(handle_, msg, wparam, lparam);
}

LRESULT CALLBACK TWindow::StaticWndProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  // Messages sent before WM_NCCREATE find no user data yet and get the default handling below.
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<TWindow*>(create->lpCreateParams);
    self->handle_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, msg, wparam, lparam);
  return Application.Guard([&] { return self->WndProc(msg, wparam, lparam); });
}

// --- Child controls ---

namespace {

constexpr wchar_t kPanelClass[] = L"TPanel";

// Maps a bevel to DrawEdge flags. kNone gives 0, which PanelProc takes as no edge at all.
UINT EdgeOf(Bevel bevel) {
  switch (bevel) {
    case Bevel::kLowered: return BDR_SUNKENOUTER;
    case Bevel::kLoweredOuterRaisedInner: return BDR_SUNKENOUTER | BDR_RAISEDINNER;
    case Bevel::kNone: break;
  }
  return 0;
}

LRESULT CALLBACK PanelProc(HWND panel, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(panel, &ps);
      // CreatePanel stored the flags here. The face itself comes from the class brush.
      const UINT edge = static_cast<UINT>(GetWindowLongPtrW(panel, GWLP_USERDATA));
      if (edge) {
        RECT r;
        GetClientRect(panel, &r);
        DrawEdge(dc, &r, edge, BF_RECT);
      }
      EndPaint(panel, &ps);
      return 0;
    }
    // The controls on a panel notify their parent: the window decides.
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSCROLLBAR:
      // GA_ROOT reaches the top-level window even from a panel inside a panel. That window's
      // answer, such as a colour brush, is returned to the control.
      return SendMessageW(GetAncestor(panel, GA_ROOT), msg, wparam, lparam);
    default: return DefWindowProcW(panel, msg, wparam, lparam);
  }
}

}  // namespace

HWND CreatePanel(HWND parent, Bevel bevel, const RECT& place) {
  RegisterClassOnce(kPanelClass, PanelProc, /*with_icon=*/false);
  // Tab goes into a panel's controls; a panel never takes the focus.
  HWND panel = CreateControl(kPanelClass, L"", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, parent, 0,
                             place, nullptr);
  // PanelProc reads these flags at every paint.
  SetWindowLongPtrW(panel, GWLP_USERDATA, static_cast<LONG_PTR>(EdgeOf(bevel)));
  return panel;
}

HWND CreateControl(const wchar_t* class_name, const std::wstring& text, DWORD style, DWORD ex_style,
                   HWND parent, int id, const RECT& place, HFONT font) {
  // For a child window, the menu argument carries its control identifier, which WM_COMMAND reports
  // back.
  HWND control = CreateWindowExW(
      ex_style, class_name, text.c_str(), WS_CHILD | WS_VISIBLE | style, place.left, place.top,
      place.right - place.left, place.bottom - place.top, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (!control) throw std::runtime_error("CreateWindowEx failed for a control");
  // With a null font the control keeps the system font. FALSE skips an immediate redraw.
  if (font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

void Place(HWND window, const RECT& place) {
  // SWP_NOZORDER keeps the z-order, which is also the tab order of creation.
  SetWindowPos(window, nullptr, place.left, place.top, place.right - place.left,
               place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE TextSize(HWND label) {
  HDC dc = GetDC(label);
  // The label's own font must be selected, or the extent would be measured in the DC's default
  // font. The old object is restored before the DC is released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  const std::wstring text = WideWindowText(label);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  return size;
}

}  // namespace pbx::app
