// A valid archive cut at every length from 0 to its full size, unpacked by
// the engine. Each cut must end in a refusal (no magic, or a directory cut short) or in a complete
// run whose files hold the bytes that remain and 0xFF for the bytes cut off; never a crash, never a
// file outside the output directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "archive/extract/extraction.h"
#include "archive/format/pbx_reader.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/files.h"
#include "tests/support/test_doubles.h"

namespace pbx::hostile {
namespace {

using test::Header;
using test::ListDir;
using test::Record;

struct Entry {
  std::string name;
  int32_t start, size;
};

struct SweptArchive {
  const char* what;
  std::string bytes;
  size_t directory_end;        // cuts below this leave the directory short
  std::vector<Entry> entries;  // in directory order, names distinct
};

std::vector<SweptArchive> Archives() {
  std::string data(40, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(0xA0 + i);
  std::vector<SweptArchive> archives;
  // Four records, data from 80: 5, 0, 40 and 3 bytes.
  archives.push_back(
      {"ordinary",
       test::MakeArchive(
           {{"first.txt", "hello"}, {"empty", ""}, {"second.bin", data}, {"ABCDEFGH.TXT", "end"}}),
       80,
       {{"first.txt", 80, 5}, {"empty", 85, 0}, {"second.bin", 85, 40}, {"ABCDEFGH.TXT", 125, 3}}});
  // FirstDataOffset 72 asks for four records where three fit: the fourth
  // is read from offsets 64 to 79, out of the first entry's data.
  archives.push_back({"last record inside the data",
                      Header(72) + Record("a", 76) + Record("b", 74) + Record("c", 90) + "dddd" +
                          "efgh" + "XXXX" + test::Int32LE(96) + "0123456789abcdef",
                      80,
                      {{"a", 72, 4}, {"b", 76, -2}, {"c", 74, 16}, {"ddddefghXXXX", 90, 6}}});
  return archives;
}

// The bytes an entry must hold when the archive ends at cut: the reader's
// for it from memory, where the run copied through the disk layer.
std::string Expected(const std::string& full, size_t cut, const Entry& e) {
  test::MemoryArchive archive(full.substr(0, cut));
  test::MemoryOutput out;
  CopyEntry(archive, {e.name, e.start, e.size}, out);
  return out.bytes;
}

TEST(TruncationSweepTest, EveryCutIsRefusedOrWritesExactSizes) {
  for (const SweptArchive& a : Archives()) {
    for (size_t cut = 0; cut <= a.bytes.size(); ++cut) {
      SCOPED_TRACE(std::string(a.what) + ", cut at " + std::to_string(cut));
      test::TempDir tmp;
      const std::string out = tmp / "game";
      test::WriteFile(tmp / "game.pbx", a.bytes.substr(0, cut));
      ExtractionSettings settings;
      settings.output_dir = [&] { return out; };
      test::RecordingObserver observer;
      const ExtractionOutcome outcome = Extract(NativeDisk(), tmp / "game.pbx", settings, observer);
      // Nothing beside the archive and the output directory.
      std::vector<std::string> top = ListDir(tmp.path());
      std::erase(top, "game");
      EXPECT_EQ(top, std::vector<std::string>{"game.pbx"});

      if (cut < a.directory_end) {
        // Without the magic, or with a directory cut short: refused
        // before the output directory is looked at.
        EXPECT_EQ(outcome, ExtractionOutcome::kNotArchive);
        EXPECT_EQ(observer.run_failures.size(), 1u);
        EXPECT_FALSE(test::Exists(out));
        continue;
      }
      ASSERT_EQ(outcome, ExtractionOutcome::kCompleted);
      EXPECT_TRUE(observer.run_failures.empty());
      EXPECT_TRUE(observer.entry_failures.empty());
      std::vector<std::string> names, missing;
      for (size_t i = 0; i < a.entries.size(); ++i) {
        const Entry& e = a.entries[i];
        names.push_back(e.name);
        const std::string written = test::ReadFile(out + "/" + e.name);
        EXPECT_EQ(written, Expected(a.bytes, cut, e)) << e.name;
        EXPECT_EQ(written.size(), static_cast<size_t>(std::max(e.size, 0)));
        // Every entry cut short was told of, with how much it lacks.
        const int64_t end = int64_t{e.start} + std::max(e.size, 0);
        if (e.size > 0 && end > static_cast<int64_t>(cut))
          missing.push_back(std::to_string(i + 1) + " " + e.name + " " +
                            std::to_string(end - std::max<int64_t>(e.start, cut)));
      }
      EXPECT_EQ(observer.missing_data, missing);
      std::sort(names.begin(), names.end());
      EXPECT_EQ(ListDir(out), names);
    }
  }
}

// An observer that cuts the archive to `cut` bytes once its directory is
// read, before any entry's bytes are: the file shrinks during the run.
class CuttingObserver : public test::RecordingObserver {
 public:
  CuttingObserver(std::string archive, int64_t cut) : archive_(std::move(archive)), cut_(cut) {}
  void DirectoryRead(const Directory& d) override {
    test::RecordingObserver::DirectoryRead(d);
    test::WriteFile(archive_, test::ReadFile(archive_).substr(0, static_cast<size_t>(cut_)));
  }

 private:
  std::string archive_;
  int64_t cut_;
};

// The archive's size is taken when it is opened: bytes that were there then
// and are gone when read are not the archive's missing bytes (written as
// 0xFF within the fill bound) but a file changed under the run, which ends
// it like a read error, with no fill written and no incomplete file left.
// Small entries are read from a block read ahead, large ones copied by the
// system, each way on one thread and on several.
TEST(TruncationSweepTest, AnArchiveCutDuringTheRunEndsItWithoutFill) {
  const std::string small(1000, 's'), large(200 << 10, 'L');
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  const std::string bytes =
      test::MakeArchive({{"a", small}, {"b", small}, {"c", large}, {"d", small}});
  const int64_t b_start = 80 + 1000, c_start = b_start + 1000;  // data from 80 on
  struct Case {
    const char* what;
    int64_t cut;
    int32_t failing;  // the entry that meets the cut
  } cases[] = {
      {"inside a small entry", b_start + 500, 2},
      {"at a large entry's start", c_start, 3},
      {"inside a large entry, page-aligned", c_start + (100 << 10), 3},
      {"inside a large entry, anywhere", c_start + (100 << 10) + 7, 3},
  };
  for (const Case& c : cases)
    for (const int jobs : {1, 4}) {
      SCOPED_TRACE(std::string(c.what) + ", jobs " + std::to_string(jobs));
      test::TempDir tmp;
      test::WriteFile(tmp / "game.pbx", bytes);
      ExtractionSettings settings;
      const std::string out = tmp / "game";
      settings.output_dir = [&] { return out; };
      settings.jobs = jobs;
      settings.max_fill = kUnlimitedFill;
      CuttingObserver observer(tmp / "game.pbx", c.cut);
      EXPECT_EQ(Extract(NativeDisk(), tmp / "game.pbx", settings, observer),
                ExtractionOutcome::kCannotRead);
      ASSERT_EQ(observer.entry_failures.size(), 1u);
      const auto& seen = observer.entry_failures[0];
      EXPECT_EQ(seen.number, c.failing);
      EXPECT_EQ(seen.failure.error.operation, Operation::kRead);
      EXPECT_EQ(seen.failure.error.cause, Cause::kSourceChanged);
      EXPECT_EQ(observer.tally.fill_bytes, 0);
      EXPECT_TRUE(observer.missing_data.empty());
      const std::vector<std::string> before(names.begin(), names.begin() + c.failing - 1);
      EXPECT_EQ(ListDir(out), before);
      for (const std::string& name : before)
        EXPECT_EQ(test::ReadFile(out + "/" + name), small) << name;
    }
}

}  // namespace
}  // namespace pbx::hostile
