// The command line itself: usage, help, list output and create's refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/pbx_runner.h"

namespace pbx::test {
namespace {

struct UsageCase {
  std::vector<std::string> args;
  int code;
  const char* out_starts_with;    // nullptr: stdout stays empty
  const char* err_has = nullptr;  // what stderr must say, if anything in particular
};

// Run in a folder that holds t.pbx and .pbx.
TEST(CommandLine, UsageHelpAndVersion) {
  const std::vector<UsageCase> cases = {
      {{}, 2, nullptr},
      {{"frobnicate"}, 2, nullptr, "unknown command 'frobnicate'; see 'pbx --help'\n"},
      {{"extarct", "t.pbx"}, 2, nullptr, "unknown command 'extarct'; did you mean 'extract'?\n"},
      {{"-v"}, 2, nullptr, "pbx: unknown option '-v'; did you mean '-V'?\nUsage: pbx COMMAND"},
      {{"--versoin"}, 2, nullptr, "unknown option '--versoin'; did you mean '--version'?\n"},
      {{"extract"}, 2, nullptr},
      {{"extract", "a", "b", "c"}, 2, nullptr},
      {{"extract", "--bogus", "a.pbx"}, 2, nullptr, "unknown option '--bogus'\n"},
      {{"extract", "--kep-going", "t.pbx"},
       2,
       nullptr,
       "unknown option '--kep-going'; did you mean '--keep-going'?\n"},
      {{"extract", "--keep", "t.pbx"},
       2,
       nullptr,
       "option '--keep' is ambiguous; possibilities: '--keep-old-files' '--keep-going'\n"},
      {{"extract", "--keep-g", "--quiet=yes", "t.pbx"},
       2,
       nullptr,
       "option '--quiet' takes no value\n"},
      {{"list", "--json", "-zq", "t.pbx"}, 2, nullptr, "unknown option '-z'\n"},
      {{"extract", "-o", "", "t.pbx"}, 2, nullptr, "--output takes a name, not an empty one\n"},
      {{"update", "-o", "", "t.pbx", "t.pbx"}, 2, nullptr, "--output takes a name"},
      {{"extract", ".pbx"}, 2, nullptr, "'.pbx' has no extension to take off"},
      {{"update", "-", "t.pbx"}, 2, nullptr, "update takes an archive file, not '-'"},
      {{"list", "-", "-"}, 2, nullptr, "'-' (standard input) is given twice"},
      {{"check", "-", "t.pbx", "-"}, 2, nullptr, "'-' (standard input) is given twice"},
      {{"extract", "-O", "-", "-"}, 2, nullptr, "'-' (standard input) is given twice"},
      {{"list"}, 2, nullptr},
      {{"list", "--json"}, 2, nullptr},
      {{"check", "-i"}, 2, nullptr},
      {{"check"}, 2, nullptr},
      {{"create", "a.pbx"}, 2, nullptr},
      {{"--version"}, 0, "pbx 0.10\n"},
      {{"-V"}, 0, "pbx 0.10\n"},
      {{"--help"}, 0, "Usage: pbx COMMAND"},
      {{"extract", "--help"}, 0, "Usage: pbx extract"},
      {{"list", "--help"}, 0, "Usage: pbx list"},
      {{"check", "-h"}, 0, "Usage: pbx check"},
      {{"create", "--help"}, 0, "Usage: pbx create"},
  };
  TempDir dir;
  WriteFile(dir / "t.pbx", ArchiveBytes(32, {{"x", 33}}, "1"));
  WriteFile(dir / ".pbx", ArchiveBytes(32, {{"x", 33}}, "1"));
  for (const UsageCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE("pbx " + shown);
    Result r = RunPbx(c.args, {dir.path()});
    EXPECT_EQ(r.code(), c.code);
    if (c.out_starts_with) {
      EXPECT_EQ(r.out.rfind(c.out_starts_with, 0), 0u) << r.out;
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err, "");
    }
    if (c.err_has) {
      EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    }
  }
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{".pbx", "t.pbx"}));
}

TEST(List, ShowsEntriesWithMarkers) {
  TempDir dir;
  // ok: 4 bytes; 表: empty; neg: size -2; far: reaches past the end.
  WriteFile(dir / "t.pbx",
            ArchiveBytes(80, {{"ok", 84}, {"\x95\x5C", 84}, {"neg", 82}, {"far", 99}}, "abcd"));
  Result text = RunPbx({"list", dir / "t.pbx"});
  EXPECT_EQ(text.code(), 0);
  EXPECT_EQ(text.out,
            "    1          80           4  ok\n"
            "    2          84           0  表  [empty]\n"
            "    3          84          -2  neg  [negative]\n"
            "    4          82          17  far  [past-end]\n");
  Result json = RunPbx({"list", "--json", dir / "t.pbx"});
  EXPECT_EQ(json.code(), 0);
  EXPECT_NE(json.out.find(R"({"number": 2, "start": 84, "size": 0, "name": "表", )"
                          R"("name_hex": "955c", "markers": ["empty"]})"),
            std::string::npos)
      << json.out;
  EXPECT_EQ(Lines(json.out).size(), 6u);  // [, four objects, ]
}

