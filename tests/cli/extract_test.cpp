// pbx extract and pbx check on hand-made archives.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/pbx_runner.h"

namespace pbx::test {
namespace {

// "{archive}" stands for the archive's path in the expected messages.
const std::string kNotArchive = "pbx: {archive}: not a PBX archive\n";
const std::string kFF(16, '\xFF');
// The file of an entry named by a lone lead byte: POSIX file names are
// bytes and keep it; Windows takes text, decoded as Windows does. Messages
// show a byte that is no UTF-8 as \xNN.
// The name 0x81 "/x" as messages show it: Windows decodes the lead byte
// and the "/" together as one "・".
#ifdef _WIN32
const std::string kLoneLeadByteFileName = "・";
const std::string kLeadByteSlashShown = "・x";
const std::string kSeparator = "\\";
#else
const std::string kLoneLeadByteFileName = "\x81";
const std::string kLeadByteSlashShown = "\\x81/x";
const std::string kSeparator = "/";
#endif

std::string Unsafe(const std::string& shown_name, const std::string& reason) {
  return "pbx: entry 2 '" + shown_name + "': " + reason + "\n";
}
const std::string kLeaves = "the name leaves the output folder";
const std::string kSeparates = "the name holds a folder separator ('/' or '\\')";

std::string Damaged(const std::string& finding) {
  return "pbx: {archive}: warning: the directory is damaged: " + finding + "\n";
}

std::string Missing(int number, const std::string& name, int missing) {
  return "pbx: warning: entry " + std::to_string(number) + " '" + name +
         "': " + std::to_string(missing) +
         " of its bytes are missing from the archive, written as 0xFF\n";
}

// stderr without the summary line that ends an eventful run, whose
// seconds vary.
std::string WithoutSummary(const std::string& err) {
  std::string kept;
  for (const std::string& line : Lines(err))
    if (line.find(": written ") == std::string::npos &&
        line.find("個書きました") == std::string::npos)
      kept += line + "\n";
  return kept;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

using Files = std::map<std::string, std::string>;

struct Case {
  const char* label;
  std::string archive;
  int extract_code;
  std::string extract_err;
  // Files in the output directory afterwards; absent: it was not created.
  std::optional<Files> files;
  // One word or phrase per line that pbx check must print.
  std::vector<std::string> problems;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

std::string Records(int n) {
  std::string bytes;
  for (int i = 0; i < n; ++i) bytes += std::string("x\0\0\0\0\0\0\0\0\0\0\0\x10\0\0\0", 16);
  return bytes;
}

std::string UnsafeName(const std::string& name) {
  return ArchiveBytes(64, {{"ok", 66}, {name, 68}, {"after", 70}}, "112233");
}

const Files kOnlyOk = {{"ok", "11"}};

std::vector<Case> Cases() {
  const std::string ends_inside =
      "pbx: {archive}: not a PBX archive: the archive ends inside its directory\n";
  return {
      {"well_formed",
       ArchiveBytes(48, {{"a", 51}, {"b.txt", 55}}, "abcdefg"),
       0,
       "",
       Files{{"a", "abc"}, {"b.txt", "defg"}},
       {}},
      {"no_entries", ArchiveBytes(16, {}, ""), 0, "", Files{}, {}},
      {"past_end",
       ArchiveBytes(48, {{"a", 52}, {"b", 60}}, "abcdef"),
       3,
       Missing(2, "b", 6),
       Files{{"a", "abcd"}, {"b", "ef" + kFF.substr(0, 6)}},
       {"past the end"}},
      {"start_past_end",
       ArchiveBytes(32, {{"a", 40}}, ""),
       3,
       Missing(1, "a", 8),
       Files{{"a", kFF.substr(0, 8)}},
       {"past the end"}},
      // A damaged directory is written as it says, with a warning and 3.
      {"negative_size_and_overlap",
       ArchiveBytes(64, {{"a", 68}, {"b", 66}, {"c", 70}}, "abcdef"),
       3,
       Damaged("entry 2 'b': negative size -2"),
       Files{{"a", "abcd"}, {"b", ""}, {"c", "cdef"}},
       {"negative size", "overlaps"}},
      {"negative_start",
       ArchiveBytes(48, {{"a", -5}, {"b", 3}}, "xyz"),
       3,
       Damaged("entry 1 'a': negative size -53") + Missing(2, "b", 8),
       Files{{"a", ""}, {"b", kFF.substr(0, 8)}},
       {"negative size", "before the file"}},
      // First data offset 72 gives four records; the fourth is read from
      // offsets 64 to 79, the last 8 of them data.
      {"directory_into_data",
       ArchiveBytes(72, {{"a", 74}, {"b", 76}, {"c", 76}, {"d", 80}}, "wxyz"),
       0,
       "",
       Files{{"a", std::string(2, '\0')},
             {"b", std::string(2, '\0')},
             {"c", ""},
             {"d", std::string("P\0\0\0", 4)}},
       {"first data offset", "inside the header", "inside the header", "inside the header"}},
      // A first data offset inside the header: no entries, but no archive
      // was ever written so.
      {"first_data_offset_in_header",
       ArchiveBytes(12, {}, ""),
       3,
       Damaged("directory: the first data offset 12 lies inside the header, which ends at "
               "offset 16"),
       Files{},
       {"first data offset 12"}},
      {"duplicate_name",
       ArchiveBytes(48, {{"a", 49}, {"a", 50}}, "12"),
       0,
       "",
       Files{{"a", "2"}},
       {"same name"}},
      {"shift_jis_0x5c_in_name",
       ArchiveBytes(32, {{"\x95\x5C", 33}}, "z"),
       0,
       "",
       Files{{"表", "z"}},
       {}},
      {"name_dotdot",
       UnsafeName(".."),
       1,
       Unsafe("..", kLeaves),
       kOnlyOk,
       {"not a plain file name"}},
      {"name_dot", UnsafeName("."), 1, Unsafe(".", kLeaves), kOnlyOk, {"not a plain file name"}},
      {"name_slash",
       UnsafeName("x/y"),
       1,
       Unsafe("x/y", kSeparates),
       kOnlyOk,
       {"not a plain file name"}},
      {"name_backslash",
       UnsafeName("x\\y"),
       1,
       Unsafe("x\\y", kSeparates),
       kOnlyOk,
       {"not a plain file name"}},
      {"name_empty", UnsafeName(""), 1, Unsafe("", "the name is empty"), kOnlyOk, {"empty name"}},
      // 0x81 0x2F is no CP932 character, but its "/" would still separate.
      {"name_lead_byte_slash",
       UnsafeName("\x81/x"),
       1,
       Unsafe(kLeadByteSlashShown, kSeparates),
       kOnlyOk,
       {"not a plain file name"}},
      {"name_not_cp932",
       ArchiveBytes(32, {{"\x81", 33}}, "z"),
       0,
       "",
       Files{{kLoneLeadByteFileName, "z"}},
       {"no CP932 text"}},
      {"truncated_offset",
       std::string("Pandora.box\0\x30\0", 14),
       1,
       ends_inside,
       std::nullopt,
       {"ends inside"}},
      {"truncated_directory",
       ArchiveBytes(48, {{"a", 48}}, ""),
       1,
       ends_inside,
       std::nullopt,
       {"ends inside"}},
      {"too_many_entries",
       ArchiveBytes(8 + 16 * 8192, {}, Records(8192)),
       1,
       "pbx: {archive}: not a PBX archive: the directory holds more than 8191 entries\n",
       std::nullopt,
       {"more than 8191"}},
      {"wrong_magic",
       std::string("Pandora.box\x01\x10\0\0\0", 16),
       1,
       kNotArchive,
       std::nullopt,
       {"not a PBX archive"}},
      {"empty_file", "", 1, kNotArchive, std::nullopt, {"not a PBX archive"}},
  };
}

class HandMade : public testing::TestWithParam<Case> {};

// The same on one thread as on four.
TEST_P(HandMade, ExtractWritesOnlyInsideOutdir) {
  const Case& c = GetParam();
  for (const std::string jobs : {"1", "4"}) {
    SCOPED_TRACE("-j " + jobs);
    TempDir dir;
    WriteFile(dir / "t.pbx", c.archive);
    Result r = RunPbx({"extract", "-j", jobs, "-o", dir / "out", dir / "t.pbx"});
    EXPECT_EQ(r.code(), c.extract_code);
    EXPECT_EQ(WithoutSummary(r.err), Replace(c.extract_err, "{archive}", dir / "t.pbx"));
    EXPECT_EQ(r.out, "");
    if (c.files) {
      EXPECT_EQ(DirContents(dir / "out"), *c.files);
    }
    std::set<std::string> top;
    for (const auto& [name, content] : DirContents(dir.path())) top.insert(name);
    std::set<std::string> expected_top = {"t.pbx"};
    if (c.files) expected_top.insert("out");
    EXPECT_EQ(top, expected_top);
  }
}

TEST_P(HandMade, CheckReportsEachProblem) {
  const Case& c = GetParam();
  TempDir dir;
  WriteFile(dir / "t.pbx", c.archive);
  Result r = RunPbx({"check", "-q", dir / "t.pbx"});  // no verdict when sound
  EXPECT_EQ(r.code(), c.problems.empty() ? 0 : 1);
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), c.problems.size()) << r.out;
  for (const std::string& problem : c.problems) {
    EXPECT_NE(r.out.find(problem), std::string::npos) << problem << "\n" << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, HandMade, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.label; });

TEST(Extract, ExistingOutdirWithTrailingSlashNeedsNoNotice) {
  TempDir dir;
  WriteFile(dir / "t.pbx", ArchiveBytes(32, {{"a", 35}}, "abc"));
  MakeDir(dir / "out");
  Result r = RunPbx({"extract", "-o", dir / "out/", dir / "t.pbx"});
  EXPECT_EQ(r.code(), 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(dir / "out/a"), "abc");
}

// One line that names what failed and ends with the system's reason,
// which each system words its own way.
void ExpectFailureLine(const std::string& err, const std::string& start) {
  SCOPED_TRACE(err);
  ASSERT_EQ(Lines(err).size(), 1u);
  EXPECT_EQ(err.rfind(start, 0), 0u);
  EXPECT_GT(err.size(), start.size() + 2) << "no reason given";
}

TEST(Extract, EachFailureSaysWhatFailedAndWhy) {
  TempDir dir;
  WriteFile(dir / "t.pbx", ArchiveBytes(32, {{"a", 35}}, "abc"));
  MakeDir(dir / "folder");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string start;
  } cases[] = {
      {"a missing archive", {dir / "none.pbx"}, "pbx: " + dir / "none.pbx" + ": cannot open: "},
      {"a folder as the archive", {dir / "folder"}, "pbx: " + dir / "folder" + ": cannot open: "},
      {"an output folder that cannot be made",
       {"-o", dir / "no/such", dir / "t.pbx"},
       "pbx: " + dir / "no/such" + ": cannot create the folder: "},
      // The output folder is a file: the entry's file cannot be made in it.
      {"an output file that cannot be made",
       {"-o", dir / "t.pbx", dir / "t.pbx"},
       "pbx: " + dir / "t.pbx" + kSeparator + "a (entry 1 'a'): cannot create: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"extract"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = RunPbx(args);
    EXPECT_EQ(r.code(), 1);
    ExpectFailureLine(r.err, c.start);
  }
  EXPECT_FALSE(Exists(dir / "no"));
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"folder", "t.pbx"}));
}

