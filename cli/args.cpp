#include "cli/args.h"

#include <getopt.h>

#ifdef _WIN32
#include <windows.h>

#include "archive/win32_text.h"
#endif

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "archive/paths.h"
#include "archive/utf8.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/messages.h"

namespace pbx::cli {

namespace {

constexpr int kHelpId = 'h';
constexpr std::string_view kUsagePrefix = "Usage: ";

// "v" for a flag, "o:" for an option with a value; ":" first, so that a
// missing value is told apart from an unknown option.
std::string ShortOptions(const std::vector<OptionSpec>& specs) {
  std::string letters = ":h";
  for (const OptionSpec& option : specs) {
    if (option.id > 255) continue;
    letters += static_cast<char>(option.id);
    if (option.takes_value) letters += ':';
  }
  return letters;
}

std::vector<option> LongOptions(const std::vector<OptionSpec>& specs) {
  std::vector<option> longs;
  for (const OptionSpec& option : specs)
    longs.push_back(
        {option.name, option.takes_value ? required_argument : no_argument, nullptr, option.id});
  longs.push_back({"help", no_argument, nullptr, kHelpId});
  longs.push_back({nullptr, 0, nullptr, 0});
  return longs;
}

#ifdef _WIN32
// What a Windows program does with "*.bin": the names that match, in the
// order the system lists them (the folder part kept); a pattern that
// matches nothing stays as it is.
std::vector<std::string> ExpandWildcards(const std::vector<std::string>& operands) {
  std::vector<std::string> expanded;
  for (const std::string& operand : operands) {
    const size_t before = expanded.size();
    if (operand.find_first_of("*?") != std::string::npos) {
      WIN32_FIND_DATAW match;
      HANDLE search = FindFirstFileW(Utf8ToUtf16(operand).c_str(), &match);
      if (search != INVALID_HANDLE_VALUE) {
        do {
          const std::string name = Utf16ToUtf8(match.cFileName);
          if (name != "." && name != "..") expanded.push_back(DirectoryPart(operand) + name);
        } while (FindNextFileW(search, &match));
        FindClose(search);
      }
    }
    if (expanded.size() == before) expanded.push_back(operand);
  }
  return expanded;
}
#else
// The shell has expanded them.
std::vector<std::string> ExpandWildcards(const std::vector<std::string>& operands) {
  return operands;
}
#endif

}  // namespace

int ParsedArgs::Count(int id) const {
  return static_cast<int>(
      std::count_if(options.begin(), options.end(), [id](const auto& o) { return o.first == id; }));
}

std::vector<std::string> ParsedArgs::Values(int id) const {
  std::vector<std::string> values;
  for (const auto& [option_id, value] : options)
    if (option_id == id) values.push_back(value);
  return values;
}

int ParseCommandLine(int argc, char** argv, const std::vector<OptionSpec>& specs, const char* help,
                     ParsedArgs* parsed) {
  const std::string letters = ShortOptions(specs);
  const std::vector<option> longs = LongOptions(specs);
  opterr = 0;  // the messages are ours
  optind = 1;
  bool wants_help = false;
  for (int id; (id = getopt_long(argc, argv, letters.c_str(), longs.data(), nullptr)) != -1;) {
    const std::string given = argv[optind - 1];
    if (id == '?') {
      const std::string option = optopt ? std::string{'-', static_cast<char>(optopt)} : given;
      return UsageError(help, Text(Msg::kUnknownOption, {{"option", option}}));
    }
    if (id == ':') return UsageError(help, Text(Msg::kOptionNeedsValue, {{"option", given}}));
    if (id == kHelpId)
      wants_help = true;
    else
      parsed->options.push_back({id, optarg ? optarg : ""});
  }
  if (wants_help) {
    Write(Stream::kOut, catalog::Fill(help));  // the limits it quotes
    return kExitOk;
  }
  parsed->operands = ExpandWildcards(std::vector<std::string>(argv + optind, argv + argc));
  return -1;
}

int UsageError(const char* usage, const std::string& message) {
  // The first line of a command's help is its usage line, "Usage: " and
  // the command's synopsis, which is the same in every language.
  std::string_view synopsis = usage;
  synopsis = synopsis.substr(0, synopsis.find('\n'));
  if (synopsis.starts_with(kUsagePrefix)) synopsis.remove_prefix(kUsagePrefix.size());
  Say("pbx: " + message + "\n");
  Say(Text(Msg::kUsage, {{"synopsis", std::string(synopsis)}}) + "\n");
  return kExitUsage;
}

}  // namespace pbx::cli
