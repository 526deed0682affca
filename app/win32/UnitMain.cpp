#include "app/win32/UnitMain.h"

#include <algorithm>

#include "app/shared/Layout.h"
#include "app/shared/Texts.h"
#include "app/win32/About.h"
#include "app/win32/Application.h"
#include "app/win32/Pictures.h"
#include "archive/extract/paths.h"
#include "archive/names/win32_text.h"

namespace pbx::app {

TFormMain* FormMain = nullptr;

namespace {

constexpr wchar_t kClassName[] = L"TFormMain";
constexpr DWORD kButtonStyle = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kFieldStyle = ES_AUTOHSCROLL | WS_TABSTOP;

// The list: Tab leaves it and Esc does nothing in it, as in the fields;
// Enter still breaks a line there.
LRESULT CALLBACK ListProc(HWND list, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
  if (msg == WM_GETDLGCODE) {
    LRESULT code = DefSubclassProc(list, msg, wparam, lparam);
    const auto* key = reinterpret_cast<const MSG*>(lparam);
    if (key && key->message == WM_KEYDOWN && (key->wParam == VK_TAB || key->wParam == VK_ESCAPE))
      code &= ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
    return code;
  }
  return DefSubclassProc(list, msg, wparam, lparam);
}

}  // namespace

TFormMain::TFormMain(int dpi) : scale_(dpi) {
  font_ = DesignFont(scale_(layout::kFontHeight), SHIFTJIS_CHARSET);
  CreateHandle(kClassName, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, nullptr, CW_USEDEFAULT,
               CW_USEDEFAULT, scale_(layout::kMainClientWidth), scale_(layout::kMainClientHeight),
               Utf8ToUtf16(MainCaption()));
  // Created in the order of their tab stops.
  BuildTopBar();
  BuildBottomBar();
  BuildList();
  BuildStatusBar();
  RECT client;
  GetClientRect(Handle(), &client);
  LayOut(client.right, client.bottom);
  focused_ = EditInput;
}

TFormMain::~TFormMain() {
  DestroyHandle();
  if (folder_picture_) ImageList_Destroy(folder_picture_);
}

void TFormMain::BuildTopBar() {
  Panel2 = CreatePanel(Handle(), Bevel::kLowered, {});
  EditInput = CreateControl(WC_EDITW, L"", kFieldStyle, WS_EX_CLIENTEDGE, Panel2, kIdEditInput,
                            scale_(layout::kEditInput), font_.get());
  BitBtnFileOpen = CreateControl(WC_BUTTONW, L"", kButtonStyle, 0, Panel2, kIdBitBtnFileOpen,
                                 scale_(layout::kBitBtnFileOpen), font_.get());
  folder_picture_ = FolderPicture();
  BUTTON_IMAGELIST picture{folder_picture_, {0, 0, 0, 0}, BUTTON_IMAGELIST_ALIGN_CENTER};
  SendMessageW(BitBtnFileOpen, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&picture));
  btnAbout = CreateControl(WC_BUTTONW, Utf8ToUtf16(kAboutButtonText), kButtonStyle, 0, Panel2,
                           kIdBtnAbout, scale_(layout::kBtnAbout), font_.get());
}

void TFormMain::BuildBottomBar() {
  Panel5 = CreatePanel(Handle(), Bevel::kLowered, {});
  EditOutDir = CreateControl(WC_EDITW, L"", kFieldStyle, WS_EX_CLIENTEDGE, Panel5, kIdEditOutDir,
                             scale_(layout::kEditOutDir), font_.get());
  Label1 = CreateControl(WC_STATICW, Utf8ToUtf16(kOutDirLabelText), SS_LEFT | SS_NOPREFIX, 0,
                         Panel5, kIdLabel1, scale_(layout::kLabel1), font_.get());
  // Sized to its text.
  const SIZE text = TextSize(Label1);
  const RECT at = scale_(layout::kLabel1);
  Place(Label1, {at.left, at.top, at.left + text.cx, at.top + text.cy});
  BtnAct = CreateControl(WC_BUTTONW, Utf8ToUtf16(kCaptionIdle), kButtonStyle, 0, Panel5, kIdBtnAct,
                         scale_(layout::kBtnAct), font_.get());
}

