/*
 * Builds the key under which two names count as one file. On Windows the name goes through UTF-16,
 * loses trailing dots and spaces, and is upper-cased with the invariant locale. Elsewhere only
 * ASCII a to z become A to Z, and every other byte stays as it is.
 */
#include "archive/names/name_key.h"

#include <utility>

#ifdef _WIN32
#include <windows.h>

#include "archive/names/win32_text.h"
#endif

namespace pbx {

#ifdef _WIN32

namespace {

// text with every letter in the case Windows compares names in.
std::wstring InWindowsCase(std::wstring text) {
  std::wstring upper(text.size(), L'\0');
  const int size = static_cast<int>(text.size());
  // An empty text, or a mapping whose length differs from the input's, keeps the text unchanged
  // rather than a partial result.
  if (size > 0 && LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), size,
                                upper.data(), size, nullptr, nullptr, 0) == size)
    return upper;
  return text;
}

}  // namespace

wchar_t WindowsCaseOf(wchar_t c) { return InWindowsCase(std::wstring(1, c))[0]; }

std::string SameNameKey(const std::string& utf8) {
  std::wstring wide = Utf8ToUtf16(utf8);
  while (!wide.empty() && (wide.back() == L'.' || wide.back() == L' ')) wide.pop_back();
  return Utf16ToUtf8(InWindowsCase(std::move(wide)));
}

#else

std::string SameNameKey(const std::string& utf8) {
  std::string key = utf8;
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

#endif

}  // namespace pbx
