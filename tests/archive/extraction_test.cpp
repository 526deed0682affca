// The engine: what it writes, what it tells its observer and in which
// order, and how its settings change a run.
#include "archive/extract/extraction.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <gtest/gtest.h>

#include "archive/extract/internal/entry_writers.h"
#include "archive/extract/paths.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/files.h"
#include "tests/support/test_doubles.h"

namespace pbx {
namespace {

using test::FaultyDisk;
using test::Header;
using test::ListDir;
using test::MakeArchive;
using test::MakeDir;
using test::MemoryArchive;
using test::ReadFile;
using test::Record;
using test::RecordingObserver;
using test::TempDir;
using test::WriteFile;

using Strings = std::vector<std::string>;

// The names of the entries told as written, in the order told, from the
// names of all entries in directory order.
Strings ToldWritten(const RecordingObserver& observer, const Strings& names) {
  Strings written;
  for (const std::string& event : observer.events)
    if (event.rfind("written ", 0) == 0)
      written.push_back(names[static_cast<size_t>(std::stoi(event.substr(8)) - 1)]);
  return written;
}

// Records every event, and calls `then` once entry `number` is told as
// written, on the run's thread.
struct CallsWhenWritten : RecordingObserver {
  CallsWhenWritten(int32_t number, std::function<void()> then)
      : number(number), then(std::move(then)) {}
  void EntryWritten(const EntryTurn& t, int64_t bytes, int64_t missing) override {
    RecordingObserver::EntryWritten(t, bytes, missing);
    if (t.number == number) then();
  }
  int32_t number;
  std::function<void()> then;
};

// A temporary folder with game.pbx and the output folder game beside it.
struct Fixture {
  TempDir tmp;
  std::string archive = tmp / "game.pbx";
  std::string out = tmp / "game";
  ExtractionSettings settings;
  RecordingObserver observer;