TEST(Extract, SaysItInJapaneseToAJapaneseUser) {
  TempDir dir;
  WriteFile(dir / "t.pbx", ArchiveBytes(48, {{"..", 49}, {"b", 60}}, "x"));
  WriteFile(dir / "cut.pbx", ArchiveBytes(48, {{"a", 49}, {"b", 60}}, "x"));
  RunOptions japanese;
  japanese.env = {"LANGUAGE=ja_JP"};
  Result r = RunPbx({"extract", dir / "none.pbx"}, japanese);
  ExpectFailureLine(r.err, "pbx: " + dir / "none.pbx" + ": 開けません: ");
  r = RunPbx({"extract", "-o", dir / "out", dir / "t.pbx"}, japanese);
  EXPECT_EQ(r.err, "pbx: エントリ 1 '..': 名前が出力ディレクトリの外を指します\n");
  r = RunPbx({"extract", "-o", dir / "cut", dir / "cut.pbx"}, japanese);
  EXPECT_EQ(r.code(), 3);
  EXPECT_EQ(WithoutSummary(r.err),
            "pbx: 警告: エントリ 2 'b': 11 バイトがアーカイブにありません (0xFF で埋めました)\n");
  // English by default, the system's reason too.
  r = RunPbx({"extract", dir / "none.pbx"});
  EXPECT_EQ(r.err.rfind("pbx: " + dir / "none.pbx" + ": cannot open: ", 0), 0u) << r.err;
}

