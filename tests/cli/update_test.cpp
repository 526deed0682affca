// pbx update: entries replaced and added, every other byte kept, and the
// old archive untouched whenever the update does not complete.
#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/pbx_runner.h"
#ifndef _WIN32
#include "tests/cli/pbx_child.h"
#endif

namespace pbx::test {
namespace {

const std::map<std::string, std::string> kOriginal = {
    {"a.txt", "alpha"}, {"表", "kanji, two bytes in CP932"}, {"c.bin", std::string(5000, 'c')}};

// dir/t.pbx made by pbx create from dir/in: a.txt, 表, c.bin, in that order.
void MakeOriginal(const TempDir& dir) {
  MakeDir(dir / "in");
  for (const auto& [name, bytes] : kOriginal) WriteFile(dir / ("in/" + name), bytes);
  const Result r = RunPbx({"create", "t.pbx", "in/a.txt", "in/表", "in/c.bin"}, {dir.path()});
  ASSERT_EQ(r.code(), 0) << r.err;
}

std::string Original(const std::string& name) { return kOriginal.at(name); }

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : DirContents(folder)) names.insert(name);
  return names;
}

TEST(Update, ReplacesOneFileAndKeepsTheRest) {
  TempDir dir;
  MakeOriginal(dir);
  ASSERT_EQ(RunPbx({"extract", "-o", "out", "t.pbx"}, {dir.path()}).code(), 0);
  WriteFile(dir / "out/表", "changed, and of another size");
  Result r = RunPbx({"update", "-v", "t.pbx", "out/表"}, {dir.path()});
  ASSERT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(r.out, "replaced 表\n");
  EXPECT_EQ(r.err, "");

  Result again = RunPbx({"extract", "-o", "again", "t.pbx"}, {dir.path()});
  ASSERT_EQ(again.code(), 0) << again.err;
  std::map<std::string, std::string> expected = kOriginal;
  expected["表"] = "changed, and of another size";
  EXPECT_TRUE(DirContents(dir / "again") == expected);
  Result check = RunPbx({"check", "t.pbx"}, {dir.path()});
  EXPECT_EQ(check.code(), 0) << check.out;
  EXPECT_EQ(check.out, "t.pbx: no problem found\n");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"again", "in", "out", "t.pbx"}));
}

TEST(Update, AddAppendsInTheOrderGiven) {
  TempDir dir;
  MakeOriginal(dir);
  MakeDir(dir / "new");
  WriteFile(dir / "new/z.bin", "zulu");
  WriteFile(dir / "new/a.txt", "ALPHA");
  WriteFile(dir / "new/m.bin", "");
  WriteFile(dir / "list.txt", "new/a.txt\nnew/m.bin\n");
  Result r = RunPbx({"update", "--add", "-v", "t.pbx", "new/z.bin", "--files-from=list.txt"},
                    {dir.path()});
  ASSERT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(r.out, "replaced a.txt\nadded z.bin\nadded m.bin\n");
  EXPECT_EQ(ReadFile(dir / "t.pbx"), MakeArchive({{"a.txt", "ALPHA"},
                                                  {"\x95\x5C", Original("表")},
                                                  {"c.bin", Original("c.bin")},
                                                  {"z.bin", "zulu"},
                                                  {"m.bin", ""}}));
}

TEST(Update, OutputGoesElsewhereAndLeavesTheArchive) {
  TempDir dir;
  MakeOriginal(dir);
  const std::string before = ReadFile(dir / "t.pbx");
  WriteFile(dir / "c.bin", "short now");
  Result r = RunPbx({"update", "-o", "new.pbx", "t.pbx", "c.bin"}, {dir.path()});
  ASSERT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(dir / "t.pbx"), before);
  EXPECT_EQ(ReadFile(dir / "new.pbx"), MakeArchive({{"a.txt", Original("a.txt")},
                                                    {"\x95\x5C", Original("表")},
                                                    {"c.bin", "short now"}}));
}

