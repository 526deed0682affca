// The Win32 file layer: the file search and its marks, devices, hard
// links, and the code page the tests run under.
#include <windows.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "archive/io/disk.h"
#include "tests/support/files.h"

namespace pbx {
namespace {

using test::MakeDir;
using test::ReadFile;
using test::TempDir;
using test::U8Path;
using test::U8String;
using test::WriteFile;

void Mark(const std::string& path, DWORD attributes) {
  ASSERT_TRUE(SetFileAttributesW(U8Path(path).c_str(), attributes)) << path;
}

// The suites run once per code page; the script says which one it set.
TEST(Win32Test, RunsUnderTheCodePageAskedFor) {
  const char* expected = std::getenv("PBX_EXPECT_CODE_PAGE");
  if (!expected) GTEST_SKIP() << "PBX_EXPECT_CODE_PAGE is not set";
  EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)));
}

TEST(Win32DiskTest, OutputDirExistsWeighsEachMatch) {
  TempDir tmp;
  MakeDir(tmp / "dir");
  MakeDir(tmp / "hidden_dir");
  Mark(tmp / "hidden_dir", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  WriteFile(tmp / "file", "x");
  WriteFile(tmp / "readonly", "x");
  Mark(tmp / "readonly", FILE_ATTRIBUTE_READONLY);
  WriteFile(tmp / "hidden_file", "x");
  Mark(tmp / "hidden_file", FILE_ATTRIBUTE_HIDDEN);
  WriteFile(tmp / "system_file", "x");
  Mark(tmp / "system_file", FILE_ATTRIBUTE_SYSTEM);
  MakeDir(tmp / "only");
  WriteFile(tmp / "only/h_file", "x");
  Mark(tmp / "only/h_file", FILE_ATTRIBUTE_HIDDEN);
  MakeDir(tmp / "both");
  WriteFile(tmp / "both/a_hidden", "x");
  Mark(tmp / "both/a_hidden", FILE_ATTRIBUTE_HIDDEN);
  MakeDir(tmp / "both/b_dir");
  const std::string win = U8String(U8Path(tmp.path()).make_preferred());
  struct Case {
    std::string text;
    bool exists;
  } cases[] = {
      {tmp / "dir", true},
      {tmp / "hidden_dir", true},  // a directory counts whatever its marks
      {tmp / "file", true},
      {tmp / "readonly", true},
      {tmp / "hidden_file", false},
      {tmp / "system_file", false},
      {tmp / "missing", false},
      {tmp / "di*", true},  // wildcards are the search's own
      {tmp / "d?r", true},
      {tmp / "only/h_*", false},  // the one match does not count
      {tmp / "both/*", true},     // passed over, then a directory
      {tmp / "dir/", true},       // an existing directory with a separator
      {win + "\\dir\\", true},
      {tmp / "file/", false},
      {tmp / "missing/", false},
      {"C:\\", true},  // a root
      {"", false},
  };
  Disk& disk = NativeDisk();
  Error error;
  for (const Case& c : cases) EXPECT_EQ(disk.OutputDirExists(c.text), c.exists) << c.text;
  // A hidden file does not count, and its name is still taken.
  EXPECT_FALSE(disk.CreateOutputDir(tmp / "hidden_file", &error));
}

TEST(Win32DiskTest, DevicesAreNoArchivesAndNoOutputFiles) {
  Disk& disk = NativeDisk();
  Error error;
  for (const char* device : {"NUL", "CON", "\\\\.\\NUL"})
    EXPECT_EQ(disk.OpenInput(device, &error), nullptr) << device;
  EXPECT_EQ(disk.CreateOutputFile("NUL", &error), nullptr);
}

TEST(Win32DiskTest, AHiddenOutputFileIsEmptiedLikeAnyOther) {
  TempDir tmp;
  WriteFile(tmp / "hidden", "old");
  Mark(tmp / "hidden", FILE_ATTRIBUTE_HIDDEN);
  Error error;
  auto out = NativeDisk().CreateOutputFile(tmp / "hidden", &error);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->Write("new", 3));
  EXPECT_TRUE(out->Close());
  EXPECT_EQ(ReadFile(tmp / "hidden"), "new");
}

TEST(Win32DiskTest, HardLinksLeadNowhereOutside) {
  TempDir tmp;
  MakeDir(tmp / "out");
  WriteFile(tmp / "archive", "keep me");
  WriteFile(tmp / "outside", "precious");
  ASSERT_TRUE(
      CreateHardLinkW(U8Path(tmp / "out/alias").c_str(), U8Path(tmp / "archive").c_str(), nullptr));
  ASSERT_TRUE(
      CreateHardLinkW(U8Path(tmp / "out/b").c_str(), U8Path(tmp / "outside").c_str(), nullptr));
  Disk& disk = NativeDisk();
  Error error;
  auto archive = disk.OpenInput(tmp / "archive", &error);
  ASSERT_NE(archive, nullptr);
  // The archive being read, under another name: refused.
  EXPECT_EQ(disk.CreateOutputFile(tmp / "out/alias", &error), nullptr);
  // Another file shared with a name outside: replaced by a file of its own.
  auto out = disk.CreateOutputFile(tmp / "out/b", &error);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->Write("entry", 5));
  EXPECT_TRUE(out->Close());
  EXPECT_EQ(ReadFile(tmp / "out/b"), "entry");
  EXPECT_EQ(ReadFile(tmp / "outside"), "precious");
  EXPECT_EQ(ReadFile(tmp / "archive"), "keep me");
}

}  // namespace
}  // namespace pbx
