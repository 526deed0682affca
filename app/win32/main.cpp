// The program's entry. Its arguments, the command line among them, are
// ignored.
#include "app/shared/Startup.h"
#include "app/win32/Win32.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return pbx::app::RunProgram(); }