// Kept entries keep what extract gives them: bytes past the end of the
// archive as 0xFF, none for a negative size; every entry named like the
// file is replaced.
TEST(Update, KeepsOddEntriesAsExtractGivesThem) {
  TempDir dir;
  // ok: "abcd"; 表: empty; neg: size -104; m: starts at -4, 10 bytes;
  // far: from 6 to 120, past the end at 100; last: named ok again.
  const std::string old = ArchiveBytes(
      112, {{"ok", 116}, {"\x95\x5C", 116}, {"neg", -4}, {"m", 6}, {"far", 120}, {"ok", 120}},
      "abcd");
  WriteFile(dir / "odd.pbx", old);
  WriteFile(dir / "ok", "XY");
  Result r = RunPbx({"update", "odd.pbx", "ok"}, {dir.path()});
  ASSERT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "odd.pbx"), MakeArchive({{"ok", "XY"},
                                                    {"\x95\x5C", ""},
                                                    {"neg", ""},
                                                    {"m", std::string(10, '\xFF')},
                                                    {"far", old.substr(6) + std::string(4, '\xFF')},
                                                    {"ok", "XY"}}));
  // Only the name that two entries share is left for check to find.
  EXPECT_EQ(RunPbx({"check", "odd.pbx"}, {dir.path()}).out,
            "entry 6 'ok': same name as entry 1, which it overwrites\n");
}

// A directory whose third entry ends 2,000,000,000 bytes in, so that the
// fourth has a negative size: update warns of it as extract does, and
// fills no more than --max-fill allows, as extract fills; an entry past
// the bound fails the update and nothing is written.
TEST(Update, ADamagedDirectoryIsWarnedOfAndItsFillBounded) {
  const std::string damaged = ArchiveBytes(
      80, {{"a", 90}, {"b", 100}, {"big", 2000000000}, {"c", 110}}, std::string(30, 'x'));
  const std::string warning =
      "pbx: dmg.pbx: warning: the directory is damaged: entry 4 'c': negative size -1999999890";
  struct Case {
    std::vector<std::string> options;
    int code;
    std::vector<std::string> err_lines;
  } cases[] = {
      {{},
       1,
       {warning,
        "pbx: dmg.pbx, entry 3 'big': 1.9 GiB missing from the archive, more than --max-fill "
        "allows (64 MiB)",
        "pbx: dmg.pbx: the archive is unchanged"}},
      {{"-o", "new.pbx", "--max-fill=1k"},
       1,
       {warning,
        "pbx: dmg.pbx, entry 3 'big': 1.9 GiB missing from the archive, more than --max-fill "
        "allows (1 KiB)"}},
      {{"--max-fill=8589934592G"}, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "default" : c.options.back());
    TempDir dir;
    WriteFile(dir / "dmg.pbx", damaged);
    WriteFile(dir / "a", "new");
    std::vector<std::string> args = {"update"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"dmg.pbx", "a"});
    Result r = RunPbx(args, {dir.path()});
    EXPECT_EQ(r.code(), c.code) << r.err;
    if (c.code == 2)
      EXPECT_NE(r.err.find("--max-fill takes a size"), std::string::npos) << r.err;
    else
      EXPECT_EQ(Lines(r.err), c.err_lines);
    EXPECT_EQ(ReadFile(dir / "dmg.pbx"), damaged);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"a", "dmg.pbx"}));
  }
}

TEST(Update, ReplacingEveryEntry) {
  TempDir dir;
  WriteFile(dir / "one.pbx", MakeArchive({{"a.txt", "old"}}));
  WriteFile(dir / "a.txt", "new");
  Result r = RunPbx({"update", "one.pbx", "a.txt"}, {dir.path()});
  ASSERT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "one.pbx"), MakeArchive({{"a.txt", "new"}}));
}

// Each refusal is told, and neither the archive nor the folder changes.
TEST(Update, RefusalsChangeNothing) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    int code;
    const char* error_mentions;
  } cases[] = {
      {"no entry named so",
       {"update", "t.pbx", "x/a.txt", "x/new.bin"},
       1,
       "pbx: x/new.bin: no entry of t.pbx has this name (--add appends it)\n"},
      {"a name too long", {"update", "--add", "t.pbx", "x/abcdefghi.txt"}, 1, "more than 12"},
      {"a missing file", {"update", "t.pbx", "x/none"}, 1, "pbx: x/none: cannot open: "},
      {"the same name twice", {"update", "t.pbx", "x/a.txt", "a.txt"}, 1, "same name as x/a.txt"},
      {"no archive", {"update", "x/a.txt", "a.txt"}, 1, "pbx: x/a.txt: not a PBX archive"},
      {"a missing archive", {"update", "none.pbx", "a.txt"}, 1, "pbx: none.pbx: cannot open: "},
      {"a missing list", {"update", "--files-from=none", "t.pbx"}, 1, "none: cannot read the list"},
      {"no file", {"update", "t.pbx"}, 2, "at least one FILE"},
      {"two outputs", {"update", "-o", "a", "-o", "b", "t.pbx", "a.txt"}, 2, "one --output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    MakeOriginal(dir);
    MakeDir(dir / "x");
    for (const char* name : {"a.txt", "new.bin", "abcdefghi.txt"})
      WriteFile(dir / "x/" + name, "new");
    WriteFile(dir / "a.txt", "new");
    const std::string before = ReadFile(dir / "t.pbx");
    const std::set<std::string> names = Names(dir.path());
    Result r = RunPbx(c.args, {dir.path()});
    EXPECT_EQ(r.code(), c.code);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.error_mentions), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "t.pbx"), before);
    EXPECT_EQ(Names(dir.path()), names);
  }
}

