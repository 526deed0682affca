// The PBX archive layout and the two reading steps of an extraction run.
//
//   offset 0    12 bytes  magic "Pandora.box\0"
//   offset 12    4 bytes  FirstDataOffset (signed 32-bit little-endian)
//   offset 16   16 bytes  per record: 12-byte name, 4-byte EndOffset
//   FirstDataOffset      the entries' bytes, back to back
//
// Neither the entry count nor the sizes are stored: count is
// (FirstDataOffset - 8) / 16 truncated toward zero, each entry starts where
// the previous one ends, and a size is EndOffset - Start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/io/disk.h"
#include "archive/io/error.h"
#include "archive/format/pbx_limits.h"

namespace pbx {

inline constexpr char kMagic[] = "Pandora.box";  // the NUL is part of it
inline constexpr size_t kMagicSize = 12;
inline constexpr size_t kFirstDataOffsetPos = 12;
inline constexpr size_t kDirectoryPos = 16;
inline constexpr size_t kRecordSize = 16;
// kNameSize, kTableSize and kMaxEntries: pbx_limits.h.

struct ArchiveEntry {
  std::string Name;  // the record's name up to its first NUL, at most 12 bytes
  int32_t Start = 0;
  int32_t Size = 0;
};

enum class DirectoryStatus {
  kOk,
  kTruncated,       // the file ends inside FirstDataOffset or the directory
  kTooManyEntries,  // more records than the table holds
  kReadFailed,      // an I/O error, not the end of the file
};

struct DirectoryResult {
  DirectoryStatus status = DirectoryStatus::kOk;
  int32_t count = 0;  // zero or less means no entries
};

// Reads the 12 bytes at offset 0; true when they are the magic.
bool CheckMagic(ArchiveFile& archive);

// What the first n bytes of a file already tell, for a reader that gets
// them a few at a time (a pipe): kNotArchive when they differ from the
// magic, kTooManyEntries when FirstDataOffset is there and gives more
// records than the table holds (as ReadDirectory would find), nullopt when
// nothing is wrong so far.
std::optional<Cause> HeadProblem(const unsigned char* head, size_t n);

// Reads FirstDataOffset and the directory records in sequence, right after
// CheckMagic. On kOk, table holds max(count, 0) + 1 records: Name, Start and
// Size of each entry, and in the last one only the Start that ends the last
// entry. On any other status the table is left empty.
DirectoryResult ReadDirectory(ArchiveFile& archive, std::vector<ArchiveEntry>& table);

}  // namespace pbx
