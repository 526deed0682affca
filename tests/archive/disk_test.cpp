// The file-system layer, what both platforms' layers must do alike.
#include "archive/io/disk.h"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "archive/io/error.h"
#include "archive/extract/paths.h"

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

TEST(DiskTest, OpenInputRefusesWhatCannotBeRead) {
  TempDir tmp;
  WriteFile(tmp / "file", "bytes");
  Disk& disk = NativeDisk();
  Error error;
  auto file = disk.OpenInput(tmp / "file", &error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size(), 5);
  EXPECT_EQ(disk.OpenInput(tmp.path(), &error), nullptr);
  EXPECT_EQ(disk.OpenInput(tmp / "missing", &error), nullptr);
  EXPECT_EQ(disk.OpenInput("", &error), nullptr);
}

// A folder is told from a file, a missing name and an empty text, by the
// native disk and by the default a disk that opens files falls back on.
TEST(DiskTest, IsFolderOnlyForAFolder) {
  TempDir tmp;
  WriteFile(tmp / "file", "x");
  MakeDir(tmp / "dir");
  // The native disk with Disk's own IsFolder.
  class DefaultIsFolder : public Disk {
   public:
    std::unique_ptr<ArchiveFile> OpenInput(const std::string& p, Error* e) override {
      return NativeDisk().OpenInput(p, e);
    }
    bool OutputDirExists(const std::string& p) override { return NativeDisk().OutputDirExists(p); }
    bool CreateOutputDir(const std::string&, Error*) override { return false; }
    std::unique_ptr<OutputFile> CreateOutputFile(const std::string&, Error*) override {
      return nullptr;
    }
    std::unique_ptr<OutputFile> CreateNewFile(const std::string&, Error*) override {
      return nullptr;
    }
    bool ReplaceFile(const std::string&, const std::string&, Error*) override { return false; }
    bool RemoveFile(const std::string&, Error*) override { return false; }
    bool Exists(const std::string& p) override { return NativeDisk().Exists(p); }
  } fallback;
  const struct {
    std::string path;
    bool folder;
  } cases[] = {{tmp / "dir", true}, {tmp / "file", false}, {tmp / "missing", false}, {"", false}};
  for (Disk* disk : {&NativeDisk(), static_cast<Disk*>(&fallback)})
    for (const auto& c : cases) EXPECT_EQ(disk->IsFolder(c.path), c.folder) << c.path;
}

