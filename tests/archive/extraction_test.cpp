// The engine: what it writes, what it tells its observer and in which
// order, and how its settings change a run.
#include "archive/extraction.h"

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

#include "archive/paths.h"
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

// A temporary folder with game.pbx and the output folder game beside it.
struct Fixture {
  TempDir tmp;
  std::string archive = tmp / "game.pbx";
  std::string out = tmp / "game";
  ExtractionSettings settings;
  RecordingObserver observer;

  explicit Fixture(const std::string& bytes) {
    WriteFile(archive, bytes);
    settings.output_dir = [this] { return out; };
  }
  ExtractionOutcome Run(Disk& disk = NativeDisk()) {
    return Extract(disk, archive, settings, observer);
  }
  std::string Out(const std::string& name) const { return ReadFile(out + "/" + name); }
};

TEST(ExtractionTest, TellsEachStepInOrder) {
  Fixture f(MakeArchive({{"a.txt", "alpha"}, {"b", "be"}}));
  EXPECT_EQ(f.Run(), ExtractionOutcome::kCompleted);
  EXPECT_EQ(f.observer.events,
            (Strings{"opened", "directory 2", "creating folder", "folder created",
                     "started 1 a.txt", "written 1 5", "started 2 b", "written 2 2",
                     "finished"}));
  EXPECT_EQ(f.observer.tally.written, 2);
  EXPECT_EQ(f.observer.tally.bytes, 7);
  EXPECT_EQ(f.observer.tally.last_written, 2);
  EXPECT_EQ(f.Out("a.txt"), "alpha");
}

