// Code pages through Windows' own converter, named explicitly: the system's
// ANSI code page plays no part, so names come out the same on a Japanese, a
// Western or a Chinese Windows. UTF-8 follows the program's own rule
// (utf8.h) for what is text.
#include <windows.h>

#include "archive/names/names.h"
#include "archive/names/utf8.h"
#include "archive/names/win32_text.h"

namespace pbx {

namespace {

UINT Number(CodePage code_page) { return static_cast<UINT>(CodePageNumber(code_page)); }

// flags 0 turns each invalid sequence into the code page's default
// character: U+30FB in code page 932, as the ANSI file functions of a
// Japanese Windows do; U+FFFD in UTF-8.
std::wstring Decode(const std::string& name, CodePage code_page, DWORD flags) {
  if (name.empty()) return {};
  const UINT cp = Number(code_page);
  const int n =
      MultiByteToWideChar(cp, flags, name.data(), static_cast<int>(name.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring utf16(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(cp, flags, name.data(), static_cast<int>(name.size()), utf16.data(), n);
  return utf16;
}

}  // namespace

bool IsNameText(const std::string& name, CodePage code_page) {
  if (code_page == CodePage::k65001) return IsUtf8(name);
  return name.empty() || !Decode(name, code_page, MB_ERR_INVALID_CHARS).empty();
}

std::string NameToUtf8(const std::string& name, CodePage code_page) {
  return Utf16ToUtf8(Decode(name, code_page, 0));
}

bool Utf8ToName(const std::string& utf8, CodePage code_page, std::string* name) {
  name->clear();
  if (!IsUtf8(utf8)) return false;
  if (code_page == CodePage::k65001 || utf8.empty()) {
    *name = utf8;
    return true;
  }
  const std::wstring utf16 = Utf8ToUtf16(utf8);
  // No best fit: a character that the code page lacks is refused, not
  // replaced by a look-alike.
  const UINT cp = Number(code_page);
  BOOL used_default = FALSE;
  const int n =
      WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, utf16.data(), static_cast<int>(utf16.size()),
                          nullptr, 0, nullptr, &used_default);
  if (n <= 0 || used_default) return false;
  name->resize(static_cast<size_t>(n));
  WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, utf16.data(), static_cast<int>(utf16.size()),
                      name->data(), n, nullptr, nullptr);
  return true;
}

}  // namespace pbx
