/*
 * Checks how an archive is recognised and how its directory becomes a table. CheckMagic accepts
 * only the twelve-byte magic. ReadDirectory then takes the signed FirstDataOffset and the 16-byte
 * records, each a 12-byte name and an end offset, and reads (FirstDataOffset - 8) / 16 of them,
 * truncated toward zero. Each entry starts where the one before ends. After the last entry the
 * table holds one more element, whose Start is the last end offset. Odd values are kept as they
 * are; a cut file, a read error or too many entries is refused, and the table is left empty.
 */
#include "archive/format/pbx_format.h"

#include <gtest/gtest.h>

#include "tests/support/archive_bytes.h"
#include "tests/support/files.h"
#include "tests/support/test_doubles.h"

namespace pbx {
namespace {

using test::Header;
using test::Int32LE;
using test::MemoryArchive;
using test::Record;

// The magic is "Pandora.box" and a NUL, compared byte for byte, so a lowercase letter fails and so
// does any file shorter than twelve bytes; bytes after it do not matter.
TEST(CheckMagicTest, AcceptsOnlyTheTwelveBytes) {
  const std::string magic("Pandora.box\0", 12);
  struct Case {
    std::string bytes;
    bool is_archive;
  } cases[] = {
      {magic, true},
      {magic + "anything after", true},
      {"Pandora.box", false},   // 11 bytes, no NUL
      {"Pandora.box!", false},  // any byte but NUL at position 11
      {std::string("pandora.box\0", 12), false},
      {"", false},
  };
  for (const Case& c : cases) {
    MemoryArchive archive(c.bytes);
    EXPECT_EQ(CheckMagic(archive), c.is_archive) << c.bytes;
  }
}

// Reads the directory of bytes that start with the magic.
DirectoryResult Read(const std::string& bytes, std::vector<ArchiveEntry>& table) {
  MemoryArchive archive(bytes);
  // Every ReadDirectory call in this file comes after a successful CheckMagic on the same archive
  // object.
  EXPECT_TRUE(CheckMagic(archive));
  return ReadDirectory(archive, table);
}

// Worked cases: 23 gives (23 - 8) / 16 = 0.9, so 0; -23 gives -31 / 16 = -1.9, so -1 and not -2; 8
// + 16 * 8191 is the largest offset that still reads.
TEST(ReadDirectoryTest, CountIsTruncatedTowardZero) {
  struct Case {
    int32_t first_data_offset;
    int32_t count;
  } cases[] = {{16, 0},  {0, 0},    {23, 0},   {24, 1},
               {-8, -1}, {-23, -1}, {-24, -2}, {8 + 16 * 8191, 8191}};
  for (const Case& c : cases) {
    std::vector<ArchiveEntry> table;
    // Enough zero bytes for every record the count asks for.
    std::string bytes = Header(c.first_data_offset) + std::string(16 * std::max(c.count, 0), '\0');
    DirectoryResult r = Read(bytes, table);
    EXPECT_EQ(r.status, DirectoryStatus::kOk) << c.first_data_offset;
    EXPECT_EQ(r.count, c.count) << c.first_data_offset;
    ASSERT_FALSE(table.empty());
    // Even with no records the table has a first element, and its Start is FirstDataOffset.
    EXPECT_EQ(table[0].Start, c.first_data_offset);
  }
}

// Header 64 gives (64 - 8) / 16 = 3 records: a runs from 64 to 100, b starts and ends at 100, c
// runs from 100 to 250, and table[3] marks the end at 250.
TEST(ReadDirectoryTest, StartsAndSizesFollowTheEndOffsets) {
  std::vector<ArchiveEntry> table;
  std::string bytes = Header(64) + Record("a", 100) + Record("b", 100) + Record("c", 250) +
                      std::string(250 - 64, 'x');
  DirectoryResult r = Read(bytes, table);
  ASSERT_EQ(r.count, 3);
  EXPECT_EQ(table[0].Start, 64);
  EXPECT_EQ(table[0].Size, 36);
  EXPECT_EQ(table[1].Start, 100);
  EXPECT_EQ(table[1].Size, 0);
  EXPECT_EQ(table[2].Start, 100);
  EXPECT_EQ(table[2].Size, 150);
  EXPECT_EQ(table[3].Start, 250);
}

TEST(ReadDirectoryTest, ReadsRecordsIntoTheDataArea) {
  // FirstDataOffset 72 gives four records although three fit before it:
  // the fourth is bytes 64 to 79, which are data.
  std::vector<ArchiveEntry> table;
  std::string data = std::string("DATANAME.BIN") + Int32LE(90);
  std::string bytes = Header(72) + Record("a", 80) + Record("b", 100) + Record("c", 90) + data;
  DirectoryResult r = Read(bytes, table);
  ASSERT_EQ(r.count, 4);
  EXPECT_EQ(table[3].Name, "DATANAME.BIN");
  EXPECT_EQ(table[3].Start, 90);
  EXPECT_EQ(table[3].Size, 0);
  EXPECT_EQ(table[2].Size, -10);  // ends at 90 after starting at 100
  EXPECT_EQ(table[4].Start, 90);
}

TEST(ReadDirectoryTest, NamesEndAtTheFirstNul) {
  struct Case {
    std::string field;
    std::string name;
  } cases[] = {
      {std::string("a.txt") + std::string(7, '\0'), "a.txt"},
      {std::string("ab\0cd", 5) + std::string(7, '\0'), "ab"},
      {"ABCDEFGH.TXT", "ABCDEFGH.TXT"},
      {std::string(12, '\0'), ""},
      {"\x95\x5C.txt" + std::string(6, '\0'), "\x95\x5C.txt"},
  };
  for (const Case& c : cases) {
    std::vector<ArchiveEntry> table;
    DirectoryResult r = Read(Header(24) + c.field + Int32LE(24), table);
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(table[0].Name, c.name);
  }
}

TEST(ReadDirectoryTest, ExtremeOffsetsWrapLikeThirtyTwoBitFields) {
  std::vector<ArchiveEntry> table;
  std::string bytes = Header(24) + Record("a", INT32_MIN);
  ASSERT_EQ(Read(bytes, table).count, 1);
  // INT32_MIN - 24 wraps to 2147483624, a large positive size.
  EXPECT_EQ(table[0].Size, static_cast<int32_t>(0x80000000u - 24u));
  // Here (-2147483648 - 8) / 16 = -134217728.5, truncated to -134217728; a negative count asks for
  // no records, so the header alone is enough.
  EXPECT_EQ(Read(Header(INT32_MIN), table).count, -134217728);
}

TEST(ReadDirectoryTest, RefusesWhatItCannotHoldOrRead) {
  struct Case {
    const char* what;
    std::string bytes;
    DirectoryStatus status;
  } cases[] = {
      {"ends after the magic", "", DirectoryStatus::kTruncated},
      {"ends inside FirstDataOffset", std::string("\x30\0", 2), DirectoryStatus::kTruncated},
      {"ends inside the first record", Int32LE(40) + "abc", DirectoryStatus::kTruncated},
      {"ends inside the last record", Int32LE(40) + Record("a", 40) + std::string(15, '\0'),
       DirectoryStatus::kTruncated},
      {"one entry too many", Int32LE(8 + 16 * 8192), DirectoryStatus::kTooManyEntries},
      {"largest offset", Int32LE(INT32_MAX), DirectoryStatus::kTooManyEntries},
  };
  // Int32LE(40) asks for (40 - 8) / 16 = 2 records, so 16 + 15 bytes after it is one byte short; 8
  // + 16 * 8192 asks for 8192 entries, one more than the largest count accepted above.
  for (const Case& c : cases) {
    // The stale element shows that each refusal empties the table instead of leaving what the
    // caller passed in.
    std::vector<ArchiveEntry> table{ArchiveEntry{"stale", 1, 2}};
    MemoryArchive archive(std::string("Pandora.box\0", 12) + c.bytes);
    ASSERT_TRUE(CheckMagic(archive));
    DirectoryResult r = ReadDirectory(archive, table);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_TRUE(table.empty()) << c.what;  // nothing from an earlier read
  }
}

TEST(ReadDirectoryTest, TellsAReadErrorFromTheEndOfTheFile) {
  std::string bytes = Header(40) + Record("a", 40) + Record("b", 40);
  // Byte 20 lies inside the first record, bytes 16 to 31, so reading it fails; the expected status
  // is kReadFailed, not the kTruncated that a short file gives.
  MemoryArchive archive(bytes, /*fail_at=*/20);
  ASSERT_TRUE(CheckMagic(archive));
  std::vector<ArchiveEntry> table;
  EXPECT_EQ(ReadDirectory(archive, table).status, DirectoryStatus::kReadFailed);
}

}  // namespace
}  // namespace pbx
