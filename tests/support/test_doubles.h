// Doubles of the engine's surroundings: an archive held in memory, an
// output file in memory, and an observer that records what the engine
// tells.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "archive/io/disk.h"
#include "archive/extract/extraction.h"
#include "archive/extract/paths.h"

namespace pbx::test {

// An archive held in memory. fail_at makes reads fail once they reach that
// offset: the bytes before it are still given.
class MemoryArchive : public ArchiveFile {
 public:
  explicit MemoryArchive(std::string bytes, int64_t fail_at = -1)
      : ArchiveFile("memory.pbx"), bytes_(std::move(bytes)), fail_at_(fail_at) {}
  int64_t ReadAt(void* data, size_t n, int64_t offset) override;
  // As ReadAt, a failure not kept; counted in prefetches.
  int64_t Prefetch(void* data, size_t n, int64_t offset) override;
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  bool Close() override { return true; }
  std::unique_ptr<ArchiveFile> Duplicate() override {
    return std::make_unique<MemoryArchive>(bytes_, fail_at_);
  }
  int prefetches = 0;

 private:
  std::string bytes_;
  int64_t fail_at_;
};

// An output file that keeps what is written in memory.
class MemoryOutput : public OutputFile {
 public:
  std::string bytes;
  bool Write(const void* data, size_t n) override {
    bytes.append(static_cast<const char*>(data), n);
    return true;
  }
  bool Sync() override { return true; }
  bool Close() override { return true; }
};

// Records every event, in order, as a line ("started 2 b.txt"), and keeps
// the failures whole.
class RecordingObserver : public ExtractionObserver {
 public:
  struct EntryFailureSeen {
    int32_t number;
    std::string name;
    ExtractionFailure failure;
  };
  std::vector<std::string> events;
  std::vector<EntryFailureSeen> entry_failures;
  std::vector<ExtractionFailure> run_failures;
  std::vector<std::string> missing_data;  // "number name missing"
  ExtractionTally tally;

  void ArchiveOpened() override { events.push_back("opened"); }
  void DirectoryRead(const Directory& d) override {
    events.push_back("directory " + std::to_string(d.count()));
  }
  void CreatingOutputDir(const std::string&) override { events.push_back("creating folder"); }
  void OutputDirCreated(const std::string&) override { events.push_back("folder created"); }
  void EntryStarted(const EntryTurn& t) override {
    events.push_back("started " + std::to_string(t.number) + " " + t.name);
  }
  void EntryWritten(const EntryTurn& t, int64_t bytes, int64_t missing) override {
    events.push_back("written " + std::to_string(t.number) + " " + std::to_string(bytes));
    if (missing > 0)
      missing_data.push_back(std::to_string(t.number) + " " + t.name + " " +
                             std::to_string(missing));
  }
  void EntrySkipped(const EntryTurn& t) override {
    events.push_back("skipped " + std::to_string(t.number));
  }
  void EntryFailed(const EntryTurn& t, const ExtractionFailure& f) override {
    events.push_back("failed " + std::to_string(t.number));
    entry_failures.push_back({t.number, t.name, f});
  }
  void RunFailed(const ExtractionFailure& f) override {
    events.push_back("run failed");
    run_failures.push_back(f);
  }
  void Finished(ExtractionOutcome, const ExtractionTally& t) override {
    events.push_back("finished");
    tally = t;
  }
};

// A disk whose archive is held in memory and whose output files can be
// told to fail, to reach the read and write errors a real disk rarely gives.
// Its files are made and removed from several threads at once in runs with
// writing threads.
class FaultyDisk : public Disk {
 public:
  std::string archive;
  int64_t archive_fail_at = -1;
  std::string failing_name;    // output files of this name fail...
  bool fail_on_close = false;  // ...on Close, or else on Write
  bool removal_fails = false;
  std::vector<std::string> removed;
  // Called before an output file is made, on the thread that makes it.
  std::function<void(const std::string& path)> before_create;
  // Called as a failing file fails, with its path.
  std::function<void(const std::string& path)> as_it_fails;

  std::unique_ptr<ArchiveFile> OpenInput(const std::string&, Error*) override {
    return std::make_unique<MemoryArchive>(archive, archive_fail_at);
  }
  bool OutputDirExists(const std::string& p) override { return NativeDisk().OutputDirExists(p); }
  bool CreateOutputDir(const std::string& p, Error* error) override {
    return NativeDisk().CreateOutputDir(p, error);
  }
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& p, Error* error) override {
    if (before_create) before_create(p);
    auto real = NativeDisk().CreateOutputFile(p, error);
    const bool fails = !failing_name.empty() && LastComponent(p) == failing_name;
    if (!fails || !real) return real;
    return std::make_unique<FailingFile>(std::move(real), p, fail_on_close, as_it_fails);
  }
  std::unique_ptr<OutputFile> CreateNewFile(const std::string& p, Error* error) override {
    return NativeDisk().CreateNewFile(p, error);
  }
  bool ReplaceFile(const std::string& from, const std::string& to, Error* error) override {
    return NativeDisk().ReplaceFile(from, to, error);
  }
  bool Exists(const std::string& p) override { return NativeDisk().Exists(p); }
  bool RemoveFile(const std::string& p, Error* error) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      removed.push_back(p);
    }
    if (!removal_fails) return NativeDisk().RemoveFile(p, error);
    *error = SystemError(Operation::kRemove, p, EACCES);
    return false;
  }

 private:
  std::mutex mutex_;

  class FailingFile : public OutputFile {
   public:
    FailingFile(std::unique_ptr<OutputFile> real, std::string path, bool on_close,
                std::function<void(const std::string&)> as_it_fails)
        : real_(std::move(real)),
          path_(std::move(path)),
          on_close_(on_close),
          as_it_fails_(std::move(as_it_fails)) {}
    bool Write(const void* d, size_t n) override {
      if (on_close_) return real_->Write(d, n);
      // Half gets through, like a disk that fills up.
      real_->Write(d, n / 2);
      if (as_it_fails_) as_it_fails_(path_);
      return Fail(SystemError(Operation::kWrite, path_, ENOSPC));
    }
    bool Sync() override { return real_->Sync(); }
    bool Close() override {
      if (!real_->Close()) return Fail(real_->error());
      if (on_close_ && as_it_fails_) as_it_fails_(path_);
      return !on_close_ || Fail(SystemError(Operation::kClose, path_, EIO));
    }
    bool StillUnderItsName() override { return real_->StillUnderItsName(); }

   private:
    std::unique_ptr<OutputFile> real_;
    std::string path_;
    bool on_close_;
    std::function<void(const std::string&)> as_it_fails_;
  };
};

}  // namespace pbx::test
