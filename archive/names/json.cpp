/*
 * Writes a string as a quoted JSON literal. Runs of printable ASCII and valid UTF-8 sequences are
 * copied with one append each, and only the bytes between those runs are escaped. JsonString
 * reserves room for the common case and hands the work to AppendJsonString.
 */
#include "archive/names/json.h"

#include <cstdio>

#include "archive/names/utf8.h"

namespace pbx {

namespace {

bool NeedsNoEscape(unsigned char byte) {
  return byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\';
}

}  // namespace

void AppendJsonString(std::string_view s, std::string* out) {
  out->push_back('"');
  size_t plain = 0;  // the start of the bytes copied as they are
  for (size_t i = 0; i < s.size();) {
    const auto byte = static_cast<unsigned char>(s[i]);
    // Printable ASCII, the bulk of most names, runs through untouched.
    if (NeedsNoEscape(byte)) {
      ++i;
      continue;
    }
    // A byte from 0x80 up is kept only when Utf8SequenceLength finds a whole valid sequence there;
    // a stray continuation byte or a cut-off sequence falls through to be escaped.
    if (byte >= 0x80) {
      if (size_t length = Utf8SequenceLength(s, i)) {
        i += length;
        continue;
      }
    }
    // The pending plain run goes out before the escape, so the output keeps the input's order.
    out->append(s.substr(plain, i - plain));
    char escaped[8];
    if (byte >= 0x80)
      std::snprintf(escaped, sizeof escaped, "\\ufffd");
    else if (byte == '"' || byte == '\\')
      std::snprintf(escaped, sizeof escaped, "\\%c", byte);
    else
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
    out->append(escaped);
    plain = ++i;
  }
  out->append(s.substr(plain));
  out->push_back('"');
}

std::string JsonString(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  AppendJsonString(utf8, &out);
  return out;
}

}  // namespace pbx
