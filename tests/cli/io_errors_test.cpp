// A disk that fails while an entry is copied, on either side: the archive's
// or the output's. Each copy method (the kernel's copy where the entry
// lies page-aligned, a pipe where it does not, a buffer for the rest) must
// blame the side that failed: "ファイルが読めません" for the archive,
// "ファイルが書けないよ" for the output. The failures are injected into
// pbx's system calls by a library loaded with LD_PRELOAD, which also logs
// the calls that a test wants to see used or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/cli/pbx_runner.h"

namespace pbx::test {
namespace {

// A small entry, then one of 2 MiB (more than one pipe's worth) whose data
// begin at offset 4096 (page-aligned) or 4100 (not).
constexpr int32_t kBig = 2 << 20;
std::string Archive(int32_t big_start) {
  return ArchiveBytes(48, {{"small", big_start}, {"big", big_start + kBig}},
                      std::string(big_start - 48, 's') + std::string(kBig, 'b'));
}

TEST(IoErrors, EachSideIsBlamedForItsOwnFailure) {
  struct Case {
    const char* what;
    int32_t big_start;
    bool output_fails;  // else the archive's reads of big's data fail
  } cases[] = {
      {"output fails, aligned entry", 4096, true},
      {"output fails, unaligned entry", 4100, true},
      {"archive fails, aligned entry", 4096, false},
      {"archive fails, unaligned entry", 4100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "t.pbx", Archive(c.big_start));
    RunOptions options;
    options.env = {"LD_PRELOAD=" PBX_IO_FAULTS, "ASAN_OPTIONS=verify_asan_link_order=0"};
    if (c.output_fails) {
      options.env.push_back("PBX_FAIL_WRITES_TO=" + dir / "out/big");
    } else {
      options.env.push_back("PBX_FAIL_READS_OF=" + dir / "t.pbx");
      options.env.push_back("PBX_FAIL_READS_FROM=" + std::to_string(c.big_start));
    }
    Result r = RunPbx({"extract", "-o", dir / "out", dir / "t.pbx"}, options);
    EXPECT_EQ(r.code(), 1);
    const std::string failed = c.output_fails ? dir / "out/big" + " (entry 2 'big'): cannot write"
                                              : dir / "t.pbx" + " (entry 2 'big'): cannot read";
    EXPECT_EQ(r.err, "pbx: " + failed + ": Input/output error\n");
    // The entry before is complete; no incomplete file is left behind.
    EXPECT_EQ(ReadFile(dir / "out/small"), std::string(c.big_start - 48, 's'));
    EXPECT_FALSE(Exists(dir / "out/big"));
  }
}

// The archive is cut while pbx reads it, by another program: the bytes it
// had when pbx opened it and has no more are not the archive's missing
// bytes (0xFF within --max-fill) but a file that changed, which ends the
// run like a read error, with the entries before it whole and nothing of
// the one that met the cut. Through each way of copying: the kernel's copy
// (aligned), a pipe (not), and the block read ahead (the small entry).
TEST(IoErrors, AnArchiveCutWhileItIsReadChangedAndIsNotFilled) {
  struct Case {
    const char* what;
    int32_t big_start;
    int64_t at, to;  // the first read at `at` or later finds the file cut to `to`
    const char* failing;
  } cases[] = {
      {"inside the large entry, aligned", 4096, 4096, 4096 + 1000, "2 'big'"},
      {"inside the large entry, unaligned", 4100, 4100, 4100 + 1000, "2 'big'"},
      // The header is read first, below offset 48, where the small
      // entry's data begin.
      {"inside the small entry", 4100, 48, 1000, "1 'small'"},
  };
  for (const Case& c : cases)
    for (const std::string jobs : {"1", "4"}) {
      SCOPED_TRACE(std::string(c.what) + ", -j " + jobs);
      TempDir dir;
      WriteFile(dir / "t.pbx", Archive(c.big_start));
      RunOptions options;
      options.env = {
          "LD_PRELOAD=" PBX_IO_FAULTS, "ASAN_OPTIONS=verify_asan_link_order=0",
          "PBX_SHRINK=" + dir / "t.pbx" + ":" + std::to_string(c.at) + ":" + std::to_string(c.to)};
      Result r = RunPbx({"extract", "-j", jobs, "-o", dir / "out", dir / "t.pbx"}, options);
      EXPECT_EQ(r.code(), 1);
      const std::string changed = "): cannot read: the file changed while it was read\n";
      const std::string small_failed = "pbx: " + dir / "t.pbx" + " (entry 1 'small'" + changed;
      // With four jobs the large entry may read first and meet the cut
      // after the small one was read whole: then it is the one named.
      if (jobs == "4" && c.at == 48 && r.err != small_failed) {
        EXPECT_EQ(r.err, "pbx: " + dir / "t.pbx" + " (entry 2 'big'" + changed);
        EXPECT_EQ(ReadFile(dir / "out/small"), std::string(c.big_start - 48, 's'));
        EXPECT_EQ(ListDir(dir / "out"), std::vector<std::string>{"small"});
        continue;
      }
      EXPECT_EQ(r.err, "pbx: " + dir / "t.pbx" + " (entry " + c.failing + changed);
      EXPECT_EQ(ListDir(dir / "out"),
                c.at == 48 ? std::vector<std::string>{} : std::vector<std::string>{"small"});
    }
}

// Bytes that show any misplaced, lost or doubled block.
std::string Numbered(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7919 + (i >> 12)) & 0xFF);
  return bytes;
}

