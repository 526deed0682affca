// Doubles of the run's surroundings: an archive held in memory, and a
// window that records what the run does to it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "archive/disk.h"
#include "archive/extraction_run.h"

namespace pbx::test {

// An archive held in memory. fail_at makes reads fail once they reach that
// offset: the bytes before it are still given.
class MemoryArchive : public ArchiveFile {
 public:
  explicit MemoryArchive(std::string bytes, int64_t fail_at = -1)
      : ArchiveFile("memory.pbx"), bytes_(std::move(bytes)), fail_at_(fail_at) {}
  int64_t ReadAt(void* data, size_t n, int64_t offset) override;
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  bool Close() override { return true; }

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

// A window that records every call the run makes, in order.
class ScriptedWindow : public RunWindow {
 public:
  std::string input_path;
  std::string output_dir;
  bool running = false;
  bool stop_requested = false;
  std::vector<std::string> calls;
  // What the run reported beside its boxes and about short entries; not
  // among the calls, which are the window's own operations.
  std::vector<RunFailure> failures;
  std::vector<std::string> missing_data;  // "number name missing"
  std::vector<std::string> list;
  std::string caption = kCaptionIdle;
  std::string progress;
  // Called at each ProcessMessages with the number of the servicing (from 1).
  std::function<void(int)> on_process;
  // Which entries the window chooses (all when unset), and whether it goes
  // on after an entry that cannot be written.
  std::function<bool(int32_t, const std::string&)> chooses;
  bool goes_on = false;

  std::string InputPathText() override;
  std::string OutputDirText() override;
  void ClearList() override;
  void AppendListLine(const std::string& line) override;
  void SetActCaption(const std::string& c) override;
  void SetProgressText(const std::string& text) override;
  bool Running() override { return running; }
  void SetRunning(bool v) override;
  bool StopRequested() override { return stop_requested; }
  void SetStopRequested(bool v) override;
  void ProcessMessages() override;
  void MessageBox(const std::string& text, const std::string& cap,
                  unsigned style) override;
  void ReportFailure(const RunFailure& failure) override { failures.push_back(failure); }
  bool ChoosesEntry(int32_t number, const std::string& name) override {
    return !chooses || chooses(number, name);
  }
  bool GoesOnAfterFailure() override { return goes_on; }
  void ReportMissingData(int32_t number, const std::string& name, int64_t missing) override {
    missing_data.push_back(std::to_string(number) + " " + name + " " + std::to_string(missing));
  }

  // Only the message boxes, as "text|caption|style".
  std::vector<std::string> Messages() const;

 private:
  int serviced_ = 0;
};

}  // namespace pbx::test
