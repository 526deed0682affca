// pbx extract for batches: several archives, chosen entries, standard
// input and output, existing files, going on past a failure.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/pbx_runner.h"

namespace pbx::test {
namespace {

const std::string kGame = ArchiveBytes(64, {{"a.txt", 65}, {"b.bin", 67}, {"c.txt", 70}}, "abbccc");

// stderr without the summary lines, whose seconds vary.
std::vector<std::string> Messages(const std::string& err) {
  std::vector<std::string> kept;
  for (const std::string& line : Lines(err))
    if (line.find(": written ") == std::string::npos) kept.push_back(line);
  return kept;
}

TEST(Batch, SeveralArchivesEachIntoTheirOwnFolder) {
  TempDir dir;
  WriteFile(dir / "one.pbx", kGame);
  WriteFile(dir / "two.pbx", kGame);
  // Default: beside each archive; with -o: DIR/NAME, DIR made when missing.
  Result r = RunPbx({"extract", dir / "one.pbx", dir / "two.pbx"});
  EXPECT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(ListDir(dir / "one"), (std::vector<std::string>{"a.txt", "b.bin", "c.txt"}));
  EXPECT_EQ(ReadFile(dir / "two/c.txt"), "ccc");
  r = RunPbx({"extract", "--output", dir / "all", dir / "one.pbx", dir / "two.pbx"});
  EXPECT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(ListDir(dir / "all"), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(ReadFile(dir / "all/two/b.bin"), "bb");
}

TEST(Batch, OneFailingArchiveDoesNotStopTheOthers) {
  TempDir dir;
  WriteFile(dir / "one.pbx", kGame);
  WriteFile(dir / "bad.pbx", "no archive");
  WriteFile(dir / "two.pbx", kGame);
  Result r =
      RunPbx({"extract", "-o", dir / "out", dir / "one.pbx", dir / "bad.pbx", dir / "two.pbx"});
  EXPECT_EQ(r.code(), 1);
  EXPECT_EQ(Messages(r.err),
            (std::vector<std::string>{"pbx: " + dir / "bad.pbx" + ": not a PBX archive",
                                      "pbx: 1 of 3 archives failed: " + dir / "bad.pbx"}));
  EXPECT_EQ(ListDir(dir / "out"), (std::vector<std::string>{"one", "two"}));
}

TEST(Batch, TheOldOutputOperandAsksForMinusO) {
  TempDir dir;
  WriteFile(dir / "one.pbx", kGame);
  MakeDir(dir / "folder");
  for (const std::string& operand : {dir / "folder", dir / "new"}) {
    SCOPED_TRACE(operand);
    Result r = RunPbx({"extract", dir / "one.pbx", operand});
    EXPECT_EQ(r.code(), 2);
    EXPECT_NE(r.err.find("use -o " + operand), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir / "one"));
  }
}

TEST(Batch, ChosenEntriesKeepDirectoryOrder) {
  TempDir dir;
  WriteFile(dir / "g.pbx", kGame);
  struct Case {
    std::vector<std::string> options;
    int code;
    std::vector<std::string> files;
    std::string listed;  // by -v, in order
  } cases[] = {
      {{"-i", "*.txt"}, 0, {"a.txt", "c.txt"}, "a.txt\nc.txt\n"},
      {{"-x", "*.txt"}, 0, {"b.bin"}, "b.bin\n"},
      {{"--include=[bc]*", "--exclude", "c*"}, 0, {"b.bin"}, "b.bin\n"},
      {{"-i", "*.txt", "-i", "*.png"}, 1, {"a.txt", "c.txt"}, "a.txt\nc.txt\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[1]);
    TempDir out;
    std::vector<std::string> args = {"extract", "-v", "-o", out / "x"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir / "g.pbx");
    Result r = RunPbx(args);
    EXPECT_EQ(r.code(), c.code) << r.err;
    EXPECT_EQ(ListDir(out / "x"), c.files);
    EXPECT_EQ(r.out, c.listed);
    if (c.code == 1) {
      EXPECT_NE(r.err.find("pbx: *.png: matches no entry"), std::string::npos) << r.err;
    }
  }
  Result list = RunPbx({"list", "-i", "b*", dir / "g.pbx"});
  EXPECT_EQ(list.code(), 0);
  EXPECT_EQ(Lines(list.out).size(), 1u);
  EXPECT_EQ(list.out.substr(0, 5), "    2");  // numbers stay the directory's
}

TEST(Batch, ToStandardOutputAndFromStandardInput) {
  TempDir dir;
  WriteFile(dir / "g.pbx", kGame);
  RunOptions in_dir(dir.path());
  Result r = RunPbx({"extract", "-O", "-x", "b*", "g.pbx"}, in_dir);
  EXPECT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(r.out, "accc");
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"g.pbx"});
  // A pipe: spooled, extracted, and nothing left behind.
  RunOptions piped(dir.path());
  piped.input = kGame;
  r = RunPbx({"extract", "-o", "from-stdin", "-"}, piped);
  EXPECT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "from-stdin/c.txt"), "ccc");
  r = RunPbx({"extract", "-"}, piped);
  EXPECT_EQ(r.code(), 2) << "standard input has no name to unpack into";
  piped.input = "not an archive";
  r = RunPbx({"extract", "-o", "x", "-"}, piped);
  EXPECT_EQ(r.err, "pbx: -: not a PBX archive\n");
}

