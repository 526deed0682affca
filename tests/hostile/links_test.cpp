// Links that the output folder already holds, named like entries and
// leading outside it. Whatever the folder holds, the run writes nothing
// outside: a link in the way is replaced by the entry's own file, as tar
// does, and what it led to stays as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/hostile/hostile_common.h"

namespace pbx::hostile {
namespace {

bool IsOrdinaryFileNotLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

TEST(LinksTest, ALinkAtAnEntryPathIsReplacedAndItsTargetKept) {
  struct Case {
    const char* what;
    std::function<void(Sandbox&)> place;  // puts a link at <out>/b
  } cases[] = {
      {"symbolic link to a file outside",
       [](Sandbox& s) { ::symlink((s.tmp / "outside.txt").c_str(), (s.out + "/b").c_str()); }},
      {"relative symbolic link to a file outside",
       [](Sandbox& s) { ::symlink("../outside.txt", (s.out + "/b").c_str()); }},
      {"symbolic link to a folder outside",
       [](Sandbox& s) { ::symlink((s.tmp / "outdir").c_str(), (s.out + "/b").c_str()); }},
      {"symbolic link into a missing folder",
       [](Sandbox& s) { ::symlink((s.tmp / "missing/b").c_str(), (s.out + "/b").c_str()); }},
      {"hard link to a file outside",
       [](Sandbox& s) { ::link((s.tmp / "outside.txt").c_str(), (s.out + "/b").c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox s(test::MakeArchive({{"a", "first"}, {"b", "second"}, {"c", "third"}}));
    test::MakeDir(s.out);
    test::MakeDir(s.tmp / "outdir");
    test::WriteFile(s.tmp / "outside.txt", "precious");
    c.place(s);
    EXPECT_EQ(s.Run(), RunOutcome::kCompleted);
    EXPECT_EQ(s.window.Messages(), std::vector<std::string>{});
    EXPECT_TRUE(IsOrdinaryFileNotLink(s.out + "/b"));
    EXPECT_EQ(s.Out("b"), "second");
    EXPECT_EQ(test::ReadFile(s.tmp / "outside.txt"), "precious");
    EXPECT_EQ(test::ListDir(s.tmp / "outdir"), std::vector<std::string>{});
    EXPECT_FALSE(test::Exists(s.tmp / "missing"));
    EXPECT_EQ(test::ListDir(s.tmp.path()),
              (std::vector<std::string>{"game", "game.pbx", "outdir", "outside.txt"}));
  }
}

}  // namespace
}  // namespace pbx::hostile
