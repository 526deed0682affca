// The main window: archive path, output directory, three buttons, the list
// of extracted names and the status line. It is the window the extraction
// run reports through.
#pragma once

#include <optional>
#include <string>

#include "app/win32/OpenDialog.h"
#include "app/win32/Win32.h"
#include "app/win32/Window.h"
#include "app/shared/ExtractionRun.h"

namespace pbx::app {

class TFormMain : public TWindow, public RunWindow {
 public:
  // Builds the window hidden, laid out for a screen of `dpi`.
  explicit TFormMain(int dpi = ScreenDpi());
  ~TFormMain() override;

  HWND Panel1 = nullptr;
  HWND MemoList = nullptr;
  HWND Panel2 = nullptr;
  HWND EditInput = nullptr;
  TOpenDialog OpenDialog;
  HWND btnAbout = nullptr;
  HWND Panel3 = nullptr;
  HWND Panel4 = nullptr;
  HWND Panel5 = nullptr;
  HWND StatusBar = nullptr;
  HWND EditOutDir = nullptr;
  HWND BtnAct = nullptr;
  HWND BitBtnFileOpen = nullptr;
  HWND Label1 = nullptr;

  void BitBtnFileOpenClick();
  void BtnActClick();
  void btnAboutClick();

  // Shows the window where Windows places new windows, the focus in
  // EditInput.
  void Show();

  // What the extraction run does with the window.
  std::string InputPathText() override;
  std::string OutputDirText() override;
  void ClearList() override;
  void AppendListLine(const std::string& line) override;
  void SetActCaption(const std::string& caption) override;
  void SetProgressText(const std::string& text) override;
  void RunningChanged(bool running) override;
  void ProcessMessages() override;
  void MessageBox(const std::string& text, const std::string& caption, unsigned style) override;

  // The run's two flags.
  bool Running() const { return run_.Running(); }
  bool StopRequested() const { return run_.StopRequested(); }

  // The status line's text.
  std::string StatusText() const;

  // Control identifiers; none is IDOK or IDCANCEL, which the dialog
  // manager sends for Enter in a field and for Esc.
  enum ControlId {
    kIdEditInput = 100,
    kIdBitBtnFileOpen,
    kIdBtnAbout,
    kIdEditOutDir,
    kIdLabel1,
    kIdBtnAct,
    kIdMemoList,
    kIdStatusBar,
  };

 protected:
  LRESULT WndProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

 private:
  void BuildTopBar();
  void BuildBottomBar();
  void BuildList();
  void BuildStatusBar();
  // Places the bars, the list and the status line in a client area of
  // width x height: the list takes all change of height.
  void LayOut(int width, int height);
  void OnCommand(int id, int code);
  // During a run the screen follows at its own pace (see
  // TApplication::PaceRepaints), catching up with the list and the status
  // line before each frame and each message handled.
  void PaceScreen(bool on);
  // Puts what waits for the list and the status line into them.
  void CatchUp();
  void FlushList();

  TScale scale_;
  FontHandle font_;
  HIMAGELIST folder_picture_ = nullptr;
  HWND focused_ = nullptr;                      // the control that gets the focus back
  int list_lines_ = 0;                          // lines added since the list was cleared
  std::wstring pending_lines_;                  // lines not yet in the list, joined
  std::optional<std::wstring> pending_status_;  // text not yet in the status line
  ExtractionRun run_{*this, NativeDisk()};
};

extern TFormMain* FormMain;

}  // namespace pbx::app
