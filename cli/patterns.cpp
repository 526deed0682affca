/*
 * Applies an EntryChooser to a directory's names, decoded with the run's code page, and reports
 * the include patterns that matched nothing. Chosen calls Chooses once per entry, which records
 * the matches. SayUnmatched therefore reflects only the archives passed through Chosen before it.
 */
#include "cli/patterns.h"

#include "archive/names.h"
#include "cli/encoding.h"
#include "cli/messages.h"

namespace pbx::cli {

// Both options take a value. Their ids are the letters themselves, so args.Values('i') and
// args.Values('x') find them.
const std::vector<OptionSpec> kChooseOptions = {{"include", 'i', true}, {"exclude", 'x', true}};

std::vector<bool> Chosen(const Directory& dir, EntryChooser& chooser) {
  std::vector<bool> chosen;
  for (const ArchiveEntry& e : dir.entries)
    chosen.push_back(chooser.Chooses(NameToUtf8(e.Name, NamesCodePage())));
  return chosen;
}

bool SayUnmatched(const EntryChooser& chooser) {
  const std::vector<std::string> unmatched = chooser.Unmatched();
  for (const std::string& pattern : unmatched) Say(NoteLine(pattern, Msg::kMatchesNoEntry));
  return !unmatched.empty();
}

}  // namespace pbx::cli
