#include "cli/args.h"

#include <getopt.h>

#ifdef _WIN32
#include <windows.h>

#include "archive/names/win32_text.h"
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <utility>

#include "archive/extract/paths.h"
#include "archive/names/utf8.h"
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

// The long options whose names begin with prefix, an exact match alone.
std::vector<const option*> LongMatches(const std::vector<option>& longs, std::string_view prefix) {
  std::vector<const option*> matches;
  for (const option& o : longs) {
    if (!o.name || !std::string_view(o.name).starts_with(prefix)) continue;
    if (o.name == prefix) return {&o};
    matches.push_back(&o);
  }
  return matches;
}

// What is wrong with a long option that getopt_long refused ("--name" or
// "--name=value"): a value given to one that takes none, a prefix of
// several, or a name that none has, with the names it was likely meant as.
std::string LongOptionProblem(const std::string& given, const std::vector<option>& longs) {
  const std::string name = given.substr(2, given.find('=') - 2);
  const std::vector<const option*> matches = LongMatches(longs, name);
  if (matches.size() == 1)
    return Text(Msg::kOptionTakesNoValue, {{"option", std::string("--") + matches[0]->name}});
  std::vector<std::string> names;
  for (const option* o : matches) names.push_back(std::string("--") + o->name);
  if (!names.empty()) {
    std::string candidates;
    for (const std::string& n : names) candidates += (candidates.empty() ? "'" : " '") + n + "'";
    return Text(Msg::kAmbiguousOption, {{"option", "--" + name}, {"candidates", candidates}});
  }
  for (const option& o : longs)
    if (o.name) names.push_back(std::string("--") + o.name);
  const std::vector<std::string> closest = Closest("--" + name, names);
  if (closest.empty()) return Text(Msg::kUnknownOption, {{"option", "--" + name}});
  return Text(Msg::kUnknownOptionSuggest,
              {{"option", "--" + name}, {"suggestion", Suggestions(closest)}});
}

// Whether getopt_long's '?' is about the long option `given`: an unknown
// or ambiguous one (optopt 0), or one given a value it does not take
// (optopt its id). Otherwise it is about the short option optopt, and
// `given` may be an earlier argument.
bool IsLongOptionProblem(const std::string& given, const std::vector<option>& longs) {
  if (!given.starts_with("--") || given.size() == 2) return false;
  if (optopt == 0) return true;
  const size_t equals = given.find('=');
  if (equals == std::string::npos) return false;
  const std::vector<const option*> matches = LongMatches(longs, given.substr(2, equals - 2));
  return matches.size() == 1 && matches[0]->val == optopt && matches[0]->has_arg == no_argument;
}

// The cost of turning a into b, in half steps: a letter that differs in
// case only costs one, any other change, addition, removal or swap of two
// neighbours two (the optimal string alignment distance).
int EditCost(const std::string& a, const std::string& b) {
  std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<int>(2 * i);
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<int>(2 * j);
  const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const int change = a[i - 1] == b[j - 1] ? 0 : lower(a[i - 1]) == lower(b[j - 1]) ? 1 : 2;
      d[i][j] = std::min({d[i - 1][j] + 2, d[i][j - 1] + 2, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 2);
    }
  }
  return d[a.size()][b.size()];
}

// The words of a synopsis that stand for operands, and their messages.
const std::pair<std::string_view, Msg> kSynopsisWords[] = {
    {"COMMAND", Msg::kWordCommand}, {"ARGS", Msg::kWordArgs}, {"OPTION", Msg::kWordOption},
    {"ARCHIVE", Msg::kWordArchive}, {"FILE", Msg::kWordFile}, {"PATTERN", Msg::kWordPattern},
    {"LIST", Msg::kWordList},       {"NEW", Msg::kWordNew},
};

}  // namespace

int RefuseStdinTwice(const char* help, const std::vector<std::string>& archives) {
  if (std::count(archives.begin(), archives.end(), "-") < 2) return -1;
  return UsageError(help, Text(Msg::kStdinTwice));
}

std::vector<std::string> Closest(const std::string& word,
                                 const std::vector<std::string>& candidates) {
  const int allowed = word.size() <= 3 ? 2 : 4;
  int best = allowed + 1;
  std::vector<std::string> closest;
  for (const std::string& candidate : candidates) {
    const int cost = EditCost(word, candidate);
    if (cost < best) best = cost, closest.clear();
    if (cost == best) closest.push_back(candidate);
  }
  return closest;
}

std::string Suggestions(const std::vector<std::string>& words) {
  std::string text;
  for (size_t k = 0; k < words.size(); ++k)
    text += (k == 0 ? "" : k + 1 == words.size() ? "' or '" : "', '") + words[k];
  return text;
}

std::string LocalSynopsis(std::string synopsis) {
  if (!JapaneseMessages()) return synopsis;
  std::string local;
  for (size_t i = 0; i < synopsis.size();) {
    size_t end = i;
    while (end < synopsis.size() && std::isupper(static_cast<unsigned char>(synopsis[end]))) ++end;
    if (end == i) {
      local += synopsis[i++];
      continue;
    }
    const std::string_view word(synopsis.data() + i, end - i);
    const auto known = std::find_if(std::begin(kSynopsisWords), std::end(kSynopsisWords),
                                    [word](const auto& w) { return w.first == word; });
    local += known == std::end(kSynopsisWords) ? std::string(word) : Text(known->second);
    i = end;
  }
  return local;
}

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
    // A value given to a long option that takes none is '?' to glibc and
    // ':' to the BSD getopt_long of mingw-w64.
    if ((id == '?' || id == ':') && IsLongOptionProblem(given, longs))
      return UsageError(help, LongOptionProblem(given, longs));
    if (id == '?') {
      const std::string option{'-', static_cast<char>(optopt)};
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
  // the command's synopsis, said with the operands' words of the messages'
  // language, as GNU's translations do.
  std::string_view synopsis = usage;
  synopsis = synopsis.substr(0, synopsis.find('\n'));
  if (synopsis.starts_with(kUsagePrefix)) synopsis.remove_prefix(kUsagePrefix.size());
  Say("pbx: " + message + "\n");
  Say(Text(Msg::kUsage, {{"synopsis", LocalSynopsis(std::string(synopsis))}}) + "\n");
  return kExitUsage;
}

}  // namespace pbx::cli
