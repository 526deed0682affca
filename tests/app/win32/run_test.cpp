// Extraction runs started from the main window's start button: message
// boxes, the list, the status line, the button's caption, and what the user
// can do while a run services the window.
#include <gtest/gtest.h>

#include <map>

#include "app/win32/About.h"
#include "app/win32/Application.h"
#include "app/shared/ExtractionRun.h"
#include "archive/names/win32_text.h"
#include "tests/app/win32/watched_form.h"
#include "tests/app/win32/window_test_support.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/files.h"

namespace {

using pbx::app::Application;
using namespace pbx::test;

const BoxSeen kWillCreate{"つくっちゃう", "ディレクトリをつくっちゃうよ", BoxIcon::kNone};
const BoxSeen kCannotRead{"エラー", "ファイルが読めません", BoxIcon::kExclamation};
const BoxSeen kNotArchive{"エラー", "ソラネムのファイルじゃなさそうよ。", BoxIcon::kExclamation};
const BoxSeen kCannotCreate{
    "だめ", "ここにはディレクトリつくれないよ。\n出力ディレクトリ先がCD-ROMだったりしない?",
    BoxIcon::kNone};
const BoxSeen kCannotWrite{"エラー", "ファイルが書けないよ", BoxIcon::kExclamation};

// Windows paths, as a user types them.
// Entries "f01" .. "fNN", each holding its own name.
std::vector<std::pair<std::string, std::string>> Numbered(int count) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 1; i <= count; ++i) {
    const std::string name = (i < 10 ? "f0" : "f") + std::to_string(i);
    entries.push_back({name, name + " data"});
  }
  return entries;
}

std::vector<std::string> NumberedNames(int from, int to) {
  std::vector<std::string> names;
  for (const auto& [name, data] : Numbered(to)) names.push_back(name);
  return {names.begin() + (from - 1), names.end()};
}

// What the list met: its paints, and when it got WM_APP, the list and the
// status line as they were.
struct ListWatch {
  WatchedForm* form = nullptr;
  int paints = 0;
  std::vector<std::string> lines;
  std::string status;
};
LRESULT CALLBACK WatchList(HWND list, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR,
                           DWORD_PTR data) {
  auto* watch = reinterpret_cast<ListWatch*>(data);
  if (msg == WM_PAINT) ++watch->paints;
  if (msg != WM_APP) return DefSubclassProc(list, msg, wparam, lparam);
  watch->lines = Lines(list);
  watch->status = watch->form->StatusText();
  return 0;
}

// Ends the message loop of a test that would otherwise wait forever.
void CALLBACK QuitLoop(HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(1); }

class RunTest : public testing::Test {
 protected:
  RunTest() : program_(std::make_unique<WatchedForm>(96)) {}

  WatchedForm& form() { return static_cast<WatchedForm&>(program_.form()); }
  void SetFields(const std::string& input, const std::string& out_dir) {
    SetWindowTextW(form().EditInput, pbx::Utf8ToUtf16(WinPath(input)).c_str());
    SetWindowTextW(form().EditOutDir, pbx::Utf8ToUtf16(WinPath(out_dir)).c_str());
  }
  std::string WriteArchive(const std::string& name,
                           const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string path = dir_ / name;
    WriteFile(path, MakeArchive(entries));
    return path;
  }
  // Clicks the start button; the run happens inside the click.
  void Click() {
    PostClick(form().BtnAct);
    Pump();
  }
  void ExpectIdle() {
    EXPECT_FALSE(form().Running());
    EXPECT_FALSE(form().StopRequested());
    EXPECT_EQ(pbx::app::WindowText(form().BtnAct), "どきどき");
  }

  TempDir dir_;
  ProgramWindows program_;
};