#ifdef _WIN32
// A read-only archive stays as it is: update and create refuse to put
// another file in its place, as an open for writing would refuse.
TEST(Update, AndCreateRefuseAReadOnlyArchive) {
  namespace fs = std::filesystem;
  for (const char* command : {"update", "create"}) {
    SCOPED_TRACE(command);
    TempDir dir;
    const std::string before = MakeArchive({{"a.txt", "old"}});
    WriteFile(dir / "t.pbx", before);
    WriteFile(dir / "a.txt", "new");
    fs::permissions(dir / "t.pbx", fs::perms::owner_read, fs::perm_options::replace);
    Result r = RunPbx({command, "t.pbx", "a.txt"}, {dir.path()});
    EXPECT_EQ(r.code(), 1);
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0].rfind("pbx: t.pbx: cannot replace: ", 0), 0u) << r.err;
    EXPECT_EQ(lines[1], "pbx: t.pbx: the archive is unchanged");
    EXPECT_EQ(ReadFile(dir / "t.pbx"), before);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"a.txt", "t.pbx"}));
    fs::permissions(dir / "t.pbx", fs::perms::owner_all, fs::perm_options::replace);
  }
}
#endif

#ifndef _WIN32  // a file size limit and signals are POSIX's
// A full disk, for the new archive or for -v's list: the archive stays as
// it was, pbx says so, and the exit status says it failed.
TEST(Update, AFullDiskLeavesTheArchiveAsItWasAndSaysSo) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    int64_t file_size_limit;
    const char* output_file;
    std::vector<std::string> err_lines;
  } cases[] = {
      {"the archive's disk",
       {"update", "t.pbx", "c.bin"},
       16 * 1024,
       "",
       {"pbx: t.pbx: cannot write: File too large", "pbx: t.pbx: the archive is unchanged"}},
      {"the list's disk",
       {"update", "-v", "t.pbx", "c.bin"},
       -1,
       "/dev/full",
       {"pbx: t.pbx: the archive is unchanged",
        "pbx: cannot write to standard output: No space left on device"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    MakeOriginal(dir);
    WriteFile(dir / "c.bin", std::string(64 * 1024, 'C'));
    const std::string before = ReadFile(dir / "t.pbx");
    RunOptions options{dir.path()};
    options.file_size_limit = c.file_size_limit;
    options.output_file = c.output_file;
    Result r = RunPbx(c.args, options);
    EXPECT_EQ(r.code(), 1);
    EXPECT_EQ(Lines(r.err), c.err_lines);
    EXPECT_EQ(ReadFile(dir / "t.pbx"), before);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"c.bin", "in", "t.pbx"}));
  }
}

// --- What the archive is in the file system ---------------------------

// The two ways a new archive is written: unnamed until complete (Linux),
// or under a temporary name (elsewhere, and where the file system has no
// unnamed files).
struct Way {
  const char* label;
  std::vector<std::string> env;
};
const Way kWays[] = {
    {"unnamed file", {}},
    {"temporary name",
     {"LD_PRELOAD=" PBX_IO_FAULTS, "ASAN_OPTIONS=verify_asan_link_order=0",
      "PBX_REFUSE_TMPFILE=1"}},
};

