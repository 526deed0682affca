#include "app/shared/ExtractionRun.h"

#include <charconv>
#include <cstdio>

namespace pbx::app {

namespace {

// `value` as printf's %03d writes it. By hand, since the text is formed once
// per entry and snprintf cost more than the rest of the entry's
// bookkeeping.
void AppendPadded(std::string& text, int32_t value) {
  if (value < 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03d", static_cast<int>(value));
    text += buf;
    return;
  }
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (auto n = end - digits; n < 3; ++n) text += '0';
  text.append(digits, static_cast<size_t>(end - digits));
}

}  // namespace

std::string ProgressText(int32_t number, int32_t count) {
  // " %03d / %03d"
  std::string text(1, ' ');
  AppendPadded(text, number);
  text += " / ";
  AppendPadded(text, count);
  return text;
}

namespace {

constexpr unsigned kMbWarning = kMbOk | kMbIconExclamation;

struct Box {
  const char* text;
  const char* caption;
  unsigned style;
};

// The box of each failure that ends a run.
Box FailureBox(ExtractionOutcome outcome) {
  switch (outcome) {
    case ExtractionOutcome::kCannotRead: return {kMsgCannotRead, kCaptionError, kMbWarning};
    case ExtractionOutcome::kNotArchive: return {kMsgNotArchive, kCaptionError, kMbWarning};
    case ExtractionOutcome::kCannotCreateDir: return {kMsgCannotCreateDir, kCaptionNo, kMbOk};
    default: return {kMsgCannotWrite, kCaptionError, kMbWarning};
  }
}

RunOutcome OutcomeOf(ExtractionOutcome outcome) {
  switch (outcome) {
    case ExtractionOutcome::kCompleted: return RunOutcome::kCompleted;
    case ExtractionOutcome::kStopped: return RunOutcome::kStopped;
    case ExtractionOutcome::kCannotRead: return RunOutcome::kCannotRead;
    case ExtractionOutcome::kNotArchive: return RunOutcome::kNotArchive;
    case ExtractionOutcome::kCannotCreateDir: return RunOutcome::kCannotCreateDir;
    case ExtractionOutcome::kCannotWrite: return RunOutcome::kCannotWrite;
  }
  return RunOutcome::kCannotWrite;
}

// The engine's events as the window shows them.
class WindowObserver : public ExtractionObserver {
 public:
  explicit WindowObserver(RunWindow& window) : w_(window) {}

  bool archive_opened() const { return archive_opened_; }

  void ArchiveOpened() override {
    archive_opened_ = true;
    w_.SetActCaption(kCaptionRunning);
  }
  void DirectoryRead(const Directory&) override { w_.ClearList(); }
  void CreatingOutputDir(const std::string&) override {
    w_.MessageBox(kMsgWillCreateDir, kCaptionWillCreate, kMbOk);
  }
  // The window is serviced once per entry: after its name is listed, before
  // its file is made, so that a click can still move or stop it.
  void EntryStarted(const EntryTurn& turn) override {
    w_.AppendListLine(turn.name);
    w_.ProcessMessages();
  }
  void EntryWritten(const EntryTurn& turn, int64_t, int64_t) override {
    w_.SetProgressText(ProgressText(turn.number, turn.count));
  }
  void EntryFailed(const EntryTurn&, const ExtractionFailure& failure) override {
    ShowFailure(failure.outcome);
  }
  void RunFailed(const ExtractionFailure& failure) override { ShowFailure(failure.outcome); }

 private:
  void ShowFailure(ExtractionOutcome outcome) {
    const Box box = FailureBox(outcome);
    w_.MessageBox(box.text, box.caption, box.style);
  }

  RunWindow& w_;
  bool archive_opened_ = false;
};

}  // namespace

RunOutcome ExtractionRun::BtnActClick() {
  if (running_) {
    stop_requested_ = true;
    return RunOutcome::kStopRequested;
  }
  try {
    return Execute();
  } catch (...) {
    // A window operation failed in the middle of a run. The archive closes
    // with the engine; the window is put back to idle so that its next
    // click starts a run instead of only asking a dead one to stop.
    BackToIdle();
    throw;
  }
}

RunOutcome ExtractionRun::Execute() {
  SetRunning(true);
  WindowObserver observer(window_);
  ExtractionSettings settings;
  settings.output_dir = [this] { return window_.OutputDirText(); };
  settings.stop_requested = [this] { return stop_requested_; };
  const ExtractionOutcome outcome =
      Extract(disk_, window_.InputPathText(), std::move(settings), observer);
  if (observer.archive_opened()) {
    BackToIdle();
  } else {
    // Nothing else changed: no caption, and no click could come while
    // the box was up.
    SetRunning(false);
  }
  return OutcomeOf(outcome);
}

void ExtractionRun::SetRunning(bool running) {
  running_ = running;
  window_.RunningChanged(running);
}

void ExtractionRun::BackToIdle() {
  SetRunning(false);
  stop_requested_ = false;
  window_.SetActCaption(kCaptionIdle);
}

}  // namespace pbx::app
