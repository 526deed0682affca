// Writing PBX archives from files: the layout of pbx_format.h, the other
// way round.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/disk.h"

namespace pbx {

// One file that goes into a new archive.
struct NewEntry {
  std::string source;  // the file's path
  std::string name;    // the entry's name in code page 932
  int64_t size = 0;
};

// Why a file cannot become an entry.
enum class EntryProblem {
  kNone,
  kCannotRead,     // missing, no ordinary file, or no access
  kNotCp932,       // its name has characters that code page 932 lacks
  kNameTooLong,    // its name takes more than 12 bytes in code page 932
  kNameUnsafe,     // extraction would refuse the name
};

// The entry that the file at path becomes, named after the path's last
// component; kNone and *entry filled, or the problem.
EntryProblem PlanEntry(Disk& disk, const std::string& path, NewEntry* entry);

// Magic, FirstDataOffset and directory for the entries, in their order;
// nullopt when they are too many or their data would pass the 2 GiB that
// the signed 32-bit offsets reach.
std::optional<std::string> ArchiveHead(const std::vector<NewEntry>& entries);

struct WriteResult {
  enum Status {
    kOk,
    kTooLarge,        // ArchiveHead refused the entries
    kCannotCreate,    // no new file could be made beside the archive
    kCannotRead,      // path: a source file could not be read
    kSourceChanged,   // path: a source file is shorter than it was
    kCannotWrite,     // writing, syncing or closing the new archive failed
    kCannotReplace,   // the new archive could not take the old one's place
    kInterrupted,     // stopped because interrupted() said so
  };
  Status status = kOk;
  std::string path;  // the file concerned
};

// Writes the archive to a new file beside `archive` and puts it in place
// of `archive` only once complete; on any failure the new file is removed
// and `archive` stays as it was. interrupted is asked between blocks.
WriteResult WriteArchive(Disk& disk, const std::string& archive,
                         const std::vector<NewEntry>& entries,
                         const std::function<bool()>& interrupted);

}  // namespace pbx
