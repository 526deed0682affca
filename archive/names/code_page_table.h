// The characters of a code page as tables, for names_table.cpp: systems
// without glibc's iconv or Windows' converter (WebAssembly) convert names
// with them exactly as the Linux build does. The tables are glibc's own
// answers, asked by make_code_page_tables.cpp as the program is built and
// written as compact runs; a table is unpacked on its first use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/names/names.h"

namespace pbx {

// Every byte sequence of one or two bytes has a number below 65536: a byte
// b is b, the bytes l t are l * 256 + t. No code page has a two-byte
// character starting with 0x00, which is a character alone.
using SequenceNumber = uint16_t;

// A code page as make_code_page_tables writes it.
struct CodePageTableData {
  // Where glibc's encoder differs from the inverse of its decoder, which
  // takes a character to the highest sequence that decodes to it (as glibc
  // does for most characters that code page 932 has twice, the IBM
  // extensions): every code point from first to last gives sequence, or is
  // left out (glibc drops the language tags U+E0000-U+E007F), or refused.
  struct EncodeException {
    char32_t first, last;
    int32_t sequence;  // a SequenceNumber, kLeftOut or kRefused
  };
  static constexpr int32_t kLeftOut = -1, kRefused = -2;

  CodePage code_page;
  // The decoder: runs of sequences that decode to consecutive code points,
  // in the order of their numbers. Run k skips skips[k] sequences that are
  // no text, then holds lengths[k] sequences, the first of which decodes
  // to the code point after the previous run's last (U+0000 for the first
  // run) plus steps[k]. Each stream is LEB128 numbers, the steps zigzag
  // coded: the three compress better apart than interleaved.
  std::span<const unsigned char> skips, lengths, steps;
  std::span<const EncodeException> encode_exceptions;
};

// The tables the build made (code_page_tables.cpp in the build folder):
// every code page of KnownCodePages() but UTF-8, which needs none.
std::span<const CodePageTableData> GeneratedCodePageTables();

class CodePageTable {
 public:
  // The table of a code page, unpacked on first use; a code page without
  // one (UTF-8) gets a table in which only the empty name is text.
  static const CodePageTable& Of(CodePage code_page);

  explicit CodePageTable(const CodePageTableData& data);

  // The bytes as UTF-8; nullopt when they are no text in the code page.
  std::optional<std::string> Decode(std::string_view bytes) const;

  // UTF-8 text (IsUtf8) in the code page; nullopt when a character has no
  // encoding there.
  std::optional<std::string> Encode(std::string_view utf8) const;

 private:
  // A SequenceNumber, CodePageTableData::kLeftOut or kRefused.
  int32_t EncodingOf(char32_t code_point) const;

  std::vector<char16_t> code_points_;                           // by sequence; U+FFFF for no text
  std::vector<std::pair<char32_t, SequenceNumber>> sequences_;  // by code point
  std::span<const CodePageTableData::EncodeException> encode_exceptions_;
};

}  // namespace pbx
