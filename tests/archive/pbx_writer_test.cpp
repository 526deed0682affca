/*
 * Checks how archives are built. ArchiveHead lays out the magic, FirstDataOffset and the records
 * for planned entries. PlanEntry turns a file on disk into a NewEntry named after the path's last
 * component in CP932, and PlanUpdate merges new files into the entries of an old archive.
 * WriteArchive writes the head, then each entry's bytes, either from its source file or, for
 * entries made by KeptEntry, from the old archive. On a failure or an interruption it leaves the
 * old target as it was and no other file behind.
 */
#include "archive/format/pbx_writer.h"

#include <functional>

#include <gtest/gtest.h>

#include "archive/extract/paths.h"
#include "archive/format/pbx_format.h"
#include "archive/format/pbx_reader.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/files.h"
#include "catalog/system_text.h"

namespace pbx {
namespace {

using test::ListDir;
using test::MakeDir;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(ArchiveHeadTest, LaysOutMagicOffsetsAndNames) {
  const std::vector<NewEntry> entries = {
      {"", "a.txt", 5}, {"", "\x95\x5C", 0}, {"", "ABCDEFGH.TXT", 2}};
  // Three records put data at 16 + 3 * 16 = 64. Adding the sizes 5, 0 and 2 gives end offsets 69,
  // 69 and 71, and an empty list gives just a header with FirstDataOffset 16.
  EXPECT_EQ(ArchiveHead(entries),
            test::ArchiveBytes(64, {{"a.txt", 69}, {"\x95\x5C", 69}, {"ABCDEFGH.TXT", 71}}, ""));
  EXPECT_EQ(ArchiveHead({}), test::Header(16));
}

TEST(ArchiveHeadTest, RefusesWhatTheOffsetsCannotReach) {
  const NewEntry half_gib = {"", "x", int64_t{1} << 29};
  // 16 + 16 * 3 + 3 * 512 MiB fits below 2 GiB; a fourth does not.
  EXPECT_TRUE(ArchiveHead(std::vector<NewEntry>(3, half_gib)));
  // Four entries would end at 64 + 16 + 2147483648, past 2147483647, the largest value a 32-bit
  // offset holds.
  EXPECT_FALSE(ArchiveHead(std::vector<NewEntry>(4, half_gib)));
  // With 1-byte entries only the count decides: kMaxEntries is accepted and one more is refused.
  EXPECT_TRUE(ArchiveHead(std::vector<NewEntry>(kMaxEntries, {"", "x", 1})));
  EXPECT_FALSE(ArchiveHead(std::vector<NewEntry>(kMaxEntries + 1, {"", "x", 1})));
}

TEST(PlanEntryTest, NamesTheEntryAfterTheLastComponent) {
  TempDir tmp;
  MakeDir(tmp / "sub");
  for (const char* name : {"ok.bin", "表表表表表表", "表表表表表表表", "abcdefghi.txt", "😀"})
    WriteFile(tmp / "sub/" + name, "data");
  // operation kNone: planned; kOpen: cannot be read, the system says why.
  struct Case {
    std::string path;
    Operation operation;
    Cause cause;
    std::string name;
  } cases[] = {
      {tmp / "sub/ok.bin", Operation::kNone, Cause::kSystem, "ok.bin"},
      {tmp / "sub/表表表表表表", Operation::kNone, Cause::kSystem,
       "\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C"},
      {tmp / "sub/表表表表表表表", Operation::kName, Cause::kNameTooLong, ""},
      {tmp / "sub/abcdefghi.txt", Operation::kName, Cause::kNameTooLong, ""},
      {tmp / "sub/😀", Operation::kName, Cause::kNotInCodePage, ""},
      {tmp / "sub/missing", Operation::kOpen, Cause::kSystem, ""},
      {tmp / "sub", Operation::kOpen, Cause::kIsDirectory, ""},
  };
  // CP932 gives 表 two bytes, so six of them fill the 12-byte name field exactly while seven need
  // 14. abcdefghi.txt is 13 bytes, and the emoji has no CP932 form. A missing path and a directory
  // are both refused at kOpen, the directory with its own cause.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    NewEntry entry;
    Error error;
    EXPECT_EQ(PlanEntry(NativeDisk(), c.path, &entry, &error), c.operation == Operation::kNone);
    EXPECT_EQ(error.operation, c.operation);
    EXPECT_EQ(error.cause, c.cause);
    if (c.operation != Operation::kNone) {
      EXPECT_EQ(error.path, c.path);
    }
    if (c.operation == Operation::kNone) {
      EXPECT_EQ(entry.name, c.name);
      EXPECT_EQ(entry.size, 4);
      EXPECT_EQ(entry.source, c.path);
    }
  }
}

// Plans each named file in tmp in order. A failure shows up as a failed expectation, and the entry
// is still pushed, so the result keeps one element per name.
std::vector<NewEntry> Plan(const TempDir& tmp, const std::vector<std::string>& names) {
  std::vector<NewEntry> entries;
  for (const std::string& name : names) {
    NewEntry entry;
    Error error;
    EXPECT_TRUE(PlanEntry(NativeDisk(), tmp / name, &entry, &error)) << name;
    entries.push_back(entry);
  }
  return entries;
}

TEST(WriteArchiveTest, WritesTheArchiveAndReplacesAnOldOne) {
  TempDir tmp;
  WriteFile(tmp / "a.txt", "alpha");
  WriteFile(tmp / "表", "");
  WriteFile(tmp / "new.pbx", "an old file");
  const auto entries = Plan(tmp, {"a.txt", "表"});
  Error error;
  EXPECT_TRUE(WriteArchive(
      NativeDisk(), tmp / "new.pbx", entries, [] { return false; }, &error));
  EXPECT_EQ(ReadFile(tmp / "new.pbx"), test::MakeArchive({{"a.txt", "alpha"}, {"\x95\x5C", ""}}));
  // Only the two sources and the archive remain, so no temporary file is left over.
  EXPECT_EQ(ListDir(tmp.path()), (std::vector<std::string>{"a.txt", "new.pbx", "表"}));
}

TEST(WriteArchiveTest, AFailureLeavesTheOldArchiveAndNoTemporaryFile) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> after_planning;
    bool interrupt;
    Cause cause;
    const char* path;  // the file the failure is told of
  } cases[] = {
      {"a file shrank", [](const TempDir& t) { WriteFile(t / "b.bin", "b"); }, false,
       Cause::kSourceChanged, "b.bin"},
      {"a file vanished",
       [](const TempDir& t) {
         Error error;
         NativeDisk().RemoveFile(t / "b.bin", &error);
       },
       false, Cause::kSystem, "b.bin"},
      {"interrupted", nullptr, true, Cause::kInterrupted, "old.pbx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    WriteFile(tmp / "a.txt", "alpha");
    WriteFile(tmp / "b.bin", "bravo");
    WriteFile(tmp / "old.pbx", "old archive");
    const auto entries = Plan(tmp, {"a.txt", "b.bin"});
    // This runs after planning, so the write works from sizes that no longer hold: b.bin, planned
    // at 5 bytes, shrinks to 1 or is removed.
    if (c.after_planning) c.after_planning(tmp);
    Error error;
    EXPECT_FALSE(WriteArchive(
        NativeDisk(), tmp / "old.pbx", entries, [&] { return c.interrupt; }, &error));
    EXPECT_EQ(error.cause, c.cause);
    EXPECT_EQ(error.path, tmp / c.path);
    EXPECT_EQ(ReadFile(tmp / "old.pbx"), "old archive");
    for (const std::string& name : ListDir(tmp.path()))
      EXPECT_TRUE(name == "a.txt" || name == "b.bin" || name == "old.pbx") << name;
  }
}

