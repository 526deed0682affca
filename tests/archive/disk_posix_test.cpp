// The POSIX file layer: what POSIX has and Windows lacks (FIFOs, symbolic
// and hard links, names starting with "." as the hidden ones).
#include "archive/io/disk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "catalog/system_text.h"

namespace pbx {
namespace {

using test::Exists;
using test::ListDir;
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
      {tmp / "dir", true},           {tmp / "dir/", true},  // a final separator changes nothing
      {tmp / "dir//", true},         {"/", true},           // the root directory
      {tmp / ".hidden_dir", true},                          // a hidden directory counts
      {tmp / "file", true},                                 // an ordinary file counts too
      {tmp / ".hidden_file", false}, {tmp / "file/", false},
      {tmp / "link", true},          {tmp / "fifo", false},  // nothing else counts
      {tmp / "missing", false},      {tmp / "di*", false},  // no wildcards: "*" is a name character
      {tmp / "di?", false},          {"", false},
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
  EXPECT_EQ(disk.OpenInput(tmp / "fifo", &error), nullptr);
  EXPECT_EQ(disk.CreateOutputFile(tmp / "fifo", &error), nullptr);
}

TEST(PosixDiskTest, TheArchiveIsNotEmptiedThroughAHardLink) {
  TempDir tmp;
  WriteFile(tmp / "archive", "keep me");
  ASSERT_EQ(::link((tmp / "archive").c_str(), (tmp / "hardlink").c_str()), 0);
  Disk& disk = NativeDisk();
  Error error;
  auto archive = disk.OpenInput(tmp / "archive", &error);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(disk.CreateOutputFile(tmp / "hardlink", &error), nullptr);
  EXPECT_EQ(ReadFile(tmp / "archive"), "keep me");
}

bool IsOrdinaryFileOfOneName(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// An output file's name, with whatever may have it already. An exclusive
// create makes the file when nothing does; everything else is looked at
// and replaced, emptied or refused, and nothing outside the folder changes.
TEST(PosixDiskTest, CreateOutputFileTakesOrRefusesWhatHasTheName) {
  struct Case {
    const char* what;
    std::function<int(const TempDir&)> place;  // puts something at out/f; 0 on success
    bool made;                                 // else refused
  } cases[] = {
      {"nothing", [](const TempDir&) { return 0; }, true},
      {"an ordinary file",
       [](const TempDir& t) { return WriteFile(t / "out/f", "old contents"), 0; }, true},
      {"a symbolic link to a file outside",
       [](const TempDir& t) { return ::symlink((t / "outside").c_str(), (t / "out/f").c_str()); },
       true},
      {"a symbolic link to the open archive",
       [](const TempDir& t) { return ::symlink("../archive", (t / "out/f").c_str()); }, true},
      {"a symbolic link to a folder",
       [](const TempDir& t) { return ::symlink((t / "outdir").c_str(), (t / "out/f").c_str()); },
       true},
      {"a dangling symbolic link",
       [](const TempDir& t) { return ::symlink((t / "missing/f").c_str(), (t / "out/f").c_str()); },
       true},
      {"a hard link to a file outside",
       [](const TempDir& t) { return ::link((t / "outside").c_str(), (t / "out/f").c_str()); },
       true},
      {"a hard link to the open archive",
       [](const TempDir& t) { return ::link((t / "archive").c_str(), (t / "out/f").c_str()); },
       false},
      {"a folder", [](const TempDir& t) { return ::mkdir((t / "out/f").c_str(), 0777); }, false},
      {"a FIFO", [](const TempDir& t) { return ::mkfifo((t / "out/f").c_str(), 0666); }, false},
  };
  // The same through the disk holding the output folder, which makes new
  // files by their names and leaves the rest to the disk.
  for (const bool held : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (held ? ", folder held" : ""));
      TempDir tmp;
      WriteFile(tmp / "archive", "keep me");
      WriteFile(tmp / "outside", "precious");
      MakeDir(tmp / "outdir");
      MakeDir(tmp / "out");
      std::unique_ptr<Disk> holding = held ? NativeDisk().HoldingFolder(tmp / "out") : nullptr;
      ASSERT_EQ(holding != nullptr, held);
      Disk& disk = held ? *holding : NativeDisk();
      Error error;
      auto archive = disk.OpenInput(tmp / "archive", &error);
      ASSERT_NE(archive, nullptr);
      ASSERT_EQ(c.place(tmp), 0);
      auto out = disk.CreateOutputFile(tmp / "out/f", &error);
      if (c.made) {
        ASSERT_NE(out, nullptr) << SystemErrorText(error.code);
        EXPECT_TRUE(out->Write("entry", 5));
        EXPECT_TRUE(out->Close());
        EXPECT_TRUE(IsOrdinaryFileOfOneName(tmp / "out/f"));
        EXPECT_EQ(ReadFile(tmp / "out/f"), "entry");
      } else {
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(error.operation, Operation::kCreate);
      }
      EXPECT_EQ(ReadFile(tmp / "archive"), "keep me");
      EXPECT_EQ(ReadFile(tmp / "outside"), "precious");
      EXPECT_EQ(ListDir(tmp / "outdir"), std::vector<std::string>{});
      EXPECT_FALSE(Exists(tmp / "missing"));
    }
}

// Held open, the folder is the one the run began with, wherever it goes;
// paths elsewhere go by their paths.
TEST(PosixDiskTest, AHeldFolderKeepsReceivingItsFiles) {
  TempDir tmp;
  MakeDir(tmp / "out");
  MakeDir(tmp / "other");
  EXPECT_EQ(NativeDisk().HoldingFolder(tmp / "missing"), nullptr);
  std::unique_ptr<Disk> disk = NativeDisk().HoldingFolder(tmp / "out");
  ASSERT_NE(disk, nullptr);
  const auto make = [&](const std::string& path, const std::string& bytes) {
    Error error;
    std::unique_ptr<OutputFile> out = disk->CreateNewFile(path, &error);
    return out && out->Write(bytes.data(), bytes.size()) && out->Close();
  };
  ASSERT_EQ(::rename((tmp / "out").c_str(), (tmp / "moved").c_str()), 0);
  EXPECT_TRUE(make(tmp / "out/a", "in the folder held"));
  EXPECT_TRUE(make(tmp / "other/b", "elsewhere"));
  EXPECT_FALSE(make(tmp / "out/sub/c", "below the folder: goes by its path, which is gone"));
  EXPECT_EQ(ReadFile(tmp / "moved/a"), "in the folder held");
  EXPECT_EQ(ReadFile(tmp / "other/b"), "elsewhere");
  Error error;
  EXPECT_FALSE(disk->CreateNewFile(tmp / "out/a", &error));
  EXPECT_TRUE(AlreadyExists(error));
  EXPECT_EQ(error.path, tmp / "out/a");  // messages name the path, as ever
  EXPECT_TRUE(disk->RemoveFile(tmp / "out/a", &error));
  EXPECT_FALSE(Exists(tmp / "moved/a"));
  EXPECT_FALSE(disk->RemoveFile(tmp / "out/a", &error));
  EXPECT_EQ(error.operation, Operation::kRemove);
}

}  // namespace
}  // namespace pbx
