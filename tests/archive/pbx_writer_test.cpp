#include "archive/pbx_writer.h"

#include <functional>

#include <gtest/gtest.h>

#include "archive/pbx_format.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/files.h"

namespace pbx {
namespace {

using test::ListDir;
using test::MakeDir;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(ArchiveHeadTest, LaysOutMagicOffsetsAndNames) {
  const std::vector<NewEntry> entries = {{"", "a.txt", 5}, {"", "\x95\x5C", 0},
                                         {"", "ABCDEFGH.TXT", 2}};
  EXPECT_EQ(ArchiveHead(entries),
            test::ArchiveBytes(64, {{"a.txt", 69}, {"\x95\x5C", 69}, {"ABCDEFGH.TXT", 71}}, ""));
  EXPECT_EQ(ArchiveHead({}), test::Header(16));
}

TEST(ArchiveHeadTest, RefusesWhatTheOffsetsCannotReach) {
  const NewEntry half_gib = {"", "x", int64_t{1} << 29};
  // 16 + 16 * 3 + 3 * 512 MiB fits below 2 GiB; a fourth does not.
  EXPECT_TRUE(ArchiveHead(std::vector<NewEntry>(3, half_gib)));
  EXPECT_FALSE(ArchiveHead(std::vector<NewEntry>(4, half_gib)));
  EXPECT_TRUE(ArchiveHead(std::vector<NewEntry>(kMaxEntries, {"", "x", 1})));
  EXPECT_FALSE(ArchiveHead(std::vector<NewEntry>(kMaxEntries + 1, {"", "x", 1})));
}

TEST(PlanEntryTest, NamesTheEntryAfterTheLastComponent) {
  TempDir tmp;
  MakeDir(tmp / "sub");
  for (const char* name :
       {"ok.bin", "表表表表表表", "表表表表表表表", "abcdefghi.txt", "😀"})
    WriteFile(tmp / "sub/" + name, "data");
  struct Case {
    std::string path;
    EntryProblem problem;
    std::string name;
  } cases[] = {
      {tmp / "sub/ok.bin", EntryProblem::kNone, "ok.bin"},
      {tmp / "sub/表表表表表表", EntryProblem::kNone, "\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C"},
      {tmp / "sub/表表表表表表表", EntryProblem::kNameTooLong, ""},
      {tmp / "sub/abcdefghi.txt", EntryProblem::kNameTooLong, ""},
      {tmp / "sub/😀", EntryProblem::kNotCp932, ""},
      {tmp / "sub/missing", EntryProblem::kCannotRead, ""},
      {tmp / "sub", EntryProblem::kCannotRead, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    NewEntry entry;
    EXPECT_EQ(PlanEntry(NativeDisk(), c.path, &entry), c.problem);
    if (c.problem == EntryProblem::kNone) {
      EXPECT_EQ(entry.name, c.name);
      EXPECT_EQ(entry.size, 4);
      EXPECT_EQ(entry.source, c.path);
    }
  }
}

std::vector<NewEntry> Plan(const TempDir& tmp, const std::vector<std::string>& names) {
  std::vector<NewEntry> entries;
  for (const std::string& name : names) {
    NewEntry entry;
    EXPECT_EQ(PlanEntry(NativeDisk(), tmp / name, &entry), EntryProblem::kNone) << name;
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
  const WriteResult r = WriteArchive(NativeDisk(), tmp / "new.pbx", entries, [] { return false; });
  EXPECT_EQ(r.status, WriteResult::kOk);
  EXPECT_EQ(ReadFile(tmp / "new.pbx"), test::MakeArchive({{"a.txt", "alpha"}, {"\x95\x5C", ""}}));
  EXPECT_EQ(ListDir(tmp.path()), (std::vector<std::string>{"a.txt", "new.pbx", "表"}));
}

TEST(WriteArchiveTest, AFailureLeavesTheOldArchiveAndNoTemporaryFile) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> after_planning;
    bool interrupt;
    WriteResult::Status status;
  } cases[] = {
      {"a file shrank", [](const TempDir& t) { WriteFile(t / "b.bin", "b"); }, false,
       WriteResult::kSourceChanged},
      {"a file vanished", [](const TempDir& t) { NativeDisk().RemoveFile(t / "b.bin"); },
       false, WriteResult::kCannotRead},
      {"interrupted", nullptr, true, WriteResult::kInterrupted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    WriteFile(tmp / "a.txt", "alpha");
    WriteFile(tmp / "b.bin", "bravo");
    WriteFile(tmp / "old.pbx", "old archive");
    const auto entries = Plan(tmp, {"a.txt", "b.bin"});
    if (c.after_planning) c.after_planning(tmp);
    const WriteResult r = WriteArchive(NativeDisk(), tmp / "old.pbx", entries,
                                       [&] { return c.interrupt; });
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(ReadFile(tmp / "old.pbx"), "old archive");
    for (const std::string& name : ListDir(tmp.path()))
      EXPECT_TRUE(name == "a.txt" || name == "b.bin" || name == "old.pbx") << name;
  }
}

}  // namespace
}  // namespace pbx
