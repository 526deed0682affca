// Entry names that try to leave the output directory, or to reach a folder
// inside it. The output directory sits three folders below the sandbox, so
// a name of at most 12 bytes that climbed out would land where the checks
// below look.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/hostile/hostile_common.h"

namespace pbx::hostile {
namespace {

using test::ListDir;

// Every path under root, depth first, relative to it.
void Walk(const std::string& root, const std::string& rel, std::vector<std::string>* out) {
  for (const std::string& name : ListDir(root + "/" + rel)) {
    const std::string p = rel.empty() ? name : rel + "/" + name;
    out->push_back(p);
    if (test::IsDirectory(root + "/" + p)) Walk(root, p, out);
  }
}

TEST(HostileNamesTest, UnsafeNamesEndTheRunAndWriteNothingElsewhere) {
  std::vector<std::string> names = {
      "..",         ".", "../evil", "../../../x", "..\\evil", "a/b",          "a\\b",
      "/tmp/pwned", "",  "sub/",    "\x81/x",     "\x81/..",  "\x81/../../x",
  };
#ifdef _WIN32
  // A drive, a stream, and devices that Windows has in every folder.
  for (const char* name : {"C:x", "a:b", "CON", "nul.txt", "COM1", "lpt1.bin", "AUX .x"})
    names.push_back(name);
#endif
  for (const std::string& name : names) {
    SCOPED_TRACE("name \"" + name + "\"");
    test::TempDir tmp;
    for (const char* p : {"/x", "/x/y", "/x/y/z"}) test::MakeDir(tmp.path() + p);
    const std::string base = tmp / "x/y/z";
    test::WriteFile(base + "/game.pbx",
                    test::MakeArchive({{"ok", "1"}, {name, "2"}, {"after", "3"}}));
    test::ScriptedWindow w;
    w.input_path = base + "/game.pbx";
    w.output_dir = base + "/game";
    app::ExtractionRun run(w, NativeDisk());
    EXPECT_EQ(run.BtnActClick(), RunOutcome::kCannotWrite);
    EXPECT_EQ(w.Messages(), (std::vector<std::string>{kNoticeBox, kCannotWriteBox}));
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(w.caption, app::kCaptionIdle);
    std::vector<std::string> all;
    Walk(tmp.path(), "", &all);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"x", "x/y", "x/y/z", "x/y/z/game", "x/y/z/game.pbx",
                                             "x/y/z/game/ok"}));
  }
}

#ifndef _WIN32
// A "/" that follows a byte which starts a double-byte character in code
// page 932 ends no character there (0x2F is never a second byte), so the
// name does not decode and its raw bytes would become the file name, where
// "/" separates. With a folder of the first part inside the output
// directory, the entry would land in that folder.
TEST(HostileNamesTest, SlashAfterALeadByteIsRefused) {
  Sandbox s(test::MakeArchive({{"ok", "1"}, {"\x81/x", "2"}}));
  test::MakeDir(s.out);
  test::MakeDir(s.out + "/\x81");
  EXPECT_EQ(s.Run(), RunOutcome::kCannotWrite);
  EXPECT_EQ(ListDir(s.out + "/\x81"), std::vector<std::string>{});
}
#endif

}  // namespace
}  // namespace pbx::hostile
