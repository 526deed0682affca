/*
 * Drives RunExtraction end to end against a ScriptedWindow that records each call made on it, over
 * archives built with MakeArchive, Header and Record and written into a temporary folder. Fixture
 * puts the archive at game.pbx and points the window's output text at game beside it. Most tests
 * run on NativeDisk, while FaultyDisk serves the archive from memory and makes chosen output files
 * fail. The cases check the order of window calls, and what each kind of end leaves in the list,
 * the progress text and the output folder. They also cover how entry data is cut from the archive
 * and padded, and how re-entrant clicks, thrown window errors, passed-over entries and failures
 * are handled.
 */
#include "archive/extraction_run.h"

#include <cerrno>
#include <stdexcept>

#include <gtest/gtest.h>

#include "archive/paths.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/files.h"
#include "tests/support/test_doubles.h"

namespace pbx {
namespace {

using test::Exists;
using test::Header;
using test::ListDir;
using test::MakeDir;
using test::MakeArchive;
using test::ReadFile;
using test::Record;
using test::ScriptedWindow;
using test::TempDir;
using test::WriteFile;

// Styles are recorded as decimal text of the flag sum, because the window records each box as
// "text|caption|style".
const std::string kWarn = std::to_string(kMbOk | kMbIconExclamation);
const std::string kOk = std::to_string(kMbOk);
// The box a run shows before it makes the output folder. The cases below expect it only when
// nothing has the output name yet.
const std::string kNotice =
    std::string(kMsgWillCreateDir) + "|" + kCaptionWillCreate + "|" + kOk;

// Builds the recorded form of one message box, in the same layout as kNotice.
std::string Box(const char* text, const char* caption, const std::string& style) {
  return std::string(text) + "|" + caption + "|" + style;
}

// A temporary folder holding an archive, and a window pointed at it.
struct Fixture {
  TempDir tmp;
  ScriptedWindow window;

