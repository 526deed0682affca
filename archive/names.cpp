// What both platforms' converters share.
#include "archive/names.h"

namespace pbx {

std::string Cp932ToUtf8Text(const std::string& cp932) {
  static const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  std::string text;
  for (size_t i = 0; i < cp932.size();) {
    const auto c = static_cast<unsigned char>(cp932[i]);
    const size_t len = IsCp932LeadByte(c) && i + 1 < cp932.size() ? 2 : 1;
    const std::string character = cp932.substr(i, len);
    if (IsCp932Text(character)) {
      text += Cp932ToUtf8(character);
      i += len;
      continue;
    }
    text += kReplacement;
    // An ASCII byte after a lead byte is a character of its own.
    const bool ascii_follows =
        len == 2 && static_cast<unsigned char>(cp932[i + 1]) < 0x80;
    i += ascii_follows ? 1 : len;
  }
  return text;
}

}  // namespace pbx