// Every refusal says which operation failed, on which path, and why.
TEST(DiskTest, RefusalsCarryTheirCause) {
  TempDir tmp;
  WriteFile(tmp / "file", "x");
  MakeDir(tmp / "dir");
  Disk& disk = NativeDisk();
  Error open_error;
  auto archive = disk.OpenInput(tmp / "file", &open_error);
  ASSERT_NE(archive, nullptr);
  const bool windows = kNativePathStyle == PathStyle::kWindows;
  struct Case {
    const char* what;
    std::function<bool(Error*)> call;  // true when it succeeded
    Operation operation;
    std::string path;
    Cause cause;  // kSystem: the system's code, which must be there
  } cases[] = {
      {"open a missing file", [&](Error* e) { return disk.OpenInput(tmp / "no", e) != nullptr; },
       Operation::kOpen, tmp / "no", Cause::kSystem},
      // The same cause on both systems, where Windows only says "access is
      // denied".
      {"open a folder", [&](Error* e) { return disk.OpenInput(tmp / "dir", e) != nullptr; },
       Operation::kOpen, tmp / "dir", Cause::kIsDirectory},
      {"make a folder that is there",
       [&](Error* e) { return disk.CreateOutputDir(tmp / "dir", e); }, Operation::kCreateDir,
       tmp / "dir", Cause::kSystem},
      {"make a folder in a missing one",
       [&](Error* e) { return disk.CreateOutputDir(tmp / "a/b", e); }, Operation::kCreateDir,
       tmp / "a/b", Cause::kSystem},
      {"write over a folder",
       [&](Error* e) { return disk.CreateOutputFile(tmp / "dir", e) != nullptr; },
       Operation::kCreate, tmp / "dir", windows ? Cause::kIsDirectory : Cause::kSystem},
      {"write over the open archive",
       [&](Error* e) { return disk.CreateOutputFile(tmp / "file", e) != nullptr; },
       Operation::kCreate, tmp / "file", Cause::kIsOpenArchive},
      {"make a new file that is there",
       [&](Error* e) { return disk.CreateNewFile(tmp / "file", e) != nullptr; }, Operation::kCreate,
       tmp / "file", Cause::kSystem},
      {"replace from a missing file",
       [&](Error* e) { return disk.ReplaceFile(tmp / "no", tmp / "to", e); }, Operation::kReplace,
       tmp / "to", Cause::kSystem},
      {"remove a missing file", [&](Error* e) { return disk.RemoveFile(tmp / "no", e); },
       Operation::kRemove, tmp / "no", Cause::kSystem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Error error;
    EXPECT_FALSE(c.call(&error));
    EXPECT_EQ(error.operation, c.operation);
    EXPECT_EQ(error.path, c.path);
    EXPECT_EQ(error.cause, c.cause);
    if (c.cause == Cause::kSystem) {
      EXPECT_NE(error.code, 0);
    }
  }
  EXPECT_EQ(ReadFile(tmp / "file"), "x");
}

TEST(DiskTest, AFileClosedTwiceSaysSo) {
  TempDir tmp;
  Error error;
  auto out = NativeDisk().CreateOutputFile(tmp / "out", &error);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->Close());
  EXPECT_FALSE(out->Close());
  EXPECT_EQ(out->error().operation, Operation::kClose);
  EXPECT_EQ(out->error().path, tmp / "out");
  EXPECT_FALSE(out->Write("x", 1));
  EXPECT_EQ(out->error().operation, Operation::kClose) << "the first failure stays";
}

TEST(DiskTest, CopyRangeStopsAtTheEndOfTheArchive) {
  TempDir tmp;
  WriteFile(tmp / "archive", "0123456789");
  Disk& disk = NativeDisk();
  Error error;
  auto archive = disk.OpenInput(tmp / "archive", &error);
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
  auto archive = disk.OpenInput(tmp / "archive", &error);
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

// The same archive open twice is protected until both are closed.
TEST(DiskTest, AnArchiveOpenTwiceIsKeptUntilBothAreClosed) {
  TempDir tmp;
  WriteFile(tmp / "archive", "keep me");
  Disk& disk = NativeDisk();
  Error error;
  auto first = disk.OpenInput(tmp / "archive", &error);
  auto second = disk.OpenInput(tmp / "archive", &error);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first->Close());
  EXPECT_EQ(disk.CreateOutputFile(tmp / "archive", &error), nullptr);
  EXPECT_EQ(error.cause, Cause::kIsOpenArchive);
  second.reset();  // closed by its end
  EXPECT_NE(disk.CreateOutputFile(tmp / "archive", &error), nullptr);
}

