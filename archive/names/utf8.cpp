/*
 * Validates and walks UTF-8 with a per-lead-byte rule. LeadOf gives each lead byte its sequence
 * length and the range its second byte must lie in, and Utf8SequenceLength checks the following
 * bytes against that. IsUtf8 and PrintableName step through text by that length, while
 * Utf8CodePointAt and AppendUtf8 decode and encode single code points.
 */
#include "archive/names/utf8.h"

#include <cstdio>

namespace pbx {

namespace {

// The range the second byte of a sequence must lie in, by its first byte;
// later bytes are 0x80 to 0xBF.
struct Lead {
  // A length of 0 marks a byte that starts no sequence: 0x80 to 0xC1 and 0xF5 to 0xFF.
  size_t length;
  unsigned char second_min, second_max;
};

Lead LeadOf(unsigned char c) {
  if (c < 0x80) return {1, 0, 0};
  if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
  if (c == 0xE0) return {3, 0xA0, 0xBF};  // no overlong forms
  if (c == 0xED) return {3, 0x80, 0x9F};  // no surrogates
  if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
  if (c == 0xF0) return {4, 0x90, 0xBF};
  if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
  if (c == 0xF4) return {4, 0x80, 0x8F};  // nothing past U+10FFFF
  return {0, 0, 0};
}

}  // namespace

size_t Utf8SequenceLength(std::string_view s, size_t i, bool* cut) {
  const Lead lead = LeadOf(static_cast<unsigned char>(s[i]));
  for (size_t k = 1; k < lead.length; ++k) {
    // A sequence that runs past the end is invalid unless cut is given. In that case the full
    // length comes back with *cut set: F0 9F at the end gives 4.
    if (i + k >= s.size()) {
      if (!cut) return 0;
      *cut = true;
      return lead.length;
    }
    const auto c = static_cast<unsigned char>(s[i + k]);
    const unsigned char min = k == 1 ? lead.second_min : 0x80;
    const unsigned char max = k == 1 ? lead.second_max : 0xBF;
    if (c < min || c > max) return 0;
  }
  return lead.length;
}

bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t len = Utf8SequenceLength(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

char32_t Utf8CodePointAt(std::string_view s, size_t i, size_t length) {
  const auto lead = static_cast<unsigned char>(s[i]);
  // The lead keeps its low 7 - length bits: for length 3, 0x7F >> 3 = 0x0F, so E3 81 82 gives 3 <<
  // 12 | 1 << 6 | 2 = U+3042.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

void AppendUtf8(char32_t code_point, std::string* utf8) {
  if (code_point < 0x80) {
    utf8->push_back(static_cast<char>(code_point));
    return;
  }
  const size_t length = code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
  constexpr unsigned char kLeadMarks[] = {0, 0, 0xC0, 0xE0, 0xF0};  // by length
  // The lead byte carries the bits above 6 per continuation byte: U+3042 >> 12 = 3 gives E3, then
  // 81 and 82.
  utf8->push_back(static_cast<char>(kLeadMarks[length] | code_point >> 6 * (length - 1)));
  for (size_t k = length - 1; k > 0; --k)
    utf8->push_back(static_cast<char>(0x80 | (code_point >> 6 * (k - 1) & 0x3F)));
}

std::string PrintableName(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = utf8[i];
    size_t len = Utf8SequenceLength(utf8, i);
    // Invalid bytes, C0 controls and DEL are written as \xNN one byte at a time, so the rest of a
    // broken sequence is judged again.
    if (len == 0 || c < 0x20 || c == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
      ++i;
    } else {
      out.append(utf8, i, len);
      i += len;
    }
  }
  return out;
}

}  // namespace pbx
