#include "archive/extract/internal/entry_writers.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <system_error>
#include <utility>

#include "archive/format/pbx_reader.h"
#include "archive/io/read_ahead.h"

namespace pbx {

bool FailureEndsRun(const ExtractionFailure& failure, bool keep_going) {
  return !((keep_going || failure.kept_existing) &&
           failure.outcome == ExtractionOutcome::kCannotWrite);
}

namespace {

// The create call itself tells whether something is there: no extra look.
std::unique_ptr<OutputFile> CreateFor(Disk& disk, const std::string& path, ExistingFiles existing,
                                      ExtractionFailure* failure) {
  if (existing == ExistingFiles::kReplace) return disk.CreateOutputFile(path, &failure->error);
  std::unique_ptr<OutputFile> out = disk.CreateNewFile(path, &failure->error);
  if (!out && AlreadyExists(failure->error)) failure->kept_existing = true;
  return out;
}

}  // namespace

EntryResult WriteEntryFile(Disk& disk, ArchiveFile& archive, const ArchiveEntry& entry,
                           const std::string& path, ExistingFiles existing) {
  ExtractionFailure failure{ExtractionOutcome::kCannotWrite, {}, {}, 0};
  std::unique_ptr<OutputFile> out = CreateFor(disk, path, existing, &failure);
  if (!out) {
    if (failure.kept_existing && existing == ExistingFiles::kSkip)
      return EntryResult::Of(EntryResult::kSkipped);
    return EntryResult::Failed(std::move(failure));
  }
  const EntryCopy copy = CopyEntry(archive, entry, *out);
  // Asked while the file is open: another run writing into the folder may
  // have put its own file under the name since, and that one stays.
  const bool own_name = copy.status == CopyResult::kOk || out->StillUnderItsName();
  const bool closed = copy.status == CopyResult::kOk ? out->Close() : out->GiveUp();
  if (copy.status == CopyResult::kOk && closed) return EntryResult::Written(copy.missing);
  if (copy.status == CopyResult::kReadFailed) {
    failure.outcome = ExtractionOutcome::kCannotRead;
    failure.error = archive.error();
  } else {
    failure.error = out->error();
  }
  if (own_name) disk.RemoveFile(path, &failure.cleanup);
  return EntryResult::Failed(std::move(failure));
}

EntryWriters::EntryWriters(Disk& disk, const ExtractionSettings& settings)
    : disk_(disk),
      existing_(settings.existing),
      keep_going_(settings.keep_going),
      stop_requested_(settings.stop_requested),
      ring_(static_cast<size_t>(kMostHanded)) {}

std::unique_ptr<EntryWriters> EntryWriters::Start(Disk& disk, ArchiveFile& archive, int threads,
                                                  const ExtractionSettings& settings) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  // Built without threads, where a thread that cannot start ends the
  // program rather than throwing.
  return nullptr;
#endif
  std::unique_ptr<EntryWriters> writers(new EntryWriters(disk, settings));
  // Every handle the threads may hold is taken at once before any thread
  // starts, and the spares go again: a process short of handles gets fewer
  // threads rather than entries that fail for want of one. The run's own
  // thread keeps as many spares for what it opens meanwhile.
  std::vector<std::unique_ptr<ArchiveFile>> spares;
  const auto take_spares = [&] {
    for (int k = 0; k < kHandlesPerThread; ++k) {
      spares.push_back(archive.Duplicate());
      if (!spares.back()) return false;
    }
    return true;
  };
  if (!take_spares()) return nullptr;
  for (int i = 0; i < threads; ++i) {
    std::unique_ptr<ArchiveFile> own = archive.Duplicate();
    if (!own || !take_spares()) break;
    writers->archives_.push_back(std::move(own));
  }
  spares.clear();
  for (const std::unique_ptr<ArchiveFile>& own : writers->archives_) {
    try {
      writers->threads_.emplace_back(&EntryWriters::Work, writers.get(), std::ref(*own));
    } catch (const std::system_error&) {
      break;  // no more threads to be had
    }
  }
  if (writers->threads_.empty()) return nullptr;
  return writers;
}

EntryWriters::~EntryWriters() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    CloseLocked();
    ending_ = true;
  }
  work_handed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

int64_t EntryWriters::Hand(const ArchiveEntry& entry, const std::string& path) {
  // More would write over a slot still in use.
  if (handed_ - first_ >= kMostHanded) std::abort();
  const int64_t ticket = handed_++;
  // The slot's last ticket is taken: neither a thread nor the lock's
  // holder looks at it again until it is published anew.
  Slot& slot = SlotOf(ticket);
  slot.entry = &entry;
  slot.path.assign(path);
  slot.state = Slot::kWaiting;
  if (handed_ % kHandBatch == 0) {
    const std::lock_guard<std::mutex> lock(mutex_);
    PublishLocked();
  }
  return ticket;
}