TEST(Extract, TheNoticeBeforeMakingTheFolderOnlyWithVerbose) {
  TempDir dir;
  WriteFile(dir / "t.pbx", ArchiveBytes(32, {{"a", 35}}, "abc"));
  Result r = RunPbx({"extract", "-v", "-o", dir / "out", dir / "t.pbx"});
  EXPECT_EQ(r.code(), 0);
  EXPECT_EQ(r.out, "a\n");
  EXPECT_EQ(WithoutSummary(r.err), "pbx: " + dir / "out" + ": creating the folder\n");
}

#ifndef _WIN32  // limits on file sizes and descriptors, and LD_PRELOAD, are POSIX's
TEST(Extract, FailedWriteEndsTheRun) {
  TempDir dir;
  std::string big(8192, 'b');
  WriteFile(dir / "t.pbx", ArchiveBytes(48, {{"small", 49}, {"big", 49 + 8192}}, "s" + big));
  RunOptions limited;
  limited.file_size_limit = 4096;
  Result r = RunPbx({"extract", "-o", dir / "out", dir / "t.pbx"}, limited);
  EXPECT_EQ(r.code(), 1);
  EXPECT_EQ(r.err, "pbx: " + dir / "out/big" + " (entry 2 'big'): cannot write: File too large\n");
  EXPECT_EQ(ReadFile(dir / "out/small"), "s");
}

