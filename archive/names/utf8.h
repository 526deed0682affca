// The one rule of the program for what is UTF-8 (RFC 3629): no overlong
// forms, no surrogates, nothing past U+10FFFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pbx {

// The length (1 to 4) of the valid UTF-8 sequence that starts at s[i], or
// 0 when the bytes there start none. When cut is given, a valid beginning
// that the end of s cuts short gives the length it would have, and sets
// *cut; otherwise it counts as invalid.
size_t Utf8SequenceLength(std::string_view s, size_t i, bool* cut = nullptr);

bool IsUtf8(std::string_view s);

// The code point of the valid sequence of the given length (as
// Utf8SequenceLength gives it) at s[i].
char32_t Utf8CodePointAt(std::string_view s, size_t i, size_t length);

// Appends the UTF-8 sequence of a code point that is no surrogate and at
// most U+10FFFF.
void AppendUtf8(char32_t code_point, std::string* utf8);

// A UTF-8 name fit for one line of a terminal or a list: control bytes and
// bytes that are no UTF-8 become \xNN.
std::string PrintableName(const std::string& utf8);

}  // namespace pbx
