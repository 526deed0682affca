/*
 * Reads a pbx archive's directory and copies entry data out of it. LoadDirectory opens the archive
 * and checks its magic, then ReadDirectory fills a Directory from the entry table.
 * FindDirectoryDamage and ExtentOf judge the loaded entries against the header and the file size.
 * CopyEntry writes an entry's stored bytes, followed by filler for whatever the archive lacks.
 */
#include "archive/pbx_reader.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

namespace pbx {

std::vector<DamageFinding> FindDirectoryDamage(const Directory& dir) {
  std::vector<DamageFinding> findings;
  // An offset below kDirectoryPos points into the header region; it is reported as a finding at
  // index 0, and the directory itself is not rejected.
  if (dir.first_data_offset < int64_t{kDirectoryPos})
    findings.push_back({DamageFinding::kFirstOffsetInHeader, 0});
  for (size_t i = 0; i < dir.entries.size(); ++i)
    if (dir.entries[i].Size < 0) findings.push_back({DamageFinding::kNegativeSize, i});
  return findings;
}

bool ReadDirectory(ArchiveFile& archive, Directory* dir, Error* error) {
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
  // The first record's Start is where data begins; the last record only marks the end of the final
  // entry and is dropped.
  dir->first_data_offset = table.front().Start;
  table.pop_back();  // the record that only ends the last entry
  dir->entries = std::move(table);
  dir->file_size = archive.Size();
  return true;
}

bool LoadDirectory(Disk& disk, const std::string& path, Directory* dir, Error* error) {
  std::unique_ptr<ArchiveFile> archive = disk.OpenArchive(path, error);
  if (!archive) return false;
  bool ok = CheckMagic(*archive);
  if (!ok) {
    *error =
        archive->Failed() ? archive->error() : OwnError(Operation::kRead, path, Cause::kNotArchive);
  } else {
    ok = ReadDirectory(*archive, dir, error);
  }
  // Close runs on every path, but its failure is reported only when nothing failed before, so the
  // first error is the one kept.
  if (!archive->Close() && ok) {
    *error = archive->error();
    ok = false;
  }
  return ok;
}

EntryExtent ExtentOf(const ArchiveEntry& entry, int64_t file_size) {
  if (entry.Size <= 0) return {};
  const int64_t size = entry.Size;
  // An entry with a negative Start has none of its data stored, so all of it counts as missing.
  if (entry.Start < 0) return {0, size};
  // Stored bytes are those before the end of the file, clamped to 0..size: Start 900, Size 200 and
  // a 1000-byte file give 100 stored and 100 missing.
  const int64_t stored = std::clamp<int64_t>(file_size - entry.Start, 0, size);
  return {stored, size - stored};
}

namespace {

// The byte written where an entry has no data in the archive.
constexpr unsigned char kMissingByte = 0xFF;

bool WriteMissingBytes(OutputFile& out, int64_t n) {
  // One shared 64 KiB block of 0xFF serves every call and is written in chunks of at most its
  // size.
  static const std::vector<unsigned char> block(64 * 1024, kMissingByte);
  while (n > 0) {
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
  const int64_t missing = entry.Size - copied;
  // Filler after the copied bytes brings the output to the entry's full Size, and the missing
  // count is returned even when that write fails.
  if (!WriteMissingBytes(out, missing)) return {CopyResult::kWriteFailed, missing};
  return {CopyResult::kOk, missing};
}

}  // namespace pbx
