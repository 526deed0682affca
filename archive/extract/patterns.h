// Choosing entries by their decoded names with the shell's wildcards:
// "*" any run of characters, "?" one character, "[...]" one of a set
// ("[!...]" or "[^...]" none of it, "a-z" a range), "\" before any of
// them the character itself, as in tar's patterns. A character is one
// UTF-8 character, or one byte that is none. Case-insensitive on Windows,
// as its shell is. pbx's -i and -x and the web page's filter both choose
// with it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "archive/names/names.h"
#include "archive/format/pbx_reader.h"

namespace pbx {

bool MatchesPattern(std::string_view pattern, std::string_view name);

// An entry is chosen when some include pattern matches it (or there is
// none) and no exclude pattern does.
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

// Which entries of dir the chooser takes, by index, their names decoded
// from code_page.
std::vector<bool> ChosenEntries(const Directory& dir, CodePage code_page, EntryChooser& chooser);

}  // namespace pbx
