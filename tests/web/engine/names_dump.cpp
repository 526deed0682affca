// Prints how entry names are decoded and encoded, in every code page of
// pbx --encoding: each name of one or two bytes (none holds a NUL), as
// text or not, and its text encoded back; then each character of the
// Basic Multilingual Plane and a few beyond, encoded. Built natively
// (glibc's iconv) and in WebAssembly (the tables made from it), the two
// outputs must be the same byte for byte.
//
//   web_names_dump OUTPUT
#include <cstdio>
#include <string>

#include "archive/names/names.h"
#include "archive/names/utf8.h"

namespace {

void AppendHex(const std::string& bytes, std::string* out) {
  static const char kDigits[] = "0123456789abcdef";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    *out += kDigits[b >> 4];
    *out += kDigits[b & 15];
  }
}

// "NAME TEXT ENCODED": "-" for a name that is no text, "!" for a text that
// cannot be encoded.
void DumpName(const std::string& name, pbx::CodePage code_page, std::string* out) {
  AppendHex(name, out);
  *out += ' ';
  if (!pbx::IsNameText(name, code_page)) {
    *out += "-\n";
    return;
  }
  const std::string text = pbx::NameToUtf8(name, code_page);
  AppendHex(text, out);
  *out += ' ';
  std::string encoded;
  if (pbx::Utf8ToName(text, code_page, &encoded))
    AppendHex(encoded, out);
  else
    *out += '!';
  *out += '\n';
}

void DumpCharacter(char32_t c, pbx::CodePage code_page, std::string* out) {
  std::string text, encoded;
  pbx::AppendUtf8(c, &text);
  AppendHex(text, out);
  *out += ' ';
  if (pbx::Utf8ToName(text, code_page, &encoded))
    AppendHex(encoded, out);
  else
    *out += '!';
  *out += '\n';
}

std::string Dump(pbx::CodePage code_page) {
  std::string out = "code page " + std::to_string(pbx::CodePageNumber(code_page)) + "\n";
  for (int first = 1; first < 256; ++first) {
    DumpName(std::string(1, static_cast<char>(first)), code_page, &out);
    for (int second = 1; second < 256; ++second)
      DumpName({static_cast<char>(first), static_cast<char>(second)}, code_page, &out);
  }
  for (char32_t c = 1; c < 0x10000; ++c)
    if (c < 0xD800 || c > 0xDFFF) DumpCharacter(c, code_page, &out);
  for (const char32_t c : {0x10000, 0x20000, 0x2A6D6, 0xE0041, 0xF0000, 0x10FFFF})
    DumpCharacter(c, code_page, &out);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: web_names_dump OUTPUT\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  bool ok = true;
  for (const pbx::CodePage code_page : pbx::KnownCodePages()) {
    const std::string dump = Dump(code_page);
    ok = std::fwrite(dump.data(), 1, dump.size(), out) == dump.size() && ok;
  }
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
