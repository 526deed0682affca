#include "archive/extraction.h"

#include <utility>

#include "archive/paths.h"
#include "archive/pbx_format.h"

namespace pbx {

Extraction::Extraction(Disk& disk, ExtractionSettings settings, ExtractionObserver& observer)
    : disk_(disk), settings_(std::move(settings)), observer_(observer) {}

Extraction::~Extraction() {
  if (archive_) archive_->Close();
}

bool Extraction::Begin(const std::string& archive_path) {
  Error error;
  std::unique_ptr<ArchiveFile> archive = disk_.OpenArchive(archive_path, &error);
  if (!archive) return FailRun(ExtractionOutcome::kCannotRead, error);
  return Begin(std::move(archive));
}

bool Extraction::Begin(std::unique_ptr<ArchiveFile> archive) {
  archive_ = std::move(archive);
  if (!CheckMagic(*archive_)) {
    const Error error = archive_->Failed()
                            ? archive_->error()
                            : OwnError(Operation::kRead, archive_->path(), Cause::kNotArchive);
    return FailRun(IsArchiveFault(error) ? ExtractionOutcome::kNotArchive
                                         : ExtractionOutcome::kCannotRead,
                   error);
  }
  observer_.ArchiveOpened();
  Error error;
  if (!ReadDirectory(*archive_, &directory_, &error))
    return FailRun(IsArchiveFault(error) ? ExtractionOutcome::kNotArchive
                                         : ExtractionOutcome::kCannotRead,
                   error);
  observer_.DirectoryRead(directory_);
  return PrepareOutputDir();
}

bool Extraction::PrepareOutputDir() {
  const std::string tested = OutputDir();
  if (disk_.OutputDirExists(tested)) return true;
  observer_.CreatingOutputDir(tested);
  // Asked again: the folder may have changed while the front end told of it.
  const std::string dir = OutputDir();
  Error error;
  if (!disk_.CreateOutputDir(dir, &error))
    return FailRun(ExtractionOutcome::kCannotCreateDir, error);
  observer_.OutputDirCreated(dir);
  return true;
}

bool Extraction::Step() {
  if (done_) return false;
  const int32_t count = directory_.count();
  while (next_ < count) {
    const int32_t index = next_++;
    const ArchiveEntry& entry = directory_.entries[static_cast<size_t>(index)];
    EntryTurn turn{index + 1, count, &entry, NameToUtf8(entry.Name, settings_.code_page)};
    if (settings_.chooses && !settings_.chooses(turn.number, turn.name)) continue;
    if (!ExtractEntry(turn)) return false;
    // A stop asked for during the last entry ends the run like no stop.
    if (settings_.stop_requested && settings_.stop_requested() && next_ < count)
      return End(ExtractionOutcome::kStopped);
    return true;
  }
  return End(ExtractionOutcome::kCompleted);
}

bool Extraction::ExtractEntry(const EntryTurn& turn) {
  observer_.EntryStarted(turn);
  const ArchiveEntry& entry = *turn.entry;
  ExtractionFailure failure{ExtractionOutcome::kCannotWrite, {}, {}, 0};
  const EntryExtent extent = ExtentOf(entry, directory_.file_size);
  if (settings_.max_fill != kUnlimitedFill && extent.missing > 0 &&
      tally_.fill_bytes + extent.missing > settings_.max_fill) {
    failure.error = OwnError(Operation::kWrite, "", Cause::kFillLimit);
    failure.missing = extent.missing;
    return EntryFails(turn, failure);
  }
  std::string path;
  bool skipped = false;
  std::unique_ptr<OutputFile> out = CreateFileFor(turn, &path, &failure, &skipped);
  if (skipped) {
    ++tally_.skipped;
    observer_.EntrySkipped(turn);
    return true;
  }
  if (!out) return EntryFails(turn, failure);
  const EntryCopy copy = CopyEntry(*archive_, entry, *out);
  const bool closed = out->Close();
  if (copy.status != CopyResult::kOk || !closed) {
    if (copy.status == CopyResult::kReadFailed) {
      failure.outcome = ExtractionOutcome::kCannotRead;
      failure.error = archive_->error();
    } else {
      failure.error = out->error();
    }
    // Never leave a short file that looks complete.
    disk_.RemoveFile(path, &failure.cleanup);
    return EntryFails(turn, failure);
  }
  const int64_t bytes = entry.Size > 0 ? entry.Size : 0;
  ++tally_.written;
  tally_.bytes += bytes;
  tally_.last_written = turn.number;
  tally_.last_written_name = turn.name;
  if (copy.missing > 0) {
    ++tally_.filled;
    tally_.fill_bytes += copy.missing;
  }
  observer_.EntryWritten(turn, bytes, copy.missing);
  return true;
}

// The entry's file under the output folder as it is now; nullptr with the
// failure for a name that must not become a file there, a path that would
// be too long, or a file the system refuses. An existing file kept quietly
// sets *skipped instead.
std::unique_ptr<OutputFile> Extraction::CreateFileFor(const EntryTurn& turn, std::string* path,
                                                      ExtractionFailure* failure,
                                                      bool* skipped) {
  if (const std::optional<Cause> unsafe =
          UnsafeNameCause(turn.entry->Name, kNativePathStyle, settings_.code_page)) {
    failure->error = OwnError(Operation::kName, "", *unsafe);
    return nullptr;
  }
  const std::string dir = OutputDir();
  std::optional<std::string> joined = EntryOutputPath(dir, turn.name);
  if (!joined) {
    failure->error = OwnError(Operation::kName, dir, Cause::kPathTooLong);
    return nullptr;
  }
  *path = std::move(*joined);
  if (settings_.existing == ExistingFiles::kReplace)
    return disk_.CreateOutputFile(*path, &failure->error);
  // The create call itself tells whether something is there: no extra look.
  std::unique_ptr<OutputFile> out = disk_.CreateNewFile(*path, &failure->error);
  if (!out && AlreadyExists(failure->error)) {
    if (settings_.existing == ExistingFiles::kSkip) *skipped = true;
    failure->kept_existing = true;
  }
  return out;
}

bool Extraction::EntryFails(const EntryTurn& turn, const ExtractionFailure& failure) {
  ++tally_.failed;
  observer_.EntryFailed(turn, failure);
  // A file kept as it was is the user's wish, not a fault of the run.
  if ((settings_.keep_going || failure.kept_existing) &&
      failure.outcome == ExtractionOutcome::kCannotWrite)
    return true;
  return End(failure.outcome);
}

bool Extraction::FailRun(ExtractionOutcome outcome, const Error& error) {
  observer_.RunFailed({outcome, error, {}, 0});
  return End(outcome);
}

// Closes the archive and tells the end; gives false, the run being over.
bool Extraction::End(ExtractionOutcome outcome) {
  outcome_ = outcome;
  done_ = true;
  // A file that was only read loses nothing when its close fails.
  if (archive_) archive_->Close();
  archive_.reset();
  observer_.Finished(outcome, tally_);
  return false;
}

std::string Extraction::OutputDir() const {
  return settings_.output_dir ? settings_.output_dir() : std::string();
}

ExtractionOutcome Extract(Disk& disk, const std::string& archive_path,
                          ExtractionSettings settings, ExtractionObserver& observer) {
  Extraction run(disk, std::move(settings), observer);
  if (run.Begin(archive_path))
    while (run.Step()) {
    }
  return run.outcome();
}

ExtractionOutcome Extract(Disk& disk, std::unique_ptr<ArchiveFile> archive,
                          ExtractionSettings settings, ExtractionObserver& observer) {
  Extraction run(disk, std::move(settings), observer);
  if (run.Begin(std::move(archive)))
    while (run.Step()) {
    }
  return run.outcome();
}

}  // namespace pbx