TEST(ExtractionTest, StepsOneEntryAtATime) {
  Fixture f(MakeArchive({{"a", "1"}, {"b", "2"}}));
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
  const ExtractionOutcome outcome = Extract(
      NativeDisk(), std::make_unique<MemoryArchive>(MakeArchive({{"m", "mem"}})), f.settings,
      f.observer);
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

TEST(ExtractionTest, EachFailureSaysWhatFailedAndWhy) {
  const std::string good = MakeArchive({{"a", "1"}, {"b", "2"}});
  const std::string too_long_dir(250, 'd');  // with "/" and 12 bytes: 263
  struct Case {
    const char* what;
    std::string archive;
    std::function<void(Fixture&)> prepare;
    ExtractionOutcome outcome;
    Operation operation;
    Cause cause;            // kSystem: the system's reason, with its code
    std::string path;       // in the fixture's folder; "-" for none, "=" the long one
    int32_t entry_number;   // 0: a failure of the run, not of an entry
    std::string entry_name;
  } cases[] = {
      {"missing archive", good, [](Fixture& f) { f.archive = f.tmp / "no.pbx"; },
       ExtractionOutcome::kCannotRead, Operation::kOpen, Cause::kSystem, "no.pbx", 0, ""},
      {"not an archive", "Pandora.box", nullptr, ExtractionOutcome::kNotArchive,
       Operation::kRead, Cause::kNotArchive, "game.pbx", 0, ""},
      {"directory cut short", good.substr(0, 40), nullptr, ExtractionOutcome::kNotArchive,
       Operation::kRead, Cause::kDirectoryCut, "game.pbx", 0, ""},
      {"too many entries", Header(8 + 16 * 8192), nullptr, ExtractionOutcome::kNotArchive,
       Operation::kRead, Cause::kTooManyEntries, "game.pbx", 0, ""},
      {"output folder cannot be made", good,
       [](Fixture& f) { f.out = f.tmp / "no/such"; }, ExtractionOutcome::kCannotCreateDir,
       Operation::kCreateDir, Cause::kSystem, "no/such", 0, ""},
      {"name leaves the folder", MakeArchive({{"a", "1"}, {"..", "2"}}), nullptr,
       ExtractionOutcome::kCannotWrite, Operation::kName, Cause::kNameLeavesFolder, "-", 2,
       ".."},
      {"empty name", MakeArchive({{"", "1"}}), nullptr, ExtractionOutcome::kCannotWrite,
       Operation::kName, Cause::kNameEmpty, "-", 1, ""},
      {"path too long", MakeArchive({{"ABCDEFGH.TXT", "1"}}),
       [&](Fixture& f) { f.out = too_long_dir; }, ExtractionOutcome::kCannotWrite,
       Operation::kName, Cause::kPathTooLong, "=", 1, "ABCDEFGH.TXT"},
      {"output file cannot be made", good, [](Fixture& f) { f.out = f.archive; },
       ExtractionOutcome::kCannotWrite, Operation::kCreate, Cause::kSystem,
       "game.pbx" + std::string(kNativePathStyle == PathStyle::kWindows ? "\\" : "/") + "a",
       1, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(c.archive);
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
    const std::string expected_path =
        c.path == "-" ? "" : c.path == "=" ? too_long_dir : f.tmp / c.path;
    EXPECT_EQ(failure.error.path, expected_path);
    EXPECT_EQ(f.observer.events.back(), "finished");
  }
}

TEST(ExtractionTest, EntriesNotChosenAreNeitherStartedNorWritten) {
  Fixture f(MakeArchive({{"a", "1"}, {"b", "2"}, {"c", "3"}}));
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

TEST(ExtractionTest, KeepingGoingReportsEveryFailureAndWritesTheRest) {
  Fixture f(MakeArchive({{"a", "1"}, {"..", "2"}, {"b", "3"}, {"c", "4"}}));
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

TEST(ExtractionTest, ExistingFilesAreReplacedKeptOrSkipped) {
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
    Fixture f(MakeArchive({{"a", "new a"}, {"b", "new b"}, {"c", "new c"}}));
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

TEST(ExtractionTest, FillBeyondTheBoundFailsTheEntry) {
  // "a" lacks 3 bytes, "b" lacks 5: a bound of 6 lets a through, not b.
  const std::string bytes = Header(40) + Record("a", 51) + Record("b", 56);  // 48 bytes
  struct Case {
    int64_t max_fill;
    bool keep_going;
    ExtractionOutcome outcome;
    Strings files;
  } cases[] = {
      {kUnlimitedFill, false, ExtractionOutcome::kCompleted, {"a", "b"}},
      {6, false, ExtractionOutcome::kCannotWrite, {"a"}},
      {0, true, ExtractionOutcome::kCompleted, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max_fill);
    Fixture f(bytes);
    f.settings.max_fill = c.max_fill;
    f.settings.keep_going = c.keep_going;
    EXPECT_EQ(f.Run(), c.outcome);
    EXPECT_EQ(ListDir(f.out), c.files);
    for (const auto& seen : f.observer.entry_failures) {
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
  EXPECT_EQ(Extract(NativeDisk(), f.archive, f.settings, observer),
            ExtractionOutcome::kStopped);
  EXPECT_EQ(ListDir(f.out), (Strings{"a", "b"}));
  EXPECT_EQ(observer.tally.last_written, 2);
  EXPECT_EQ(observer.tally.last_written_name, "b");
}

TEST(ExtractionTest, FailedWritesAndReadsSayWhyAndLeaveNoShortFile) {
  const std::string bytes = MakeArchive({{"a", "first"}, {"b", "second"}, {"c", "third"}});
  struct Case {
    const char* what;
    std::string failing_name;
    bool fail_on_close;
    int64_t archive_fail_at;
    bool removal_fails;
    ExtractionOutcome outcome;
    Operation operation;
    int code;
    bool output_path;  // the failure names the entry's path, else the archive's
  } cases[] = {
      {"write fails", "b", false, -1, false, ExtractionOutcome::kCannotWrite,
       Operation::kWrite, ENOSPC, true},
      {"close fails", "b", true, -1, false, ExtractionOutcome::kCannotWrite, Operation::kClose,
       EIO, true},
      {"archive read fails", "", false, 16 + 48 + 7, false, ExtractionOutcome::kCannotRead,
       Operation::kRead, EIO, false},
      {"write fails, removal too", "b", false, -1, true, ExtractionOutcome::kCannotWrite,
       Operation::kWrite, ENOSPC, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(bytes);
    FaultyDisk disk;
    disk.archive = bytes;
    disk.archive_fail_at = c.archive_fail_at;
    disk.failing_name = c.failing_name;
    disk.fail_on_close = c.fail_on_close;
    disk.removal_fails = c.removal_fails;
    EXPECT_EQ(f.Run(disk), c.outcome);
    const std::string b_path = *EntryOutputPath(f.out, "b");
    ASSERT_EQ(f.observer.entry_failures.size(), 1u);
    EXPECT_EQ(f.observer.entry_failures[0].number, 2);
    const ExtractionFailure& failure = f.observer.entry_failures[0].failure;
    EXPECT_EQ(failure.outcome, c.outcome);
    EXPECT_EQ(failure.error.operation, c.operation);
    EXPECT_EQ(failure.error.code, c.code);
    EXPECT_EQ(failure.error.path, c.output_path ? b_path : "memory.pbx");
    EXPECT_EQ(disk.removed, Strings{b_path});
    if (c.removal_fails) {
      EXPECT_EQ(failure.cleanup.operation, Operation::kRemove);
      EXPECT_EQ(failure.cleanup.path, b_path);
      EXPECT_EQ(failure.cleanup.code, EACCES);
    } else {
      EXPECT_FALSE(failure.cleanup);
      EXPECT_EQ(ListDir(f.out), Strings{"a"});
    }
    EXPECT_EQ(f.Out("a"), "first");
  }
}

}  // namespace
}  // namespace pbx
