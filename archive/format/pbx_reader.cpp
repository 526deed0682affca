/*
 * Builds on the format reader to open an archive, fill a Directory, and give each entry its bytes.
 * OpenArchive opens the file and then ReadArchiveHead checks the magic and reads the directory
 * from the file's start, recording in failure->stage how far it got. ExtentOf and CopyEntry apply
 * the odd-entry rules to a Directory's entries.
 */
#include "archive/format/pbx_reader.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

namespace pbx {

namespace {

// The directory of archive as one object, right after CheckMagic; false
// with the reason when the file ends inside it, holds too many entries or
// cannot be read.
bool ReadDirectoryObject(ArchiveFile& archive, Directory* dir, Error* error) {
  *dir = Directory();
  std::vector<ArchiveEntry> table;
  const DirectoryStatus status = ReadDirectory(archive, table).status;
  if (status != DirectoryStatus::kOk) {
    *error = status == DirectoryStatus::kReadFailed
                 ? archive.error()
                 : OwnError(Operation::kRead, archive.path(),
                            status == DirectoryStatus::kTruncated ? Cause::kDirectoryCut
                                                                  : Cause::kTooManyEntries);
    return false;
  }
  // The first record's Start is FirstDataOffset itself.
  dir->first_data_offset = table.front().Start;
  // Dropping the terminating record leaves entries.size() equal to max(count, 0).
  table.pop_back();  // the record that only ends the last entry
  dir->entries = std::move(table);
  // The size is taken now, and ExtentOf later measures missing bytes against it.
  dir->file_size = archive.Size();
  return true;
}

}  // namespace

bool ReadArchiveHead(ArchiveFile& file, Directory* dir, ArchiveOpenFailure* failure) {
  if (!CheckMagic(file)) {
    failure->stage = ArchiveOpenFailure::kMagic;
    failure->error =
        file.Failed() ? file.error() : OwnError(Operation::kRead, file.path(), Cause::kNotArchive);
    return false;
  }
  // The stage is set before reading, so every directory failure is reported as kDirectory.
  failure->stage = ArchiveOpenFailure::kDirectory;
  return ReadDirectoryObject(file, dir, &failure->error);
}

std::unique_ptr<ArchiveFile> OpenArchive(Disk& disk, const std::string& path, Directory* dir,
                                         ArchiveOpenFailure* failure) {
  failure->stage = ArchiveOpenFailure::kOpen;
  std::unique_ptr<ArchiveFile> file = disk.OpenInput(path, &failure->error);
  // A head failure discards the opened file; failure already holds the reason.
  if (file && !ReadArchiveHead(*file, dir, failure)) file.reset();
  return file;
}

bool LoadDirectory(Disk& disk, const std::string& path, Directory* dir, Error* error) {
  ArchiveOpenFailure failure;
  const std::unique_ptr<ArchiveFile> archive = OpenArchive(disk, path, dir, &failure);
  if (!archive) {
    *error = failure.error;
    return false;
  }
  // A failing Close makes the load fail even though dir is filled.
  if (archive->Close()) return true;
  *error = archive->error();
  return false;
}

EntryExtent ExtentOf(const ArchiveEntry& entry, int64_t file_size) {
  if (entry.Size <= 0) return {};
  const int64_t size = entry.Size;
  if (entry.Start < 0) return {0, size};
  // With file_size 100, Start 90 and Size 30, stored is 10 and missing is 20; a Start past the end
  // clamps stored to 0.
  const int64_t stored = std::clamp<int64_t>(file_size - entry.Start, 0, size);
  return {stored, size - stored};
}

namespace {

// The byte written where an entry has no data in the archive.
constexpr unsigned char kMissingByte = 0xFF;

bool WriteMissingBytes(OutputFile& out, int64_t n) {
  static const std::vector<unsigned char> block(64 * 1024, kMissingByte);
  while (n > 0) {
    // 150000 bytes go out as 65536, 65536 and 18928.
    const auto chunk = static_cast<size_t>(std::min<int64_t>(n, block.size()));
    if (!out.Write(block.data(), chunk)) return false;
    n -= static_cast<int64_t>(chunk);
  }
  return true;
}

}  // namespace

EntryCopy CopyEntry(ArchiveFile& archive, const ArchiveEntry& entry, OutputFile& out) {
  if (entry.Size <= 0) return {};
  int64_t copied = 0;
  if (entry.Start >= 0) {
    const CopyResult copy = CopyRange(archive, entry.Start, entry.Size, out);
    if (copy.status != CopyResult::kOk) return {copy.status, 0};
    copied = copy.copied;
  }
  // copied stays 0 for a negative Start, so all Size bytes become 0xFF.
  const int64_t missing = entry.Size - copied;
  if (!WriteMissingBytes(out, missing)) return {CopyResult::kWriteFailed, missing};
  return {CopyResult::kOk, missing};
}

}  // namespace pbx
