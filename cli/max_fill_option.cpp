/*
 * Reads --max-fill for extract and update. The last value wins, no value leaves kDefaultMaxFill,
 * and a value ParseFillBound rejects gives a usage error and false.
 */
#include "cli/max_fill_option.h"

#include "archive/format/fill_bound.h"
#include "cli/cli.h"
#include "cli/messages.h"

namespace pbx::cli {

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
