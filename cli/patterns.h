// Choosing entries by their decoded names with the shell's wildcards:
// "*" any run of characters, "?" one character, "[...]" one of a set
// ("[!...]" or "[^...]" none of it, "a-z" a range). A character is one
// UTF-8 character, or one byte that is none. Case-insensitive on Windows,
// as its shell is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "archive/pbx_reader.h"
#include "cli/args.h"

namespace pbx::cli {

bool MatchesPattern(std::string_view pattern, std::string_view name);

// -i and -x: an entry is chosen when some include pattern matches it (or
// there is none) and no exclude pattern does.
class EntryChooser {
 public:
  EntryChooser(std::vector<std::string> includes, std::vector<std::string> excludes);
  // Notes which include patterns matched.
  bool Chooses(const std::string& name);
  // The include patterns that have matched no name so far.
  std::vector<std::string> Unmatched() const;

 private:
  std::vector<std::string> includes_;
  std::vector<std::string> excludes_;
  std::vector<bool> matched_;
};

// -i and -x as list and check take them.
extern const std::vector<OptionSpec> kChooseOptions;

// Which entries of dir the chooser takes, by index.
std::vector<bool> Chosen(const Directory& dir, EntryChooser& chooser);

// Tells each include pattern that matched nothing; true when there was one.
bool SayUnmatched(const EntryChooser& chooser);

}  // namespace pbx::cli
