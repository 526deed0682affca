// Reading an archive, for every part of the program that does: its
// directory as one object, on top of CheckMagic and ReadDirectory, and an
// entry's bytes by the rules for odd entries.
//
// The rules: an entry holds Size bytes, those the archive has from Start
// on, then 0xFF for each byte past the end of the file; a negative Start
// gives Size bytes of 0xFF; a Size of zero or less gives no bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/io/disk.h"
#include "archive/io/error.h"
#include "archive/format/pbx_format.h"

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

// Why an archive could not be opened, and how far it got: kOpen, the file
// could not be opened; kMagic, it is not an archive or its first bytes
// could not be read; kDirectory, the magic was there but the directory
// ends early, holds too many entries or cannot be read. error says which
// file and why (Cause::kNotArchive, kDirectoryCut, kTooManyEntries, or
// the system's code).
struct ArchiveOpenFailure {
  enum Stage { kOpen, kMagic, kDirectory };
  Stage stage = kOpen;
  Error error;
};

// The first steps of every reader of an archive: checks the magic of file,
// read from its start, and reads its directory into dir.
bool ReadArchiveHead(ArchiveFile& file, Directory* dir, ArchiveOpenFailure* failure);

// Opens path as an input, then ReadArchiveHead. The file is returned open,
// for the entries' bytes; nullptr with the failure otherwise.
std::unique_ptr<ArchiveFile> OpenArchive(Disk& disk, const std::string& path, Directory* dir,
                                         ArchiveOpenFailure* failure);

// OpenArchive, then the file closed again: for a reader of the directory
// alone. false with the reason.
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