TEST_F(RunTest, ACompleteRunTellsOfTheNewFolderThenWritesEveryEntry) {
  // Japanese names in the archive (CP932: 表 is 0x95 0x5C, ソ 0x83 0x5C)
  // and in the paths, whatever the system's code page.
  MakeDir(dir_ / "日本");
  const std::string archive = WriteArchive(
      "日本/ゲーム.pbx", {{"\x95\x5c.txt", "hi"}, {"\x83\x5c.bin", "so"}, {"readme", "!!!"}});
  SetFields(archive, dir_ / "日本/出力");
  ModalAnswerer answerer;
  Click();
  EXPECT_EQ(answerer.boxes, std::vector<BoxSeen>{kWillCreate}) << Describe(answerer.boxes);
  EXPECT_EQ(Lines(form().MemoList), (std::vector<std::string>{"表.txt", "ソ.bin", "readme"}));
  EXPECT_EQ(form().StatusText(), " 003 / 003");
  EXPECT_EQ(
      DirContents(dir_ / "日本/出力"),
      (std::map<std::string, std::string>{{"表.txt", "hi"}, {"ソ.bin", "so"}, {"readme", "!!!"}}));
  EXPECT_EQ(form().captions_seen, std::vector<std::string>(3, "あん、やめて"));
  ExpectIdle();
  // The screen shows the end of the run: nothing is left to paint.
  for (HWND control : {form().MemoList, form().StatusBar, form().BtnAct})
    EXPECT_FALSE(GetUpdateRect(control, nullptr, FALSE));
}

struct Failure {
  const char* name;
  std::string input;    // under the test folder
  std::string out_dir;  // under the test folder
  std::vector<BoxSeen> boxes;
  std::vector<std::string> list;  // after the run; "old" is the list before
};

TEST_F(RunTest, EachFailureShowsItsBoxAndEndsTheRun) {
  WriteArchive("two.pbx", {{"a.txt", "a"}, {"b.txt", "b"}});
  WriteFile(dir_ / "plain.txt", "no archive");
  MakeDir(dir_ / "out");
  const Failure failures[] = {
      {"missing archive", "missing.pbx", "out", {kCannotRead}, {"old"}},
      {"empty archive path", "", "out", {kCannotRead}, {"old"}},
      {"not an archive", "plain.txt", "out", {kNotArchive}, {"old"}},
      {"folder cannot be made", "two.pbx", "no/such", {kWillCreate, kCannotCreate}, {}},
      {"the output folder is a file", "two.pbx", "plain.txt", {kCannotWrite}, {"a.txt"}},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    SetWindowTextW(form().MemoList, L"old");
    form().SetProgressText(" 009 / 009");
    SetFields(f.input.empty() ? "" : dir_ / f.input, dir_ / f.out_dir);
    ModalAnswerer answerer;
    Click();
    EXPECT_EQ(answerer.boxes, f.boxes) << Describe(answerer.boxes);
    EXPECT_EQ(Lines(form().MemoList), f.list);
    EXPECT_EQ(form().StatusText(), " 009 / 009");  // no entry was written
    ExpectIdle();
  }
  EXPECT_FALSE(Exists(dir_ / "no"));
}

TEST_F(RunTest, ASecondClickStopsAfterTheEntryBeingWritten) {
  const std::string archive = WriteArchive("ten.pbx", Numbered(10));
  MakeDir(dir_ / "out");
  SetFields(archive, dir_ / "out");
  // Two clicks while entry 5 is listed, as impatient users give them.
  form().on_line = [&](int lines) {
    if (lines != 5) return;
    PostClick(form().BtnAct);
    PostClick(form().BtnAct);
  };
  ModalAnswerer answerer;
  Click();
  EXPECT_TRUE(answerer.boxes.empty()) << Describe(answerer.boxes);
  EXPECT_EQ(ListDir(dir_ / "out"), (std::vector<std::string>{"f01", "f02", "f03", "f04", "f05"}));
  EXPECT_EQ(ReadFile(dir_ / "out/f05"), "f05 data");
  EXPECT_EQ(Lines(form().MemoList).size(), 5u);
  EXPECT_EQ(form().StatusText(), " 005 / 010");
  ExpectIdle();

  // The next run is not stopped by the earlier request.
  form().on_line = nullptr;
  Click();
  EXPECT_EQ(ListDir(dir_ / "out").size(), 10u);
  EXPECT_EQ(form().StatusText(), " 010 / 010");
}

TEST_F(RunTest, ClosingTheWindowDuringARunEndsTheProgramRightAfterIt) {
  const std::string archive = WriteArchive("five.pbx", Numbered(5));
  MakeDir(dir_ / "out");
  SetFields(archive, dir_ / "out");
  bool visible_after_close = false;
  form().on_line = [&](int lines) {
    if (lines == 2) PostMessageW(form().Handle(), WM_CLOSE, 0, 0);
    if (lines == 3)
      visible_after_close = Application.Terminated() && IsWindowVisible(form().Handle());
  };
  // The program's own loop: the click, the run inside it, then the end.
  PostClick(form().BtnAct);
  const UINT_PTR safety = SetTimer(nullptr, 0, 20000, QuitLoop);
  Application.Run();
  KillTimer(nullptr, safety);
  EXPECT_TRUE(visible_after_close);
  EXPECT_EQ(ListDir(dir_ / "out").size(), 5u);
  EXPECT_EQ(form().StatusText(), " 005 / 005");
  EXPECT_TRUE(Application.Terminated());
  ExpectIdle();
}

