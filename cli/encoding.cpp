#include "cli/encoding.h"

#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace pbx::cli {

namespace {

CodePage g_code_page = CodePage::k932;

}  // namespace

bool ChooseNamesCodePage(const ParsedArgs& args, const char* help) {
  const std::vector<std::string> given = args.Values(kEncodingOption);
  if (given.empty()) return true;
  const std::optional<CodePage> parsed = ParseCodePage(given.back());
  if (!parsed) {
    UsageError(help, "unknown code page '" + given.back() +
                         "'; 932, 936, 949, 950, 1252 and 65001 are known");
    return false;
  }
  g_code_page = *parsed;
  return true;
}

CodePage NamesCodePage() { return g_code_page; }

}  // namespace pbx::cli