void EntryWriters::PublishLocked() {
  if (published_ == handed_) return;
  // A thread that is busy comes back for more by itself.
  const bool wake = writing_ < threads();
  published_ = handed_;
  if (closed_) CloseLocked();
  if (wake) work_handed_.notify_all();
}

// Asked by the run's thread, with the lock held.
bool EntryWriters::IsDone(int64_t ticket) const {
  return ticket < known_done_ || (ticket < published_ && SlotOf(ticket).state == Slot::kDone);
}

void EntryWriters::WaitFor(int64_t ticket) {
  if (ticket < known_done_) return;
  std::unique_lock<std::mutex> lock(mutex_);
  PublishLocked();
  WaitUntilDone(lock, ticket);
}

void EntryWriters::WaitUntilDone(std::unique_lock<std::mutex>& lock, int64_t ticket) {
  watched_ = ticket;
  work_done_.wait(lock, [&] { return IsDone(ticket); });
  watched_ = -1;
}

void EntryWriters::WaitUntilDone(std::unique_lock<std::mutex>& lock, int64_t ticket,
                                 std::chrono::steady_clock::time_point deadline) {
  watched_ = ticket;
  work_done_.wait_until(lock, deadline, [&] { return IsDone(ticket); });
  watched_ = -1;
}

void EntryWriters::WaitForAll() {
  std::unique_lock<std::mutex> lock(mutex_);
  PublishLocked();
  waiting_for_all_ = true;
  work_done_.wait(lock, [&] { return writing_ == 0 && next_claim_ == published_; });
  waiting_for_all_ = false;
}

const EntryResult& EntryWriters::ResultOf(int64_t ticket) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return SlotOf(ticket).result;
}

EntryResult EntryWriters::TakeOldest() {
  if (first_ == known_done_) {
    std::unique_lock<std::mutex> lock(mutex_);
    PublishLocked();
    if (!IsDone(first_)) {
      // Woken once for a stretch of entries rather than for each: a wake
      // is a switch between threads, which costs as much as a small entry.
      // On a slow disk a stretch can take long, and the front end's
      // progress would stand still meanwhile: it is told what is done at
      // least every kWakeDelay.
      const int64_t stretch_end = first_ + std::min(handed_ - first_, kWakeStretch) - 1;
      WaitUntilDone(lock, stretch_end, std::chrono::steady_clock::now() + kWakeDelay);
      WaitUntilDone(lock, first_);
    }
    while (known_done_ < published_ && IsDone(known_done_)) ++known_done_;
  }
  EntryResult result = std::move(SlotOf(first_).result);
  ++first_;
  return result;
}

void EntryWriters::Close() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    PublishLocked();
    CloseLocked();
  }
  work_done_.notify_all();
}

bool EntryWriters::Closed() const { return closed_; }

void EntryWriters::CloseLocked() {
  closed_ = true;
  for (; next_claim_ < published_; ++next_claim_) {
    Slot& slot = SlotOf(next_claim_);
    slot.state = Slot::kDone;
    slot.result = EntryResult::Of(EntryResult::kWithdrawn);
  }
}

bool EntryWriters::Claim(std::unique_lock<std::mutex>& lock, int64_t* ticket) {
  for (;;) {
    work_handed_.wait(lock, [&] { return ending_ || next_claim_ < published_; });
    if (ending_) return false;
    // Asked here, not only between the run's steps: the run's thread may
    // be held up (by a slow terminal, or a large entry it waits for) while
    // these threads would start entries after a stop.
    if (!stop_requested_ || !stop_requested_()) break;
    CloseLocked();
    work_done_.notify_all();
  }
  *ticket = next_claim_++;
  SlotOf(*ticket).state = Slot::kWriting;
  ++writing_;
  return true;
}

void EntryWriters::Work(ArchiveFile& own_archive) {
  ReadAheadFile archive(own_archive);
  std::unique_lock<std::mutex> lock(mutex_);
  int64_t ticket = 0;
  while (Claim(lock, &ticket)) {
    // The slot stays where it is until its ticket is taken, after this.
    const Slot& slot = SlotOf(ticket);
    lock.unlock();
    EntryResult result = WriteEntryFile(disk_, archive, *slot.entry, slot.path, existing_);
    lock.lock();
    const bool ends_run =
        result.kind == EntryResult::kFailed && FailureEndsRun(*result.failure, keep_going_);
    SlotOf(ticket).result = std::move(result);
    SlotOf(ticket).state = Slot::kDone;
    --writing_;
    if (ends_run) CloseLocked();
    if (ends_run || ticket == watched_ || waiting_for_all_) work_done_.notify_all();
  }
}

}  // namespace pbx
