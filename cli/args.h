// Command-line options, parsed by getopt_long as GNU tools do: long
// options with "=" or a space, short flags combined, options anywhere,
// "--" ends them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pbx::cli {

// One option of a command. id is what the command sees: the short letter,
// or a number of its own above 255 for an option with no letter.
struct OptionSpec {
  const char* name;  // the long name, without "--"
  int id;
  bool takes_value;
};

struct ParsedArgs {
  std::vector<std::pair<int, std::string>> options;  // id and value, in order
  std::vector<std::string> operands;
  int Count(int id) const;
  bool Has(int id) const { return Count(id) > 0; }
  std::vector<std::string> Values(int id) const;
};

// Parses argv (argv[0] is the command's name) against specs, plus -h and
// --help. Gives -1 to go on, or the exit status when the command is done:
// 0 after printing help, kExitUsage after a usage error.
int ParseCommandLine(int argc, char** argv, const std::vector<OptionSpec>& specs, const char* help,
                     ParsedArgs* parsed);

// Standard input can be read once: a second "-" among the ARCHIVE
// operands is a usage error. Gives -1 to go on, or kExitUsage after
// saying so.
int RefuseStdinTwice(const char* help, const std::vector<std::string>& archives);

// The words among candidates closest to a mistyped one, as git suggests
// them: those a letter's case, one or two letters added, dropped, changed
// or swapped away (one for a word of up to three letters); none when no
// candidate is that close.
std::vector<std::string> Closest(const std::string& word,
                                 const std::vector<std::string>& candidates);

// "'a'", or "'a' or 'b'": suggestions as the messages quote them.
std::string Suggestions(const std::vector<std::string>& words);

// A command's synopsis in the messages' language: the words in capitals
// that stand for an operand (ARCHIVE, FILE...) translated.
std::string LocalSynopsis(std::string synopsis);

}  // namespace pbx::cli