void TFormMain::BuildList() {
  Panel1 = CreatePanel(Handle(), Bevel::kNone, {});
  MemoList = CreateControl(WC_EDITW, L"",
                           ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP,
                           WS_EX_CLIENTEDGE, Panel1, kIdMemoList, {}, font_.get());
  // No limit of the program's: appending a line never fails.
  SendMessageW(MemoList, EM_SETLIMITTEXT, 0, 0);
  SetWindowSubclass(MemoList, ListProc, 1, 0);
  Panel3 = CreatePanel(Panel1, Bevel::kLowered, {});
  Panel4 = CreatePanel(Panel1, Bevel::kLowered, {});
}

void TFormMain::BuildStatusBar() {
  // The status line keeps the system's font. The window places it.
  StatusBar =
      CreateControl(STATUSCLASSNAMEW, L"", SBARS_SIZEGRIP | CCS_NORESIZE | CCS_NOPARENTALIGN, 0,
                    Handle(), kIdStatusBar, {}, nullptr);
  SendMessageW(StatusBar, SB_SIMPLE, TRUE, 0);
}

void TFormMain::LayOut(int width, int height) {
  if (!StatusBar) return;  // still being built
  const int top = scale_(layout::kTopBarHeight);
  const int bottom = scale_(layout::kBottomBarHeight);
  const int status = scale_(layout::kStatusBarHeight);
  const int list_height = std::max(0, height - top - bottom - status);
  Place(Panel2, {0, 0, width, top});
  Place(Panel1, {0, top, width, top + list_height});
  Place(Panel5, {0, height - status - bottom, width, height - status});
  Place(StatusBar, {0, height - status, width, height});
  const int margin = scale_(layout::kListMarginWidth);
  const int list_width = std::max(0, width - 2 * margin);
  Place(Panel3, {0, 0, margin, list_height});
  Place(MemoList, {margin, 0, margin + list_width, list_height});
  Place(Panel4, {margin + list_width, 0, margin + list_width + margin, list_height});
}

void TFormMain::Show() {
  ShowWindow(Handle(), SW_SHOWDEFAULT);
  UpdateWindow(Handle());
  SetFocus(EditInput);
}

LRESULT TFormMain::WndProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_COMMAND: OnCommand(LOWORD(wparam), HIWORD(wparam)); return 0;
    case WM_SIZE: LayOut(LOWORD(lparam), HIWORD(lparam)); return 0;
    case WM_CLOSE:
      // The program ends when control is back in its message loop: at once
      // when idle, after the run when one is in progress. The window stays
      // on screen until then.
      Application.Terminate();
      return 0;
    case WM_ACTIVATE:
      // Like a dialog, the window gives the focus back to the control that
      // had it when it was last left.
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(Handle(), focus)) focused_ = focus;
      } else if (!HIWORD(wparam)) {
        SetFocus(focused_);
        return 0;
      }
      break;
    case DM_GETDEFID: {
      // The dialog manager asks this when Enter is pressed: a focused
      // button is pressed, and no button at all from a field.
      HWND focus = GetFocus();
      if (focus == BitBtnFileOpen || focus == btnAbout || focus == BtnAct)
        return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
      return 0;
    }
    case WM_SETFOCUS:
      if (focused_) SetFocus(focused_);
      return 0;
  }
  return TWindow::WndProc(msg, wparam, lparam);
}

void TFormMain::OnCommand(int id, int code) {
  if (code != BN_CLICKED) return;
  switch (id) {
    case kIdBitBtnFileOpen: BitBtnFileOpenClick(); break;
    case kIdBtnAct: BtnActClick(); break;
    case kIdBtnAbout: btnAboutClick(); break;
    default: break;  // IDOK and IDCANCEL: Enter in a field, Esc
  }
}