// A caller that must not replace a file (extract -k) takes CreateNewFile's
// "already exists" for its answer, and any other refusal for a failure.
TEST(DiskTest, AlreadyExistsTellsATakenNameFromOtherRefusals) {
  TempDir tmp;
  WriteFile(tmp / "file", "x");
  Disk& disk = NativeDisk();
  struct Case {
    std::string path;
    bool taken;
  } cases[] = {
      {tmp / "file", true},
      {tmp / "missing/file", false},  // the folder is missing
      {"", false},
  };
  for (const Case& c : cases) {
    Error error;
    EXPECT_EQ(disk.CreateNewFile(c.path, &error), nullptr) << c.path;
    EXPECT_EQ(AlreadyExists(error), c.taken) << c.path;
  }
  EXPECT_FALSE(AlreadyExists(OwnError(Operation::kCreate, tmp / "file", Cause::kIsOpenArchive)));
  EXPECT_FALSE(AlreadyExists(Error{}));
  EXPECT_EQ(ReadFile(tmp / "file"), "x");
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

// What a program about to end at once removes: the files being written
// under their names, made either way, the folder held or not; not a file
// closed already, and not one that another writer has put under the name
// since (POSIX: Windows keeps the name of a file removed while open).
TEST(DiskTest, RemoveFilesInFlightRemovesOnlyTheFilesBeingWritten) {
  TempDir tmp;
  Disk& disk = NativeDisk();
  const std::unique_ptr<Disk> held = disk.HoldingFolder(tmp.path());
  Disk& folder = held ? *held : disk;
  Error error;
  WriteFile(tmp / "old", "old");
  auto replaced = folder.CreateOutputFile(tmp / "old", &error);
  auto made = folder.CreateNewFile(tmp / "new", &error);
  auto elsewhere = disk.CreateOutputFile(tmp / "plain", &error);
  auto closed = disk.CreateOutputFile(tmp / "closed", &error);
  ASSERT_TRUE(replaced && made && elsewhere && closed);
  for (OutputFile* file : {replaced.get(), made.get(), elsewhere.get(), closed.get()})
    EXPECT_TRUE(file->Write("partial", 7));
  EXPECT_TRUE(closed->Close());
#ifndef _WIN32
  auto taken = disk.CreateOutputFile(tmp / "taken", &error);
  ASSERT_TRUE(taken);
  ASSERT_TRUE(disk.RemoveFile(tmp / "taken", &error));
  WriteFile(tmp / "taken", "another's");
  EXPECT_FALSE(taken->StillUnderItsName());
  EXPECT_TRUE(made->StillUnderItsName());
#endif
  RemoveFilesInFlight();
  // On Windows each goes as it is closed.
  for (OutputFile* file : {replaced.get(), made.get(), elsewhere.get()}) file->Close();
  EXPECT_FALSE(Exists(tmp / "old"));
  EXPECT_FALSE(Exists(tmp / "new"));
  EXPECT_FALSE(Exists(tmp / "plain"));
  EXPECT_EQ(ReadFile(tmp / "closed"), "partial");
#ifndef _WIN32
  taken->Close();
  EXPECT_EQ(ReadFile(tmp / "taken"), "another's");
#endif
}

// A duplicate, for another thread, reads the same file with a state of its
// own: a failure of the handle it came from is not its failure. As long as
// it is open, the file counts as an archive being read.
TEST(DiskTest, ADuplicateReadsTheSameFileOnItsOwn) {
  TempDir tmp;
  WriteFile(tmp / "archive", "0123456789");
  Disk& disk = NativeDisk();
  Error error;
  auto archive = disk.OpenInput(tmp / "archive", &error);
  ASSERT_NE(archive, nullptr);
  auto duplicate = archive->Duplicate();
  ASSERT_NE(duplicate, nullptr);
  EXPECT_TRUE(archive->Close());
  char bytes[4] = {};
  EXPECT_EQ(archive->ReadAt(bytes, 4, 6), -1);
  EXPECT_TRUE(archive->Failed());
  EXPECT_EQ(duplicate->ReadAt(bytes, 4, 6), 4);
  EXPECT_EQ(std::string(bytes, 4), "6789");
  EXPECT_FALSE(duplicate->Failed());
  EXPECT_EQ(duplicate->Size(), 10);
  EXPECT_EQ(duplicate->path(), tmp / "archive");
  EXPECT_EQ(disk.CreateOutputFile(tmp / "archive", &error), nullptr);
  EXPECT_EQ(ReadFile(tmp / "archive"), "0123456789");
  EXPECT_TRUE(duplicate->Close());
}

}  // namespace
}  // namespace pbx
