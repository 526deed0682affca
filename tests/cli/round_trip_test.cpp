// pbx create and pbx extract on an archive of the most entries it can hold,
// and Ctrl-C during its extraction.
#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <thread>

#include "archive/io/disk.h"
#include "tests/cli/pbx_runner.h"
#ifndef _WIN32
#include "tests/cli/pbx_child.h"
#endif

namespace pbx::test {
namespace {

constexpr int kMaxEntries = 8191;

// Names of up to 11 CP932 bytes: ASCII, kanji (two bytes each) and
// half-width katakana (one byte each).
std::string NameOf(int i) {
  char name[32];
  if (i % 3 == 0) {
    std::snprintf(name, sizeof name, "表%05d", i);
  } else if (i % 7 == 0) {
    std::snprintf(name, sizeof name, "ｶﾅ%05d.txt", i);
  } else {
    std::snprintf(name, sizeof name, "f%05d.bin", i);
  }
  return name;
}

// 0 to 4096 bytes of noise.
std::string ContentOf(int i) {
  uint32_t state = 2654435761u * static_cast<uint32_t>(i + 1);
  std::string bytes(state % 4097, '\0');
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

class FullArchive : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    MakeDir(*dir_ / "in");
    std::string list;
    for (int i = 0; i < kMaxEntries; ++i) {
      sources_[NameOf(i)] = ContentOf(i);
      WriteFile(*dir_ / ("in/" + NameOf(i)), ContentOf(i));
      names_.push_back(NameOf(i));
      list += NameOf(i) + "\n";
    }
    // Too many names for one command line on Windows: they come as a list.
    WriteFile(*dir_ / "list.txt", list);
    created_ = RunPbx({"create", "--files-from=../list.txt", "../full.pbx"}, {*dir_ / "in"});
  }
  static void TearDownTestSuite() { delete dir_; }

  void SetUp() override {
    ASSERT_EQ(created_.code(), 0) << created_.err;
    ASSERT_EQ(created_.err, "");
  }

  static inline TempDir* dir_;
  static inline std::vector<std::string> names_;
  static inline std::map<std::string, std::string> sources_;
  static inline Result created_;
};

TEST_F(FullArchive, ExtractGivesBackEveryFileByteForByte) {
  // The same names in the same order, and the same files, on one thread
  // or on four.
  for (const std::string jobs : {"1", "4"}) {
    SCOPED_TRACE("-j " + jobs);
    const std::string out = "full" + jobs;
    Result r = RunPbx({"extract", "-v", "-j", jobs, "-o", out, "full.pbx"}, {dir_->path()});
    EXPECT_EQ(r.code(), 0);
    ASSERT_EQ(Lines(r.err).size(), 2u) << r.err;
    EXPECT_EQ(Lines(r.err)[0], "pbx: " + out + ": creating the folder");
    EXPECT_EQ(Lines(r.err)[1].rfind("pbx: full.pbx: written 8191 (", 0), 0u);
    EXPECT_EQ(Lines(r.out), names_);
    EXPECT_TRUE(DirContents(*dir_ / out) == sources_);
  }
}

TEST_F(FullArchive, CheckFindsNothingAndListShowsEveryEntry) {
  Result check = RunPbx({"check", "full.pbx"}, {dir_->path()});
  EXPECT_EQ(check.code(), 0);
  EXPECT_EQ(check.out, "full.pbx: no problem found\n");
  Result list = RunPbx({"list", "full.pbx"}, {dir_->path()});
  EXPECT_EQ(list.code(), 0);
  EXPECT_EQ(Lines(list.out).size(), static_cast<size_t>(kMaxEntries));
}

TEST_F(FullArchive, OneFileMoreIsRefused) {
  WriteFile(*dir_ / "in/extra", "x");
  // The names from standard input this time, and one more as an argument.
  std::string list;
  for (const std::string& name : names_) list += name + "\n";
  RunOptions options{*dir_ / "in"};
  options.input = list;
  Result r = RunPbx({"create", "--files-from=-", "../over.pbx", "extra"}, options);
  pbx::Error error;
  pbx::NativeDisk().RemoveFile(*dir_ / "in/extra", &error);
  EXPECT_EQ(r.code(), 1);
  EXPECT_NE(r.err.find("8191"), std::string::npos) << r.err;
  EXPECT_FALSE(Exists(*dir_ / "over.pbx"));
}

#ifndef _WIN32
// --- Ctrl-C, TERM, HUP and closed pipes
// -----------------------------------------------------------

TEST_F(FullArchive, CtrlCStopsAfterTheEntryBeingWritten) {
  Child x = StartPbx(dir_->path(), {"extract", "-v", "-o", "out", "full.pbx"}, "stderr.txt");
  ASSERT_GT(x.pid, 0);
  KillOnExit guard{x};
  ASSERT_TRUE(WaitUntilBlockedOnFullPipe(x));
  ASSERT_TRUE(Interrupt(x));
  std::vector<std::string> listed = Lines(ReadToEnd(x.out));
  int status = 0;
  ASSERT_EQ(waitpid(x.pid, &status, 0), x.pid);
  guard.armed = false;
  close(x.out);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);