// An archive opened from bytes, its directory read.
struct OldArchive {
  explicit OldArchive(const std::string& path)
      : file(OpenArchive(NativeDisk(), path, &dir, &failure)) {
    EXPECT_TRUE(file);
  }
  // failure and dir are declared before file, so they are built before file's initializer passes
  // their addresses to OpenArchive.
  ArchiveOpenFailure failure;
  Directory dir;
  std::unique_ptr<ArchiveFile> file;
};

TEST(PlanUpdateTest, ReplacesByNameKeepsTheRestAndAddsTheOthers) {
  TempDir tmp;
  // MakeArchive puts data at 16 + 4 * 16 = 80, so the entries start at 80, 81, 83 and 86.
  WriteFile(tmp / "old.pbx", test::MakeArchive({{"a", "1"}, {"b", "22"}, {"a", "333"}, {"c", ""}}));
  OldArchive old(tmp / "old.pbx");
  const std::vector<NewEntry> files = {{"x/new", "new", 1}, {"x/a", "a", 4}, {"x/z", "z", 0}};
  std::vector<size_t> added;
  const std::vector<NewEntry> entries = PlanUpdate(*old.file, old.dir, files, &added);
  std::vector<std::string> plan;
  for (const NewEntry& e : entries)
    plan.push_back(e.name +
                   (e.kept_from ? " kept " + std::to_string(e.kept.Start) : " " + e.source));
  // Both old entries named a are replaced by x/a in place, and b and c are kept from their old
  // starts. Files that replaced nothing follow in their given order.
  EXPECT_EQ(plan, (std::vector<std::string>{"a x/a", "b kept 81", "a x/a", "c kept 86", "new x/new",
                                            "z x/z"}));
  // added holds the indices into files of the appended entries, new and z; a replaced entries, so
  // it is not among them.
  EXPECT_EQ(added, (std::vector<size_t>{0, 2}));
}

