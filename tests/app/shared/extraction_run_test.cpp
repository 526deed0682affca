// The run as the window shows it: its calls of the window in order, its
// boxes, the state each end leaves, and the stop by a second click.
#include "app/shared/ExtractionRun.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "archive/extract/paths.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/files.h"
#include "tests/support/test_doubles.h"
#include "tests/support/window_doubles.h"

namespace pbx::app {
namespace {

using test::Box;
using test::Exists;
using test::FaultyDisk;
using test::Header;
using test::ListDir;
using test::MakeArchive;
using test::MakeDir;
using test::Record;
using test::RunFixture;
using test::WriteFile;

// kWarn pairs the OK button with the exclamation icon. The cases below use it for every error box
// except the cannot-create-folder box, which has plain kMbOk under kCaptionNo.
constexpr unsigned kWarn = kMbOk | kMbIconExclamation;
// kNotice is the box shown before anything is written into the output folder. It appears in the
// expected boxes only where that folder does not exist before the run.
const std::string kNotice = Box(kMsgWillCreateDir, kCaptionWillCreate, kMbOk);

// The three cases show the padding rule: each number is widened to at least three digits with
// zeros, a wider number keeps all its digits, and the text starts with a space.
TEST(ProgressTextTest, PadsToThreeDigitsAndGrows) {
  EXPECT_EQ(ProgressText(3, 120), " 003 / 120");
  EXPECT_EQ(ProgressText(1200, 1200), " 1200 / 1200");
  EXPECT_EQ(ProgressText(1, 1), " 001 / 001");
}

// Each value is checked against snprintf with " %03d / %03d", so signs and extremes must match
// printf. For example, -1 with total -1 / 2 = 0 gives " -01 / 000", and INT32_MIN pairs with
// -1073741824.
TEST(ProgressTextTest, WritesNumbersAsPrintfDoes) {
  const int32_t numbers[] = {0,     7,         10, 99,  100,  999,      8191,
                             65536, INT32_MAX, -1, -42, -123, INT32_MIN};
  for (const int32_t n : numbers) {
    char expected[64];
    std::snprintf(expected, sizeof expected, " %03d / %03d", static_cast<int>(n),
                  static_cast<int>(n / 2));
    // Streaming n names the value that failed inside the loop.
    EXPECT_EQ(ProgressText(n, n / 2), expected) << n;
  }
}

TEST(ExtractionRunTest, CompleteRunCallsTheWindowInOrder) {
  RunFixture f(MakeArchive({{"a.txt", "alpha"}, {"b.bin", "be"}}));
  EXPECT_EQ(f.Run(), RunOutcome::kCompleted);
  // Traced order: mark running, read the input path, set the caption, then clear the list. The
  // output text is read and the notice shown. For each entry, the name is appended, the window
  // serviced, and the output text read again. Then progress is set, so the entry is written to
  // whatever folder the text names after that servicing. The run ends by clearing running and
  // restoring the idle caption.
  const std::vector<std::string> expected = {"Running 1",
                                             "InputPathText",
                                             std::string("Caption ") + kCaptionRunning,
                                             "ClearList",
                                             "OutputDirText",
                                             "MessageBox " + kNotice,
                                             "OutputDirText",
                                             "Append a.txt",
                                             "ProcessMessages",
                                             "OutputDirText",
                                             "Progress 001 / 002",
                                             "Append b.bin",
                                             "ProcessMessages",
                                             "OutputDirText",
                                             "Progress 002 / 002",
                                             "Running 0",
                                             std::string("Caption ") + kCaptionIdle};
  // Comparing the whole log makes any extra, missing or reordered window call fail, not just a
  // wrong result.
  EXPECT_EQ(f.window.calls, expected);
  EXPECT_EQ(f.Out("a.txt"), "alpha");
  EXPECT_EQ(f.Out("b.bin"), "be");
  f.ExpectIdle();
}

TEST(ExtractionRunTest, EachEndLeavesItsState) {
  const std::string good = MakeArchive({{"a", "1"}, {"b", "2"}, {"c", "3"}});
  const std::string unsafe = MakeArchive({{"a", "1"}, {"../evil", "2"}, {"c", "3"}});
  const std::string empty_name = MakeArchive({{"a", "1"}, {"", "2"}});
  struct Case {
    const char* what;
    std::string archive;
    std::function<void(RunFixture&)> prepare;
    RunOutcome outcome;
    std::vector<std::string> messages;
    std::vector<std::string> list;  // {"<kept>"}: as the previous run left it
    std::string progress;
    std::vector<std::string> files;  // in the output folder; {"<none>"}: no folder
  } cases[] = {
      {"missing archive",
       good,
       [](RunFixture& f) { f.window.input_path += ".no"; },
       RunOutcome::kCannotRead,
       {Box(kMsgCannotRead, kCaptionError, kWarn)},
       {"<kept>"},
       "before",
       {"<none>"}},
      {"empty archive path",
       good,
       [](RunFixture& f) { f.window.input_path = ""; },
       RunOutcome::kCannotRead,
       {Box(kMsgCannotRead, kCaptionError, kWarn)},
       {"<kept>"},
       "before",
       {"<none>"}},
      {"archive path is a directory",
       good,
       [](RunFixture& f) { f.window.input_path = f.tmp.path(); },
       RunOutcome::kCannotRead,
       {Box(kMsgCannotRead, kCaptionError, kWarn)},
       {"<kept>"},
       "before",
       {"<none>"}},
      {"not an archive",
       "Pandora.box",
       nullptr,
       RunOutcome::kNotArchive,
       {Box(kMsgNotArchive, kCaptionError, kWarn)},
       {"<kept>"},
       "before",
       {"<none>"}},
      {"directory cut short",
       good.substr(0, 40),
       nullptr,
       RunOutcome::kNotArchive,
       {Box(kMsgNotArchive, kCaptionError, kWarn)},
       {"<kept>"},
       "before",
       {"<none>"}},
      {"too many entries",
       Header(8 + 16 * 8192),
       nullptr,
       RunOutcome::kNotArchive,
       {Box(kMsgNotArchive, kCaptionError, kWarn)},
       {"<kept>"},
       "before",
       {"<none>"}},
      {"output directory cannot be created",
       good,
       [](RunFixture& f) { f.window.output_dir = f.tmp / "no/such"; },
       RunOutcome::kCannotCreateDir,
       {kNotice, Box(kMsgCannotCreateDir, kCaptionNo, kMbOk)},
       {},
       "before",
       {"<none>"}},
      {"empty output directory text",
       good,
       [](RunFixture& f) { f.window.output_dir = ""; },
       RunOutcome::kCannotCreateDir,
       {kNotice, Box(kMsgCannotCreateDir, kCaptionNo, kMbOk)},
       {},
       "before",
       {"<none>"}},
      {"output directory text names a file",
       good,
       [](RunFixture& f) { f.window.output_dir = f.window.input_path; },
       RunOutcome::kCannotWrite,
       {Box(kMsgCannotWrite, kCaptionError, kWarn)},
       {"a"},
       "before",
       {"<none>"}},
      {"unsafe name",
       unsafe,
       nullptr,
       RunOutcome::kCannotWrite,
       {kNotice, Box(kMsgCannotWrite, kCaptionError, kWarn)},
       {"a", "../evil"},
       " 001 / 003",
       {"a"}},
      {"empty name",
       empty_name,
       nullptr,
       RunOutcome::kCannotWrite,
       {kNotice, Box(kMsgCannotWrite, kCaptionError, kWarn)},
       {"a", ""},
       " 001 / 002",
       {"a"}},
      {"existing directory named like an entry",
       good,
       [](RunFixture& f) {
         // The output folder exists before the run and already holds a directory named b, so entry
         // b cannot be written as a file. Because the folder already exists, this case also
         // expects no notice box. The directory b is still found on disk afterwards.
         MakeDir(f.tmp / "game");
         MakeDir(f.tmp / "game/b");
       },
       RunOutcome::kCannotWrite,
       {Box(kMsgCannotWrite, kCaptionError, kWarn)},
       {"a", "b"},
       " 001 / 003",
       {"a", "b"}},
      {"no entries", Header(16), nullptr, RunOutcome::kCompleted, {kNotice}, {}, "before", {}},
      {"all written",
       good,
       nullptr,
       RunOutcome::kCompleted,
       {kNotice},
       {"a", "b", "c"},
       " 003 / 003",
       {"a", "b", "c"}},
  };
  // Each case gets a fresh fixture. The list is seeded with "previous" so that ends reached before
  // the list is cleared can be told apart from ends reached after it.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunFixture f(c.archive);
    f.window.list = {"previous"};
    // Cases with a null prepare run against the fixture as it was built.
    if (c.prepare) c.prepare(f);
    EXPECT_EQ(f.Run(), c.outcome);
    EXPECT_EQ(f.window.Messages(), c.messages);
    // "<kept>" means the run never cleared the list, as in the cases that stop before the notice.
    if (c.list == std::vector<std::string>{"<kept>"})
      EXPECT_EQ(f.window.list, std::vector<std::string>{"previous"});
    else
      EXPECT_EQ(f.window.list, c.list);
    EXPECT_EQ(f.window.progress, c.progress);
    if (c.files == std::vector<std::string>{"<none>"})
      EXPECT_FALSE(Exists(f.out) && !ListDir(f.out).empty());
    else
      EXPECT_EQ(ListDir(f.out), c.files);
    // The temp folder may hold the output folder plus exactly one other item. A file landing
    // beside the output folder, for example from "../evil", therefore changes the count.
    EXPECT_EQ(ListDir(f.tmp.path()).size(), Exists(f.out) ? 2u : 1u)
        << "nothing written beside the output folder";
    f.ExpectIdle();
  }
}

TEST(ExtractionRunTest, BytesTheArchiveLacksAreWrittenWithoutABox) {
  RunFixture f(Header(40) + Record("pad", 48) + Record("x", 52) + "ab");
  ASSERT_EQ(f.Run(), RunOutcome::kCompleted);
  // The entry claims more bytes than the archive holds. The two bytes present are written and the
  // rest are filled with 0xFF, and the only box is the notice: a short read here is not an error.
  EXPECT_EQ(f.Out("x"), "ab\xFF\xFF");
  EXPECT_EQ(f.window.Messages(), std::vector<std::string>{kNotice});
}

TEST(ExtractionRunTest, NamesAreDecodedFromShiftJis) {
  // Both the window list and the names on disk must carry the decoded text, and each file's
  // contents must follow its decoded name.
  RunFixture f(MakeArchive({{"\x95\x5C.txt", "hyo"}, {"\x83\x5C", "so"}}));
  ASSERT_EQ(f.Run(), RunOutcome::kCompleted);
  EXPECT_EQ(f.window.list, (std::vector<std::string>{"表.txt", "ソ"}));
  EXPECT_EQ(ListDir(f.out), (std::vector<std::string>{"ソ", "表.txt"}));
  EXPECT_EQ(f.Out("表.txt"), "hyo");
}

// Ten equal entries named e1 to e10, enough to stop in the middle or at the last one.
std::vector<std::pair<std::string, std::string>> TenEntries() {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 1; i <= 10; ++i) entries.push_back({"e" + std::to_string(i), "data"});
  return entries;
}

