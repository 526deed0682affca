// Entry names are Shift-JIS (code page 932) bytes; the program works in
// UTF-8. names_iconv.cpp converts with iconv, names_win32.cpp with the
// system's own converter, so that the result is the same on a Japanese, a
// Western or a Chinese Windows.
#pragma once

#include <string>

namespace pbx {

// True when the bytes are code page 932 text.
bool IsCp932Text(const std::string& cp932);

// The name as UTF-8, for the list and the file system. A name that is no
// code page 932 text: on POSIX the bytes unchanged (file names there are
// bytes); on Windows each invalid sequence becomes "・", as the system's
// own conversion does on a Japanese Windows (file names there are text).
std::string Cp932ToUtf8(const std::string& cp932);

// The name as UTF-8 text on every platform, for output that must be text
// (JSON): each sequence that is no code page 932 text becomes U+FFFD.
std::string Cp932ToUtf8Text(const std::string& cp932);

// True for the first byte of a two-byte code page 932 character.
inline bool IsCp932LeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The name as code page 932; false when some character has no encoding.
bool Utf8ToCp932(const std::string& utf8, std::string* cp932);

}  // namespace pbx