#ifndef _WIN32
// Writes bytes into the named pipe at path once a reader has opened it;
// gives up after ten seconds without one.
void FeedPipe(const std::string& path, const std::string& bytes) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int fd = -1;
  while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
         std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (fd < 0) return;
  fcntl(fd, F_SETFL, 0);
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

// A named pipe as the archive is read as standard input is, as tar reads
// one.
TEST(Batch, ANamedPipeIsReadAsStandardInputIs) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err_after_tmp = "";  // stderr after "pbx: " and TMPDIR, if any
    int64_t file_size_limit = -1;
  } cases[] = {
      {{"extract", "-O", "g.fifo"}, 0, "abbccc"},
      {{"list", "-i", "c*", "g.fifo"}, 0, "    3          67           3  c.txt\n"},
      {{"check", "g.fifo"}, 0, "g.fifo: no problem found\n"},
      // Where it cannot be kept, the folder is named: the file is gone.
      {{"list", "g.fifo"}, 1, "", ": cannot write: File too large\n", 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir dir;
    MakeDir(dir / "tmp");
    ASSERT_EQ(mkfifo((dir / "g.fifo").c_str(), 0600), 0);
    RunOptions options(dir.path());
    options.env = {"TMPDIR=" + dir / "tmp"};
    options.file_size_limit = c.file_size_limit;
    std::thread feeder(FeedPipe, dir / "g.fifo", kGame);
    const Result r = RunPbx(c.args, options);
    feeder.join();
    EXPECT_EQ(r.code(), c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
    if (!c.err_after_tmp.empty()) {
      EXPECT_EQ(r.err, "pbx: " + dir / "tmp" + c.err_after_tmp);
    }
  }
}
#endif

TEST(Batch, ExistingFilesKeptSkippedOrRewritten) {
  struct Case {
    const char* option;  // nullptr: the default
    int code;
    std::string a_after;
    std::string err_has;
  } cases[] = {
      {nullptr, 0, "a", ""},
      {"-k", 1, "old", "(entry 1 'a.txt'): cannot create: "},
      {"--skip-old-files", 0, "old", "skipped 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option ? c.option : "default");
    TempDir dir;
    WriteFile(dir / "g.pbx", kGame);
    MakeDir(dir / "g");
    WriteFile(dir / "g/a.txt", "old");
    std::vector<std::string> args = {"extract"};
    if (c.option) args.push_back(c.option);
    args.push_back(dir / "g.pbx");
    Result r = RunPbx(args);
    EXPECT_EQ(r.code(), c.code) << r.err;
    EXPECT_EQ(ReadFile(dir / "g/a.txt"), c.a_after);
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    // Whatever becomes of a.txt, the other entries are written: -k unpacks
    // again around one's own edited files, as tar -k does.
    EXPECT_EQ(ReadFile(dir / "g/c.txt"), "ccc");
  }
}

TEST(Batch, ArchivesThatWouldShareAFolderAreRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  MakeDir(dir / "sub");
  WriteFile(dir / "arc01.pbx", kGame);
  WriteFile(dir / "sub/arc01.pbx", kGame);
  WriteFile(dir / "arc02.pbx", kGame);
  Result r = RunPbx(
      {"extract", "-o", dir / "coll", dir / "arc02.pbx", dir / "arc01.pbx", dir / "sub/arc01.pbx"});
  EXPECT_EQ(r.code(), 2) << r.err;
  EXPECT_NE(r.err.find("'" + (dir / "arc01.pbx") + "' and '" + (dir / "sub/arc01.pbx") +
                       "' would unpack into the same folder"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(Exists(dir / "coll"));
  // Without -o, the same archive named twice.
  r = RunPbx({"extract", dir / "arc02.pbx", dir / "sub/../arc02.pbx"});
  EXPECT_EQ(r.code(), 2) << r.err;
  EXPECT_FALSE(Exists(dir / "arc02"));
}

TEST(Batch, EveryLineAboutAnEntryNamesItsArchive) {
  TempDir dir;
  // An unsafe name, and an entry the archive holds only in part.
  WriteFile(dir / "u.pbx", ArchiveBytes(48, {{"ok", 49}, {"..", 50}}, "12"));
  WriteFile(dir / "s.pbx", ArchiveBytes(32, {{"a", 40}}, "abc"));
  const Result r =
      RunPbx({"extract", "-q", "--keep-going", "-o", dir / "out", dir / "u.pbx", dir / "s.pbx"});
  EXPECT_EQ(r.code(), 1) << r.err;
  EXPECT_EQ(Lines(r.err).at(0),
            "pbx: " + (dir / "u.pbx") + ", entry 2 '..': the name leaves the output folder");
  const Result v =
      RunPbx({"extract", "-i", "zz", "-o", dir / "out2", dir / "s.pbx", dir / "u.pbx"});
  EXPECT_EQ(Messages(v.err),
            (std::vector<std::string>{"pbx: zz: matches no entry in any of the 2 archives"}))
      << v.err;
  const Result w = RunPbx({"extract", "-o", dir / "out3", dir / "s.pbx", dir / "u.pbx"});
  EXPECT_NE(w.err.find("pbx: warning: " + (dir / "s.pbx") + ", entry 1 'a': 5 of its bytes"),
            std::string::npos)
      << w.err;
}

TEST(Batch, KeepGoingPastAnEntryThatCannotBeWritten) {
  TempDir dir;
  WriteFile(dir / "g.pbx", kGame);
  MakeDir(dir / "g");
  MakeDir(dir / "g/b.bin");  // a folder in the way
  // On one thread no later entry is tried; on several, the entries being
  // written alongside are completed (see the extract tests).
  Result stops = RunPbx({"extract", "-j", "1", dir / "g.pbx"});
  EXPECT_EQ(stops.code(), 1);
  EXPECT_FALSE(Exists(dir / "g/c.txt"));
  Result goes_on = RunPbx({"extract", "--keep-going", "-q", dir / "g.pbx"});
  EXPECT_EQ(goes_on.code(), 1);
  EXPECT_EQ(ReadFile(dir / "g/c.txt"), "ccc");
  EXPECT_EQ(Lines(goes_on.err).size(), 1u) << goes_on.err;  // -q: the failure only
}

#ifdef _WIN32
// Windows leaves wildcards to each program: pbx expands them in the
// operands, never in a pattern for entry names.
TEST(Batch, WildcardsExpandInOperandsOnly) {
  TempDir dir;
  WriteFile(dir / "g.pbx", kGame);
  WriteFile(dir / "h.pbx", kGame);
  WriteFile(dir / "c-file", "a file that 'c*' would match");
  Result r = RunPbx({"extract", "-o", "out", "-x", "c*", "*.pbx"}, RunOptions(dir.path()));
  EXPECT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(ListDir(dir / "out"), (std::vector<std::string>{"g", "h"}));
  EXPECT_EQ(ListDir(dir / "out/g"), (std::vector<std::string>{"a.txt", "b.bin"}));
}
#endif

TEST(Batch, QuietStillSaysFailuresAndTheStatusTellsOfMissingData) {
  TempDir dir;
  WriteFile(dir / "cut.pbx", kGame.substr(0, 66));
  Result r = RunPbx({"extract", "-q", "-o", dir / "out", dir / "cut.pbx"});
  EXPECT_EQ(r.code(), 3);
  EXPECT_EQ(r.err, "");
  r = RunPbx({"help", "extract"});
  EXPECT_EQ(r.code(), 0);
  EXPECT_EQ(r.out, RunPbx({"extract", "--help"}).out);
}

}  // namespace
}  // namespace pbx::test

namespace pbx::test {
namespace {

// Names in another code page, the same on every system: GBK's 中文 is
// D6 D0 CE C4; Big5's 許 is B3 5C, whose second byte is a "\".
TEST(Encoding, NamesInTheCodePageGiven) {
  TempDir dir;
  WriteFile(dir / "中文.txt", "zh");
  RunOptions in_dir(dir.path());
  Result r = RunPbx({"create", "--encoding=gbk", "g.pbx", "中文.txt"}, in_dir);
  ASSERT_EQ(r.code(), 0) << r.err;
  Result json = RunPbx({"list", "--json", "--encoding", "936", "g.pbx"}, in_dir);
  EXPECT_NE(json.out.find(R"("name": "中文.txt", "name_hex": "d6d0cec42e747874")"),
            std::string::npos)
      << json.out;
  r = RunPbx({"extract", "--encoding=CP936", "-o", "out", "g.pbx"}, in_dir);
  EXPECT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "out/中文.txt"), "zh");
  // Updated in the same code page, the entry is found by its name.
  WriteFile(dir / "中文.txt", "new");
  r = RunPbx({"update", "--encoding=gbk", "g.pbx", "中文.txt"}, in_dir);
  EXPECT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(Lines(RunPbx({"list", "g.pbx", "--encoding=gbk"}, in_dir).out).size(), 1u);

  WriteFile(dir / "b.pbx", ArchiveBytes(32, {{"\xB3\x5C.txt", 34}}, "ok"));
  r = RunPbx({"extract", "--encoding=big5", "-o", "big5", "b.pbx"}, in_dir);
  EXPECT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "big5/許.txt"), "ok");
  EXPECT_EQ(RunPbx({"check", "--encoding=big5", "b.pbx"}, in_dir).code(), 0);

  r = RunPbx({"create", "--encoding=latin9", "x.pbx", "中文.txt"}, in_dir);
  EXPECT_EQ(r.code(), 2);
  EXPECT_NE(r.err.find("unknown code page 'latin9'"), std::string::npos) << r.err;
  r = RunPbx({"create", "--encoding=1252", "x.pbx", "中文.txt"}, in_dir);
  EXPECT_EQ(r.code(), 1);
  EXPECT_EQ(r.err, "pbx: 中文.txt: the name has characters that CP1252 lacks\n");
  // A name too long names the code page it is too long in.
  WriteFile(dir / "abcdefghi.txt", "13 bytes");
  r = RunPbx({"create", "--encoding=1252", "x.pbx", "abcdefghi.txt"}, in_dir);
  EXPECT_EQ(r.err, "pbx: abcdefghi.txt: the name takes more than 12 bytes in CP1252\n");
}

}  // namespace
}  // namespace pbx::test