TEST(ExtractionRunTest, AClickWhileServicingStopsAfterThatEntry) {
  for (int clicks : {1, 2}) {
    SCOPED_TRACE(clicks);
    RunFixture f(MakeArchive(TenEntries()));
    std::vector<RunOutcome> reentered;
    // n counts servicings, one per entry. Servicing n happens after entry n's name is appended and
    // before that entry is written.
    f.window.on_process = [&](int n) {
      if (n != 5) return;
      // A click during a run starts no second run. Each click answers kStopRequested, so one click
      // and two clicks end the same way.
      for (int k = 0; k < clicks; ++k) reentered.push_back(f.run.BtnActClick());
      EXPECT_TRUE(f.run.StopRequested());
    };
    EXPECT_EQ(f.Run(), RunOutcome::kStopped);
    EXPECT_EQ(reentered, std::vector<RunOutcome>(clicks, RunOutcome::kStopRequested));
    // The stop is seen only after the fifth entry's servicing, so e5 is still written and counted.
    // That gives five names, five files and " 005 / 010".
    EXPECT_EQ(f.window.list, (std::vector<std::string>{"e1", "e2", "e3", "e4", "e5"}));
    EXPECT_EQ(f.window.progress, " 005 / 010");
    EXPECT_EQ(ListDir(f.out), (std::vector<std::string>{"e1", "e2", "e3", "e4", "e5"}));
    EXPECT_EQ(f.Out("e5"), "data");
    f.ExpectIdle();

    // The next run is not stopped by the earlier request.
    f.window.on_process = nullptr;
    // The stop request is cleared when a run ends; otherwise this run would stop at once.
    EXPECT_EQ(f.Run(), RunOutcome::kCompleted);
    EXPECT_EQ(f.window.progress, " 010 / 010");
  }
}

