// Times one extraction run in the Win32 window program, from the click on
// the start button to the run's return: the main window as the program
// builds it, shown on the screen Wine draws to. By hand, under wine:
//   time_window_run_win32.exe ARCHIVE OUTDIR
// prints "window run: MS ms, LINES lines, status "TEXT"". Give an existing,
// empty OUTDIR: a notice before creating it would wait for the user. With
// PBX_HIDDEN=1 the window is never shown: the difference is what the
// screen costs.
#include <cstdio>
#include <string>

#include "app/win32/About.h"
#include "app/win32/Application.h"
#include "app/win32/UnitMain.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: time_window_run_win32 ARCHIVE OUTDIR\n");
    return 2;
  }
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  pbx::app::TFormMain form;
  pbx::app::FormMain = &form;
  pbx::app::TAboutBox about;
  pbx::app::AboutBox = &about;
  if (!_wgetenv(L"PBX_HIDDEN")) form.Show();
  pbx::app::Application.ProcessMessages();
  SetWindowTextW(form.EditInput, argv[1]);
  SetWindowTextW(form.EditOutDir, argv[2]);
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  form.BtnActClick();
  QueryPerformanceCounter(&end);
  const long long ms = (end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart;
  const auto lines = SendMessageW(form.MemoList, EM_GETLINECOUNT, 0, 0);
  std::printf("window run: %lld ms, %lld lines, status \"%s\"\n", ms, static_cast<long long>(lines),
              form.StatusText().c_str());
  pbx::app::AboutBox = nullptr;
  pbx::app::FormMain = nullptr;
  return 0;
}
