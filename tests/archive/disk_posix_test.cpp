// The POSIX file layer: what POSIX has and Windows lacks (FIFOs, symbolic
// and hard links, names starting with "." as the hidden ones).
#include "archive/disk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace pbx {
namespace {

using test::MakeDir;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(PosixDiskTest, OutputDirExists) {
  TempDir tmp;
  MakeDir(tmp / "dir");
  MakeDir(tmp / ".hidden_dir");
  WriteFile(tmp / "file", "x");
  WriteFile(tmp / ".hidden_file", "x");
  ASSERT_EQ(::symlink("dir", (tmp / "link").c_str()), 0);
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0666), 0);
  struct Case {
    std::string text;
    bool exists;
  } cases[] = {
      {tmp / "dir", true},
      {tmp / "dir/", true},         // a final separator changes nothing
      {tmp / "dir//", true},
      {"/", true},                  // the root directory
      {tmp / ".hidden_dir", true},  // a hidden directory counts
      {tmp / "file", true},         // an ordinary file counts too
      {tmp / ".hidden_file", false},
      {tmp / "file/", false},
      {tmp / "link", true},
      {tmp / "fifo", false},        // nothing else counts
      {tmp / "missing", false},
      {tmp / "di*", false},         // no wildcards: "*" is a name character
      {tmp / "di?", false},
      {"", false},
  };
  Disk& disk = NativeDisk();
  Error error;
  for (const Case& c : cases) EXPECT_EQ(disk.OutputDirExists(c.text), c.exists) << c.text;

  MakeDir(tmp / "di*");
  EXPECT_TRUE(disk.OutputDirExists(tmp / "di*"));
}

TEST(PosixDiskTest, FifosAreRefusedWithoutHanging) {
  TempDir tmp;
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0666), 0);
  Disk& disk = NativeDisk();
  Error error;
  EXPECT_EQ(disk.OpenArchive(tmp / "fifo", &error), nullptr);
  EXPECT_EQ(disk.CreateOutputFile(tmp / "fifo", &error), nullptr);
}

TEST(PosixDiskTest, TheArchiveIsNotEmptiedThroughAHardLink) {
  TempDir tmp;
  WriteFile(tmp / "archive", "keep me");
  ASSERT_EQ(::link((tmp / "archive").c_str(), (tmp / "hardlink").c_str()), 0);
  Disk& disk = NativeDisk();
  Error error;
  auto archive = disk.OpenArchive(tmp / "archive", &error);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(disk.CreateOutputFile(tmp / "hardlink", &error), nullptr);
  EXPECT_EQ(ReadFile(tmp / "archive"), "keep me");
}

}  // namespace
}  // namespace pbx
