// Files that the user may not use, by their permission bits: an archive
// that cannot be read, an output file that cannot be written. Root ignores
// those bits, so as root the run goes in a child that has first become an
// ordinary user (nobody).
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/hostile/child_run.h"
#include "tests/hostile/hostile_common.h"

namespace pbx::hostile {
namespace {

constexpr uid_t kNobody = 65534;

bool BecomeOrdinaryUser() {
  if (::getuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

TEST(PermissionsTest, WhatTheUserMayNotUseEndsTheRun) {
  struct Case {
    const char* what;
    std::function<void(Sandbox&)> prepare;
    RunOutcome outcome;
    std::vector<std::string> messages;
    std::vector<std::string> files;  // in the output folder afterwards
  } cases[] = {
      {"an archive the user may not read",
       [](Sandbox& s) { ::chmod((s.tmp / "game.pbx").c_str(), 0); },
       RunOutcome::kCannotRead,
       {kCannotReadBox},
       {}},
      {"a read-only file named like the second entry",
       [](Sandbox& s) {
         test::WriteFile(s.out + "/b", "old");
         ::chmod((s.out + "/b").c_str(), 0444);
       },
       RunOutcome::kCannotWrite,
       {kCannotWriteBox},
       {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox s(test::MakeArchive({{"a", "first"}, {"b", "second"}}));
    test::MakeDir(s.out);
    // The ordinary user may go through the sandbox and write in the folder.
    ::chmod(s.tmp.path().c_str(), 0755);
    ::chmod(s.out.c_str(), 0777);
    c.prepare(s);
    const ChildRun run = RunInChild(s, BecomeOrdinaryUser);
    EXPECT_EQ(run.outcome, static_cast<int>(c.outcome));
    EXPECT_EQ(run.messages, c.messages);
    EXPECT_EQ(test::ListDir(s.out), c.files);
    if (c.outcome == RunOutcome::kCannotWrite) {
      EXPECT_EQ(s.Out("a"), "first");
      EXPECT_EQ(s.Out("b"), "old");  // left as it was
    }
  }
}

}  // namespace
}  // namespace pbx::hostile
