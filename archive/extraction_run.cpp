#include "archive/extraction_run.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "archive/names.h"
#include "archive/paths.h"
#include "archive/pbx_format.h"
#include "archive/pbx_reader.h"

namespace pbx {

std::string ProgressText(int32_t number, int32_t count) {
  char buf[32];
  std::snprintf(buf, sizeof buf, " %03d / %03d", static_cast<int>(number),
                static_cast<int>(count));
  return buf;
}

namespace {

constexpr unsigned kMbWarning = kMbOk | kMbIconExclamation;

// The box of each failure that ends a run.
struct FailureBox {
  const char* text;
  const char* caption;
  unsigned style;
};

FailureBox BoxFor(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kCannotRead: return {kMsgCannotRead, kCaptionError, kMbWarning};
    case RunOutcome::kNotArchive: return {kMsgNotArchive, kCaptionError, kMbWarning};
    case RunOutcome::kCannotCreateDir: return {kMsgCannotCreateDir, kCaptionNo, kMbOk};
    default: return {kMsgCannotWrite, kCaptionError, kMbWarning};
  }
}

class Run {
 public:
  Run(RunWindow& window, Disk& disk) : w_(window), disk_(disk) {}

  RunOutcome Execute() {
    w_.SetRunning(true);
    Error error;
    archive_ = disk_.OpenArchive(w_.InputPathText(), &error);
    if (!archive_) {
      Fail({RunOutcome::kCannotRead, 0, "", error, {}});
      w_.SetRunning(false);
      return RunOutcome::kCannotRead;
    }
    if (!CheckMagic(*archive_)) {
      const RunOutcome outcome = FailReading(
          archive_->Failed() ? archive_->error()
                             : OwnError(Operation::kRead, archive_->path(), Cause::kNotArchive));
      CloseArchive();
      w_.SetRunning(false);
      return outcome;
    }
    w_.SetActCaption(kCaptionRunning);
    RunOutcome outcome = ExtractAll();
    CloseArchive();
    w_.SetRunning(false);
    w_.SetStopRequested(false);
    w_.SetActCaption(kCaptionIdle);
    return outcome;
  }

 private:
  RunOutcome ExtractAll() {
    Error error;
    if (!ReadDirectory(*archive_, &dir_, &error)) return FailReading(error);
    w_.ClearList();
    if (!disk_.OutputDirExists(w_.OutputDirText())) {
      w_.MessageBox(kMsgWillCreateDir, kCaptionWillCreate, kMbOk);
      if (!disk_.CreateOutputDir(w_.OutputDirText(), &error))
        return Fail({RunOutcome::kCannotCreateDir, 0, "", error, {}});
    }
    const int32_t count = dir_.count();
    for (int32_t i = 0; i < count; ++i) {
      const std::string utf8_name =
          NameToUtf8(dir_.entries[static_cast<size_t>(i)].Name, w_.NamesCodePage());
      if (!w_.ChoosesEntry(i + 1, utf8_name)) continue;
      if (RunOutcome failed; !ExtractEntry(i, utf8_name, &failed)) return failed;
      // A stop asked for during the last entry ends the run like no stop.
      if (w_.StopRequested() && i + 1 < count) return RunOutcome::kStopped;
    }
    return RunOutcome::kCompleted;
  }

  // Lists, services the window, then writes entry i; false with the
  // outcome when the run must end.
  bool ExtractEntry(int32_t i, const std::string& utf8_name, RunOutcome* failed) {
    const ArchiveEntry& entry = dir_.entries[static_cast<size_t>(i)];
    const int32_t number = i + 1;
    w_.AppendListLine(utf8_name);
    w_.ProcessMessages();
    RunFailure failure{RunOutcome::kCannotWrite, number, utf8_name, {}, {}};
    const std::optional<std::string> path = OutputPathOf(entry, utf8_name, &failure.error);
    std::unique_ptr<OutputFile> out;
    if (path) out = disk_.CreateOutputFile(*path, &failure.error);
    if (!out) return GoOnOrFail(failure, failed);
    const EntryCopy copy = CopyEntry(*archive_, entry, *out);
    const bool closed = out->Close();
    if (copy.status != CopyResult::kOk || !closed) {
      if (copy.status == CopyResult::kReadFailed) {
        failure.outcome = RunOutcome::kCannotRead;
        failure.error = archive_->error();
      } else {
        failure.error = out->error();
      }
      // Never leave a short file that looks complete.
      disk_.RemoveFile(*path, &failure.cleanup);
      if (failure.outcome == RunOutcome::kCannotWrite) return GoOnOrFail(failure, failed);
      *failed = Fail(failure);
      return false;
    }
    w_.SetProgressText(ProgressText(number, dir_.count()));
    w_.EntryWritten(number, dir_.count(), entry.Size > 0 ? entry.Size : 0);
    if (copy.missing > 0) w_.ReportMissingData(number, utf8_name, copy.missing);
    return true;
  }

  // The entry's output path under the current output directory text;
  // nullopt with the reason for a name that must not become a file there,
  // or a path that would be too long.
  std::optional<std::string> OutputPathOf(const ArchiveEntry& entry,
                                          const std::string& utf8_name, Error* error) {
    if (const std::optional<Cause> unsafe =
            UnsafeNameCause(entry.Name, kNativePathStyle, w_.NamesCodePage())) {
      *error = OwnError(Operation::kName, "", *unsafe);
      return std::nullopt;
    }
    const std::string dir = w_.OutputDirText();
    std::optional<std::string> path = EntryOutputPath(dir, utf8_name);
    if (!path) *error = OwnError(Operation::kName, dir, Cause::kPathTooLong);
    return path;
  }

  // An entry's file that could not be made or written ends the run, unless
  // the window goes on; true to go on.
  bool GoOnOrFail(const RunFailure& failure, RunOutcome* failed) {
    if (w_.GoesOnAfterFailure()) {
      w_.ReportFailure(failure);
      return true;
    }
    *failed = Fail(failure);
    return false;
  }

  // The archive could not be read: the system's failure, or no archive.
  RunOutcome FailReading(const Error& error) {
    return Fail({error.cause == Cause::kSystem ? RunOutcome::kCannotRead : RunOutcome::kNotArchive,
                 0, "", error, {}});
  }

  RunOutcome Fail(const RunFailure& failure) {
    w_.ReportFailure(failure);
    const FailureBox box = BoxFor(failure.outcome);
    w_.MessageBox(box.text, box.caption, box.style);
    return failure.outcome;
  }

  // A file that was only read loses nothing when its close fails: the run
  // has nothing to report then.
  void CloseArchive() { archive_->Close(); }

  RunWindow& w_;
  Disk& disk_;
  std::unique_ptr<ArchiveFile> archive_;
  Directory dir_;
};

}  // namespace

RunOutcome RunExtraction(RunWindow& window, Disk& disk) {
  if (window.Running()) {
    window.SetStopRequested(true);
    return RunOutcome::kStopRequested;
  }
  try {
    return Run(window, disk).Execute();
  } catch (...) {
    // A window operation failed in the middle of a run. The streams close
    // with the run; the window is put back to idle so that its next click
    // starts a run instead of only asking a dead one to stop.
    window.SetRunning(false);
    window.SetStopRequested(false);
    window.SetActCaption(kCaptionIdle);
    throw;
  }
}

}  // namespace pbx