TEST(List, RefusesWhatIsNoArchive) {
  TempDir dir;
  WriteFile(dir / "t.pbx", "Pandora.box");
  Result r = RunPbx({"list", dir / "t.pbx"});
  EXPECT_EQ(r.code(), 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("not a PBX archive"), std::string::npos);
}

TEST(ListAndCheck, SayWhyTheArchiveCannotBeRead) {
  TempDir dir;
  MakeDir(dir / "folder");
  for (const char* command : {"list", "check", "extract"}) {
    for (const std::string& archive : {dir / "none.pbx", dir / "folder"}) {
      SCOPED_TRACE(std::string(command) + " " + archive);
      // A pattern is not said to match nothing in an archive not read.
      Result r = RunPbx({command, "-i", "a*", archive});
      EXPECT_EQ(r.code(), 1);
      EXPECT_EQ(r.out, "");
      const std::string start = "pbx: " + archive + ": cannot open: ";
      EXPECT_EQ(r.err.rfind(start, 0), 0u) << r.err;
      EXPECT_EQ(Lines(r.err).size(), 1u);
      EXPECT_GT(r.err.size(), start.size() + 2) << "no reason given";
    }
    // A folder is the same failure on every system, in the same words.
    EXPECT_EQ(RunPbx({command, dir / "folder"}).err,
              "pbx: " + dir / "folder" + ": cannot open: is a directory\n");
  }
}

// Like head with several files: a heading before each archive's list, the
// others listed when one fails, and "-" for standard input.
TEST(List, SeveralArchivesEachUnderAHeading) {
  TempDir dir;
  WriteFile(dir / "a.pbx", ArchiveBytes(32, {{"x", 33}}, "1"));
  WriteFile(dir / "b.pbx", ArchiveBytes(48, {{"y", 49}, {"z", 51}}, "123"));
  RunOptions from_stdin(dir.path());
  from_stdin.input = ReadFile(dir / "b.pbx");
  Result r = RunPbx({"list", "a.pbx", "none.pbx", "-"}, from_stdin);
  EXPECT_EQ(r.code(), 1);
  EXPECT_EQ(r.out,
            "==> a.pbx <==\n"
            "    1          32           1  x\n"
            "\n"
            "==> - <==\n"
            "    1          48           1  y\n"
            "    2          49           2  z\n");
  EXPECT_EQ(r.err.rfind("pbx: none.pbx: cannot open: ", 0), 0u) << r.err;
  // One archive from standard input, as extract takes it.
  r = RunPbx({"list", "-"}, from_stdin);
  EXPECT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(Lines(r.out).size(), 2u) << r.out;
}

TEST(List, JsonOfSeveralArchivesIsOneDocument) {
  TempDir dir;
  WriteFile(dir / "a.pbx", ArchiveBytes(32, {{"x", 33}}, "1"));
  WriteFile(dir / "e.pbx", ArchiveBytes(16, {}, ""));
  Result r = RunPbx({"list", "--json", "a.pbx", "e.pbx"}, {dir.path()});
  EXPECT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(r.out,
            "[\n"
            "  {\"archive\": \"a.pbx\", \"entries\": [\n"
            "    {\"number\": 1, \"start\": 32, \"size\": 1, \"name\": \"x\", "
            "\"name_hex\": \"78\", \"markers\": []}\n"
            "  ]},\n"
            "  {\"archive\": \"e.pbx\", \"entries\": []}\n"
            "]\n");
}

