// The Windows headers as every file of this front end includes them: the
// wide API, common controls. The run's window interface has a method named
// MessageBox, which the headers would rename; the API is called by its wide
// name, MessageBoxW.
#pragma once

#include <windows.h>
#include <commctrl.h>

#undef MessageBox