TEST(ExtractionRunTest, AStopDuringTheLastEntryEndsLikeACompleteRun) {
  RunFixture f(MakeArchive(TenEntries()));
  f.window.on_process = [&](int n) {
    // A stop requested while servicing the tenth entry leaves nothing to skip. The tenth entry is
    // still written, so the run reports kCompleted.
    if (n == 10) f.run.BtnActClick();
  };
  EXPECT_EQ(f.Run(), RunOutcome::kCompleted);
  EXPECT_EQ(f.window.progress, " 010 / 010");
  f.ExpectIdle();
}

TEST(ExtractionRunTest, AFailingWindowOperationLeavesTheWindowIdle) {
  RunFixture f(MakeArchive(TenEntries()));
  f.window.on_process = [&](int n) {
    if (n == 3) f.run.BtnActClick();  // a stop request, then the failure
    // The exception leaves Run from inside the servicing, after a stop request was already made.
    // Both the idle state and the cleared stop request must survive that path.
    if (n == 3) throw std::runtime_error("out of window resources");
  };
  EXPECT_THROW(f.Run(), std::runtime_error);
  f.ExpectIdle();
  f.window.on_process = nullptr;
  EXPECT_EQ(f.Run(), RunOutcome::kCompleted);  // the next click runs again
}

