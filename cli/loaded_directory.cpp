/*
 * Loads an archive's directory from a path into a LoadedDirectory, turning any failure into one
 * message that begins with the path. ReadTable checks the magic and reads the table. LoadDirectory
 * opens the file through NativeDisk, records its size and closes it. On an error it resets the
 * result, so a caller never gets a half-filled directory.
 */
#include "cli/loaded_directory.h"

#include "archive/disk.h"
#include "archive/names.h"
#include "cli/cli.h"

namespace pbx::cli {

namespace {

// Returns "" on success; a non-empty string is the reason.
std::string ReadTable(ArchiveFile& archive, LoadedDirectory* dir) {
  if (!CheckMagic(archive)) {
    return archive.Failed() ? "reading the archive failed"
                            : "not a PBX archive (wrong magic)";
  }
  std::vector<ArchiveEntry> table;
  DirectoryResult result = ReadDirectory(archive, table);
  switch (result.status) {
    case DirectoryStatus::kOk:
      break;
    case DirectoryStatus::kTruncated:
      return "the archive ends inside its directory";
    case DirectoryStatus::kTooManyEntries:
      return "the directory has more than " + std::to_string(kMaxEntries) +
             " entries";
    case DirectoryStatus::kReadFailed:
      return "reading the archive failed";
  }
  // Read before pop_back: in a one-record table that record is both first and last.
  dir->first_data_offset = table.front().Start;
  table.pop_back();  // the record that only ends the last entry
  dir->entries = std::move(table);
  return "";
}

}  // namespace

std::string LoadDirectory(const std::string& path, LoadedDirectory* dir) {
  *dir = LoadedDirectory();
  std::unique_ptr<ArchiveFile> archive = NativeDisk().OpenArchive(path);
  if (!archive) {
    return path + ": cannot be read: missing, not a regular file, or no access";
  }
  std::string error = ReadTable(*archive, dir);
  dir->file_size = archive->Size();
  // A close failure is reported only when nothing failed before, so the earlier error wins.
  if (!archive->Close() && error.empty()) error = "closing the archive failed";
  if (!error.empty()) {
    *dir = LoadedDirectory();
    return path + ": " + error;
  }
  return "";
}

// Widened to 64 bits so Start + Size cannot overflow. For example, Start 100 with Size 50 in a
// 120-byte file is past the end. A size of 0 or below never counts.
bool PastEnd(const ArchiveEntry& entry, int64_t file_size) {
  return entry.Size > 0 &&
         int64_t{entry.Start} + int64_t{entry.Size} > file_size;
}

std::string EntryLabel(size_t index, const ArchiveEntry& entry) {
  return "entry " + std::to_string(index + 1) + " (" +
         PrintableName(Cp932ToUtf8(entry.Name)) + ")";
}

}  // namespace pbx::cli
