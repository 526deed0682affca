// The reader: the directory as one object, and the rules for odd entries.
#include "archive/format/pbx_reader.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "tests/support/archive_bytes.h"
#include "tests/support/files.h"
#include "tests/support/test_doubles.h"

namespace pbx {
namespace {

using test::ArchiveBytes;
using test::Header;
using test::MemoryArchive;
using test::MemoryOutput;
using test::TempDir;
using test::WriteFile;

// Bytes the archive lacks are written as 0xFF and counted as missing, and ExtentOf must give the
// same count as CopyEntry. A start of -3 with size 4 puts all four bytes outside the file; a
// negative size copies nothing and counts nothing as missing.
TEST(EntryBytesTest, WhatTheArchiveLacksIsFF) {
  const std::string archive = "0123456789";
  const std::string ff(8, '\xFF');
  struct Case {
    const char* what;
    int32_t start, size;
    std::string bytes;
    int64_t missing;
  } cases[] = {
      {"inside the file", 2, 3, "234", 0},
      {"up to the end", 7, 3, "789", 0},
      {"past the end", 8, 5, "89" + ff.substr(0, 3), 3},
      {"starting at the end", 10, 2, ff.substr(0, 2), 2},
      {"starting past the end", 50, 2, ff.substr(0, 2), 2},
      {"a negative start", -3, 4, ff.substr(0, 4), 4},
      {"empty", 4, 0, "", 0},
      {"a negative size", 5, -4, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ArchiveEntry entry{"x", c.start, c.size};
    MemoryArchive in(archive);
    MemoryOutput out;
    const EntryCopy copy = CopyEntry(in, entry, out);
    EXPECT_EQ(copy.status, CopyResult::kOk);
    EXPECT_EQ(out.bytes, c.bytes);
    EXPECT_EQ(copy.missing, c.missing);
    const EntryExtent extent = ExtentOf(entry, static_cast<int64_t>(archive.size()));
    EXPECT_EQ(extent.missing, c.missing);
    // Stored plus missing bytes make up the size, and a negative size counts as zero.
    EXPECT_EQ(extent.stored + extent.missing, std::max(c.size, 0));
  }
}

TEST(EntryBytesTest, AReadErrorIsTheArchivesAndNoFill) {
  // The failure at byte 4 falls inside the entry's range, 2 to 8. It is reported as the archive's
  // read error with EIO, and no 0xFF fill takes the place of the unread bytes.
  MemoryArchive in("0123456789", 4);
  MemoryOutput out;
  EXPECT_EQ(CopyEntry(in, {"x", 2, 6}, out).status, CopyResult::kReadFailed);
  EXPECT_EQ(in.error().operation, Operation::kRead);
  EXPECT_EQ(in.error().code, EIO);
  EXPECT_EQ(out.bytes.find('\xFF'), std::string::npos);
}

TEST(DirectoryTest, HoldsTheEntriesAndWhereTheRecordsEnd) {
  // (72 - 8) / 16 = 4 records, ending at 80, but data starts at 64. The fourth record is read from
  // the four dots and the 'd' bytes after them, in a file of 16 + 48 + 4 + 20 = 88 bytes.
  MemoryArchive in(ArchiveBytes(72, {{"a", 76}, {"b", 74}, {"c", 90}}, "....") +
                   std::string(20, 'd'));
  Directory dir;
  ArchiveOpenFailure failure;
  ASSERT_TRUE(ReadArchiveHead(in, &dir, &failure));
  EXPECT_EQ(dir.first_data_offset, 72);
  EXPECT_EQ(dir.count(), 4);  // (72 - 8) / 16, the last record from the data
  EXPECT_EQ(dir.RecordsEnd(), 80);
  EXPECT_EQ(dir.entries[1].Start, 76);
  // b starts where a ends, at 76, and ends at 74, so its size is -2.
  EXPECT_EQ(dir.entries[1].Size, -2);
  EXPECT_EQ(dir.file_size, 16 + 48 + 4 + 20);
}

TEST(DirectoryTest, SaysWhyItCannotBeRead) {
  TempDir tmp;
  // good.pbx has (32 - 8) / 16 = 1 record; cut.pbx stops 4 bytes into it; many.pbx asks for 8192
  // entries; "other" is one byte short of the magic and differs in its last letter.
  const std::string good = ArchiveBytes(32, {{"a", 33}}, "z");
  WriteFile(tmp / "good.pbx", good);
  WriteFile(tmp / "cut.pbx", good.substr(0, 20));
  WriteFile(tmp / "many.pbx", Header(8 + 16 * 8192));
  WriteFile(tmp / "other", "Pandora.boy");
  struct Case {
    std::string file;
    Operation operation;  // kNone: read
    Cause cause;
    ArchiveOpenFailure::Stage stage;  // where OpenArchive stops
  } cases[] = {
      {"good.pbx", Operation::kNone, Cause::kSystem, ArchiveOpenFailure::kDirectory},
      {"missing.pbx", Operation::kOpen, Cause::kSystem, ArchiveOpenFailure::kOpen},
      {"cut.pbx", Operation::kRead, Cause::kDirectoryCut, ArchiveOpenFailure::kDirectory},
      {"many.pbx", Operation::kRead, Cause::kTooManyEntries, ArchiveOpenFailure::kDirectory},
      {"other", Operation::kRead, Cause::kNotArchive, ArchiveOpenFailure::kMagic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Directory dir;
    Error error;
    EXPECT_EQ(LoadDirectory(NativeDisk(), tmp / c.file, &dir, &error),
              c.operation == Operation::kNone);
    EXPECT_EQ(error.operation, c.operation);
    EXPECT_EQ(error.cause, c.cause);
    if (c.operation != Operation::kNone) {
      EXPECT_EQ(error.path, tmp / c.file);
    }
    // The file stays open when the directory was read.
    ArchiveOpenFailure failure;
    // OpenArchive makes the same checks as LoadDirectory and also says where it stopped: a missing
    // file at kOpen, a wrong magic at kMagic, a cut or oversized directory at kDirectory. The good
    // file reports kDirectory as well.
    const std::unique_ptr<ArchiveFile> open =
        OpenArchive(NativeDisk(), tmp / c.file, &dir, &failure);
    EXPECT_EQ(open != nullptr, c.operation == Operation::kNone);
    EXPECT_EQ(failure.stage, c.stage);
    EXPECT_EQ(failure.error.cause, c.cause);
  }
}

}  // namespace
}  // namespace pbx
