// A disk that fails while an entry is copied, on either side: the archive's
// or the output's. Each copy method (the kernel's copy where the entry
// lies page-aligned, a pipe where it does not, a buffer for the rest) must
// blame the side that failed: "ファイルが読めません" for the archive,
// "ファイルが書けないよ" for the output. The failures are injected into
// pbx's system calls by a library loaded with LD_PRELOAD.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/cli/pbx_runner.h"

namespace pbx_test {
namespace {

const std::string kNotice = "ディレクトリをつくっちゃうよ\n";
const std::string kCannotWrite = "ファイルが書けないよ\n";
const std::string kCannotRead = "ファイルが読めません\n";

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
    std::string err;
  } cases[] = {
      {"output fails, aligned entry", 4096, true, kNotice + kCannotWrite},
      {"output fails, unaligned entry", 4100, true, kNotice + kCannotWrite},
      {"archive fails, aligned entry", 4096, false, kNotice + kCannotRead},
      {"archive fails, unaligned entry", 4100, false, kNotice + kCannotRead},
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
    Result r = RunPbx({"extract", dir / "t.pbx", dir / "out"}, options);
    EXPECT_EQ(r.code(), 1);
    EXPECT_EQ(r.err, c.err);
    // The entry before is complete; no incomplete file is left behind.
    EXPECT_EQ(ReadFile(dir / "out/small"), std::string(c.big_start - 48, 's'));
    EXPECT_FALSE(Exists(dir / "out/big"));
  }
}

}  // namespace
}  // namespace pbx_test
