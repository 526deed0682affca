// The file-system layer, what both platforms' layers must do alike.
#include "archive/disk.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace pbx {
namespace {

using test::Exists;
using test::MakeDir;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(DiskTest, CreateOutputDirMakesTheLastComponentOnly) {
  TempDir tmp;
  WriteFile(tmp / "file", "x");
  Disk& disk = NativeDisk();
  Error error;
  EXPECT_TRUE(disk.CreateOutputDir(tmp / "new", &error));
  EXPECT_TRUE(disk.OutputDirExists(tmp / "new"));
  const std::string refused[] = {
      tmp / "new",   // exists already
      tmp / "file",  // a file has the name
      tmp / "a/b",   // a directory on the way is missing
      "",
  };
  for (const std::string& text : refused) EXPECT_FALSE(disk.CreateOutputDir(text, &error)) << text;
  EXPECT_FALSE(Exists(tmp / "a"));
}

TEST(DiskTest, OpenArchiveRefusesWhatCannotBeRead) {
  TempDir tmp;
  WriteFile(tmp / "file", "bytes");
  Disk& disk = NativeDisk();
  Error error;
  auto file = disk.OpenArchive(tmp / "file", &error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size(), 5);
  EXPECT_EQ(disk.OpenArchive(tmp.path(), &error), nullptr);
  EXPECT_EQ(disk.OpenArchive(tmp / "missing", &error), nullptr);
  EXPECT_EQ(disk.OpenArchive("", &error), nullptr);
}

TEST(DiskTest, CopyRangeStopsAtTheEndOfTheArchive) {
  TempDir tmp;
  WriteFile(tmp / "archive", "0123456789");
  Disk& disk = NativeDisk();
  Error error;
  auto archive = disk.OpenArchive(tmp / "archive", &error);
  ASSERT_NE(archive, nullptr);
  struct Case {
    int64_t offset, size;
    int64_t copied;
    std::string bytes;
  } cases[] = {{2, 3, 3, "234"}, {8, 5, 2, "89"}, {10, 4, 0, ""}, {50, 4, 0, ""}};
  for (const Case& c : cases) {
    auto out = disk.CreateOutputFile(tmp / "out", &error);
    ASSERT_NE(out, nullptr);
    const CopyResult copy = CopyRange(*archive, c.offset, c.size, *out);
    EXPECT_EQ(copy.status, CopyResult::kOk);
    EXPECT_EQ(copy.copied, c.copied);
    EXPECT_TRUE(out->Close());
    EXPECT_EQ(ReadFile(tmp / "out"), c.bytes);
  }
  // Copies leave the sequential position alone.
  char head[4];
  ASSERT_EQ(archive->Read(head, 4), 4u);
  EXPECT_EQ(std::string(head, 4), "0123");
  EXPECT_TRUE(archive->Close());
}

TEST(DiskTest, CreateOutputFileEmptiesOrdinaryFilesOnly) {
  TempDir tmp;
  WriteFile(tmp / "archive", "keep me");
  WriteFile(tmp / "old", "old contents");
  MakeDir(tmp / "dir");
  Disk& disk = NativeDisk();
  Error error;
  auto archive = disk.OpenArchive(tmp / "archive", &error);
  ASSERT_NE(archive, nullptr);

  auto old = disk.CreateOutputFile(tmp / "old", &error);
  ASSERT_NE(old, nullptr);
  EXPECT_TRUE(old->Close());
  EXPECT_EQ(ReadFile(tmp / "old"), "");  // emptied

  EXPECT_EQ(disk.CreateOutputFile(tmp / "dir", &error), nullptr);
  // The archive being read is never emptied.
  EXPECT_EQ(disk.CreateOutputFile(tmp / "archive", &error), nullptr);
  EXPECT_EQ(ReadFile(tmp / "archive"), "keep me");
  EXPECT_TRUE(archive->Close());
  EXPECT_NE(disk.CreateOutputFile(tmp / "archive", &error), nullptr);  // closed now
}

TEST(DiskTest, NewFilesAndReplacing) {
  TempDir tmp;
  WriteFile(tmp / "taken", "old");
  Disk& disk = NativeDisk();
  Error error;
  EXPECT_EQ(disk.CreateNewFile(tmp / "taken", &error), nullptr);
  auto made = disk.CreateNewFile(tmp / "new", &error);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->Write("fresh", 5));
  EXPECT_TRUE(made->Sync());
  EXPECT_TRUE(made->Close());
  EXPECT_TRUE(disk.ReplaceFile(tmp / "new", tmp / "taken", &error));
  EXPECT_EQ(ReadFile(tmp / "taken"), "fresh");
  EXPECT_FALSE(Exists(tmp / "new"));
  disk.RemoveFile(tmp / "taken", &error);
  EXPECT_FALSE(Exists(tmp / "taken"));
}

}  // namespace
}  // namespace pbx
