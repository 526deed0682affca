// The threads that create, fill and close entries' files for a run with
// more than one job. The run's own thread decides everything in directory
// order (which entries, their paths, the fill bound) and hands each entry
// over with a ticket; it takes the results back in ticket order, so that
// its observer hears of them as a run on one thread would tell them. Each
// thread reads the archive through a handle of its own: no copy state (a
// pipe, a buffer) and no sticky error is shared between threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "archive/io/disk.h"
#include "archive/extract/extraction.h"
#include "archive/format/pbx_format.h"

namespace pbx {

// What became of one entry's file. Small, as thousands are in flight at
// once: a failure's account is kept apart.
struct EntryResult {
  enum Kind {
    kWritten,
    kSkipped,  // an existing file left alone quietly
    kFailed,
    kWithdrawn,  // never started: the writers were closed first
  };
  Kind kind = kWritten;
  int64_t missing = 0;                         // kWritten: the 0xFF bytes among them
  std::unique_ptr<ExtractionFailure> failure;  // kFailed: what failed and why

  static EntryResult Written(int64_t missing) { return {kWritten, missing, nullptr}; }
  static EntryResult Of(Kind kind) { return {kind, 0, nullptr}; }
  static EntryResult Failed(ExtractionFailure failure) {
    return {kFailed, 0, std::make_unique<ExtractionFailure>(std::move(failure))};
  }
};

// Whether an entry's failure ends the run: a file kept as it was is the
// user's wish, and with keep_going so is any other file that cannot be
// written; a read failure of the archive ends it always.
bool FailureEndsRun(const ExtractionFailure& failure, bool keep_going);

// Creates the file at path (replacing, keeping or skipping what is there
// as `existing` says), copies the entry's bytes into it and closes it. A
// file that could not be completed is removed again: no short file may
// look complete. Only this run's own file is removed: where another writer
// has put its file under the name meanwhile, that one stays.
EntryResult WriteEntryFile(Disk& disk, ArchiveFile& archive, const ArchiveEntry& entry,
                           const std::string& path, ExistingFiles existing);

class EntryWriters {
 public:
  // Handles each thread may hold at once besides its archive handle: the
  // output file and a pipe for the kernel's copies.
  static constexpr int kHandlesPerThread = 3;

  // Up to `threads` threads, each with a handle of its own on archive, and
  // fewer when the system has too few handles or threads to give; nullptr
  // when not even one can be had (the run then writes on its own thread).
  // settings give the existing-file policy, keep_going, and the stop
  // request, which the threads ask before each entry they start.
  static std::unique_ptr<EntryWriters> Start(Disk& disk, ArchiveFile& archive, int threads,
                                             const ExtractionSettings& settings);
  // Closes, lets the entries being written be completed, and ends the
  // threads.
  ~EntryWriters();
  EntryWriters(const EntryWriters&) = delete;
  EntryWriters& operator=(const EntryWriters&) = delete;

  int threads() const { return static_cast<int>(threads_.size()); }

  // Tickets handed over and not taken yet, at most: the run's thread
  // takes the oldest before it hands more.
  static constexpr int64_t kMostHanded = 1024;

  // Hands over the entry, to be written at path; its ticket, counting from
  // 0 in the order of handing. The threads see the entries handed over in
  // batches of kHandBatch, and all of them before the run's thread waits
  // for any: taking the lock for each entry handed and each taken back
  // cost the run's thread a tenth more time. After Close the entry is
  // withdrawn.
  int64_t Hand(const ArchiveEntry& entry, const std::string& path);
  static constexpr int64_t kHandBatch = 64;
  // Blocks until the entry of ticket is done: written, failed or withdrawn
  // (at once for a ticket already taken).
  void WaitFor(int64_t ticket);
  // Blocks until every entry handed over is done.
  void WaitForAll();
  // The result of a ticket that is done and not taken yet.
  const EntryResult& ResultOf(int64_t ticket) const;
  // Blocks until the oldest ticket not taken yet is done, and gives its
  // result; the ticket is forgotten. The tickets found done behind it are
  // taken later without the lock.
  EntryResult TakeOldest();
  // When the oldest is not done, TakeOldest waits for this many entries,
  // or for kWakeDelay, whichever comes first.
  static constexpr int64_t kWakeStretch = 512;
  static constexpr std::chrono::milliseconds kWakeDelay{50};
  // No entry is started any more; those being written are completed, the
  // others are withdrawn. A stop request, or a failure that ends the run,
  // closes the writers by itself.
  void Close();
  bool Closed() const;

 private:
  // A ticket's place in ring_, reused once the ticket is taken: its path
  // keeps its storage for the next.
  struct Slot {
    const ArchiveEntry* entry = nullptr;
    std::string path;
    enum State { kWaiting, kWriting, kDone } state = kWaiting;
    EntryResult result;
  };

  EntryWriters(Disk& disk, const ExtractionSettings& settings);
  void Work(ArchiveFile& archive);
  // Claims the next waiting ticket for a thread; false when the thread is
  // to end. The lock is held.
  bool Claim(std::unique_lock<std::mutex>& lock, int64_t* ticket);
  // Lets the threads see every entry handed over. The lock is held.
  void PublishLocked();
  void CloseLocked();
  bool IsDone(int64_t ticket) const;
  // Blocks until the entry of ticket is done, or until deadline. The lock
  // is held.
  void WaitUntilDone(std::unique_lock<std::mutex>& lock, int64_t ticket);
  void WaitUntilDone(std::unique_lock<std::mutex>& lock, int64_t ticket,
                     std::chrono::steady_clock::time_point deadline);
  Slot& SlotOf(int64_t ticket) { return ring_[static_cast<size_t>(ticket % kMostHanded)]; }
  const Slot& SlotOf(int64_t ticket) const {
    return ring_[static_cast<size_t>(ticket % kMostHanded)];
  }

  Disk& disk_;
  const ExistingFiles existing_;
  const bool keep_going_;
  const std::function<bool()> stop_requested_;
  // One handle on the archive per thread, closed only after every thread
  // has ended: the file layer's list of open archives changes on this
  // thread alone.
  std::vector<std::unique_ptr<ArchiveFile>> archives_;
  std::vector<std::thread> threads_;

  std::vector<Slot> ring_;

  // The run's thread's own:
  int64_t first_ = 0;       // the oldest ticket not taken
  int64_t handed_ = 0;      // the next ticket to hand over
  int64_t known_done_ = 0;  // the tickets before it are done, as last seen

  mutable std::mutex mutex_;
  std::condition_variable work_handed_;  // the threads wait on it
  std::condition_variable work_done_;    // the run's thread waits on it
  int64_t published_ = 0;                // the tickets before it are the threads' to see
  int64_t next_claim_ = 0;               // the next ticket a thread starts
  int64_t writing_ = 0;                  // entries being written now
  int64_t watched_ = -1;                 // the ticket the run's thread waits for, or -1
  bool waiting_for_all_ = false;
  std::atomic<bool> closed_{false};  // changed under the lock, read without
  bool ending_ = false;              // the threads are to end
};

}  // namespace pbx
