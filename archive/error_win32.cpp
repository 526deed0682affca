// The system's reasons on Windows: GetLastError codes, worded by the
// system in the user's language.
#include <windows.h>

#include "archive/error.h"
#include "archive/win32_text.h"

namespace pbx {

Error LastSystemError(Operation operation, const std::string& path) {
  return SystemError(operation, path, static_cast<int>(GetLastError()));
}

// CREATE_NEW says ERROR_FILE_EXISTS; other calls that create say
// ERROR_ALREADY_EXISTS.
bool AlreadyExists(const Error& error) {
  return error.cause == Cause::kSystem &&
         (error.code == ERROR_FILE_EXISTS || error.code == ERROR_ALREADY_EXISTS);
}

std::string SystemErrorText(int code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n == 0 || !text) return "error " + std::to_string(static_cast<unsigned>(code));
  std::wstring words(text, n);
  LocalFree(text);
  // One line, as the C library words its reasons: no final stop or line end.
  while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' ||
                            words.back() == L' ' || words.back() == L'.'))
    words.pop_back();
  return Utf16ToUtf8(words);
}

}  // namespace pbx