  explicit Fixture(const std::string& bytes, int jobs = 1) {
    WriteFile(archive, bytes);
    settings.output_dir = [this] { return out; };
    settings.jobs = jobs;
  }
  ExtractionOutcome Run(Disk& disk = NativeDisk()) {
    return Extract(disk, archive, settings, observer);
  }
  std::string Out(const std::string& name) const { return ReadFile(out + "/" + name); }
};

// What stays the same whatever the number of threads that write the
// files: the run is run with one, and with four.
class ExtractionJobsTest : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(OneAndFour, ExtractionJobsTest, testing::Values(1, 4));

TEST_P(ExtractionJobsTest, TellsEachStepInOrder) {
  Fixture f(MakeArchive({{"a.txt", "alpha"}, {"b", "be"}}), GetParam());
  EXPECT_EQ(f.Run(), ExtractionOutcome::kCompleted);
  EXPECT_EQ(f.observer.events,
            (Strings{"opened", "directory 2", "creating folder", "folder created",
                     "started 1 a.txt", "written 1 5", "started 2 b", "written 2 2", "finished"}));
  EXPECT_EQ(f.observer.tally.written, 2);
  EXPECT_EQ(f.observer.tally.bytes, 7);
  EXPECT_EQ(f.observer.tally.last_written, 2);
  EXPECT_EQ(f.Out("a.txt"), "alpha");
}

TEST_P(ExtractionJobsTest, StepsOneEntryAtATime) {
  Fixture f(MakeArchive({{"a", "1"}, {"b", "2"}}), GetParam());
  Extraction run(NativeDisk(), f.settings, f.observer);
  ASSERT_TRUE(run.Begin(f.archive));
  EXPECT_TRUE(run.Step());
  EXPECT_EQ(f.observer.events.back(), "written 1 1");
  EXPECT_TRUE(run.Step());
  EXPECT_FALSE(run.Done());
  EXPECT_FALSE(run.Step());  // nothing left: the end
  EXPECT_TRUE(run.Done());
  EXPECT_EQ(run.outcome(), ExtractionOutcome::kCompleted);
  EXPECT_EQ(f.observer.events.back(), "finished");
  EXPECT_FALSE(run.Step());
}

TEST(ExtractionTest, TakesAnArchiveAlreadyOpen) {
  Fixture f("");
  const ExtractionOutcome outcome =
      Extract(NativeDisk(), std::make_unique<MemoryArchive>(MakeArchive({{"m", "mem"}})),
              f.settings, f.observer);
  EXPECT_EQ(outcome, ExtractionOutcome::kCompleted);
  EXPECT_EQ(f.Out("m"), "mem");
}

TEST(ExtractionTest, CopiesEachEntryFromItsOwnStart) {
  // Entries out of order, overlapping, empty, negative, and past the end.
  const int32_t d = 16 + 16 * 6;
  Fixture f(Header(d + 4) + Record("late", d + 10) + Record("early", d + 2) +
            Record("overlap", d + 6) + Record("empty", d + 6) + Record("negative", d + 1) +
            Record("past", d + 14) + "0123456789");
  MakeDir(f.out);
  WriteFile(f.out + "/empty", "old contents");
  ASSERT_EQ(f.Run(), ExtractionOutcome::kCompleted);
  EXPECT_EQ(f.Out("late"), "456789");
  EXPECT_EQ(f.Out("early"), "");  // ends before it starts
  EXPECT_EQ(f.Out("overlap"), "2345");
  EXPECT_EQ(f.Out("empty"), "");  // emptied
  EXPECT_EQ(f.Out("negative"), "");
  EXPECT_EQ(f.Out("past"), "123456789\xFF\xFF\xFF\xFF");  // the file ends at 9
}

TEST(ExtractionTest, FillsWhatTheArchiveLacksWithFF) {
  // Two records; entry "x" runs from the first record's end to its own.
  // The file is 48 bytes of header and directory, then "ab".
  struct Case {
    const char* what;
    int32_t start, end;
    std::string expected;
    Strings missing;  // "number name count"
  } cases[] = {
      {"reaches past the end", 48, 52, "ab\xFF\xFF", {"2 x 2"}},
      // "pad" reaches from 40 to 100, past the end too.
      {"starts past the end", 100, 103, "\xFF\xFF\xFF", {"1 pad 50", "2 x 3"}},
      {"starts before the file", -40, -37, "\xFF\xFF\xFF", {"2 x 3"}},
      {"ends at the end", 48, 50, "ab", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(Header(40) + Record("pad", c.start) + Record("x", c.end) + "ab");
    ASSERT_EQ(f.Run(), ExtractionOutcome::kCompleted);
    EXPECT_EQ(f.Out("x"), c.expected);
    EXPECT_EQ(f.observer.missing_data, c.missing);
    EXPECT_EQ(f.observer.tally.filled, static_cast<int32_t>(c.missing.size()));
  }
}

TEST_P(ExtractionJobsTest, EachFailureSaysWhatFailedAndWhy) {
  const std::string good = MakeArchive({{"a", "1"}, {"b", "2"}});
  struct Case {
    const char* what;
    std::string archive;
    std::function<void(Fixture&)> prepare;
    ExtractionOutcome outcome;
    Operation operation;
    Cause cause;           // kSystem: the system's reason, with its code
    std::string path;      // in the fixture's folder; "-" for none, "=" the output folder
    int32_t entry_number;  // 0: a failure of the run, not of an entry
    std::string entry_name;
  } cases[] = {
      {"missing archive", good, [](Fixture& f) { f.archive = f.tmp / "no.pbx"; },
       ExtractionOutcome::kCannotRead, Operation::kOpen, Cause::kSystem, "no.pbx", 0, ""},
      {"not an archive", "Pandora.box", nullptr, ExtractionOutcome::kNotArchive, Operation::kRead,
       Cause::kNotArchive, "game.pbx", 0, ""},
      {"directory cut short", good.substr(0, 40), nullptr, ExtractionOutcome::kNotArchive,
       Operation::kRead, Cause::kDirectoryCut, "game.pbx", 0, ""},
      {"too many entries", Header(8 + 16 * 8192), nullptr, ExtractionOutcome::kNotArchive,
       Operation::kRead, Cause::kTooManyEntries, "game.pbx", 0, ""},
      {"output folder cannot be made", good, [](Fixture& f) { f.out = f.tmp / "no/such"; },
       ExtractionOutcome::kCannotCreateDir, Operation::kCreateDir, Cause::kSystem, "no/such", 0,
       ""},
      {"name leaves the folder", MakeArchive({{"a", "1"}, {"..", "2"}}), nullptr,
       ExtractionOutcome::kCannotWrite, Operation::kName, Cause::kNameLeavesFolder, "-", 2, ".."},
      {"empty name", MakeArchive({{"", "1"}}), nullptr, ExtractionOutcome::kCannotWrite,
       Operation::kName, Cause::kNameEmpty, "-", 1, ""},
      // A folder of 250 bytes, inside the fixture's own; with "/" and 12
      // bytes the entry's path has 263.
      {"path too long", MakeArchive({{"ABCDEFGH.TXT", "1"}}),
       [](Fixture& f) { f.out = f.tmp / std::string(249 - f.tmp.path().size(), 'd'); },
       ExtractionOutcome::kCannotWrite, Operation::kName, Cause::kPathTooLong, "=", 1,
       "ABCDEFGH.TXT"},
      {"output file cannot be made", good, [](Fixture& f) { f.out = f.archive; },
       ExtractionOutcome::kCannotWrite, Operation::kCreate, Cause::kSystem,
       "game.pbx" + std::string(kNativePathStyle == PathStyle::kWindows ? "\\" : "/") + "a", 1,
       "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(c.archive, GetParam());
    if (c.prepare) c.prepare(f);
    EXPECT_EQ(f.Run(), c.outcome);
    ExtractionFailure failure;
    if (c.entry_number > 0) {
      ASSERT_EQ(f.observer.entry_failures.size(), 1u);
      EXPECT_EQ(f.observer.entry_failures[0].number, c.entry_number);
      EXPECT_EQ(f.observer.entry_failures[0].name, c.entry_name);
      failure = f.observer.entry_failures[0].failure;
    } else {
      ASSERT_EQ(f.observer.run_failures.size(), 1u);
      EXPECT_TRUE(f.observer.entry_failures.empty());
      failure = f.observer.run_failures[0];
    }
    EXPECT_EQ(failure.outcome, c.outcome);
    EXPECT_EQ(failure.error.operation, c.operation);
    EXPECT_EQ(failure.error.cause, c.cause);
    if (c.cause == Cause::kSystem) {
      EXPECT_NE(failure.error.code, 0);
    }
    const std::string expected_path = c.path == "-" ? "" : c.path == "=" ? f.out : f.tmp / c.path;
    EXPECT_EQ(failure.error.path, expected_path);
    EXPECT_EQ(f.observer.events.back(), "finished");
  }
}

TEST_P(ExtractionJobsTest, EntriesNotChosenAreNeitherStartedNorWritten) {
  Fixture f(MakeArchive({{"a", "1"}, {"b", "2"}, {"c", "3"}}), GetParam());
  Strings asked;
  f.settings.chooses = [&](int32_t number, const std::string& name) {
    asked.push_back(std::to_string(number) + name);
    return name != "b";
  };
  EXPECT_EQ(f.Run(), ExtractionOutcome::kCompleted);
  EXPECT_EQ(asked, (Strings{"1a", "2b", "3c"}));
  EXPECT_EQ(ListDir(f.out), (Strings{"a", "c"}));
  EXPECT_EQ(f.observer.events[4], "started 1 a");
  EXPECT_EQ(f.observer.events[6], "started 3 c");
}

TEST_P(ExtractionJobsTest, KeepingGoingReportsEveryFailureAndWritesTheRest) {
  Fixture f(MakeArchive({{"a", "1"}, {"..", "2"}, {"b", "3"}, {"c", "4"}}), GetParam());
  MakeDir(f.out);
  MakeDir(f.out + "/b");  // a folder in the way
  f.settings.keep_going = true;
  EXPECT_EQ(f.Run(), ExtractionOutcome::kCompleted);
  ASSERT_EQ(f.observer.entry_failures.size(), 2u);
  EXPECT_EQ(f.observer.entry_failures[0].number, 2);
  EXPECT_EQ(f.observer.entry_failures[1].number, 3);
  EXPECT_EQ(f.observer.tally.failed, 2);
  EXPECT_EQ(f.observer.tally.written, 2);
  EXPECT_EQ(f.Out("a"), "1");
  EXPECT_EQ(f.Out("c"), "4");
}

TEST_P(ExtractionJobsTest, ExistingFilesAreReplacedKeptOrSkipped) {
  struct Case {
    ExistingFiles existing;
    ExtractionOutcome outcome;
    std::string b;  // what b holds afterwards
    Strings b_events;
  } cases[] = {
      {ExistingFiles::kReplace, ExtractionOutcome::kCompleted, "new b", {"written 2 5"}},
      // Kept files are failures of their entries, and the run goes on.
      {ExistingFiles::kKeep, ExtractionOutcome::kCompleted, "mine", {"failed 2"}},
      {ExistingFiles::kSkip, ExtractionOutcome::kCompleted, "mine", {"skipped 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.existing));
    Fixture f(MakeArchive({{"a", "new a"}, {"b", "new b"}, {"c", "new c"}}), GetParam());
    MakeDir(f.out);
    WriteFile(f.out + "/b", "mine");
    f.settings.existing = c.existing;
    EXPECT_EQ(f.Run(), c.outcome);
    EXPECT_EQ(f.Out("a"), "new a");
    EXPECT_EQ(f.Out("b"), c.b);
    EXPECT_EQ(f.Out("c"), "new c");
    EXPECT_EQ(f.observer.events[5], c.b_events[0]);
    if (c.existing == ExistingFiles::kKeep) {
      ASSERT_EQ(f.observer.entry_failures.size(), 1u);
      const ExtractionFailure& failure = f.observer.entry_failures[0].failure;
      EXPECT_TRUE(failure.kept_existing);
      EXPECT_TRUE(AlreadyExists(failure.error));
      EXPECT_EQ(failure.error.path, *EntryOutputPath(f.out, "b"));
      EXPECT_EQ(f.observer.tally.failed, 1);
    }
    if (c.existing == ExistingFiles::kSkip) {
      EXPECT_EQ(f.observer.tally.skipped, 1);
    }
  }
}

// A folder that does not tell case apart, on a system whose folders do:
// the names of the files in it are folded to lower case.
class FoldingDisk : public Disk {
 public:
  std::unique_ptr<ArchiveFile> OpenInput(const std::string& p, Error* error) override {
    return real_.OpenInput(p, error);
  }
  bool OutputDirExists(const std::string& p) override { return real_.OutputDirExists(p); }
  bool CreateOutputDir(const std::string& p, Error* error) override {
    return real_.CreateOutputDir(p, error);
  }
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& p, Error* error) override {
    return real_.CreateOutputFile(Folded(p), error);
  }
  std::unique_ptr<OutputFile> CreateNewFile(const std::string& p, Error* error) override {
    return real_.CreateNewFile(Folded(p), error);
  }
  bool ReplaceFile(const std::string& from, const std::string& to, Error* error) override {
    return real_.ReplaceFile(Folded(from), Folded(to), error);
  }
  bool RemoveFile(const std::string& p, Error* error) override {
    return real_.RemoveFile(Folded(p), error);
  }
  bool Exists(const std::string& p) override { return real_.Exists(Folded(p)); }
  bool SameFile(const std::string& a, const std::string& b) override {
    return real_.SameFile(Folded(a), Folded(b));
  }

 private:
  static std::string Folded(std::string path) {
    for (size_t i = path.find_last_of('/') + 1; i < path.size(); ++i)
      if (path[i] >= 'A' && path[i] <= 'Z') path[i] = static_cast<char>(path[i] - 'A' + 'a');
    return path;
  }
  Disk& real_ = NativeDisk();
};

struct SpellingObserver : RecordingObserver {
  void EntryReplacedOtherSpelling(const EntryTurn& t, int32_t earlier_number,
                                  const std::string& earlier) override {
    events.push_back("replaced " + std::to_string(earlier_number) + " " + earlier + " by " +
                     std::to_string(t.number) + " " + t.name);
  }
};

// An entry whose file turns out to be the one an earlier entry wrote under
// another spelling of the name is told, right after it is written: the
// folder said so, not the names, which stay apart in a folder that tells
// case apart. A name repeated as it is replaces the earlier file quietly,
// as ever.
TEST_P(ExtractionJobsTest, AnEntryTakingTheFileOfAnotherSpellingIsTold) {
  const auto archive =
      MakeArchive({{"A.txt", "1"}, {"b", "2"}, {"a.txt", "3"}, {"b", "4"}, {"A.TXT", "5"}});
  struct Case {
    const char* what;
    bool folds;
    Strings told;
    std::map<std::string, std::string> files;
  } cases[] = {
#ifdef _WIN32
      // Windows' own folders: the file keeps the last spelling written.
      {"a folder of Windows",
       false,
       {"replaced 1 A.txt by 3 a.txt", "replaced 3 a.txt by 5 A.TXT"},
       {{"A.TXT", "5"}, {"b", "4"}}},
#else
      {"a folder that tells case apart",
       false,
       {},
       {{"A.txt", "1"}, {"a.txt", "3"}, {"A.TXT", "5"}, {"b", "4"}}},
      {"a folder that does not",
       true,
       {"replaced 1 A.txt by 3 a.txt", "replaced 3 a.txt by 5 A.TXT"},
       {{"a.txt", "5"}, {"b", "4"}}},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(archive, GetParam());
    SpellingObserver observer;
    FoldingDisk folding;
    Disk& disk = c.folds ? static_cast<Disk&>(folding) : NativeDisk();
    EXPECT_EQ(Extract(disk, f.archive, f.settings, observer), ExtractionOutcome::kCompleted);
    Strings told;
    for (size_t i = 0; i < observer.events.size(); ++i)
      if (observer.events[i].rfind("replaced", 0) == 0) {
        told.push_back(observer.events[i]);
        EXPECT_EQ(observer.events[i - 1].rfind("written", 0), 0u) << "told after its entry";
      }
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(test::DirContents(f.out), c.files);
  }
}

TEST_P(ExtractionJobsTest, FillBeyondTheBoundFailsTheEntry) {
  // "a" lacks 3 bytes, "b" lacks 5: a bound of 6 lets a through, not b.
  const std::string bytes = Header(40) + Record("a", 51) + Record("b", 56);  // 48 bytes
  struct Case {
    int64_t max_fill;
    bool keep_going;
    bool a_fails;  // a folder is in a's way: what it lacks is never written
    ExtractionOutcome outcome;
    Strings files;
  } cases[] = {
      {kUnlimitedFill, false, false, ExtractionOutcome::kCompleted, {"a", "b"}},
      {6, false, false, ExtractionOutcome::kCannotWrite, {"a"}},
      {6, true, true, ExtractionOutcome::kCompleted, {"a", "b"}},
      {0, true, false, ExtractionOutcome::kCompleted, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.max_fill << (c.a_fails ? ", a fails" : ""));
    Fixture f(bytes, GetParam());
    f.settings.max_fill = c.max_fill;
    f.settings.keep_going = c.keep_going;
    if (c.a_fails) {
      MakeDir(f.out);
      MakeDir(f.out + "/a");
    }
    EXPECT_EQ(f.Run(), c.outcome);
    EXPECT_EQ(ListDir(f.out), c.files);
    for (const auto& seen : f.observer.entry_failures) {
      if (c.a_fails && seen.number == 1) continue;
      EXPECT_EQ(seen.failure.error.cause, Cause::kFillLimit);
      EXPECT_EQ(seen.failure.missing, seen.number == 1 ? 3 : 5);
    }
  }
}

TEST(ExtractionTest, AStopRequestEndsTheRunAfterTheCurrentEntry) {
  Fixture f(MakeArchive({{"a", "1"}, {"b", "2"}, {"c", "3"}}));
  bool stop = false;
  f.settings.stop_requested = [&] { return stop; };
  f.observer.events.clear();
  struct StopAtB : RecordingObserver {
    bool* stop;
    void EntryStarted(const EntryTurn& t) override {
      RecordingObserver::EntryStarted(t);
      if (t.name == "b") *stop = true;
    }
  } observer;
  observer.stop = &stop;
  EXPECT_EQ(Extract(NativeDisk(), f.archive, f.settings, observer), ExtractionOutcome::kStopped);
  EXPECT_EQ(ListDir(f.out), (Strings{"a", "b"}));
  EXPECT_EQ(observer.tally.last_written, 2);
  EXPECT_EQ(observer.tally.last_written_name, "b");
}

TEST_P(ExtractionJobsTest, FailedWritesAndReadsSayWhyAndLeaveNoShortFile) {
  const std::string bytes = MakeArchive({{"a", "first"}, {"b", "second"}, {"c", "third"}});
  struct Case {
    const char* what;
    std::string failing_name;
    bool fail_on_close;
    int64_t archive_fail_at;
    bool removal_fails;
    // Another run into the folder puts its own b there as this one's fails:
    // that file stays.
    bool another_run_takes_b;
    ExtractionOutcome outcome;
    Operation operation;
    int code;
    bool output_path;  // the failure names the entry's path, else the archive's
  } cases[] = {
      {"write fails", "b", false, -1, false, false, ExtractionOutcome::kCannotWrite,
       Operation::kWrite, ENOSPC, true},
      {"close fails", "b", true, -1, false, false, ExtractionOutcome::kCannotWrite,
       Operation::kClose, EIO, true},
      {"archive read fails", "", false, 16 + 48 + 7, false, false, ExtractionOutcome::kCannotRead,
       Operation::kRead, EIO, false},
      {"write fails, removal too", "b", false, -1, true, false, ExtractionOutcome::kCannotWrite,
       Operation::kWrite, ENOSPC, true},
#ifndef _WIN32
      // Windows keeps the name of a file removed while it is open.
      {"write fails as another run replaces b", "b", false, -1, false, true,
       ExtractionOutcome::kCannotWrite, Operation::kWrite, ENOSPC, true},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(bytes, GetParam());
    FaultyDisk disk;
    disk.archive = bytes;
    disk.archive_fail_at = c.archive_fail_at;
    disk.failing_name = c.failing_name;
    disk.fail_on_close = c.fail_on_close;
    disk.removal_fails = c.removal_fails;
    if (c.another_run_takes_b)
      disk.as_it_fails = [](const std::string& path) {
        Error error;
        ASSERT_TRUE(NativeDisk().RemoveFile(path, &error));
        WriteFile(path, "theirs");
      };
    EXPECT_EQ(f.Run(disk), c.outcome);
    const std::string b_path = *EntryOutputPath(f.out, "b");
    ASSERT_EQ(f.observer.entry_failures.size(), 1u);
    EXPECT_EQ(f.observer.entry_failures[0].number, 2);
    const ExtractionFailure& failure = f.observer.entry_failures[0].failure;
    EXPECT_EQ(failure.outcome, c.outcome);
    EXPECT_EQ(failure.error.operation, c.operation);
    EXPECT_EQ(failure.error.code, c.code);
    EXPECT_EQ(failure.error.path, c.output_path ? b_path : "memory.pbx");
    // With threads, c may have been written (or have failed too) while b
    // was: only b's failure is told, and only the files told are left.
    EXPECT_EQ(std::count(disk.removed.begin(), disk.removed.end(), b_path),
              c.another_run_takes_b ? 0 : 1);
    if (c.another_run_takes_b) {
      EXPECT_FALSE(failure.cleanup);
      EXPECT_EQ(f.Out("b"), "theirs");
    } else if (c.removal_fails) {
      EXPECT_EQ(failure.cleanup.operation, Operation::kRemove);
      EXPECT_EQ(failure.cleanup.path, b_path);
      EXPECT_EQ(failure.cleanup.code, EACCES);
    } else {
      EXPECT_FALSE(failure.cleanup);
      EXPECT_EQ(ListDir(f.out), ToldWritten(f.observer, {"a", "b", "c"}));
    }
    EXPECT_EQ(f.Out("a"), "first");
  }
}

// --- several threads -----------------------------------------------------

// size bytes of noise, different for each seed.
std::string Noise(uint32_t seed, size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 2654435761u * (seed + 1);
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// count entries named PREFIX0000 and on, of 0 to 4 KiB of noise each.
std::vector<std::pair<std::string, std::string>> SmallEntries(int count,
                                                              const std::string& prefix = "f") {
  std::vector<std::pair<std::string, std::string>> entries;
  char name[16];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "%s%04d", prefix.c_str(), i);
    entries.emplace_back(name, Noise(static_cast<uint32_t>(i), static_cast<size_t>(i * 37 % 4097)));
  }
  return entries;
}

TEST(ExtractionTest, MoreThreadsWriteTheSameFilesAndTellTheSameEvents) {
  auto large_among_small = SmallEntries(20, "a");
  large_among_small.emplace_back("big1", Noise(1, 3 << 20));
  for (auto& entry : SmallEntries(20, "b")) large_among_small.push_back(entry);
  large_among_small.emplace_back("big2", Noise(2, (3 << 20) + 1));
  for (auto& entry : SmallEntries(20, "c")) large_among_small.push_back(entry);
  // Two names taken in turns, and one in two cases: the last of each wins.
  std::vector<std::pair<std::string, std::string>> same_names;
  for (int i = 0; i < 300; ++i)
    same_names.emplace_back(i == 299 ? "N0" : "n" + std::to_string(i % 2),
                            Noise(static_cast<uint32_t>(i), static_cast<size_t>(i * 211 % 65536)));
  const int32_t d = 16 + 16 * 4;
  struct Case {
    const char* what;
    std::string archive;
    ExistingFiles existing;
    bool keep_going;
  } cases[] = {
      {"small entries", MakeArchive(SmallEntries(300)), ExistingFiles::kReplace, false},
      {"large among small", MakeArchive(large_among_small), ExistingFiles::kReplace, false},
      {"filled with 0xFF",
       Header(d + 4) + Record("late", d + 10) + Record("negative", d + 1) + Record("past", d + 14) +
           Record("beyond", d + 4000) + "0123456789",
       ExistingFiles::kReplace, false},
      {"same names, replaced", MakeArchive(same_names), ExistingFiles::kReplace, false},
      {"same names, kept", MakeArchive(same_names), ExistingFiles::kKeep, false},
      {"same names, skipped", MakeArchive(same_names), ExistingFiles::kSkip, false},
      {"unsafe names", MakeArchive({{"a", "1"}, {"b", "2"}, {"..", "3"}, {"c", "4"}}),
       ExistingFiles::kReplace, false},
      {"unsafe names, keeping going",
       MakeArchive({{"a", "1"}, {"..", "2"}, {"", "3"}, {"b", "4"}, {"c/d", "5"}}),
       ExistingFiles::kReplace, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExtractionOutcome outcome[2];
    Strings events[2];
    std::map<std::string, std::string> files[2];
    const int jobs[2] = {1, 4};
    for (int k = 0; k < 2; ++k) {
      Fixture f(c.archive, jobs[k]);
      f.settings.existing = c.existing;
      f.settings.keep_going = c.keep_going;
      outcome[k] = f.Run();
      events[k] = f.observer.events;
      files[k] = test::DirContents(f.out);
    }
    EXPECT_EQ(outcome[1], outcome[0]);
    EXPECT_EQ(events[1], events[0]);
    EXPECT_TRUE(files[1] == files[0]) << "the files differ";
  }
}

TEST_P(ExtractionJobsTest, FailuresAreToldInDirectoryOrder) {
  // b, large, fails as it is closed, well after c, which a folder is in
  // the way of, fails at once.
  auto entries = SmallEntries(50, "d");
  entries.insert(entries.begin(), {{"a", "first"}, {"b", Noise(0, 4 << 20)}, {"c", "third"}});
  const std::string bytes = MakeArchive(entries);
  Strings names;
  for (const auto& entry : entries) names.push_back(entry.first);
  struct Case {
    bool keep_going;
    ExtractionOutcome outcome;
    std::vector<int32_t> failed;
  } cases[] = {
      {false, ExtractionOutcome::kCannotWrite, {2}},
      {true, ExtractionOutcome::kCompleted, {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep_going);
    Fixture f(bytes, GetParam());
    f.settings.keep_going = c.keep_going;
    FaultyDisk disk;
    disk.archive = bytes;
    disk.failing_name = "b";
    disk.fail_on_close = true;
    MakeDir(f.out);
    MakeDir(f.out + "/c");
    EXPECT_EQ(f.Run(disk), c.outcome);
    std::vector<int32_t> failed;
    for (const auto& seen : f.observer.entry_failures) failed.push_back(seen.number);
    EXPECT_EQ(failed, c.failed);
    // Every file left was told as written, and is complete.
    std::map<std::string, std::string> told = {{"c", "<not a file>"}};
    for (const std::string& name : ToldWritten(f.observer, names))
      told[name] = std::find_if(entries.begin(), entries.end(), [&](const auto& e) {
                     return e.first == name;
                   })->second;
    EXPECT_TRUE(test::DirContents(f.out) == told) << "other files than those told";
    if (c.keep_going) {
      EXPECT_EQ(f.observer.tally.written, 51);
    }
  }
}

TEST_P(ExtractionJobsTest, AStopLeavesTheEntriesBeforeItCompleteAndNoLaterOne) {
  const auto entries = SmallEntries(2000);
  Fixture f(MakeArchive(entries), GetParam());
  std::atomic<bool> stop{false};
  f.settings.stop_requested = [&] { return stop.load(); };
  CallsWhenWritten observer(100, [&] { stop = true; });
  EXPECT_EQ(Extract(NativeDisk(), f.archive, f.settings, observer), ExtractionOutcome::kStopped);
  const int32_t last = observer.tally.last_written;
  EXPECT_GE(last, 100);
  if (GetParam() == 1) {
    EXPECT_EQ(last, 100);
  }
  EXPECT_LT(last, 2000);
  // Told one after the other up to the last, and nothing else on the disk.
  std::map<std::string, std::string> expected;
  Strings names, told;
  for (int32_t i = 0; i < last; ++i) {
    expected.insert(entries[static_cast<size_t>(i)]);
    names.push_back(entries[static_cast<size_t>(i)].first);
  }
  for (const auto& entry : entries) told.push_back(entry.first);
  EXPECT_EQ(ToldWritten(observer, told), names);
  EXPECT_TRUE(test::DirContents(f.out) == expected) << "other files than the first " << last;
}

TEST_P(ExtractionJobsTest, TellsWhatIsWrittenWhileALaterEntryTakesLong) {
  // The last entry's file is not begun before the one ahead of it is told:
  // a run that told only stretches of entries would stand still.
  auto entries = SmallEntries(50);
  entries.emplace_back("slow", "z");
  const std::string bytes = MakeArchive(entries);
  Fixture f(bytes, GetParam());
  std::mutex mutex;
  std::condition_variable told;
  bool ahead_told = false;
  CallsWhenWritten observer(50, [&] {
    const std::lock_guard<std::mutex> lock(mutex);
    ahead_told = true;
    told.notify_all();
  });
  bool in_time = true;
  FaultyDisk disk;
  disk.archive = bytes;
  disk.before_create = [&](const std::string& path) {
    if (LastComponent(path) != "slow") return;
    std::unique_lock<std::mutex> lock(mutex);
    in_time = told.wait_for(lock, std::chrono::seconds(20), [&] { return ahead_told; });
  };
  EXPECT_EQ(Extract(disk, f.archive, f.settings, observer), ExtractionOutcome::kCompleted);
  EXPECT_TRUE(in_time) << "entry 50 was not told while entry 51 was being written";
  EXPECT_EQ(observer.tally.written, 51);
}

#ifndef _WIN32
TEST_P(ExtractionJobsTest, AHeldOutputFolderMovedAwayStillReceivesTheEntries) {
  const auto entries = SmallEntries(300);
  Fixture f(MakeArchive(entries), GetParam());
  f.settings.hold_output_folder = true;
  CallsWhenWritten observer(
      1, [&] { ASSERT_EQ(::rename(f.out.c_str(), (f.tmp / "moved").c_str()), 0); });
  EXPECT_EQ(Extract(NativeDisk(), f.archive, f.settings, observer), ExtractionOutcome::kCompleted);
  EXPECT_EQ(observer.tally.written, 300);
  const std::map<std::string, std::string> expected(entries.begin(), entries.end());
  EXPECT_TRUE(test::DirContents(f.tmp / "moved") == expected);
  EXPECT_FALSE(test::Exists(f.out));
}
#endif

// An archive in memory with only so many handles left to give.
class ScarceArchive : public MemoryArchive {
 public:
  ScarceArchive(const std::string& bytes, std::shared_ptr<int> left)
      : MemoryArchive(bytes), bytes_(bytes), left_(std::move(left)) {}
  std::unique_ptr<ArchiveFile> Duplicate() override {
    if (*left_ == 0) return nullptr;
    --*left_;
    return std::make_unique<ScarceArchive>(bytes_, left_);
  }

 private:
  std::string bytes_;
  std::shared_ptr<int> left_;
};

TEST(EntryWritersTest, FewerThreadsWhereHandlesRunShort) {
  // Each thread takes its own and spares, and the run's own thread spares.
  constexpr int kSpares = EntryWriters::kHandlesPerThread, kPerThread = 1 + kSpares;
  struct Case {
    int handles;
    int threads;  // 0: none, the run writes on its own thread
  } cases[] = {{100, 4}, {kSpares + 2 * kPerThread + 1, 2}, {kSpares + kPerThread - 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handles);
    ScarceArchive archive(MakeArchive({{"a", "1"}}), std::make_shared<int>(c.handles));
    const auto writers = EntryWriters::Start(NativeDisk(), archive, 4, ExtractionSettings());
    EXPECT_EQ(writers ? writers->threads() : 0, c.threads);
  }
}

}  // namespace
}  // namespace pbx