// Kept entries come as the reader gives them, back to back or not, odd or
// not, between entries from files.
TEST(WriteArchiveTest, KeepsEntriesOfAnOldArchive) {
  TempDir tmp;
  // a, b, c back to back; d reaches 3 bytes past the end.
  WriteFile(tmp / "old.pbx",
            test::ArchiveBytes(80, {{"a", 81}, {"b", 83}, {"c", 86}, {"d", 90}}, "1223334"));
  // (80 - 8) / 16 = 4 records, and the data is bytes 80 to 86. d runs from 86 to 90, so it has one
  // stored byte and three missing ones, written as 0xFF.
  WriteFile(tmp / "f", "file");
  OldArchive old(tmp / "old.pbx");
  std::vector<NewEntry> entries;
  for (const ArchiveEntry& e : old.dir.entries) entries.push_back(KeptEntry(*old.file, e));
  entries.insert(entries.begin() + 1, Plan(tmp, {"f"}).front());
  Error error;
  ASSERT_TRUE(WriteArchive(
      NativeDisk(), tmp / "new.pbx", entries, [] { return false; }, &error))
      << "cause " << static_cast<int>(error.cause) << ": " << SystemErrorText(error.code);
  EXPECT_EQ(ReadFile(tmp / "new.pbx"),
            test::MakeArchive(
                {{"a", "1"}, {"f", "file"}, {"b", "22"}, {"c", "333"}, {"d", "4\xFF\xFF\xFF"}}));
}

TEST(WriteArchiveTest, AnOldArchiveThatShrankIsTold) {
  TempDir tmp;
  const std::string bytes = test::MakeArchive({{"a", "1"}, {"b", std::string(1000, 'b')}});
  WriteFile(tmp / "old.pbx", bytes);
  OldArchive old(tmp / "old.pbx");
  std::vector<NewEntry> entries;
  for (const ArchiveEntry& e : old.dir.entries) entries.push_back(KeptEntry(*old.file, e));
  // The old archive, which is also the target, is cut to 100 bytes after its entries were planned.
  WriteFile(tmp / "old.pbx", bytes.substr(0, 100));
  Error error;
  EXPECT_FALSE(WriteArchive(
      NativeDisk(), tmp / "old.pbx", entries, [] { return false; }, &error));
  // Bytes of a kept entry that were there at planning and are gone now are a failure, unlike the
  // 0xFF fill for bytes the old archive never had.
  EXPECT_EQ(error.cause, Cause::kSourceChanged);
  EXPECT_EQ(error.path, tmp / "old.pbx");
  EXPECT_EQ(ListDir(tmp.path()), (std::vector<std::string>{"old.pbx"}));
}

}  // namespace
}  // namespace pbx