// A verdict for each archive, its problems named after it; the worst
// status of them all.
TEST(Check, SeveralArchivesEachWithAVerdict) {
  TempDir dir;
  WriteFile(dir / "ok.pbx", ArchiveBytes(32, {{"x", 33}}, "1"));
  // y has a negative size, and the second x overlaps the first.
  WriteFile(dir / "odd.pbx", ArchiveBytes(64, {{"x", 66}, {"y", 65}, {"x", 66}}, "12"));
  WriteFile(dir / "short.pbx", ArchiveBytes(32, {{"x", 34}}, "1"));
  WriteFile(dir / "cut.pbx", ArchiveBytes(48, {{"x", 48}}, ""));
  RunOptions in_dir(dir.path());
  Result r = RunPbx({"check", "ok.pbx", "odd.pbx", "short.pbx", "cut.pbx", "none.pbx"}, in_dir);
  EXPECT_EQ(r.code(), 1);
  EXPECT_EQ(r.out,
            "ok.pbx: no problem found\n"
            "odd.pbx: entry 2 'y': negative size -1\n"
            "odd.pbx: entry 1 'x': overlaps entry 3 'x'\n"
            "odd.pbx: entry 3 'x': same name as entry 1, which it overwrites\n"
            "odd.pbx: 3 problems found\n"
            "short.pbx: entry 1 'x': ends at offset 34, past the end of the file (33 bytes)\n"
            "short.pbx: 1 problem found\n"
            "cut.pbx: not a PBX archive: the archive ends inside its directory\n");
  EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  r = RunPbx({"check", "ok.pbx", "ok.pbx"}, in_dir);
  EXPECT_EQ(r.code(), 0);
  EXPECT_EQ(r.out, "ok.pbx: no problem found\nok.pbx: no problem found\n");
  // One sound archive says so too; -q says nothing of sound ones.
  struct Told {
    std::vector<std::string> args;
    int code;
    const char* out;
  } told[] = {
      {{"check", "ok.pbx"}, 0, "ok.pbx: no problem found\n"},
      {{"check", "-q", "ok.pbx"}, 0, ""},
      {{"check", "-q", "ok.pbx", "short.pbx"},
       1,
       "short.pbx: entry 1 'x': ends at offset 34, past the end of the file (33 bytes)\n"
       "short.pbx: 1 problem found\n"},
      {{"check", "--quiet", "short.pbx"},
       1,
       "entry 1 'x': ends at offset 34, past the end of the file (33 bytes)\n"},
  };
  for (const Told& c : told) {
    SCOPED_TRACE(c.args[1]);
    r = RunPbx(c.args, in_dir);
    EXPECT_EQ(r.code(), c.code);
    EXPECT_EQ(r.out, c.out);
  }
  in_dir.input = ReadFile(dir / "odd.pbx");
  r = RunPbx({"check", "-"}, in_dir);
  EXPECT_EQ(r.code(), 1);
  EXPECT_EQ(Lines(r.out).size(), 3u) << r.out;
}

#ifndef _WIN32  // python3 is the JSON parser; it is not in the Windows prefix
// Names of random bytes: the JSON must stay valid UTF-8 and keep each
// name's bytes in name_hex.
TEST(List, JsonIsValidWhateverTheNames) {
  TempDir dir;
  unsigned seed = 12345;
  std::vector<std::pair<std::string, int32_t>> records;
  std::string hexes;
  const int count = 200;
  for (int i = 0; i < count; ++i) {
    std::string name;
    for (int k = 0; k < 12; ++k) {
      seed = seed * 1103515245 + 12345;
      name += static_cast<char>(1 + (seed >> 16) % 255);  // no NUL: all 12 bytes count
    }
    records.push_back({name, 16 + 16 * count});
  }
  WriteFile(dir / "random.pbx", ArchiveBytes(16 + 16 * count, records, ""));
  Result r = RunPbx({"list", "--json", dir / "random.pbx"});
  ASSERT_EQ(r.code(), 0) << r.err;
  WriteFile(dir / "list.json", r.out);
  // Strict: the bytes must decode as UTF-8 and parse as JSON; each name's
  // bytes come back from name_hex.
  const std::string parse =
      "python3 -c 'import json, sys; d = json.loads(open(sys.argv[1], "
      "\"rb\").read().decode(\"utf-8\")); "
      "assert len(d) == " +
      std::to_string(count) +
      "; "
      "assert all(len(bytes.fromhex(e[\"name_hex\"])) == 12 for e in d); "
      "assert any(\"\\ufffd\" in e[\"name\"] for e in d)' " +
      dir / "list.json";
  EXPECT_EQ(std::system(parse.c_str()), 0) << r.out.substr(0, 400);
}
#endif

// Leaves `dir` with only the files the test put there.
struct CreateCase {
  const char* label;
  std::vector<std::string> files;  // relative to the test directory
  const char* error_mentions;
};

