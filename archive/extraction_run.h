// One click on the start button: unpacks the archive named by the window's
// input text into its output directory text, reporting through the window.
// A click while a run is in progress only asks that run to stop after the
// entry it is writing.
#pragma once

#include <cstdint>
#include <string>

#include "archive/disk.h"
#include "archive/error.h"
#include "archive/names.h"

namespace pbx {

// How a call of RunExtraction ended.
enum class RunOutcome {
  kStopRequested,      // a run was in progress; it was asked to stop
  kCannotRead,         // "ファイルが読めません"
  kNotArchive,         // "ソラネムのファイルじゃなさそうよ。"
  kCannotCreateDir,    // "ここにはディレクトリつくれないよ。..."
  kCannotWrite,        // "ファイルが書けないよ"
  kStopped,            // stopped by request with entries left unwritten
  kCompleted,          // every entry written
};

// What made a run end with a failure box: its detail, for the windows
// that can show more than the box does.
struct RunFailure {
  RunOutcome outcome = RunOutcome::kCompleted;  // the box that follows
  int32_t entry_number = 0;  // from 1; 0 when the failure concerns no entry
  std::string entry_name;    // as listed; empty when no entry is concerned
  Error error;               // what failed, on which path, and why
  Error cleanup;             // set when the incomplete file stayed, and why
};

// Message box styles, with the values the Windows API gives them.
inline constexpr unsigned kMbOk = 0x00;
inline constexpr unsigned kMbIconExclamation = 0x30;

// What the run needs of its window. Texts are UTF-8.
class RunWindow {
 public:
  virtual ~RunWindow() = default;

  // The current texts of the two fields, read anew at every call.
  virtual std::string InputPathText() = 0;
  virtual std::string OutputDirText() = 0;

  virtual void ClearList() = 0;
  virtual void AppendListLine(const std::string& line) = 0;
  virtual void SetActCaption(const std::string& caption) = 0;
  virtual void SetProgressText(const std::string& text) = 0;

  virtual bool Running() = 0;
  virtual void SetRunning(bool value) = 0;
  virtual bool StopRequested() = 0;
  virtual void SetStopRequested(bool value) = 0;

  // Handles every pending event, then returns. A click on the start button
  // handled here calls RunExtraction again.
  virtual void ProcessMessages() = 0;
  // A modal box; returns when it has been dismissed.
  virtual void MessageBox(const std::string& text, const std::string& caption,
                          unsigned style) = 0;

  // Called after entry `number` (from 1) of `count` has been written and
  // closed, with its size. For progress displays; the default does nothing.
  virtual void EntryWritten(int32_t number, int32_t count, int64_t size) {
    (void)number, (void)count, (void)size;
  }

  // Called right before each failure box, with what failed and why. The
  // default does nothing: the box says all that the window shows.
  virtual void ReportFailure(const RunFailure& failure) { (void)failure; }

  // The code page of the entry names; the window program's is 932.
  virtual CodePage NamesCodePage() { return CodePage::k932; }

  // Asked before entry `number` (from 1), named `name`, has its turn: an
  // entry not chosen is passed over without a word, neither listed nor
  // written. The window program chooses every entry.
  virtual bool ChoosesEntry(int32_t number, const std::string& name) {
    (void)number, (void)name;
    return true;
  }

  // Asked when an entry's file cannot be made or written: true reports the
  // failure and goes on with the next entry, without a box; the window
  // program shows its box and ends the run.
  virtual bool GoesOnAfterFailure() { return false; }

  // Called after entry `number`, listed as `name`, was written when the
  // archive lacked `missing` of its bytes, written as 0xFF. The file is
  // as the run always writes it, so there is no box; the default does
  // nothing.
  virtual void ReportMissingData(int32_t number, const std::string& name,
                                 int64_t missing) {
    (void)number, (void)name, (void)missing;
  }
};

// The texts the run shows.
inline constexpr char kCaptionIdle[] = "どきどき";
inline constexpr char kCaptionRunning[] = "あん、やめて";
inline constexpr char kMsgCannotRead[] = "ファイルが読めません";
inline constexpr char kMsgNotArchive[] = "ソラネムのファイルじゃなさそうよ。";
inline constexpr char kMsgWillCreateDir[] = "ディレクトリをつくっちゃうよ";
inline constexpr char kMsgCannotCreateDir[] =
    "ここにはディレクトリつくれないよ。\n出力ディレクトリ先がCD-ROMだったりしない?";
inline constexpr char kMsgCannotWrite[] = "ファイルが書けないよ";
inline constexpr char kCaptionError[] = "エラー";
inline constexpr char kCaptionWillCreate[] = "つくっちゃう";
inline constexpr char kCaptionNo[] = "だめ";

// " %03d / %03d"
std::string ProgressText(int32_t number, int32_t count);

RunOutcome RunExtraction(RunWindow& window, Disk& disk);

}  // namespace pbx
