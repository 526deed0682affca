// What is wrong with an archive's directory, as values with no words:
// pbx check tells every finding, pbx extract and the web page warn of the
// damage (the findings that change what an extraction gives), and
// catalog/findings.h words them.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "archive/names/names.h"
#include "archive/format/pbx_reader.h"

namespace pbx {

struct DirectoryFinding {
  enum Kind {
    // The directory's own: they concern no entry.
    kFirstOffsetInHeader,  // no entries at all
    kRecordsPastData,      // the records read run into the entries' data
    // An entry's layout.
    kNegativeSize,       // extracted as an empty file
    kStartsBeforeFile,   // extracted as 0xFF
    kStartsInDirectory,  // its bytes are the directory's
    kEndsPastFile,       // extracted with 0xFF for what is missing
    kOverlaps,           // with other: entry is the earlier of the two
    // An entry's name.
    kEmptyName,
    kNotPlainName,  // one extraction refuses: ".", "..", a separator
    kNameNotText,   // not text in the code page
    kSameNameAs,    // the name of other, an earlier entry
  };
  Kind kind = kFirstOffsetInHeader;
  size_t entry = 0;             // the entry the finding is of (none for the directory's own)
  std::optional<size_t> other;  // the second entry of kOverlaps and kSameNameAs

  bool OfDirectory() const { return kind == kFirstOffsetInHeader || kind == kRecordsPastData; }
  // Whether the finding concerns the chosen entries (or the whole directory).
  bool Concerns(const std::vector<bool>& chosen) const;
};

// Every finding, in the order pbx check tells them: the first data offset,
// each entry's layout, the overlaps, the names (decoded from code_page).
std::vector<DirectoryFinding> CheckDirectory(const Directory& dir, CodePage code_page);

// The findings that make an extraction come out other than the archive
// was meant to be: a first data offset inside the header (no entries at
// all) and entries whose end lies before their start (empty files).
std::vector<DirectoryFinding> FindDirectoryDamage(const Directory& dir);

}  // namespace pbx
