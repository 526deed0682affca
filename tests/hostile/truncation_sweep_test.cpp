// A valid archive cut at every length from 0 to its full size, unpacked by
// the engine. Each cut must end in a refusal (no magic, or a directory cut short) or in a complete
// run whose files hold the bytes that remain and 0xFF for the bytes cut off; never a crash, never a
// file outside the output directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/extraction.h"
#include "archive/pbx_reader.h"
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

}  // namespace
}  // namespace pbx::hostile
