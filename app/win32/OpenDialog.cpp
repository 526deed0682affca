#include "app/win32/OpenDialog.h"

#include <commdlg.h>

#include <algorithm>

namespace pbx::app {

std::wstring DialogFilter(const std::wstring& pairs) {
  std::wstring filter = pairs;
  std::replace(filter.begin(), filter.end(), L'|', L'\0');
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  return filter;
}

bool TOpenDialog::Execute(HWND owner) {
  // A full path of at most 259 characters, as the system's paths go.
  wchar_t file[MAX_PATH] = {};
  FileName.copy(file, MAX_PATH - 1);
  const std::wstring filter = DialogFilter(Filter);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(FilterIndex);
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrDefExt = DefaultExt.empty() ? nullptr : DefaultExt.c_str();
  // No read-only box, resizable, and any name is accepted, also one that
  // names no file yet.
  ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
  if (!GetOpenFileNameW(&ofn)) return false;
  FileName = file;
  FilterIndex = static_cast<int>(ofn.nFilterIndex);
  return true;
}

}  // namespace pbx::app