struct Owner {
  mode_t mode;
  std::string user, group;
  bool operator==(const Owner&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Owner& o) {
  return out << std::oct << o.mode << std::dec << " " << o.user << ":" << o.group;
}

Owner OwnerOf(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return {};
  const passwd* user = getpwuid(st.st_uid);
  const group* group = getgrgid(st.st_gid);
  return {st.st_mode & 07777, user ? user->pw_name : "?", group ? group->gr_name : "?"};
}

void SetOwner(const std::string& path, const Owner& o) {
  ASSERT_EQ(
      chown(path.c_str(), getpwnam(o.user.c_str())->pw_uid, getgrnam(o.group.c_str())->gr_gid), 0);
  ASSERT_EQ(chmod(path.c_str(), o.mode), 0);
}

// Whether pbx runs at all for this user, with these settings: not from a
// build in a folder that only root may enter.
bool RunsAs(const std::string& user, const std::vector<std::string>& env) {
  RunOptions options;
  options.user = user;
  options.env = env;
  return RunPbx({"--version"}, options).code() == 0;
}

// The new archive gets the old one's mode, and its owner and group where
// the user may give them; where not, the update goes on all the same.
TEST(Update, KeepsTheModeAndOwnerOfTheArchive) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give files to other users";
  bool skipped = false;
  struct Case {
    const char* label;
    std::string user;  // who runs pbx; empty: root
    std::vector<std::string> groups;
    Owner before, after;
  } cases[] = {
      {"root keeps both", "", {}, {0600, "nobody", "nogroup"}, {0600, "nobody", "nogroup"}},
      {"a member keeps the group",
       "nobody",
       {"users"},
       {0664, "root", "users"},
       {0664, "nobody", "users"}},
      {"anyone else who may write it keeps the mode",
       "nobody",
       {},
       {0606, "root", "root"},
       {0606, "nobody", "nogroup"}},
  };
  for (const Way& way : kWays) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way.label) + ", " + c.label);
      if (!c.user.empty() && !RunsAs(c.user, way.env)) {
        skipped = true;
        continue;
      }
      TempDir dir;
      ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // for nobody to write in
      WriteFile(dir / "t.pbx", MakeArchive({{"a.txt", "old"}}));
      WriteFile(dir / "a.txt", "new");
      SetOwner(dir / "t.pbx", c.before);
      RunOptions options{dir.path()};
      options.env = way.env;
      options.user = c.user;
      options.groups = c.groups;
      Result r = RunPbx({"update", "t.pbx", "a.txt"}, options);
      ASSERT_EQ(r.code(), 0) << r.err;
      EXPECT_EQ(ReadFile(dir / "t.pbx"), MakeArchive({{"a.txt", "new"}}));
      EXPECT_EQ(OwnerOf(dir / "t.pbx"), c.after);
      EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"a.txt", "t.pbx"}));
    }
  }
  if (skipped) GTEST_SKIP() << "pbx cannot run as another user from this build's folder";
}

// A folder where the user may not make files: the new archive cannot be
// made beside the old one, and that is what is said, not that the archive
// itself cannot be created.
TEST(Update, AFolderThatRefusesTheNewArchiveIsBlamed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give files to other users";
  if (!RunsAs("nobody", {})) GTEST_SKIP() << "pbx cannot run as another user from this build";
  const std::vector<std::string> commands[] = {{"update", "t.pbx", "a.txt"},
                                               {"create", "n.pbx", "a.txt"}};
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0]);
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // nobody may read, not write
    WriteFile(dir / "t.pbx", MakeArchive({{"a.txt", "old"}}));
    WriteFile(dir / "a.txt", "new");
    SetOwner(dir / "t.pbx", {0644, "nobody", "nogroup"});
    RunOptions options{dir.path()};
    options.user = "nobody";
    Result r = RunPbx(args, options);
    EXPECT_EQ(r.code(), 1);
    EXPECT_EQ(r.err.rfind("pbx: " + args[1] + ": cannot create the new archive in its folder: ", 0),
              0u)
        << r.err;
    EXPECT_EQ(ReadFile(dir / "t.pbx"), MakeArchive({{"a.txt", "old"}}));
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"a.txt", "t.pbx"}));
  }
}

// In a folder where anyone may write, anyone could put a file in the place
// of another's; update and create replace only a file the user may write,
// as an open for writing would, and leave the rest as it was.
TEST(Update, AndCreateRefuseAnArchiveTheUserMayNotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give files to other users";
  if (!RunsAs("nobody", {})) GTEST_SKIP() << "pbx cannot run as nobody from this build's folder";
  for (const char* command : {"update", "create"}) {
    for (const mode_t mode : {0644, 0444}) {
      SCOPED_TRACE(std::string(command) + ", mode " + std::to_string(mode));
      TempDir dir;
      ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
      const std::string before = MakeArchive({{"a.txt", "old"}});
      WriteFile(dir / "t.pbx", before);
      ASSERT_EQ(chmod((dir / "t.pbx").c_str(), mode), 0);
      WriteFile(dir / "a.txt", "new");
      RunOptions options{dir.path()};
      options.user = "nobody";
      Result r = RunPbx({command, "t.pbx", "a.txt"}, options);
      EXPECT_EQ(r.code(), 1);
      EXPECT_EQ(Lines(r.err),
                (std::vector<std::string>{"pbx: t.pbx: cannot replace: Permission denied",
                                          "pbx: t.pbx: the archive is unchanged"}));
      EXPECT_EQ(ReadFile(dir / "t.pbx"), before);
      EXPECT_EQ(OwnerOf(dir / "t.pbx"), (Owner{mode, "root", "root"}));
      EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"a.txt", "t.pbx"}));
    }
  }
}