TEST(Create, RefusesFilesItCannotStore) {
  std::vector<CreateCase> cases = {
      {"thirteen ASCII bytes",
       {"ok", "abcdefghi.txt"},
       "pbx: abcdefghi.txt: the name takes more than 12 bytes in CP932\n"},
      {"seven kanji are 14 bytes", {"表表表表表表表"}, "more than 12"},
      {"no CP932 form", {"😀.txt"}, "pbx: 😀.txt: the name has characters that CP932 lacks\n"},
      {"same name twice", {"ok", "sub/ok"}, "pbx: sub/ok: same name as ok\n"},
      {"missing file", {"none"}, "pbx: none: cannot open: "},
      {"a directory", {"sub"}, "pbx: sub: cannot open: "},
  };
#ifndef _WIN32
  // On Windows "\\" separates: the file "b" in the folder "a".
  cases.push_back({"a backslash in the name", {"a\\b"}, "a\\b"});
#endif
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    MakeDir(dir / "sub");
    for (const char* name : {"ok", "abcdefghi.txt", "表表表表表表表", "😀.txt", "sub/ok"})
      WriteFile(dir / name, "data");
#ifndef _WIN32
    WriteFile(dir / "a\\b", "data");
#endif
    WriteFile(dir / "old.pbx", "old archive");
    std::set<std::string> before;
    for (const auto& [name, content] : DirContents(dir.path())) before.insert(name);

    std::vector<std::string> args = {"create", "old.pbx"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    Result r = RunPbx(args, {dir.path()});
    EXPECT_EQ(r.code(), 1);
    EXPECT_NE(r.err.find(c.error_mentions), std::string::npos) << r.err;
    std::set<std::string> after;
    for (const auto& [name, content] : DirContents(dir.path())) after.insert(name);
    EXPECT_EQ(after, before);
    EXPECT_EQ(ReadFile(dir / "old.pbx"), "old archive");
  }
}

TEST(Create, TwelveByteNamesFit) {
  TempDir dir;
  WriteFile(dir / "abcdefgh.txt", "12");
  WriteFile(dir / "表表表表表表", "3");
  Result r = RunPbx({"create", "t.pbx", "abcdefgh.txt", "表表表表表表"}, {dir.path()});
  ASSERT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "t.pbx"),
            ArchiveBytes(48, {{"abcdefgh.txt", 50}, {std::string(6, '\0'), 51}}, "123")
                .replace(32, 12, "\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C\x95\x5C"));
  // "-": the archive to standard output, as tar -cf - writes it.
  r = RunPbx({"create", "-", "abcdefgh.txt", "表表表表表表"}, {dir.path()});
  ASSERT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(r.out, ReadFile(dir / "t.pbx"));
  EXPECT_FALSE(Exists(dir / "-"));
}

// The files from a list as a Windows editor writes it: a byte order mark,
// lines ending in a carriage return, and an empty line.
TEST(Create, FilesFromAList) {
  TempDir dir;
  WriteFile(dir / "a.txt", "12");
  WriteFile(dir / "表", "3");
  WriteFile(dir / "list.txt",
            "\xEF\xBB\xBF"
            "a.txt\r\n\r\n表\r\n");
  Result r = RunPbx({"create", "--files-from=list.txt", "t.pbx"}, {dir.path()});
  ASSERT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "t.pbx"), pbx::test::MakeArchive({{"a.txt", "12"}, {"\x95\x5C", "3"}}));
  r = RunPbx({"create", "--files-from=missing.txt", "u.pbx"}, {dir.path()});
  EXPECT_EQ(r.code(), 1);
  EXPECT_FALSE(Exists(dir / "u.pbx"));
}

#ifndef _WIN32  // a file size limit is POSIX's
// Output that cannot be written is a failure, with the system's reason.
TEST(List, LostOutputIsAFailureWithItsReason) {
  TempDir dir;
  std::vector<std::pair<std::string, int32_t>> records;
  for (int i = 0; i < 200; ++i) records.push_back({"e" + std::to_string(i), 16 + 16 * 200});
  WriteFile(dir / "t.pbx", ArchiveBytes(16 + 16 * 200, records, ""));
  RunOptions limited(dir.path());
  limited.file_size_limit = 1024;  // standard output too
  const Result r = RunPbx({"list", "t.pbx"}, limited);
  EXPECT_EQ(r.code(), 1);
  EXPECT_EQ(r.err, "pbx: cannot write to standard output: File too large\n");
}

TEST(Create, FailedWriteLeavesNothingBehind) {
  TempDir dir;
  WriteFile(dir / "big", std::string(64 * 1024, 'b'));
  WriteFile(dir / "t.pbx", "old archive");
  RunOptions limited;
  limited.cwd = dir.path();
  limited.file_size_limit = 16 * 1024;
  Result r = RunPbx({"create", "t.pbx", "big"}, limited);
  EXPECT_EQ(r.code(), 1);
  EXPECT_NE(r.err, "");
  std::set<std::string> left;
  for (const auto& [name, content] : DirContents(dir.path())) left.insert(name);
  EXPECT_EQ(left, (std::set<std::string>{"big", "t.pbx"}));
  EXPECT_EQ(ReadFile(dir / "t.pbx"), "old archive");
}

#endif

}  // namespace
}  // namespace pbx::test
