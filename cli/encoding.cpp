/*
 * Keeps the code page of entry names for the whole run in one file-level variable, set to CP932 at
 * start. ChooseNamesCodePage may replace it from --encoding, and NamesCodePage reads it back, so
 * commands call the chooser right after parsing their arguments.
 */
#include "cli/encoding.h"

#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/messages.h"

namespace pbx::cli {

namespace {

CodePage g_code_page = CodePage::k932;

}  // namespace

bool ChooseNamesCodePage(const ParsedArgs& args, const char* help) {
  const std::vector<std::string> given = args.Values(kEncodingOption);
  if (given.empty()) return true;
  // Only the last --encoding counts: "--encoding=936 --encoding=949" gives 949, and the earlier
  // value is not checked.
  const std::optional<CodePage> parsed = ParseCodePage(given.back());
  if (!parsed) {
    std::string known;
    for (CodePage code_page : KnownCodePages())
      known += (known.empty() ? "" : ", ") + std::to_string(CodePageNumber(code_page));
    UsageError(help, Text(Msg::kUnknownCodePage, {{"name", given.back()}, {"known", known}}));
    return false;
  }
  g_code_page = *parsed;
  return true;
}

CodePage NamesCodePage() { return g_code_page; }

}  // namespace pbx::cli
