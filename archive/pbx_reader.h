// Reading an archive, for every part of the program that does: its
// directory as one object, on top of CheckMagic and ReadDirectory, and an
// entry's bytes by the rules for odd entries.
//
// The rules: an entry holds Size bytes, those the archive has from Start
// on, then 0xFF for each byte past the end of the file; a negative Start
// gives Size bytes of 0xFF; a Size of zero or less gives no bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/disk.h"
#include "archive/error.h"
#include "archive/pbx_format.h"

namespace pbx {

struct Directory {
  int32_t first_data_offset = 0;
  std::vector<ArchiveEntry> entries;  // in directory order
  int64_t file_size = 0;              // of the archive, when it was opened

  int32_t count() const { return static_cast<int32_t>(entries.size()); }
  // Where the records that were read end: they are read from offset 16
  // on, whatever first_data_offset says.
  int64_t RecordsEnd() const { return int64_t{kDirectoryPos} + int64_t{kRecordSize} * count(); }
};

// What in a directory makes an extraction come out other than the archive
// was meant to be: a first data offset inside the header (no entries at
// all) and entries whose end lies before their start (empty files). pbx
// warns of them before it extracts, and the web page shows them.
struct DamageFinding {
  enum Kind { kFirstOffsetInHeader, kNegativeSize };
  Kind kind = kFirstOffsetInHeader;
  size_t entry = 0;  // kNegativeSize: the entry's index
};
std::vector<DamageFinding> FindDirectoryDamage(const Directory& dir);

// Reads the directory of archive into dir, right after CheckMagic; false
// with the reason when the file ends inside it, holds too many entries or
// cannot be read.
bool ReadDirectory(ArchiveFile& archive, Directory* dir, Error* error);

// Opens path, checks the magic, reads the directory and closes the file.
bool LoadDirectory(Disk& disk, const std::string& path, Directory* dir, Error* error);

// The bytes the rules above give an entry from an archive of file_size
// bytes: how many come from the archive and how many are missing.
struct EntryExtent {
  int64_t stored = 0;
  int64_t missing = 0;
};
EntryExtent ExtentOf(const ArchiveEntry& entry, int64_t file_size);

// Writes the entry's bytes into out by the rules above. On a failure the
// side that failed tells why (archive.error() or out.error()).
struct EntryCopy {
  CopyResult::Status status = CopyResult::kOk;
  int64_t missing = 0;  // the 0xFF bytes written for what the archive lacks
};
EntryCopy CopyEntry(ArchiveFile& archive, const ArchiveEntry& entry, OutputFile& out);

}  // namespace pbx
