// pbx's -i and -x: the matcher (archive/extract/patterns.h) on the entries' names
// in the code page of the run, and what pbx says of patterns that matched
// nothing.
#pragma once

#include <string>
#include <vector>

#include "archive/extract/patterns.h"
#include "archive/format/pbx_reader.h"
#include "cli/args.h"

namespace pbx::cli {

// -i and -x as list and check take them.
extern const std::vector<OptionSpec> kChooseOptions;

// Which entries of dir the chooser takes, by index.
std::vector<bool> Chosen(const Directory& dir, EntryChooser& chooser);

// Tells each include pattern that matched nothing; true when there was one.
bool SayUnmatched(const EntryChooser& chooser);

}  // namespace pbx::cli
