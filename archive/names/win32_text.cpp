/*
 * Converts between UTF-8 and UTF-16 with the Win32 converters, each in two calls. The first call
 * passes no buffer and returns the output length, and the second fills a string of exactly that
 * length. Empty input returns an empty string without calling the converter.
 */
#include "archive/names/win32_text.h"

#include <windows.h>

namespace pbx {

std::wstring Utf8ToUtf16(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring utf16(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), utf16.data(), n);
  return utf16;
}

std::string Utf16ToUtf8(const std::wstring& utf16) {
  if (utf16.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

}  // namespace pbx