  // Every name listed was written completely, and nothing else.
  ASSERT_GT(listed.size(), 0u);
  ASSERT_LT(listed.size(), names_.size());
  std::map<std::string, std::string> expected;
  for (size_t i = 0; i < listed.size(); ++i) {
    ASSERT_EQ(listed[i], names_[i]);
    expected[names_[i]] = sources_[names_[i]];
  }
  EXPECT_TRUE(DirContents(*dir_ / "out") == expected);
  // stderr says where the run stopped.
  const std::string last = listed.back();
  EXPECT_EQ(ReadFile(*dir_ / "stderr.txt"),
            "pbx: out: creating the folder\n"
            "pbx: full.pbx: stopped after entry " +
                std::to_string(listed.size()) + " '" + last + "'\n");
}

// The files of a stopped run, checked against what pbx said: exactly the
// entries up to the one named after "stopped after entry", each complete,
// or every entry where the run ended before the stop.
void ExpectWholeEntriesUpToTheOneNamed(const std::string& out, const std::string& said,
                                       bool stopped, const std::vector<std::string>& names,
                                       const std::map<std::string, std::string>& sources) {
  size_t written = names.size();
  if (stopped) {
    std::smatch stop;
    const bool named = std::regex_search(said, stop, std::regex("stopped after entry ([0-9]+) '"));
    written = named ? std::stoul(stop[1]) : 0;
    const std::string expected = named ? "entry " + stop[1].str() + " '" + names[written - 1] + "'"
                                       : "stopped before the first entry";
    EXPECT_NE(said.find(expected), std::string::npos) << said;
  }
  std::map<std::string, std::string> expected;
  for (size_t i = 0; i < written; ++i) expected[names[i]] = sources.at(names[i]);
  EXPECT_TRUE(DirContents(out) == expected)
      << "other files than the first " << written << "; " << said;
}

// Ctrl-C, TERM (timeout, systemd) and HUP (a closed terminal) at any
// moment of a run, on one thread or four: the entries in flight are
// completed and no later one is started, so the files are exactly the
// entries up to the one pbx names, each complete, and pbx exits with
// 128 + the signal.
TEST_F(FullArchive, ASignalAtAnyMomentLeavesTheEntriesUpToTheOneNamed) {
  std::mt19937 random(8191);
  int run = 0;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (const std::string jobs : {"1", "4"}) {
      for (int round = 0; round < 3; ++round, ++run) {
        const auto delay = std::chrono::microseconds(random() % 150000);
        SCOPED_TRACE("signal " + std::to_string(sig) + ", -j " + jobs + ", after " +
                     std::to_string(delay.count()) + " us");
        const std::string out = "sig" + std::to_string(run);
        const std::string err = "stderr" + std::to_string(run) + ".txt";
        Child x = StartPbx(dir_->path(), {"extract", "-j", jobs, "-o", out, "full.pbx"}, err);
        ASSERT_GT(x.pid, 0);
        KillOnExit guard{x};
        ASSERT_TRUE(WaitUntilCatchingCtrlC(x));
        std::this_thread::sleep_for(delay);
        kill(x.pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(x.pid, &status, 0), x.pid);
        guard.armed = false;
        close(x.out);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        const std::string said = ReadFile(*dir_ / err);
        const bool stopped = WEXITSTATUS(status) == 128 + sig;
        if (!stopped) {
          EXPECT_EQ(WEXITSTATUS(status), 0) << said;
        }
        ExpectWholeEntriesUpToTheOneNamed(*dir_ / out, said, stopped, names_, sources_);
      }
    }
  }
}

// A reader of -v's names that goes away (a pipe into head) at any moment:
// the run stops as after Ctrl-C, with every file whole, and exits with
// 141 as a program ended by SIGPIPE would; with -O the bytes have nowhere
// to go either.
TEST_F(FullArchive, AClosedPipeAtAnyMomentStopsTheRunWithWholeFiles) {
  std::mt19937 random(141);
  int run = 0;
  for (const std::string jobs : {"1", "4"}) {
    for (const bool to_stdout : {false, true}) {
      for (int round = 0; round < 3; ++round, ++run) {
        // Less than the names or bytes take minus what a pipe holds, so
        // that the run cannot end before the reader does.
        const size_t read = random() % 20000;
        SCOPED_TRACE("-j " + jobs + (to_stdout ? " -O" : " -v") + ", after " +
                     std::to_string(read) + " bytes");
        const std::string out = "pipe" + std::to_string(run);
        const std::string err = "pipe-stderr" + std::to_string(run) + ".txt";
        std::vector<std::string> args = {"extract", "-j", jobs, "-o", out, "full.pbx"};
        args.insert(args.begin() + 1, to_stdout ? "-O" : "-v");
        Child x = StartPbx(dir_->path(), args, err);
        ASSERT_GT(x.pid, 0);
        KillOnExit guard{x};
        std::string got(read, '\0');
        for (size_t done = 0; done < read;) {
          const ssize_t n = ::read(x.out, got.data() + done, read - done);
          ASSERT_GT(n, 0);
          done += static_cast<size_t>(n);
        }
        close(x.out);
        int status = 0;
        ASSERT_EQ(waitpid(x.pid, &status, 0), x.pid);
        guard.armed = false;
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        const std::string said = ReadFile(*dir_ / err);
        EXPECT_EQ(WEXITSTATUS(status), 141) << said;
        EXPECT_NE(said.find("pbx: cannot write to standard output: "), std::string::npos) << said;
        if (to_stdout)
          EXPECT_FALSE(Exists(*dir_ / out));
        else
          ExpectWholeEntriesUpToTheOneNamed(*dir_ / out, said, true, names_, sources_);
      }
    }
  }
}