TEST_F(RunTest, TheAboutBoxHoldsTheRunUntilItIsClosed) {
  // After the notice that the folder will be made, as the list and the
  // status line go on showing the run after a box.
  const std::string archive = WriteArchive("four.pbx", Numbered(4));
  SetFields(archive, dir_ / "out");
  form().on_line = [&](int lines) {
    if (lines == 2) PostClick(form().btnAbout);
  };
  ModalAnswerer answerer;
  int ticks = 0;
  std::vector<std::string> held;  // the list and status line while it is up
  answerer.Then([&](HWND) {
    held.push_back(std::to_string(Lines(form().MemoList).size()) + form().StatusText());
    if (++ticks < 10) return false;
    PostMessageW(pbx::app::AboutBox->OKButton, BM_CLICK, 0, 0);
    return true;
  });
  Click();
  EXPECT_EQ(held, std::vector<std::string>(10, "2 001 / 004"));
  EXPECT_EQ(ListDir(dir_ / "out").size(), 4u);
  EXPECT_EQ(form().StatusText(), " 004 / 004");
  EXPECT_EQ(answerer.boxes, std::vector<BoxSeen>{kWillCreate}) << Describe(answerer.boxes);
}

// A run over several frames, in which the list and the status line catch
// up in blocks: a message handled during the run meets both as they are,
// and at the end the list holds every name once and in order.
TEST_F(RunTest, ALongRunKeepsTheListCurrentForHandlersAndListsEveryName) {
  const std::string archive = WriteArchive("many.pbx", Numbered(300));
  for (int stop_at : {0, 250}) {
    SCOPED_TRACE(stop_at);
    const int written = stop_at ? stop_at : 300;
    const std::string out = dir_ / ("out" + std::to_string(stop_at));
    MakeDir(out);
    SetFields(archive, out);
    ListWatch watch;
    watch.form = &form();
    SetWindowSubclass(form().MemoList, WatchList, 1, reinterpret_cast<DWORD_PTR>(&watch));
    form().on_line = [&](int lines) {
      // Entry 100 takes several frames, so that one falls within the run.
      if (lines == 100) Sleep(100);
      if (lines == 150) PostMessageW(form().MemoList, WM_APP, 0, 0);
      if (lines == stop_at) PostClick(form().BtnAct);
    };
    ModalAnswerer answerer;
    Click();
    RemoveWindowSubclass(form().MemoList, WatchList, 1);
    EXPECT_TRUE(answerer.boxes.empty()) << Describe(answerer.boxes);
    EXPECT_EQ(watch.lines, NumberedNames(1, 150));
    EXPECT_EQ(watch.status, " 149 / 300");
    EXPECT_EQ(Lines(form().MemoList), NumberedNames(1, written));
    EXPECT_EQ(form().StatusText(), pbx::app::ProgressText(written, 300));
    EXPECT_GE(watch.paints, 2);
    EXPECT_EQ(ListDir(out).size(), static_cast<size_t>(written));
    ExpectIdle();
  }
}

TEST_F(RunTest, AnErrorInTheMiddleIsShownAndLeavesTheWindowReady) {
  const std::string archive = WriteArchive("three.pbx", Numbered(3));
  MakeDir(dir_ / "out");
  SetFields(archive, dir_ / "out");
  form().fail_at_progress = pbx::app::ProgressText(2, 3);
  ModalAnswerer answerer;
  Click();
  const BoxSeen error{pbx::Utf16ToUtf8(Application.Title()), "status line failed", BoxIcon::kStop};
  EXPECT_EQ(answerer.boxes, std::vector<BoxSeen>{error}) << Describe(answerer.boxes);
  EXPECT_EQ(Application.Title(), L"app_win32_tests");
  ExpectIdle();
  EXPECT_FALSE(Application.Terminated());

  form().fail_at_progress.clear();
  Click();
  EXPECT_EQ(form().StatusText(), " 003 / 003");
  EXPECT_EQ(answerer.boxes.size(), 1u);
}

}  // namespace