// Too few free descriptors for the threads asked for, or no thread at all:
// fewer threads, or the run's own alone, and every entry is written.
TEST(Extract, FewerThreadsWhereTheSystemHasTooFewToGive) {
  std::vector<std::pair<std::string, int32_t>> records;
  std::string data;
  Files files;
  for (int i = 0; i < 200; ++i) {
    const std::string name = "e" + std::to_string(i), content(static_cast<size_t>(i * 31), 'x');
    data += content;
    records.emplace_back(name, 16 + 16 * 200 + static_cast<int32_t>(data.size()));
    files[name] = content;
  }
  struct Case {
    const char* what;
    RunOptions options;
  } cases[] = {{"16 descriptors", {}}, {"no threads", {}}};
  cases[0].options.open_files_limit = 16;
  cases[1].options.env = {"LD_PRELOAD=" PBX_IO_FAULTS, "ASAN_OPTIONS=verify_asan_link_order=0",
                          "PBX_REFUSE_THREADS=1"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "t.pbx", ArchiveBytes(16 + 16 * 200, records, data));
    const Result r = RunPbx({"extract", "-j", "8", dir / "t.pbx"}, c.options);
    EXPECT_EQ(r.code(), 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(DirContents(dir / "t") == files) << "the files differ";
  }
}

#endif

TEST(Extract, VerboseListsNamesAsUtf8) {
  TempDir dir;
  WriteFile(dir / "t.pbx", ArchiveBytes(48, {{"\x95\x5C.txt", 49}, {"b", 50}}, "12"));
  Result r = RunPbx({"extract", "-v", dir / "t.pbx"});
  EXPECT_EQ(r.code(), 0);
  EXPECT_EQ(r.out, "表.txt\nb\n");
  // The default output directory is the archive's path without ".pbx".
  EXPECT_EQ(ReadFile(dir / "t/表.txt"), "1");
}

// An archive and an output folder with Japanese names, given as arguments:
// on Windows they reach pbx as UTF-16 whatever the system's code page, and
// the entries' names come out as the same characters everywhere.
TEST(Extract, JapanesePathsAndNames) {
  TempDir dir;
  MakeDir(dir / "ゲーム");
  // 表.txt, ソ.bin and ＡＢＣ.txt in code page 932.
  WriteFile(
      dir / "ゲーム/表ソ.pbx",
      ArchiveBytes(
          64, {{"\x95\x5C.txt", 65}, {"\x83\x5C.bin", 67}, {"\x82\x60\x82\x61\x82\x62.txt", 70}},
          "123456"));
  const Files files = {{"表.txt", "1"}, {"ソ.bin", "23"}, {"ＡＢＣ.txt", "456"}};
  Result r = RunPbx({"extract", "-v", dir / "ゲーム/表ソ.pbx", "--output", dir / "出力"});
  EXPECT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(r.out, "表.txt\nソ.bin\nＡＢＣ.txt\n");
  EXPECT_EQ(DirContents(dir / "出力"), files);
  // The default output folder: the archive's path without its extension.
  r = RunPbx({"extract", dir / "ゲーム/表ソ.pbx"});
  EXPECT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(DirContents(dir / "ゲーム/表ソ"), files);
  Result list = RunPbx({"list", dir / "ゲーム/表ソ.pbx"});
  EXPECT_NE(list.out.find("  表.txt\n"), std::string::npos) << list.out;
}

}  // namespace
}  // namespace pbx::test