void TFormMain::BitBtnFileOpenClick() {
  if (!OpenDialog.Execute(Handle())) return;
  SetWindowTextW(EditInput, OpenDialog.FileName.c_str());
  const std::string out = DefaultOutputDir(Utf16ToUtf8(OpenDialog.FileName));
  SetWindowTextW(EditOutDir, Utf8ToUtf16(out).c_str());
}

void TFormMain::BtnActClick() { run_.BtnActClick(); }

void TFormMain::btnAboutClick() { AboutBox->ShowModal(); }

std::string TFormMain::InputPathText() { return WindowText(EditInput); }

std::string TFormMain::OutputDirText() { return WindowText(EditOutDir); }

void TFormMain::ClearList() {
  pending_lines_.clear();
  SetWindowTextW(MemoList, L"");
  list_lines_ = 0;
}

void TFormMain::AppendListLine(const std::string& line) {
  // One line at a time, the edit control would scroll and repaint itself at
  // every line, which costs far more than writing a small file. During a
  // run the lines wait here and go in together before anything could see
  // the list: before each frame of the screen, before any message is
  // handled, before a box, and at the run's end (CatchUp).
  // A line after others, or after text typed into the list, starts anew.
  if (list_lines_ > 0 || GetWindowTextLengthW(MemoList) > 0) pending_lines_ += L"\r\n";
  pending_lines_ += Utf8ToUtf16(line);
  ++list_lines_;
  if (!Running()) FlushList();
}

void TFormMain::CatchUp() {
  FlushList();
  if (pending_status_) {
    SendMessageW(StatusBar, SB_SETTEXTW, SB_SIMPLEID,
                 reinterpret_cast<LPARAM>(pending_status_->c_str()));
    pending_status_.reset();
  }
}

void TFormMain::FlushList() {
  if (pending_lines_.empty()) return;
  // The caret goes to the end and the list scrolls to it, as it follows
  // the run.
  const int end = GetWindowTextLengthW(MemoList);
  SendMessageW(MemoList, EM_SETSEL, end, end);
  SendMessageW(MemoList, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(pending_lines_.c_str()));
  pending_lines_.clear();
}

void TFormMain::SetActCaption(const std::string& caption) {
  SetWindowTextW(BtnAct, Utf8ToUtf16(caption).c_str());
}

void TFormMain::SetProgressText(const std::string& text) {
  // Like the list's lines, the text waits during a run (CatchUp).
  pending_status_ = Utf8ToUtf16(text);
  if (!Running()) CatchUp();
}

std::string TFormMain::StatusText() const {
  // In simple mode Wine answers for part 0 only; Windows for either.
  const LRESULT length = SendMessageW(StatusBar, SB_GETTEXTLENGTHW, 0, 0);
  std::wstring text(static_cast<size_t>(LOWORD(length)) + 1, L'\0');
  SendMessageW(StatusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
  text.resize(wcslen(text.c_str()));
  return Utf16ToUtf8(text);
}

void TFormMain::RunningChanged(bool running) {
  // During a run the screen follows at its own pace; at the end, however
  // the run ends, it shows the run's last state.
  PaceScreen(running);
}

void TFormMain::PaceScreen(bool on) {
  if (on) {
    Application.PaceRepaints(true, [this] { CatchUp(); });
  } else {
    CatchUp();
    Application.PaceRepaints(false);
  }
}

void TFormMain::ProcessMessages() { Application.ProcessMessages(); }

void TFormMain::MessageBox(const std::string& text, const std::string& caption, unsigned style) {
  // What the box is about is on the screen behind it.
  CatchUp();
  if (Running()) PaceScreen(false);
  MessageBoxW(Handle(), Utf8ToUtf16(text).c_str(), Utf8ToUtf16(caption).c_str(), style);
  if (Running()) PaceScreen(true);
}

}  // namespace pbx::app
