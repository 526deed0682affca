#include "archive/extract/extraction.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "archive/extract/internal/entry_writers.h"
#include "archive/names/name_key.h"
#include "archive/extract/paths.h"
#include "archive/extract/internal/place_tickets.h"
#include "archive/format/pbx_format.h"

namespace pbx {

namespace {

// Entries handed to the writing threads ahead of the oldest one not told
// yet: enough that the threads keep busy while the oldest is a large
// entry, few enough to keep the run's memory small.
constexpr size_t kHandedAhead = EntryWriters::kMostHanded;

// A hash of the name's SameNameKey, for PlaceTickets.
uint32_t PlaceHash(const std::string& name) {
  const uint64_t hash = std::hash<std::string>{}(SameNameKey(name));
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

}  // namespace

// A run with writing threads: the entries handed over and not told yet,
// in directory order.
struct Extraction::Handing {
  struct Pending {
    EntryTurn turn;
    int32_t other_spelling = 0;  // OtherSpellingOf
    int64_t ticket = -1;         // -1: refused on the run's thread, as refusal says
    EntryResult refusal;
    int64_t fill = 0;    // the bytes it lacks, for the fill bound
    uint32_t place = 0;  // PlaceHash of its name
  };

  std::unique_ptr<EntryWriters> writers;
  std::deque<Pending> pending;
  // The tickets handed over and not taken yet, by the PlaceHash of their
  // names.
  PlaceTickets places{kHandedAhead};
  int64_t handed_fill = 0;   // the bytes that the entries with tickets lack
  bool handing_over = true;  // until the last entry, a stop or a failure that ends the run
  bool stopped = false;      // a stop came with entries left
  std::optional<ExtractionOutcome> ending;  // of the failure that ends the run, told already

