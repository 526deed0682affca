// The open-file dialog of the main window: Windows' own (GetOpenFileNameW),
// with settings that survive from one showing to the next.
#pragma once

#include <string>

#include "app/shared/Texts.h"
#include "app/win32/Win32.h"
#include "app/win32/Window.h"
#include "archive/names/win32_text.h"

namespace pbx::app {

class TOpenDialog {
 public:
  // File-type choices as "text|pattern" pairs.
  std::wstring Filter = Utf8ToUtf16(kOpenFilter);
  int FilterIndex = 1;  // from 1, as in the filter pairs
  std::wstring DefaultExt = Utf8ToUtf16(kDefaultExt);
  // The name field's start; after an accepted dialog, the chosen path.
  std::wstring FileName;

  // Shows the dialog modally; true when a file was accepted. A cancel
  // changes neither FileName nor FilterIndex.
  bool Execute(HWND owner);
};

// "a|b|c|d" as the dialog takes it: "a\0b\0c\0d\0\0".
std::wstring DialogFilter(const std::wstring& pairs);

}  // namespace pbx::app