// Through a symbolic link, the file it leads to is updated and the link
// stays a link.
TEST(Update, ThroughALinkTheTargetIsUpdated) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.label);
    TempDir dir;
    MakeDir(dir / "store");
    WriteFile(dir / "store/t.pbx", MakeArchive({{"a.txt", "old"}}));
    ASSERT_EQ(symlink("store/t.pbx", (dir / "link.pbx").c_str()), 0);
    WriteFile(dir / "a.txt", "new");
    RunOptions options{dir.path()};
    options.env = way.env;
    Result r = RunPbx({"update", "link.pbx", "a.txt"}, options);
    ASSERT_EQ(r.code(), 0) << r.err;
    char target[64] = {};
    ASSERT_GT(readlink((dir / "link.pbx").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "store/t.pbx");
    EXPECT_EQ(ReadFile(dir / "store/t.pbx"), MakeArchive({{"a.txt", "new"}}));
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"a.txt", "link.pbx", "store"}));
    EXPECT_EQ(Names(dir / "store"), (std::set<std::string>{"t.pbx"}));
  }
}

// --- Ctrl-C and kills -------------------------------------------------

// dir/t.pbx, and dir/list.txt naming 5000 small files in dir/many for
// --add: "added NAME" for each, more than a pipe holds.
void MakeLongUpdate(const TempDir& dir) {
  MakeOriginal(dir);
  MakeDir(dir / "many");
  std::string list;
  for (int i = 0; i < 5000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "e%04d.bin", i);
    WriteFile(dir / "many/" + name, name);
    list += std::string("many/") + name + "\n";
  }
  WriteFile(dir / "list.txt", list);
}

const std::set<std::string> kLongUpdateNames = {"in", "list.txt", "many", "t.pbx"};

// Ctrl-C, TERM and HUP in the middle of the new archive: the old one
// stays, pbx says so and exits with 128 + the signal.
TEST(Update, ASignalLeavesTheArchiveAsItWasAndSaysSo) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    TempDir dir, errors;
    MakeLongUpdate(dir);
    const std::string before = ReadFile(dir / "t.pbx");

    // "added NAME" 5000 times fills the pipe in the middle of the new archive.
    Child c = StartPbx(dir.path(), {"update", "-v", "--add", "--files-from=list.txt", "t.pbx"},
                       errors / "err");
    ASSERT_GT(c.pid, 0);
    const bool blocked = WaitUntilBlockedOnFullPipe(c);
    kill(c.pid, blocked ? sig : SIGKILL);
    const std::vector<std::string> listed = Lines(ReadToEnd(c.out));
    close(c.out);
    int status = 0;
    ASSERT_EQ(waitpid(c.pid, &status, 0), c.pid);
    ASSERT_TRUE(blocked);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    EXPECT_LT(listed.size(), 5000u);
    EXPECT_EQ(ReadFile(errors / "err"), "pbx: t.pbx: interrupted; the archive is unchanged\n");
    EXPECT_EQ(ReadFile(dir / "t.pbx"), before);
    EXPECT_EQ(Names(dir.path()), kLongUpdateNames);
  }
}

#ifdef __linux__
// The new archive has no name until it is complete: killed, pbx leaves
// nothing behind.
TEST(Update, AKillLeavesNoTemporaryFile) {
  TempDir dir;
  MakeLongUpdate(dir);
  const std::string before = ReadFile(dir / "t.pbx");
  Child c = StartPbx(dir.path(), {"update", "-v", "--add", "--files-from=list.txt", "t.pbx"});
  ASSERT_GT(c.pid, 0);
  {
    const KillOnExit kill_it{c};  // SIGKILL, however this block ends
    ASSERT_TRUE(WaitUntilBlockedOnFullPipe(c));
    EXPECT_EQ(Names(dir.path()), kLongUpdateNames);  // while it is written
  }
  EXPECT_EQ(Names(dir.path()), kLongUpdateNames);
  EXPECT_EQ(ReadFile(dir / "t.pbx"), before);
}
#endif
#endif

}  // namespace
}  // namespace pbx::test