namespace pbx::test {
namespace {

// A 52-byte archive whose second entry claims to end 2 GiB in.
const std::string kTinyButHuge = ArchiveBytes(48, {{"a", 52}, {"big", 2147483647}}, "abcd");

TEST(Extract, WhatTheArchiveLacksIsFilledOnlyUpToABound) {
  struct Case {
    std::vector<std::string> options;
    int code;
    std::vector<std::string> files;
    std::string err_has;
  } cases[] = {
      {{},
       1,
       {"a"},
       "pbx: entry 2 'big': 2.0 GiB missing from the archive, more than --max-fill allows "
       "(64 MiB)\n"},
      {{"--max-fill=1k"}, 1, {"a"}, "--max-fill allows (1 KiB)\n"},
      {{"--max-fill", "0", "--keep-going"}, 1, {"a"}, "--max-fill allows (0 bytes)\n"},
      {{"--max-fill=lots"}, 2, {}, "--max-fill takes a size"},
      {{"--max-fill=8589934592G"}, 2, {}, "--max-fill takes a size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "default" : c.options[0]);
    TempDir dir;
    WriteFile(dir / "t.pbx", kTinyButHuge);
    std::vector<std::string> args = {"extract"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir / "t.pbx");
    const Result r = RunPbx(args);
    EXPECT_EQ(r.code(), c.code) << r.err;
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    EXPECT_EQ(Exists(dir / "t") ? ListDir(dir / "t") : std::vector<std::string>{}, c.files);
  }
  // Within the bound the bytes are written, as the window writes them.
  TempDir dir;
  WriteFile(dir / "cut.pbx", ArchiveBytes(32, {{"a", 48}}, "abcd"));
  const Result r = RunPbx({"extract", "--max-fill=12", dir / "cut.pbx"});
  EXPECT_EQ(r.code(), 3) << r.err;
  EXPECT_EQ(ReadFile(dir / "cut/a"), "abcd" + kFF.substr(0, 12));
}

TEST(Extract, ManyEntriesCutShortAreWarnedOfTenInFullThenInSum) {
  // 14 entries of 4 bytes, none of them in the file.
  std::vector<std::pair<std::string, int32_t>> records;
  for (int i = 1; i <= 14; ++i) records.push_back({"e" + std::to_string(i), 240 + 4 * i});
  TempDir dir;
  WriteFile(dir / "cut.pbx", ArchiveBytes(240, records, ""));
  const Result r = RunPbx({"extract", dir / "cut.pbx"});
  EXPECT_EQ(r.code(), 3) << r.err;
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_GE(lines.size(), 11u) << r.err;
  EXPECT_EQ(lines[9] + "\n", Missing(10, "e10", 4));
  EXPECT_EQ(lines[10], "pbx: " + (dir / "cut.pbx") +
                           ": warning: 4 more entries lack 16 bytes in all, written as 0xFF");
}

// Two large entries among small ones; the data of the second do not start
// on a page.
TEST(Extract, LargeAndSmallEntriesComeOutTheSameOnOneThreadOrFour) {
  std::vector<std::pair<std::string, std::string>> entries = {
      {"big1", std::string(3 << 20, '1')}, {"big2", std::string((3 << 20) + 5, '2')}};
  for (int i = 0; i < 40; ++i)
    entries.emplace_back("s" + std::to_string(i),
                         std::string(static_cast<size_t>(i * 97), 'a' + i % 26));
  const int32_t first_data = 16 + 16 * static_cast<int32_t>(entries.size());
  std::vector<std::pair<std::string, int32_t>> records;
  std::string data;
  for (const auto& [name, content] : entries) {
    data += content;
    records.emplace_back(name, first_data + static_cast<int32_t>(data.size()));
  }
  const Files files(entries.begin(), entries.end());
  for (const std::string jobs : {"1", "4"}) {
    SCOPED_TRACE("-j " + jobs);
    TempDir dir;
    WriteFile(dir / "t.pbx", ArchiveBytes(first_data, records, data));
    const Result r = RunPbx({"extract", "--jobs=" + jobs, dir / "t.pbx"});
    EXPECT_EQ(r.code(), 0) << r.err;
    EXPECT_TRUE(DirContents(dir / "t") == files) << "the files differ";
  }
}

// Two runs into one folder at once, of archives with the same names: each
// file ends whole, as one archive or the other has it, never emptied by
// one run while the other writes it, whether the files are new or were
// there before (and are longer than either's), and both runs finish (on
// Windows, a run waits for a file that the other has open).
TEST(Extract, TwoRunsIntoOneFolderLeaveWholeFilesOfOneOrTheOther) {
  const auto archive = [](char fill, size_t large, size_t small) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 6; ++i)
      entries.emplace_back("big" + std::to_string(i), std::string(large, fill));
    for (int i = 0; i < 40; ++i)
      entries.emplace_back("s" + std::to_string(i), std::string(small + i, fill));
    return entries;
  };
  const auto a = archive('A', 2 << 20, 3000), b = archive('B', 1 << 20, 1000);
  for (const bool old_files : {false, true})
    for (const std::string jobs : {"1", "4"}) {
      SCOPED_TRACE(std::string(old_files ? "over old files" : "into an empty folder") + ", -j " +
                   jobs);
      TempDir dir;
      WriteFile(dir / "a.pbx", pbx::test::MakeArchive(a));
      WriteFile(dir / "b.pbx", pbx::test::MakeArchive(b));
      for (int round = 0; round < 3; ++round) {
        const std::string out = dir / ("out" + std::to_string(round));
        MakeDir(out);
        if (old_files)
          for (const auto& entry : a) WriteFile(out + "/" + entry.first, std::string(3 << 20, 'C'));
        Result ra, rb;
        std::thread other([&] {
          rb = RunPbx({"extract", "-q", "-j", jobs, "-o", out, dir / "b.pbx"});
        });
        ra = RunPbx({"extract", "-q", "-j", jobs, "-o", out, dir / "a.pbx"});
        other.join();
        EXPECT_EQ(ra.code(), 0) << ra.err;
        EXPECT_EQ(rb.code(), 0) << rb.err;
        const Files files = DirContents(out);
        ASSERT_EQ(files.size(), a.size());
        for (size_t i = 0; i < a.size(); ++i) {
          const std::string& got = files.at(a[i].first);
          EXPECT_TRUE(got == a[i].second || got == b[i].second)
              << a[i].first << " holds " << got.size() << " bytes, neither archive's";
        }
      }
    }
}

TEST(Extract, JobsAreANumberFromOneTo64) {
  TempDir dir;
  WriteFile(dir / "t.pbx", ArchiveBytes(32, {{"a", 33}}, "a"));
  for (const std::string jobs : {"0", "65", "x", "-1", ""}) {
    SCOPED_TRACE(jobs);
    const Result r = RunPbx({"extract", "--jobs=" + jobs, dir / "t.pbx"});
    EXPECT_EQ(r.code(), 2);
    EXPECT_NE(r.err.find("--jobs takes a number from 1 to 64, not '" + jobs + "'"),
              std::string::npos)
        << r.err;
  }
  EXPECT_FALSE(Exists(dir / "t"));
}

// No extension, or no name before it.
TEST(Extract, AnArchiveWithoutExtensionNeedsAFolderNamed) {
  for (const char* name : {"game", ".pbx"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    WriteFile(dir / name, ArchiveBytes(32, {{"a", 33}}, "a"));
    Result r = RunPbx({"extract", dir / name});
    EXPECT_EQ(r.code(), 2) << r.err;
    EXPECT_NE(r.err.find("has no extension to take off"), std::string::npos) << r.err;
    r = RunPbx({"extract", "-o", dir / "out", dir / name});
    EXPECT_EQ(r.code(), 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "out/a"), "a");
  }
}

}  // namespace
}  // namespace pbx::test
