// A finding of the directory check (archive/format/directory_findings.h) in the
// words of pbx check, which pbx extract's warning and the web page's list
// use too: the message and its arguments.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "archive/format/directory_findings.h"
#include "catalog/catalog.h"

namespace pbx::catalog {

// shown_name gives an entry's name as it is shown (decoded, printable).
// An entry is named by its label ({entry}, {other}) and, for the first
// entry, by {number} and {name} alone too.
std::pair<Msg, Args> FindingMessage(const DirectoryFinding& finding, const Directory& dir,
                                    Language language,
                                    const std::function<std::string(size_t)>& shown_name);

}  // namespace pbx::catalog
