// Writing PBX archives from files: the layout of pbx_format.h, the other
// way round.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/disk.h"
#include "archive/error.h"

namespace pbx {

// One file that goes into a new archive.
struct NewEntry {
  std::string source;  // the file's path
  std::string name;    // the entry's name in code page 932
  int64_t size = 0;
};

// The entry that the file at path becomes, named after the path's last
// component; false with the reason when it cannot be one (it cannot be
// read, or its name does not fit an entry or would not be extracted).
bool PlanEntry(Disk& disk, const std::string& path, NewEntry* entry, Error* error);

// Magic, FirstDataOffset and directory for the entries, in their order;
// nullopt when they are too many or their data would pass the 2 GiB that
// the signed 32-bit offsets reach.
std::optional<std::string> ArchiveHead(const std::vector<NewEntry>& entries);

// Writes the archive to a new file beside `archive` and puts it in place
// of `archive` only once complete; on any failure the new file is removed
// and `archive` stays as it was, and error says why (failures of the new
// file are told under the archive's name). interrupted is asked between
// blocks.
bool WriteArchive(Disk& disk, const std::string& archive,
                  const std::vector<NewEntry>& entries,
                  const std::function<bool()>& interrupted, Error* error);

}  // namespace pbx
