// The system's reasons on Windows: GetLastError codes, worded by the
// system in the language asked for where it has that language's texts,
// else in the user interface's.
#include "catalog/system_text.h"

#include <windows.h>

#include "archive/names/win32_text.h"

namespace pbx {

namespace {

WORD LanguageId(Language language) {
  return language == Language::kJapanese ? MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN)
                                         : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

// The system's text for code in that language (0: the user interface's);
// empty when it has none.
std::wstring MessageText(DWORD code, WORD language_id) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, language_id, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n == 0 || !text) return L"";
  std::wstring words(text, n);
  LocalFree(text);
  return words;
}

}  // namespace

std::string SystemErrorText(int code, Language language) {
  const DWORD number = static_cast<DWORD>(code);
  std::wstring words = MessageText(number, LanguageId(language));
  if (words.empty()) words = MessageText(number, 0);
  if (words.empty()) return "error " + std::to_string(number);
  // One line, as the C library words its reasons: no final stop or line end.
  while (!words.empty() &&
         (words.back() == L'\r' || words.back() == L'\n' || words.back() == L' ' ||
          words.back() == L'.' || words.back() == L'\u3002'))
    words.pop_back();
  return Utf16ToUtf8(words);
}

}  // namespace pbx