TEST(ExtractionRunTest, LaterEntriesGoWhereTheOutputTextNowSays) {
  RunFixture f(MakeArchive({{"a", "1"}, {"b", "2"}, {"c", "3"}}));
  MakeDir(f.tmp / "other");
  f.window.on_process = [&](int n) {
    // At servicing 2 the text points to an existing folder, so b is written there. At servicing 3
    // it names a folder that does not exist, so c fails with kCannotWrite instead of the folder
    // being made.
    if (n == 2) f.window.output_dir = f.tmp / "other";
    if (n == 3) f.window.output_dir = f.tmp / "missing";
  };
  EXPECT_EQ(f.Run(), RunOutcome::kCannotWrite);
  EXPECT_EQ(ListDir(f.out), std::vector<std::string>{"a"});
  EXPECT_EQ(ListDir(f.tmp / "other"), std::vector<std::string>{"b"});
  EXPECT_FALSE(Exists(f.tmp / "missing"));  // neither tested nor created
}

TEST(ExtractionRunTest, EntryPathsOver255BytesAreNotWritten) {
  RunFixture f(MakeArchive({{"a", "1"}, {"ABCDEFGH.TXT", "2"}}));
  // Short enough for "a" but not for the 12-byte name.
  const std::string dir = f.tmp.path() + "/" + std::string(248 - f.tmp.path().size(), 'd');
  MakeDir(dir);
  f.window.output_dir = dir;
  EXPECT_EQ(f.Run(), RunOutcome::kCannotWrite);
  EXPECT_EQ(ListDir(dir), std::vector<std::string>{"a"});
}

TEST(ExtractionRunTest, FailedWritesAndReadsEndTheRunWithTheirBox) {
  const std::string bytes = MakeArchive({{"a", "first"}, {"b", "second"}, {"c", "third"}});
  struct Case {
    const char* what;
    std::string failing_name;
    bool fail_on_close;
    // Only the read case sets an offset and leaves failing_name empty; the other two give -1 and
    // fail on b.
    int64_t archive_fail_at;
    RunOutcome outcome;
    const char* message;
  } cases[] = {
      {"write fails", "b", false, -1, RunOutcome::kCannotWrite, kMsgCannotWrite},
      {"close fails", "b", true, -1, RunOutcome::kCannotWrite, kMsgCannotWrite},
      {"archive read fails", "", false, 16 + 48 + 7, RunOutcome::kCannotRead, kMsgCannotRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultyDisk disk;
    disk.archive = bytes;
    disk.archive_fail_at = c.archive_fail_at;
    disk.failing_name = c.failing_name;
    disk.fail_on_close = c.fail_on_close;
    RunFixture f(bytes, disk);
    EXPECT_EQ(f.Run(), c.outcome);
    // Only the last box is checked, because the notice comes before the error box.
    EXPECT_EQ(f.window.Messages().back(), Box(c.message, kCaptionError, kWarn));
    // The entry before stays complete; the failed one leaves no file.
    EXPECT_EQ(ListDir(f.out), std::vector<std::string>{"a"});
    // In every case the failure falls on the second entry. Progress stays at the first entry, the
    // entry that failed leaves no file, and the run still ends idle.
    EXPECT_EQ(f.window.progress, " 001 / 003");
    f.ExpectIdle();
  }
}

}  // namespace
}  // namespace pbx::app
