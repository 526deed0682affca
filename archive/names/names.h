// Entry names are bytes in a code page: Shift-JIS (code page 932) unless
// the user names another, as fan translations re-pack names in GBK, Big5,
// Korean, Western or UTF-8. The program works in UTF-8. names_iconv.cpp
// converts with iconv, names_win32.cpp with the system's own converter
// given the code page's number, so that the result is the same on a
// Japanese, a Western or a Chinese Windows.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pbx {

// The code pages of entry names, by their Windows numbers.
enum class CodePage {
  k932 = 932,      // Japanese, Shift-JIS with the NEC and IBM extensions
  k936 = 936,      // Simplified Chinese, GBK
  k949 = 949,      // Korean, Unified Hangul Code
  k950 = 950,      // Traditional Chinese, Big5
  k1252 = 1252,    // Western
  k65001 = 65001,  // UTF-8
};

// Every code page above, in that order.
std::span<const CodePage> KnownCodePages();

// The code page a text names, ignoring case: its number alone or after
// "cp" or "windows-" ("936", "CP936", "windows-1252"), or a common name
// ("shift_jis", "gbk", "big5", "uhc", "utf-8", ...). nullopt for others.
std::optional<CodePage> ParseCodePage(std::string_view text);

// The name for messages: "CP932", ..., "CP1252", "UTF-8".
const char* CodePageName(CodePage code_page);

inline int CodePageNumber(CodePage code_page) { return static_cast<int>(code_page); }

// True for the first byte of a two-byte character of the code page; never
// in code page 1252, nor in UTF-8, whose multi-byte sequences hold no byte
// below 0x80.
bool IsNameLeadByte(unsigned char c, CodePage code_page);

// The length (1 or 2) of the character at name[i], for finding the bytes
// that stand for themselves: 2 for a lead byte followed by a byte that can
// end its character, 1 otherwise (a lead byte before a byte that cannot
// follow it is taken alone, so that byte still counts).
size_t NameCharLength(const std::string& name, size_t i, CodePage code_page);

// True when the bytes are text in the code page, as the system's converter
// judges (for UTF-8: IsUtf8). glibc's tables and Windows' can differ at
// the edges: the five bytes that code page 1252 leaves out (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) are no text to glibc but C1 controls to Windows, and
// Windows takes the user-defined areas of GBK, UHC and Big5 (as 0xAA 0xA1
// in GBK, 0x81 0x40 in Big5) for private use characters where glibc finds
// none.
bool IsNameText(const std::string& name, CodePage code_page);

// The name as UTF-8, for the list and the file system. A name that is no
// text in the code page: on POSIX the bytes unchanged (file names there
// are bytes); on Windows as the system's conversion gives it (file names
// there are text): each invalid sequence becomes the code page's default
// character: U+30FB (the katakana middle dot) in code page 932, as on a Japanese Windows; U+FFFD in
// UTF-8; most often "?" in 936, 949 and 950, which no Windows file name
// may hold.
std::string NameToUtf8(const std::string& name, CodePage code_page);

// The name as UTF-8 text on every platform, for output that must be text
// (JSON): each sequence that is no text in the code page becomes U+FFFD.
std::string NameToUtf8Text(const std::string& name, CodePage code_page);

// The name in the code page; false when the text is no UTF-8 or some
// character has no encoding there (never a look-alike instead).
bool Utf8ToName(const std::string& utf8, CodePage code_page, std::string* name);

// The same for code page 932, the default.
inline bool IsCp932Text(const std::string& cp932) { return IsNameText(cp932, CodePage::k932); }
inline std::string Cp932ToUtf8(const std::string& cp932) {
  return NameToUtf8(cp932, CodePage::k932);
}
inline std::string Cp932ToUtf8Text(const std::string& cp932) {
  return NameToUtf8Text(cp932, CodePage::k932);
}
inline bool IsCp932LeadByte(unsigned char c) { return IsNameLeadByte(c, CodePage::k932); }
inline bool Utf8ToCp932(const std::string& utf8, std::string* cp932) {
  return Utf8ToName(utf8, CodePage::k932, cp932);
}

}  // namespace pbx