TEST_F(FullArchive, SecondCtrlCEndsAtOnce) {
  Child x = StartPbx(dir_->path(), {"extract", "-v", "-o", "out", "full.pbx"});
  ASSERT_GT(x.pid, 0);
  KillOnExit guard{x};
  ASSERT_TRUE(WaitUntilBlockedOnFullPipe(x));
  ASSERT_TRUE(Interrupt(x));
  kill(x.pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(x.pid, &status, 0), x.pid);
  guard.armed = false;
  close(x.out);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

// An archive of four entries of 500 MiB, e0 to e3, that take a while to
// write: their bytes are a hole in the archive, which reads as zeros.
constexpr int32_t kSlowEntry = 500 << 20;

void WriteSlowArchive(const std::string& path) {
  std::vector<std::pair<std::string, int32_t>> records;
  const int32_t first = 16 + 4 * 16;
  for (int32_t i = 0; i < 4; ++i)
    records.push_back({"e" + std::to_string(i), first + (i + 1) * kSlowEntry});
  WriteFile(path, ArchiveBytes(first, records, ""));
  ASSERT_EQ(::truncate(path.c_str(), first + 4 * static_cast<off_t>(kSlowEntry)), 0);
}

// The header and directory of the archive at path, and its size.
std::string Head(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(96, '\0');
  in.read(head.data(), 96);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return "";
  return head.substr(0, static_cast<size_t>(in.gcount())) + " " + std::to_string(st.st_size);
}

// Whether the process has a file open for writing that has bytes in it.
bool WritingAFile(pid_t pid) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
  for (int fd = 3; fd < 64; ++fd) {
    struct stat st;
    if (::stat((fds + std::to_string(fd)).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size == 0)
      continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
    std::string key, flags;
    while (info >> key >> flags && key != "flags:") {
    }
    if (key == "flags:" && (std::stoul(flags, nullptr, 8) & 3) == 1) return true;
  }
  return false;
}

// A second TERM while files are being written ends pbx at once, as the
// signal would, but not before the files cut short are gone: an entry's,
// or update's new archive (which has no name yet where the system allows).
TEST(SecondSignal, EndsAtOnceWithoutLeavingAFileCutShort) {
  TempDir dir;
  WriteSlowArchive(dir / "slow.pbx");
  WriteFile(dir / "e0", "new e0");
  const std::string slow = Head(dir / "slow.pbx");
  const std::vector<std::vector<std::string>> commands = {
      {"extract", "-j", "1", "-o", "out", "slow.pbx"},
      {"extract", "-j", "4", "-o", "out", "slow.pbx"},
      {"update", "slow.pbx", "e0"},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    pbx::Error error;
    for (const std::string& name : ListDir(dir / "out"))
      pbx::NativeDisk().RemoveFile(dir / ("out/" + name), &error);
    Child x = StartPbx(dir.path(), args, "err.txt");
    ASSERT_GT(x.pid, 0);
    KillOnExit guard{x};
    ASSERT_TRUE(WaitUntilCatchingCtrlC(x));
    ASSERT_TRUE(WaitUntil([&] { return WritingAFile(x.pid); }));
    // Two at once would be one: the second waits until the first is taken.
    ASSERT_TRUE(Interrupt(x, SIGTERM));
    kill(x.pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(x.pid, &status, 0), x.pid);
    guard.armed = false;
    close(x.out);
    // Or, rarely, the first one's stop came first: the entries in flight
    // were completed, the archive left as it was.
    if (WIFSIGNALED(status))
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
    else
      EXPECT_EQ(WEXITSTATUS(status), 143) << ReadFile(dir / "err.txt");
    // Only whole entries, if any.
    for (const std::string& name : ListDir(dir / "out")) {
      struct stat st;
      ASSERT_EQ(::stat((dir / ("out/" + name)).c_str(), &st), 0);
      EXPECT_EQ(st.st_size, kSlowEntry) << name;
    }
    EXPECT_EQ(Head(dir / "slow.pbx"), slow);
    std::vector<std::string> left = ListDir(dir.path());
    left.erase(std::remove(left.begin(), left.end(), "out"), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"e0", "err.txt", "slow.pbx"}));
  }
}

#endif  // Ctrl-C

}  // namespace
}  // namespace pbx::test
