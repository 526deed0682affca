// UTF-8 inside the program, UTF-16 at the Win32 API.
#pragma once

#ifdef _WIN32

#include <string>

namespace pbx {

// Invalid UTF-8 and unpaired surrogates become U+FFFD.
std::wstring Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToUtf8(const std::wstring& utf16);

}  // namespace pbx

#endif