  // The output text names a folder beside the archive that does not exist yet, so a plain run
  // shows kNotice and creates it.
  explicit Fixture(const std::string& archive_bytes) {
    WriteFile(tmp / "game.pbx", archive_bytes);
    window.input_path = tmp / "game.pbx";
    window.output_dir = tmp / "game";
    // A value no run writes, so the cases can tell whether a run reached the progress update at
    // all.
    window.progress = "before";
  }
  RunOutcome Run() { return RunExtraction(window, NativeDisk()); }
  // Reads one output file. A missing file fails inside ReadFile rather than returning empty text.
  std::string Out(const std::string& name) { return ReadFile(tmp / ("game/" + name)); }
};

// Every run, however it ends, must leave these three as they are checked here, or the next click
// would be refused or stopped.
void ExpectIdle(const ScriptedWindow& w) {
  EXPECT_FALSE(w.running);
  EXPECT_FALSE(w.stop_requested);
  EXPECT_EQ(w.caption, kCaptionIdle);
}

// The counts are zero-padded to at least three digits after a leading space, and wider numbers are
// printed in full: 3 of 120 gives " 003 / 120", and 1200 gives " 1200 / 1200".
TEST(ProgressTextTest, PadsToThreeDigitsAndGrows) {
  EXPECT_EQ(ProgressText(3, 120), " 003 / 120");
  EXPECT_EQ(ProgressText(1200, 1200), " 1200 / 1200");
  EXPECT_EQ(ProgressText(1, 1), " 001 / 001");
}

TEST(ExtractionRunTest, CompleteRunCallsTheWindowInOrder) {
  Fixture f(MakeArchive({{"a.txt", "alpha"}, {"b.bin", "be"}}));
  EXPECT_EQ(f.Run(), RunOutcome::kCompleted);
  // Per entry, the name is appended first and messages are serviced. The output text is read
  // again, the entry is written, and only then does progress move. The read before the notice
  // decides whether the folder has to be made.
  const std::vector<std::string> expected = {
      "Running 1", "InputPathText", std::string("Caption ") + kCaptionRunning,
      "ClearList", "OutputDirText", "MessageBox " + kNotice, "OutputDirText",
      "Append a.txt", "ProcessMessages", "OutputDirText", "Progress 001 / 002",
      "Append b.bin", "ProcessMessages", "OutputDirText", "Progress 002 / 002",
      "Running 0", "StopRequested 0", std::string("Caption ") + kCaptionIdle};
  EXPECT_EQ(f.window.calls, expected);
  EXPECT_EQ(f.Out("a.txt"), "alpha");
  EXPECT_EQ(f.Out("b.bin"), "be");
  ExpectIdle(f.window);
}

TEST(ExtractionRunTest, EachEndLeavesItsState) {
  // The second entry of unsafe and of empty_name is refused, so the run stops after exactly one
  // written entry.
  const std::string good = MakeArchive({{"a", "1"}, {"b", "2"}, {"c", "3"}});
  const std::string unsafe = MakeArchive({{"a", "1"}, {"../evil", "2"}, {"c", "3"}});
  const std::string empty_name = MakeArchive({{"a", "1"}, {"", "2"}});
  struct Case {
    const char* what;
    std::string archive;
    std::function<void(Fixture&)> prepare;
    RunOutcome outcome;
    std::vector<std::string> messages;
    // The window list starts as {"previous"} in every case, so "<kept>" shows that the run ended
    // before clearing it.
    std::vector<std::string> list;  // {"<kept>"}: as the previous run left it
    std::string progress;
    std::vector<std::string> files;  // in the output folder; {"<none>"}: no folder
  } cases[] = {
      {"missing archive", good, [](Fixture& f) { f.window.input_path += ".no"; },
       RunOutcome::kCannotRead, {Box(kMsgCannotRead, kCaptionError, kWarn)},
       {"<kept>"}, "before", {"<none>"}},
      {"empty archive path", good, [](Fixture& f) { f.window.input_path = ""; },
       RunOutcome::kCannotRead, {Box(kMsgCannotRead, kCaptionError, kWarn)},
       {"<kept>"}, "before", {"<none>"}},
      {"archive path is a directory", good,
       [](Fixture& f) { f.window.input_path = f.tmp.path(); },
       RunOutcome::kCannotRead, {Box(kMsgCannotRead, kCaptionError, kWarn)},
       {"<kept>"}, "before", {"<none>"}},
      {"not an archive", "Pandora.box", nullptr, RunOutcome::kNotArchive,
       {Box(kMsgNotArchive, kCaptionError, kWarn)}, {"<kept>"}, "before", {"<none>"}},
      {"directory cut short", good.substr(0, 40), nullptr, RunOutcome::kNotArchive,
       {Box(kMsgNotArchive, kCaptionError, kWarn)}, {"<kept>"}, "before", {"<none>"}},
      {"too many entries", Header(8 + 16 * 8192), nullptr, RunOutcome::kNotArchive,
       {Box(kMsgNotArchive, kCaptionError, kWarn)}, {"<kept>"}, "before", {"<none>"}},
      {"output directory cannot be created", good,
       [](Fixture& f) { f.window.output_dir = f.tmp / "no/such"; },
       RunOutcome::kCannotCreateDir,
       {kNotice, Box(kMsgCannotCreateDir, kCaptionNo, kOk)}, {}, "before", {"<none>"}},
      {"empty output directory text", good,
       [](Fixture& f) { f.window.output_dir = ""; }, RunOutcome::kCannotCreateDir,
       {kNotice, Box(kMsgCannotCreateDir, kCaptionNo, kOk)}, {}, "before", {"<none>"}},
      {"output directory text names a file", good,
       [](Fixture& f) { f.window.output_dir = f.window.input_path; },
       RunOutcome::kCannotWrite, {Box(kMsgCannotWrite, kCaptionError, kWarn)}, {"a"},
       "before", {"<none>"}},
      {"unsafe name", unsafe, nullptr, RunOutcome::kCannotWrite,
       {kNotice, Box(kMsgCannotWrite, kCaptionError, kWarn)}, {"a", "../evil"},
       " 001 / 003", {"a"}},
      {"empty name", empty_name, nullptr, RunOutcome::kCannotWrite,
       {kNotice, Box(kMsgCannotWrite, kCaptionError, kWarn)}, {"a", ""},
       " 001 / 002", {"a"}},
      {"existing directory named like an entry", good,
       [](Fixture& f) {
         // With game already there, no notice box is shown. The folder b is in entry b's way, so
         // the run stops after writing a, and b stays a folder.
         MakeDir(f.tmp / "game");
         MakeDir(f.tmp / "game/b");
       },
       RunOutcome::kCannotWrite, {Box(kMsgCannotWrite, kCaptionError, kWarn)},
       {"a", "b"}, " 001 / 003", {"a", "b"}},
      {"no entries", Header(16), nullptr, RunOutcome::kCompleted, {kNotice}, {},
       "before", {}},
      {"all written", good, nullptr, RunOutcome::kCompleted, {kNotice},
       {"a", "b", "c"}, " 003 / 003", {"a", "b", "c"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(c.archive);
    f.window.list = {"previous"};
    if (c.prepare) c.prepare(f);
    EXPECT_EQ(f.Run(), c.outcome);
    EXPECT_EQ(f.window.Messages(), c.messages);
    // The failures before the list is cleared keep it; from the folder failures on, the list shows
    // each entry appended so far, including the one that failed.
    if (c.list == std::vector<std::string>{"<kept>"})
      EXPECT_EQ(f.window.list, std::vector<std::string>{"previous"});
    else
      EXPECT_EQ(f.window.list, c.list);
    EXPECT_EQ(f.window.progress, c.progress);
    if (c.files == std::vector<std::string>{"<none>"})
      EXPECT_FALSE(Exists(f.tmp / "game") && !ListDir(f.tmp / "game").empty());
    else
      EXPECT_EQ(ListDir(f.tmp / "game"), c.files);
    // Only the archive and, when made, the output folder may be in the temporary folder: a refused
    // name such as "../evil" must write nothing beside it.
    EXPECT_EQ(ListDir(f.tmp.path()).size(), Exists(f.tmp / "game") ? 2u : 1u)
        << "nothing written beside the output folder";
    ExpectIdle(f.window);
  }
}

TEST(ExtractionRunTest, CopiesEachEntryFromItsOwnStart) {
  // Entries out of order, overlapping, empty, negative, and past the end.
  const std::string data = "0123456789";
  // The header is 16 bytes and each of the 6 records is 16, so the data "0123456789" starts at d,
  // which is 112. An entry runs from the previous record's offset, or from the header's first
  // offset for entry 1, to its own.
  const int32_t d = 16 + 16 * 6;
  std::string bytes = Header(d + 4) + Record("late", d + 10) + Record("early", d + 2) +
                      Record("overlap", d + 6) + Record("empty", d + 6) +
                      Record("negative", d + 1) + Record("past", d + 14) + data;
  // FirstDataOffset d + 4 gives count 6 with the first entry at d + 4.
  Fixture f(bytes);
  // With the folder already there, no notice is shown. The existing "empty" file must be emptied,
  // not left with its old contents.
  MakeDir(f.tmp / "game");
  WriteFile(f.tmp / "game/empty", "old contents");
  ASSERT_EQ(f.Run(), RunOutcome::kCompleted);
  EXPECT_EQ(f.window.Messages(), std::vector<std::string>{});
  // late runs from d+4 to d+10, which is data[4..10]. overlap runs from d+2 to d+6, which is
  // "2345" and shares bytes with late.
  EXPECT_EQ(f.Out("late"), "456789");
  EXPECT_EQ(f.Out("early"), "");                 // ends before it starts
  EXPECT_EQ(f.Out("overlap"), "2345");
  EXPECT_EQ(f.Out("empty"), "");                 // emptied
  EXPECT_EQ(f.Out("negative"), "");
  // past runs from d+1 to d+14, but the file ends at d+10, so 9 bytes are read and 4 bytes of 0xFF
  // follow.
  EXPECT_EQ(f.Out("past"), "123456789\xFF\xFF\xFF\xFF");  // the file ends at 9
}

TEST(ExtractionRunTest, FillsWhatTheArchiveLacksWithFF) {
  // Two records; entry "x" runs from the first record's end to its own.
  // The file is 48 bytes of header and directory, then "ab".
  // The window is told how many bytes were missing: "number name count".
  struct Case {
    // start goes into the first record, pad, and end into the second, x. pad begins at the
    // header's offset 40.
    const char* what;
    int32_t start, end;
    std::string expected;
    std::vector<std::string> missing;
  } cases[] = {
      {"reaches past the end", 48, 52, "ab\xFF\xFF", {"2 x 2"}},
      // "pad" reaches from 40 to 100, past the end too.
      {"starts past the end", 100, 103, "\xFF\xFF\xFF", {"1 pad 50", "2 x 3"}},
      {"starts before the file", -40, -37, "\xFF\xFF\xFF", {"2 x 3"}},
      {"ends at the end", 48, 50, "ab", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is 16 header bytes plus two 16-byte records, then "ab" at offsets 48 and 49, so it
    // ends at 50.
    Fixture f(Header(40) + Record("pad", c.start) + Record("x", c.end) + "ab");
    ASSERT_EQ(f.Run(), RunOutcome::kCompleted);
    EXPECT_EQ(f.Out("x"), c.expected);
    // In the first case, x covers 48..52 against a 50-byte file: 2 bytes are missing. In the
    // second, pad covers 40..100, so 50 are missing, and x covers 100..103, so 3 are missing. In
    // the third, pad ends before it starts and reports nothing.
    EXPECT_EQ(f.window.missing_data, c.missing);
    EXPECT_EQ(f.window.Messages(), std::vector<std::string>{kNotice});  // no box for it
  }
}

TEST(ExtractionRunTest, EachFailureTellsTheWindowWhatFailedAndWhy) {
  const std::string good = MakeArchive({{"a", "1"}, {"b", "2"}});
  // 250 bytes, then "/", then the 12-byte name, gives 263 bytes. That is over the 255-byte limit,
  // so the name is refused before any file is made.
  const std::string too_long_dir(250, 'd');  // with "/" and 12 bytes: 263
  struct Case {
    const char* what;
    std::string archive;
    std::function<void(Fixture&)> prepare;
    Operation operation;
    Cause cause;            // kSystem: the system's reason, with its code
    // Name refusals carry no path. The too-long case carries the output text as given, since it is
    // relative and not under the fixture's folder.
    std::string path;       // in the fixture's folder; "-" for none, "=" the long one
    int32_t entry_number;
    std::string entry_name;
  } cases[] = {
      {"missing archive", good, [](Fixture& f) { f.window.input_path = f.tmp / "no.pbx"; },
       Operation::kOpen, Cause::kSystem, "no.pbx", 0, ""},
      {"not an archive", "Pandora.box", nullptr, Operation::kRead, Cause::kNotArchive,
       "game.pbx", 0, ""},
      {"directory cut short", good.substr(0, 40), nullptr, Operation::kRead,
       Cause::kDirectoryCut, "game.pbx", 0, ""},
      {"too many entries", Header(8 + 16 * 8192), nullptr, Operation::kRead,
       Cause::kTooManyEntries, "game.pbx", 0, ""},
      {"output folder cannot be made", good,
       [](Fixture& f) { f.window.output_dir = f.tmp / "no/such"; }, Operation::kCreateDir,
       Cause::kSystem, "no/such", 0, ""},
      {"name leaves the folder", MakeArchive({{"a", "1"}, {"..", "2"}}), nullptr,
       Operation::kName, Cause::kNameLeavesFolder, "-", 2, ".."},
      {"empty name", MakeArchive({{"", "1"}}), nullptr, Operation::kName, Cause::kNameEmpty,
       "-", 1, ""},
      {"path too long", MakeArchive({{"ABCDEFGH.TXT", "1"}}),
       [&](Fixture& f) { f.window.output_dir = too_long_dir; }, Operation::kName,
       Cause::kPathTooLong, "=", 1, "ABCDEFGH.TXT"},
      {"output file cannot be made", good,
       [](Fixture& f) { f.window.output_dir = f.tmp / "game.pbx"; }, Operation::kCreate,
       Cause::kSystem, "game.pbx" + std::string(kNativePathStyle == PathStyle::kWindows ? "\\" : "/") + "a",
       1, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(c.archive);
    if (c.prepare) c.prepare(f);
    f.Run();
    ASSERT_EQ(f.window.failures.size(), 1u);
    const RunFailure& failure = f.window.failures[0];
    EXPECT_EQ(failure.error.operation, c.operation);
    EXPECT_EQ(failure.error.cause, c.cause);
    if (c.cause == Cause::kSystem) {
      EXPECT_NE(failure.error.code, 0);
    }
    const std::string expected_path =
        c.path == "-" ? "" : c.path == "=" ? too_long_dir : f.tmp / c.path;
    EXPECT_EQ(failure.error.path, expected_path);
    EXPECT_EQ(failure.entry_number, c.entry_number);
    EXPECT_EQ(failure.entry_name, c.entry_name);
  }
}

TEST(ExtractionRunTest, NamesAreDecodedFromShiftJis) {
  // The names are Shift_JIS bytes. The window list and the files must carry their UTF-8 forms.
  Fixture f(MakeArchive({{"\x95\x5C.txt", "hyo"}, {"\x83\x5C", "so"}}));
  ASSERT_EQ(f.Run(), RunOutcome::kCompleted);
  EXPECT_EQ(f.window.list, (std::vector<std::string>{"表.txt", "ソ"}));
  // The folder listing comes back in a different order from the window list, which follows the
  // archive.
  EXPECT_EQ(ListDir(f.tmp / "game"), (std::vector<std::string>{"ソ", "表.txt"}));
  EXPECT_EQ(f.Out("表.txt"), "hyo");
}

std::vector<std::pair<std::string, std::string>> TenEntries() {
  std::vector<std::pair<std::string, std::string>> entries;
  // Ten entries give room to stop part-way, after entry 5, and at the very last entry.
  for (int i = 1; i <= 10; ++i) entries.push_back({"e" + std::to_string(i), "data"});
  return entries;
}

TEST(ExtractionRunTest, AClickWhileServicingStopsAfterThatEntry) {
  for (int clicks : {1, 2}) {
    SCOPED_TRACE(clicks);
    Fixture f(MakeArchive(TenEntries()));
    std::vector<RunOutcome> reentered;
    // on_process gets the count of ProcessMessages calls. The fifth comes while entry 5 is being
    // serviced, after it is appended and before it is written.
    f.window.on_process = [&](int n) {
      if (n != 5) return;
      // A click during a run only asks it to stop: each re-entrant call returns kStopRequested at
      // once, and a second request changes nothing.
      for (int k = 0; k < clicks; ++k) reentered.push_back(RunExtraction(f.window, NativeDisk()));
    };
    EXPECT_EQ(f.Run(), RunOutcome::kStopped);
    EXPECT_EQ(reentered, std::vector<RunOutcome>(clicks, RunOutcome::kStopRequested));
    EXPECT_EQ(f.window.list, (std::vector<std::string>{"e1", "e2", "e3", "e4", "e5"}));
    EXPECT_EQ(f.window.progress, " 005 / 010");
    EXPECT_EQ(ListDir(f.tmp / "game"),
              (std::vector<std::string>{"e1", "e2", "e3", "e4", "e5"}));
    // The entry being serviced when the stop came is still written in full before the run ends.
    EXPECT_EQ(f.Out("e5"), "data");
    ExpectIdle(f.window);

    // The next run is not stopped by the earlier request.
    f.window.on_process = nullptr;
    // The stop request is cleared at the end of the stopped run, so the same window runs to
    // completion.
    EXPECT_EQ(f.Run(), RunOutcome::kCompleted);
    EXPECT_EQ(f.window.progress, " 010 / 010");
  }
}

TEST(ExtractionRunTest, AStopDuringTheLastEntryEndsLikeACompleteRun) {
  Fixture f(MakeArchive(TenEntries()));
  f.window.on_process = [&](int n) {
    // With no entry left after the tenth, the stop has nothing to skip, and the run reports
    // kCompleted.
    if (n == 10) RunExtraction(f.window, NativeDisk());
  };
  EXPECT_EQ(f.Run(), RunOutcome::kCompleted);
  EXPECT_EQ(f.window.progress, " 010 / 010");
  ExpectIdle(f.window);
}

TEST(ExtractionRunTest, AFailingWindowOperationLeavesTheWindowIdle) {
  Fixture f(MakeArchive(TenEntries()));
  f.window.on_process = [&](int n) {
    // The re-entrant call sets the stop flag just before the throw, so ExpectIdle proves both
    // flags are reset even when the run leaves by an exception.
    if (n == 3) RunExtraction(f.window, NativeDisk());  // a stop request, then the failure
    if (n == 3) throw std::runtime_error("out of window resources");
  };
  EXPECT_THROW(f.Run(), std::runtime_error);
  ExpectIdle(f.window);
  f.window.on_process = nullptr;
  EXPECT_EQ(f.Run(), RunOutcome::kCompleted);  // the next click runs again
}

TEST(ExtractionRunTest, EntriesTheWindowDoesNotChooseArePassedOver) {
  Fixture f(MakeArchive({{"a", "1"}, {"b", "2"}, {"c", "3"}}));
  std::vector<std::string> asked;
  // The window is asked about every entry with its 1-based number and its decoded name.
  f.window.chooses = [&](int32_t number, const std::string& name) {
    asked.push_back(std::to_string(number) + name);
    return name != "b";
  };
  EXPECT_EQ(f.Run(), RunOutcome::kCompleted);
  EXPECT_EQ(asked, (std::vector<std::string>{"1a", "2b", "3c"}));
  // A passed-over entry is neither listed nor written, but it still counts in the progress, which
  // reaches 003 / 003.
  EXPECT_EQ(f.window.list, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(ListDir(f.tmp / "game"), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(f.window.progress, " 003 / 003");
}

TEST(ExtractionRunTest, AWindowThatGoesOnGetsEveryFailureAndNoBox) {
  Fixture f(MakeArchive({{"a", "1"}, {"..", "2"}, {"b", "3"}, {"c", "4"}}));
  MakeDir(f.tmp / "game");
  MakeDir(f.tmp / "game/b");  // a folder in the way
  // Failures now go only to the failures list, and the run goes on to later entries. Entry 2 (".."
  // leaves the folder) and entry 3 (a folder in the way) fail, while a and c are written.
  f.window.goes_on = true;
  EXPECT_EQ(f.Run(), RunOutcome::kCompleted);
  // The pre-made folder means no notice is shown either, so no box appears at all.
  EXPECT_EQ(f.window.Messages(), std::vector<std::string>{});
  ASSERT_EQ(f.window.failures.size(), 2u);
  EXPECT_EQ(f.window.failures[0].entry_number, 2);
  EXPECT_EQ(f.window.failures[1].entry_number, 3);
  EXPECT_EQ(f.Out("a"), "1");
  EXPECT_EQ(f.Out("c"), "4");
  ExpectIdle(f.window);
}

TEST(ExtractionRunTest, LaterEntriesGoWhereTheOutputTextNowSays) {
  Fixture f(MakeArchive({{"a", "1"}, {"b", "2"}, {"c", "3"}}));
  MakeDir(f.tmp / "other");
  f.window.on_process = [&](int n) {
    // The text is read again after each entry's servicing, so the change at entry 2 already sends
    // b to other. At entry 3 the text names a missing folder: c fails there, and that folder is
    // not made.
    if (n == 2) f.window.output_dir = f.tmp / "other";
    if (n == 3) f.window.output_dir = f.tmp / "missing";
  };
  EXPECT_EQ(f.Run(), RunOutcome::kCannotWrite);
  EXPECT_EQ(ListDir(f.tmp / "game"), std::vector<std::string>{"a"});
  EXPECT_EQ(ListDir(f.tmp / "other"), std::vector<std::string>{"b"});
  EXPECT_FALSE(Exists(f.tmp / "missing"));  // neither tested nor created
}

TEST(ExtractionRunTest, EntryPathsOver255BytesAreNotWritten) {
  Fixture f(MakeArchive({{"a", "1"}, {"ABCDEFGH.TXT", "2"}}));
  // Short enough for "a" but not for the 12-byte name.
  const std::string dir = f.tmp.path() + "/" + std::string(248 - f.tmp.path().size(), 'd');
  MakeDir(dir);
  f.window.output_dir = dir;
  EXPECT_EQ(f.Run(), RunOutcome::kCannotWrite);
  EXPECT_EQ(ListDir(dir), std::vector<std::string>{"a"});
}

// A disk whose archive is held in memory and whose output files can be
// told to fail, to reach the read and write errors a real disk rarely gives.
class FaultyDisk : public Disk {
 public:
  // The archive bytes served for every OpenArchive call, whatever path is asked for.
  std::string archive;
  // Passed to MemoryArchive. The cases use -1 when no read is to fail.
  int64_t archive_fail_at = -1;
  std::string failing_name;  // output files of this name fail...
  bool fail_on_close = false;  // ...on Close, or else on Write
  bool removal_fails = false;
  // Every path RemoveFile was asked to remove, in order, whether or not the removal failed.
  std::vector<std::string> removed;

  // Each call makes a fresh MemoryArchive over the same bytes. The failures it reports name
  // "memory.pbx" rather than the window's input path.
  std::unique_ptr<ArchiveFile> OpenArchive(const std::string&, Error*) override {
    return std::make_unique<test::MemoryArchive>(archive, archive_fail_at);
  }
  bool OutputDirExists(const std::string& p) override {
    return NativeDisk().OutputDirExists(p);
  }
  bool CreateOutputDir(const std::string& p, Error* error) override {
    return NativeDisk().CreateOutputDir(p, error);
  }
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& p, Error* error) override {
    auto real = NativeDisk().CreateOutputFile(p, error);
    // An empty failing_name wraps nothing, and the match is on the last path component only.
    const bool fails = !failing_name.empty() && LastComponent(p) == failing_name;
    // A real creation that failed is returned as it is, with the error it set, so creation
    // refusals stay those of the native disk.
    if (!fails || !real) return real;
    return std::make_unique<FailingFile>(std::move(real), p, fail_on_close);
  }
  std::unique_ptr<OutputFile> CreateNewFile(const std::string& p, Error* error) override {
    return NativeDisk().CreateNewFile(p, error);
  }
  bool ReplaceFile(const std::string& from, const std::string& to, Error* error) override {
    return NativeDisk().ReplaceFile(from, to, error);
  }
  bool Exists(const std::string& p) override { return NativeDisk().Exists(p); }
  bool RemoveFile(const std::string& p, Error* error) override {
    removed.push_back(p);
    // When removal is to fail, the file is left on disk and the call reports EACCES, which is what
    // the cleanup test expects.
    if (!removal_fails) return NativeDisk().RemoveFile(p, error);
    *error = SystemError(Operation::kRemove, p, EACCES);
    return false;
  }

 private:
  class FailingFile : public OutputFile {
   public:
    FailingFile(std::unique_ptr<OutputFile> real, std::string path, bool on_close)
        : real_(std::move(real)), path_(std::move(path)), on_close_(on_close) {}
    bool Write(const void* d, size_t n) override {
      if (on_close_) return real_->Write(d, n);
      // Half gets through, like a disk that fills up.
      real_->Write(d, n / 2);
      return Fail(SystemError(Operation::kWrite, path_, ENOSPC));
    }
    bool Sync() override { return real_->Sync(); }
    bool Close() override {
      // The real file is closed first, in both modes, so its handle is released before any failure
      // is reported. A real failure passes on its own error.
      if (!real_->Close()) return Fail(real_->error());
      return !on_close_ || Fail(SystemError(Operation::kClose, path_, EIO));
    }

   private:
    std::unique_ptr<OutputFile> real_;
    std::string path_;
    bool on_close_;
  };
};

TEST(ExtractionRunTest, FailedWritesAndReadsEndTheRunAndSayWhy) {
  const std::string bytes = MakeArchive({{"a", "first"}, {"b", "second"}, {"c", "third"}});
  struct Case {
    const char* what;
    std::string failing_name;
    bool fail_on_close;
    int64_t archive_fail_at;
    RunOutcome outcome;
    const char* message;
    Operation operation;  // of the failure the window is told
    int code;
    bool output_path;     // the failure names the entry's path, else the archive's
  } cases[] = {
      {"write fails", "b", false, -1, RunOutcome::kCannotWrite, kMsgCannotWrite,
       Operation::kWrite, ENOSPC, true},
      {"close fails", "b", true, -1, RunOutcome::kCannotWrite, kMsgCannotWrite,
       Operation::kClose, EIO, true},
      {"archive read fails", "", false, 16 + 48 + 7, RunOutcome::kCannotRead, kMsgCannotRead,
       Operation::kRead, EIO, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(bytes);
    FaultyDisk disk;
    disk.archive = bytes;
    disk.archive_fail_at = c.archive_fail_at;
    disk.failing_name = c.failing_name;
    disk.fail_on_close = c.fail_on_close;
    EXPECT_EQ(RunExtraction(f.window, disk), c.outcome);
    EXPECT_EQ(f.window.Messages().back(), Box(c.message, kCaptionError, kWarn));
    // The path the run gives entry b. The write and close failures name it, and the run's cleanup
    // must remove exactly it.
    const std::string b_path = *EntryOutputPath(f.tmp / "game", "b");
    ASSERT_EQ(f.window.failures.size(), 1u);
    const RunFailure& failure = f.window.failures[0];
    EXPECT_EQ(failure.outcome, c.outcome);
    EXPECT_EQ(failure.entry_number, 2);
    EXPECT_EQ(failure.entry_name, "b");
    EXPECT_EQ(failure.error.operation, c.operation);
    EXPECT_EQ(failure.error.code, c.code);
    EXPECT_EQ(failure.error.path, c.output_path ? b_path : "memory.pbx");
    // No cleanup error is reported here, because removing b's partial file succeeded.
    EXPECT_FALSE(failure.cleanup);
    // The entry before stays complete; the failed one leaves no file.
    EXPECT_EQ(ListDir(f.tmp / "game"), std::vector<std::string>{"a"});
    EXPECT_EQ(f.Out("a"), "first");
    // Only the entry that failed is removed. a was closed complete, so it is kept.
    EXPECT_EQ(disk.removed, std::vector<std::string>{b_path});
    EXPECT_EQ(f.window.progress, " 001 / 003");
    ExpectIdle(f.window);
  }
}

TEST(ExtractionRunTest, AnIncompleteFileThatCannotBeRemovedIsReported) {
  const std::string bytes = MakeArchive({{"a", "first"}, {"b", "second"}});
  Fixture f(bytes);
  FaultyDisk disk;
  disk.archive = bytes;
  disk.failing_name = "b";
  disk.removal_fails = true;
  EXPECT_EQ(RunExtraction(f.window, disk), RunOutcome::kCannotWrite);
  ASSERT_EQ(f.window.failures.size(), 1u);
  // A failed removal is reported alongside the failure that caused it, not in its place.
  const Error& cleanup = f.window.failures[0].cleanup;
  EXPECT_EQ(cleanup.operation, Operation::kRemove);
  EXPECT_EQ(cleanup.path, *EntryOutputPath(f.tmp / "game", "b"));
  EXPECT_EQ(cleanup.code, EACCES);
  // The window itself shows what it always shows.
  EXPECT_EQ(f.window.Messages().back(), Box(kMsgCannotWrite, kCaptionError, kWarn));
}

}  // namespace
}  // namespace pbx
