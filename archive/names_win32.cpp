// Code page 932 through Windows' own converter, named explicitly: the
// system's ANSI code page plays no part, so names come out the same on a
// Japanese, a Western or a Chinese Windows.
#include <windows.h>

#include "archive/names.h"
#include "archive/win32_text.h"

namespace pbx {

namespace {

constexpr UINT kCodePage932 = 932;

// flags 0 turns each invalid sequence into U+30FB, as the ANSI file
// functions of a Japanese Windows do.
std::wstring Decode(const std::string& cp932, DWORD flags) {
  if (cp932.empty()) return {};
  const int n = MultiByteToWideChar(kCodePage932, flags, cp932.data(),
                                    static_cast<int>(cp932.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring utf16(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(kCodePage932, flags, cp932.data(),
                      static_cast<int>(cp932.size()), utf16.data(), n);
  return utf16;
}

}  // namespace

bool IsCp932Text(const std::string& cp932) {
  return cp932.empty() || !Decode(cp932, MB_ERR_INVALID_CHARS).empty();
}

std::string Cp932ToUtf8(const std::string& cp932) {
  return Utf16ToUtf8(Decode(cp932, 0));
}

bool Utf8ToCp932(const std::string& utf8, std::string* cp932) {
  cp932->clear();
  if (utf8.empty()) return true;
  const int wn = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                     static_cast<int>(utf8.size()), nullptr, 0);
  if (wn <= 0) return false;
  const std::wstring utf16 = Utf8ToUtf16(utf8);
  // No best fit: a character that code page 932 lacks is refused, not
  // replaced by a look-alike.
  BOOL used_default = FALSE;
  const int n = WideCharToMultiByte(kCodePage932, WC_NO_BEST_FIT_CHARS, utf16.data(),
                                    static_cast<int>(utf16.size()), nullptr, 0,
                                    nullptr, &used_default);
  if (n <= 0 || used_default) return false;
  cp932->resize(static_cast<size_t>(n));
  WideCharToMultiByte(kCodePage932, WC_NO_BEST_FIT_CHARS, utf16.data(),
                      static_cast<int>(utf16.size()), cp932->data(), n, nullptr,
                      nullptr);
  return true;
}

}  // namespace pbx
