/*
 * Reads --max-fill as a count with an optional binary unit, or as "unlimited". ChooseFillBound
 * takes the last value given, uses kDefaultMaxFill when there is none, and reports a value it
 * cannot read as a usage error.
 */
#include "cli/fill_bound.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <map>

#include "archive/extraction.h"
#include "cli/cli.h"
#include "cli/messages.h"

namespace pbx::cli {

std::optional<int64_t> ParseFillBound(const std::string& text) {
  if (text == "unlimited") return kUnlimitedFill;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A leading digit is required because from_chars also accepts a minus sign, so "-5" is refused
  // here.
  if (error != std::errc() || end == text.data() ||
      !std::isdigit(static_cast<unsigned char>(text[0])))
    return std::nullopt;
  std::string unit(end, text.data() + text.size());
  // Units are matched without regard to case: "64m", "64M" and "64MiB" all mean a shift of 20.
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const std::map<std::string, int> kShifts = {
      {"", 0}, {"B", 0}, {"K", 10}, {"KIB", 10}, {"M", 20}, {"MIB", 20}, {"G", 30}, {"GIB", 30}};
  const auto shift = kShifts.find(unit);
  if (shift == kShifts.end()) return std::nullopt;
  // The value must fit after the shift; with G (shift 30), anything above 2^33-1 is refused.
  if (value > (std::numeric_limits<int64_t>::max() >> shift->second)) return std::nullopt;
  return value << shift->second;
}

bool ChooseFillBound(const ParsedArgs& args, const char* help, int64_t* bound) {
  *bound = kDefaultMaxFill;
  const std::vector<std::string> given = args.Values(kMaxFillId);
  if (given.empty()) return true;
  const std::optional<int64_t> parsed = ParseFillBound(given.back());
  if (!parsed) {
    UsageError(help, Text(Msg::kBadFillBound,
                          {{"examples", "64M, 1G, 0, unlimited"}, {"value", given.back()}}));
    return false;
  }
  *bound = *parsed;
  return true;
}

}  // namespace pbx::cli
