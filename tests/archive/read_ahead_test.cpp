#include "archive/io/read_ahead.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>

#include <string>
#include <vector>

#include "tests/support/test_doubles.h"

namespace pbx {
namespace {

using test::MemoryArchive;

constexpr int64_t kBlock = ReadAheadFile::kBlockSize;

std::string Pattern(int64_t size) {
  std::string bytes(static_cast<size_t>(size), '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

struct Read {
  int64_t offset;
  size_t n;
  int64_t expected;  // bytes given, or -1 for a failure
};

struct ReadAheadCase {
  const char* what;
  int64_t size;
  int64_t fail_at;
  std::vector<Read> reads;
};

class ReadAheadTest : public testing::TestWithParam<ReadAheadCase> {};

// Every read gives what the archive itself gives, byte for byte, and a
// failure belongs to the read whose own bytes cannot be read.
TEST_P(ReadAheadTest, GivesWhatTheArchiveGives) {
  const ReadAheadCase& c = GetParam();
  const std::string bytes = Pattern(c.size);
  MemoryArchive archive(bytes, c.fail_at);
  ReadAheadFile file(archive);
  for (const Read& read : c.reads) {
    std::string got(read.n, '\0');
    const int64_t r = file.ReadAt(got.data(), read.n, read.offset);
    ASSERT_EQ(r, read.expected) << c.what << " at " << read.offset;
    if (r < 0) {
      EXPECT_EQ(file.error().code, EIO) << c.what;
      EXPECT_EQ(file.error().path, archive.path()) << c.what;
      continue;
    }
    EXPECT_EQ(got.substr(0, static_cast<size_t>(r)),
              bytes.substr(static_cast<size_t>(read.offset), static_cast<size_t>(r)))
        << c.what << " at " << read.offset;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ReadAheadTest,
    testing::Values(
        ReadAheadCase{"across the block's end",
                      3 * kBlock,
                      -1,
                      {{0, 100, 100}, {kBlock - 50, 100, 100}, {kBlock + 60, 4000, 4000}}},
        ReadAheadCase{"backwards", 3 * kBlock, -1, {{kBlock, 10, 10}, {5, 10, 10}}},
        ReadAheadCase{"at the end of the file", 1000, -1, {{900, 200, 100}, {1000, 10, 0}}},
        ReadAheadCase{"a large range", 3 * kBlock, -1, {{10, 2 * kBlock, 2 * kBlock}}},
        // The block would reach the failing place: the reads before it
        // still succeed, and the one that needs it fails, then every later one.
        ReadAheadCase{
            "a failure ahead",
            3 * kBlock,
            5000,
            {{0, 1000, 1000}, {1000, 3000, 3000}, {4000, 2000, 1000}, {6000, 10, -1}, {0, 10, -1}}},
        ReadAheadCase{"a failure from the start", 100, 0, {{0, 10, -1}}}),
    [](const testing::TestParamInfo<ReadAheadCase>& info) {
      std::string name = info.param.what;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// Small ranges are written to the file straight from the block; those it
// cannot hold go the reading way, which tells why.
TEST(ReadAheadTest, CopiesGiveWhatTheArchiveGives) {
  struct Case {
    const char* what;
    int64_t fail_at;
    int64_t offset, size;
    CopyResult::Status status;
    int64_t copied;
  } cases[] = {
      {"within the block", -1, 100, 3000, CopyResult::kOk, 3000},
      {"across the block's end", -1, kBlock - 50, 3000, CopyResult::kOk, 3000},
      {"past the end of the file", -1, 3 * kBlock - 100, 3000, CopyResult::kOk, 100},
      {"a large range", -1, 10, kBlock + 10, CopyResult::kOk, kBlock + 10},
      {"up to a failure", 5000, 4000, 2000, CopyResult::kReadFailed, 1000},
  };
  const std::string bytes = Pattern(3 * kBlock);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryArchive archive(bytes, c.fail_at);
    ReadAheadFile file(archive);
    test::MemoryOutput out;
    const CopyResult result = CopyRange(file, c.offset, c.size, out);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.copied, c.copied);
    EXPECT_EQ(out.bytes,
              bytes.substr(static_cast<size_t>(c.offset), static_cast<size_t>(c.copied)));
  }
}

// The point of it: small entries back to back cost a read per block, not
// one each.
TEST(ReadAheadTest, ReadsSmallEntriesABlockAtATime) {
  const int64_t entry = 2500, entries = 200;
  MemoryArchive archive(Pattern(entry * entries));
  ReadAheadFile file(archive);
  std::string got(static_cast<size_t>(entry), '\0');
  for (int64_t i = 0; i < entries; ++i)
    ASSERT_EQ(file.ReadAt(got.data(), got.size(), i * entry), entry);
  EXPECT_LE(archive.prefetches, entry * entries / (kBlock - entry) + 1);
}

}  // namespace
}  // namespace pbx
