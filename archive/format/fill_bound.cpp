/*
 * Turns a front end's text into a fill bound in bytes. It accepts "unlimited", or a decimal number
 * with an optional case-insensitive unit, which shifts the value by 10, 20 or 30 bits.
 */
#include "archive/format/fill_bound.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <map>

namespace pbx {

std::optional<int64_t> ParseFillBound(const std::string& text) {
  if (text == "unlimited") return kUnlimitedFill;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Requiring a leading digit rejects "-5", which from_chars would otherwise read as negative.
  if (error != std::errc() || end == text.data() ||
      !std::isdigit(static_cast<unsigned char>(text[0])))
    return std::nullopt;
  std::string unit(end, text.data() + text.size());
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const std::map<std::string, int> kShifts = {
      {"", 0}, {"B", 0}, {"K", 10}, {"KIB", 10}, {"M", 20}, {"MIB", 20}, {"G", 30}, {"GIB", 30}};
  const auto shift = kShifts.find(unit);
  if (shift == kShifts.end()) return std::nullopt;
  // This is the overflow test before the shift. "2m" gives 2 << 20 = 2097152, while a number too
  // large for its shift is refused.
  if (value > (std::numeric_limits<int64_t>::max() >> shift->second)) return std::nullopt;
  return value << shift->second;
}

}  // namespace pbx