  // The result of the oldest pending entry, which has a ticket.
  EntryResult Take(const Pending& entry) {
    places.Forget(entry.place, entry.ticket);
    handed_fill -= entry.fill;
    return writers->TakeOldest();
  }
};

Extraction::Extraction(Disk& disk, ExtractionSettings settings, ExtractionObserver& observer)
    : disk_(disk), settings_(std::move(settings)), observer_(observer) {}

Extraction::~Extraction() {
  if (archive_) archive_->Close();
}

bool Extraction::Begin(const std::string& archive_path) {
  ArchiveOpenFailure failure;
  archive_ = OpenArchive(disk_, archive_path, &directory_, &failure);
  return archive_ ? Opened() : OpenFailed(failure);
}

bool Extraction::Begin(std::unique_ptr<ArchiveFile> archive) {
  archive_ = std::move(archive);
  ArchiveOpenFailure failure;
  return ReadArchiveHead(*archive_, &directory_, &failure) ? Opened() : OpenFailed(failure);
}

bool Extraction::OpenFailed(const ArchiveOpenFailure& failure) {
  if (failure.stage == ArchiveOpenFailure::kOpen)
    return FailRun(ExtractionOutcome::kCannotRead, failure.error);
  if (failure.stage == ArchiveOpenFailure::kDirectory) observer_.ArchiveOpened();
  return FailRun(IsArchiveFault(failure.error) ? ExtractionOutcome::kNotArchive
                                               : ExtractionOutcome::kCannotRead,
                 failure.error);
}

bool Extraction::Opened() {
  observer_.ArchiveOpened();
  observer_.DirectoryRead(directory_);
  entries_ = std::make_unique<ReadAheadFile>(*archive_);
  if (!PrepareOutputDir()) return false;
  if (settings_.hold_output_folder) folder_disk_ = disk_.HoldingFolder(OutputDir());
  StartWriters();
  return true;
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

void Extraction::StartWriters() {
  const int threads = std::min(settings_.jobs, directory_.count());
  if (threads < 2) return;
  std::unique_ptr<EntryWriters> writers =
      EntryWriters::Start(EntryDisk(), *archive_, threads, settings_);
  if (!writers) return;
  handing_ = std::make_unique<Handing>();
  handing_->writers = std::move(writers);
}

Disk& Extraction::EntryDisk() { return folder_disk_ ? *folder_disk_ : disk_; }

std::optional<EntryTurn> Extraction::ChosenTurn(int32_t index) const {
  const ArchiveEntry& entry = directory_.entries[static_cast<size_t>(index)];
  EntryTurn turn{index + 1, directory_.count(), &entry,
                 NameToUtf8(entry.Name, settings_.code_page)};
  if (settings_.chooses && !settings_.chooses(turn.number, turn.name)) return std::nullopt;
  return turn;
}

bool Extraction::Step() {
  if (done_) return false;
  if (handing_) return StepWithWriters();
  const int32_t count = directory_.count();
  while (next_ < count) {
    const std::optional<EntryTurn> turn = ChosenTurn(next_++);
    if (!turn) continue;
    // A stop asked for between two steps: no new entry.
    if (settings_.stop_requested && settings_.stop_requested())
      return End(ExtractionOutcome::kStopped);
    if (!ExtractEntry(*turn)) return false;
    // A stop asked for during the last entry ends the run like no stop.
    if (settings_.stop_requested && settings_.stop_requested() && next_ < count)
      return End(ExtractionOutcome::kStopped);
    return true;
  }
  return End(ExtractionOutcome::kCompleted);
}

bool Extraction::ExtractEntry(const EntryTurn& turn) {
  observer_.EntryStarted(turn);
  std::string path;
  EntryResult result;
  int32_t other_spelling = 0;
  if (std::optional<ExtractionFailure> refusal = RefusalOf(turn, &path)) {
    result = EntryResult::Failed(std::move(*refusal));
  } else {
    other_spelling = OtherSpellingOf(turn, path);
    result = WriteEntryFile(EntryDisk(), *entries_, *turn.entry, path, settings_.existing);
  }
  Tell(turn, result, other_spelling);
  if (EndsRun(result)) return End(result.failure->outcome);
  return true;
}

// Refused: an entry that would pass the fill bound, a name that must not
// become a file in the output folder, a path that would be too long.
std::optional<ExtractionFailure> Extraction::RefusalOf(const EntryTurn& turn, std::string* path) {
  ExtractionFailure failure{ExtractionOutcome::kCannotWrite, {}, {}, 0};
  const EntryExtent extent = ExtentOf(*turn.entry, directory_.file_size);
  if (PassesFillBound(extent.missing)) {
    failure.error = OwnError(Operation::kWrite, "", Cause::kFillLimit);
    failure.missing = extent.missing;
    return failure;
  }
  const std::string dir = OutputDir();
  Cause refusal = Cause::kSystem;
  std::optional<std::string> joined =
      EntryFilePath(dir, turn.entry->Name, turn.name, settings_.code_page, &refusal);
  if (!joined) {
    // A path too long is the folder's; an unsafe name is the entry's own.
    failure.error = OwnError(Operation::kName, refusal == Cause::kPathTooLong ? dir : "", refusal);
    return failure;
  }
  *path = std::move(*joined);
  return std::nullopt;
}

void Extraction::Tell(const EntryTurn& turn, const EntryResult& result, int32_t other_spelling) {
  switch (result.kind) {
    case EntryResult::kSkipped:
      ++tally_.skipped;
      observer_.EntrySkipped(turn);
      return;
    case EntryResult::kFailed:
      ++tally_.failed;
      observer_.EntryFailed(turn, *result.failure);
      return;
    case EntryResult::kWritten: break;
    case EntryResult::kWithdrawn: return;
  }
  const int64_t bytes = turn.entry->Size > 0 ? turn.entry->Size : 0;
  ++tally_.written;
  tally_.bytes += bytes;
  tally_.last_written = turn.number;
  tally_.last_written_name = turn.name;
  if (result.missing > 0) {
    ++tally_.filled;
    tally_.fill_bytes += result.missing;
  }
  observer_.EntryWritten(turn, bytes, result.missing);
  if (other_spelling > 0) {
    const ArchiveEntry& earlier = directory_.entries[static_cast<size_t>(other_spelling - 1)];
    observer_.EntryReplacedOtherSpelling(turn, other_spelling,
                                         NameToUtf8(earlier.Name, settings_.code_page));
  }
}

// Only a name that shares its key with an earlier one, and differs from it,
// costs a look at the disk; whether the two are one file is the folder's
// to say, not the name's. Looked at before the entry's file is made, while
// no writer of this run has either name open: on Windows a look (an open)
// at a file being replaced would hold its name.
int32_t Extraction::OtherSpellingOf(const EntryTurn& turn, const std::string& path) {
  const auto [place, added] = written_.try_emplace(SameNameKey(turn.name));
  Written& last = place->second;
  const int32_t other =
      !added && last.path != path && EntryDisk().SameFile(last.path, path) ? last.number : 0;
  last.number = turn.number;
  last.path = path;
  return other;
}

bool Extraction::EndsRun(const EntryResult& result) const {
  return result.kind == EntryResult::kFailed &&
         FailureEndsRun(*result.failure, settings_.keep_going);
}

bool Extraction::PassesFillBound(int64_t missing) {
  if (settings_.max_fill == kUnlimitedFill || missing == 0) return false;
  int64_t before = tally_.fill_bytes;
  if (handing_) {
    Handing& h = *handing_;
    // Within the bound even if every entry handed over fills all it lacks:
    // no need to wait for them.
    if (before + h.handed_fill + missing <= settings_.max_fill) return false;
    // What they wrote is known once they are done.
    h.writers->WaitForAll();
    for (const Handing::Pending& entry : h.pending) {
      if (entry.ticket < 0) continue;
      const EntryResult& result = h.writers->ResultOf(entry.ticket);
      if (result.kind == EntryResult::kWritten) before += result.missing;
    }
  }
  return before + missing > settings_.max_fill;
}

// Hands over entries until enough are ahead, then tells the oldest.
bool Extraction::StepWithWriters() {
  Handing& h = *handing_;
  HandOver();
  while (!h.pending.empty()) {
    Handing::Pending entry = std::move(h.pending.front());
    h.pending.pop_front();
    EntryResult result = entry.ticket < 0 ? std::move(entry.refusal) : h.Take(entry);
    if (result.kind == EntryResult::kWithdrawn) {
      // Closed before it started: so was every later one.
      if (!h.ending) h.stopped = true;
      h.pending.clear();
      break;
    }
    // Past the failure that ends the run, the entries that were being
    // written are told when they are complete; a one-thread run would
    // never have tried them, so their failures are not.
    if (h.ending && result.kind == EntryResult::kFailed) continue;
    observer_.EntryStarted(entry.turn);
    Tell(entry.turn, result, entry.other_spelling);
    if (EndsRun(result)) {
      h.ending = result.failure->outcome;
      h.handing_over = false;
      h.writers->Close();
    }
    return true;
  }
  if (h.ending) return End(*h.ending);
  return End(h.stopped ? ExtractionOutcome::kStopped : ExtractionOutcome::kCompleted);
}

void Extraction::HandOver() {
  Handing& h = *handing_;
  const int32_t count = directory_.count();
  while (h.handing_over && h.pending.size() < kHandedAhead) {
    if (next_ >= count) {
      h.handing_over = false;
    } else if (h.writers->Closed()) {
      // By a stop the threads saw first, or by a failure that ends the run,
      // which outweighs the stop once it is told.
      h.stopped = true;
      h.handing_over = false;
    } else if (settings_.stop_requested && settings_.stop_requested()) {
      h.stopped = true;
      h.handing_over = false;
      h.writers->Close();
    } else if (std::optional<EntryTurn> turn = ChosenTurn(next_++)) {
      HandOverEntry(std::move(*turn));
    }
  }
}

void Extraction::HandOverEntry(EntryTurn turn) {
  Handing& h = *handing_;
  Handing::Pending entry;
  entry.turn = std::move(turn);
  std::string path;
  if (std::optional<ExtractionFailure> refusal = RefusalOf(entry.turn, &path)) {
    entry.refusal = EntryResult::Failed(std::move(*refusal));
    // The entries before it are still written, as on one thread.
    if (EndsRun(entry.refusal)) h.handing_over = false;
  } else {
    // An entry of a name that an earlier one has waits for it, and so
    // replaces its file, or finds it there, as on one thread.
    entry.place = PlaceHash(entry.turn.name);
    if (const int64_t earlier = h.places.Last(entry.place); earlier >= 0)
      h.writers->WaitFor(earlier);
    entry.other_spelling = OtherSpellingOf(entry.turn, path);
    entry.ticket = h.writers->Hand(*entry.turn.entry, path);
    h.places.Set(entry.place, entry.ticket);
    entry.fill = ExtentOf(*entry.turn.entry, directory_.file_size).missing;
    h.handed_fill += entry.fill;
  }
  h.pending.push_back(std::move(entry));
}

bool Extraction::FailRun(ExtractionOutcome outcome, const Error& error) {
  observer_.RunFailed({outcome, error, {}, 0});
  return End(outcome);
}

// Closes the archive and tells the end; gives false, the run being over.
bool Extraction::End(ExtractionOutcome outcome) {
  outcome_ = outcome;
  done_ = true;
  // Every file being written is completed before the end is told.
  handing_.reset();
  folder_disk_.reset();
  entries_.reset();
  // A file that was only read loses nothing when its close fails.
  if (archive_) archive_->Close();
  archive_.reset();
  observer_.Finished(outcome, tally_);
  return false;
}

ExtractionOutcome Extraction::RunToEnd(const std::string& archive_path) {
  if (Begin(archive_path)) StepToEnd();
  return outcome();
}

ExtractionOutcome Extraction::RunToEnd(std::unique_ptr<ArchiveFile> archive) {
  if (Begin(std::move(archive))) StepToEnd();
  return outcome();
}

void Extraction::StepToEnd() {
  while (Step()) {
  }
}

std::string Extraction::OutputDir() const {
  return settings_.output_dir ? settings_.output_dir() : std::string();
}

ExtractionOutcome Extract(Disk& disk, const std::string& archive_path, ExtractionSettings settings,
                          ExtractionObserver& observer) {
  return Extraction(disk, std::move(settings), observer).RunToEnd(archive_path);
}

ExtractionOutcome Extract(Disk& disk, std::unique_ptr<ArchiveFile> archive,
                          ExtractionSettings settings, ExtractionObserver& observer) {
  return Extraction(disk, std::move(settings), observer).RunToEnd(std::move(archive));
}

}  // namespace pbx
