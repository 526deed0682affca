// One click on the start button, as both window programs run it: unpacks
// the archive named by the window's input text into its output directory
// text, reporting through the window's list, status line, button caption
// and modal boxes. A click while a run is in progress only asks that run to
// stop after the entry it is writing.
//
// The unpacking itself is the engine's (archive/extract/extraction.h); this is the
// window's side of it: which texts, which boxes, in which order.
#pragma once

#include <cstdint>
#include <string>

#include "archive/io/disk.h"
#include "archive/extract/extraction.h"

namespace pbx::app {

// How a click ended.
enum class RunOutcome {
  kStopRequested,    // a run was in progress; it was asked to stop
  kCannotRead,       // "ファイルが読めません"
  kNotArchive,       // "ソラネムのファイルじゃなさそうよ。"
  kCannotCreateDir,  // "ここにはディレクトリつくれないよ。..."
  kCannotWrite,      // "ファイルが書けないよ"
  kStopped,          // stopped by request with entries left unwritten
  kCompleted,        // every entry written
};

// Message box styles, with the values the Windows API gives them.
inline constexpr unsigned kMbOk = 0x00;
inline constexpr unsigned kMbIconExclamation = 0x30;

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

// What the run does with its window. Texts are UTF-8.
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

  // Handles every pending event, then returns. A click on the start button
  // handled here comes back to the run as a stop request.
  virtual void ProcessMessages() = 0;
  // A modal box; returns when it has been dismissed.
  virtual void MessageBox(const std::string& text, const std::string& caption, unsigned style) = 0;

  // Called when a run starts and when it ends, however it ends: for a
  // window that paces its repaints during a run. The default does nothing.
  virtual void RunningChanged(bool running) { (void)running; }
};

// The run of one main window: its two flags and its click handler.
class ExtractionRun {
 public:
  ExtractionRun(RunWindow& window, Disk& disk) : window_(window), disk_(disk) {}

  // The start button's click: starts a run, or asks the one in progress to
  // stop after its current entry.
  RunOutcome BtnActClick();

  bool Running() const { return running_; }
  bool StopRequested() const { return stop_requested_; }

 private:
  RunOutcome Execute();
  void SetRunning(bool running);
  void BackToIdle();

  RunWindow& window_;
  Disk& disk_;
  bool running_ = false;
  bool stop_requested_ = false;
};

}  // namespace pbx::app
