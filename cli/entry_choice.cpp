/*
 * Holds the -i and -x option specs that commands share, and picks entries with the run's code
 * page. SayUnmatched reports each pattern that matched no entry and whether there was any.
 */
#include "cli/entry_choice.h"

#include "cli/encoding.h"
#include "cli/messages.h"

namespace pbx::cli {

const std::vector<OptionSpec> kChooseOptions = {{"include", 'i', true}, {"exclude", 'x', true}};

std::vector<bool> Chosen(const Directory& dir, EntryChooser& chooser) {
  return ChosenEntries(dir, NamesCodePage(), chooser);
}

bool SayUnmatched(const EntryChooser& chooser) {
  const std::vector<std::string> unmatched = chooser.Unmatched();
  for (const std::string& pattern : unmatched) Say(NoteLine(pattern, Msg::kMatchesNoEntry));
  return !unmatched.empty();
}

}  // namespace pbx::cli