// Each way of copying a large entry, and the fallbacks when the kernel
// refuses its copies, gives the entry's bytes exactly.
TEST(IoErrors, EveryCopyMethodGivesTheEntryByteForByte) {
  struct Case {
    const char* what;
    int32_t big_start;
    std::vector<std::string> env;
    // The calls that moved the bytes, in the order of their names (the
    // entries are copied at once by pbx's threads); the small entry is
    // read with the block read ahead of it (pread).
    std::string calls;
  } cases[] = {
      {"aligned: the kernel copies", 4096, {}, "copy_file_range\npread\n"},
      {"unaligned: through a pipe", 4100, {}, "pread\nsplice\n"},
      {"no kernel copy across file systems", 4096, {"PBX_REFUSE_COPY=EXDEV"}, "pread\nsplice\n"},
      {"no kernel copy in this kernel", 4096, {"PBX_REFUSE_COPY=ENOSYS"}, "pread\nsplice\n"},
      {"no pipe", 4100, {"PBX_REFUSE_SPLICE=1"}, "pread\n"},
      {"neither", 4100, {"PBX_REFUSE_COPY=EXDEV", "PBX_REFUSE_SPLICE=1"}, "pread\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string big = Numbered(kBig);
    WriteFile(dir / "t.pbx", ArchiveBytes(48, {{"small", c.big_start}, {"big", c.big_start + kBig}},
                                          std::string(c.big_start - 48, 's') + big));
    RunOptions options;
    options.env = {"LD_PRELOAD=" PBX_IO_FAULTS, "ASAN_OPTIONS=verify_asan_link_order=0",
                   "PBX_CALL_LOG=" + dir / "calls"};
    options.env.insert(options.env.end(), c.env.begin(), c.env.end());
    Result r = RunPbx({"extract", "-o", dir / "out", dir / "t.pbx"}, options);
    EXPECT_EQ(r.code(), 0) << r.err;
    EXPECT_TRUE(ReadFile(dir / "out/big") == big) << "the entry's bytes differ";
    std::vector<std::string> calls = Lines(ReadFile(dir / "calls"));
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, Lines(c.calls));
  }
}

// An output file that the exclusive create made is new, so pbx writes it
// without looking at it again: a small entry costs a create, a copy and a
// close. A file that was there already is looked at, since what it is
// decides whether it may be replaced.
TEST(IoErrors, ANewOutputFileIsNotLookedAtAgain) {
  TempDir dir;
  WriteFile(dir / "t.pbx", ArchiveBytes(48, {{"a", 53}, {"b", 59}}, "firstsecond"));
  RunOptions options;
  options.env = {"LD_PRELOAD=" PBX_IO_FAULTS, "ASAN_OPTIONS=verify_asan_link_order=0",
                 "PBX_CALL_LOG=" + dir / "calls"};
  const std::vector<std::string> extract = {"extract", "-o", dir / "out", dir / "t.pbx"};
  Result r = RunPbx(extract, options);
  ASSERT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "out/b"), "second");
  EXPECT_EQ(ReadFile(dir / "calls").find("fstat"), std::string::npos) << "into an empty folder";
  r = RunPbx(extract, options);
  ASSERT_EQ(r.code(), 0) << r.err;
  EXPECT_NE(ReadFile(dir / "calls").find("fstatat of a name"), std::string::npos)
      << "over the files of the first run";
}

TEST(IoErrors, AnIncompleteFileThatCannotBeRemovedIsReported) {
  TempDir dir;
  WriteFile(dir / "t.pbx", Archive(4100));
  RunOptions options;
  options.env = {"LD_PRELOAD=" PBX_IO_FAULTS, "ASAN_OPTIONS=verify_asan_link_order=0",
                 "PBX_FAIL_WRITES_TO=" + dir / "out/big", "PBX_FAIL_UNLINK_OF=" + dir / "out/big"};
  Result r = RunPbx({"extract", "-o", dir / "out", dir / "t.pbx"}, options);
  EXPECT_EQ(r.code(), 1);
  EXPECT_EQ(r.err, "pbx: " + dir / "out/big" +
                       " (entry 2 'big'): cannot write: Input/output error\n"
                       "pbx: " +
                       dir / "out/big" +
                       ": cannot remove the incomplete file: Permission denied\n");
}

}  // namespace
}  // namespace pbx::test
