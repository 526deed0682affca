// The terminal as the window of one extraction run: the names listed on
// stdout (stderr with -O), failures and warnings on stderr, a progress bar
// on a terminal, Ctrl-C as the click that asks the run to stop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/extraction_run.h"
#include "archive/pbx_reader.h"
#include "cli/patterns.h"
#include "cli/progress.h"

namespace pbx::cli {

struct ExtractOptions {
  int verbosity = 0;  // -v once or twice
  bool quiet = false;
  bool to_stdout = false;
  bool keep_going = false;
  bool keep_old_files = false;
  bool skip_old_files = false;
};

// What one run did, for its summary and exit status.
struct RunTally {
  int32_t written = 0;
  int32_t skipped = 0;  // existing files left alone (--skip-old-files)
  int32_t failed = 0;   // entries reported and passed over (--keep-going)
  int32_t filled = 0;   // entries written with bytes the archive lacks
  int32_t last_number = 0;  // the last entry written, for a stop
  std::string last_name;
};

class TerminalWindow : public RunWindow {
 public:
  // archive: the path the run opens; shown: how messages name it ("-" for
  // standard input). directory: the archive's, read beforehand, or empty.
  TerminalWindow(Disk& disk, std::string archive, std::string shown, std::string out_dir,
                 const ExtractOptions& options, EntryChooser& chooser,
                 const Directory& directory);

  std::string InputPathText() override { return archive_; }
  std::string OutputDirText() override { return out_dir_; }
  void ClearList() override {}
  void AppendListLine(const std::string& line) override;
  void SetActCaption(const std::string&) override {}
  void SetProgressText(const std::string&) override {}
  bool Running() override { return running_; }
  void SetRunning(bool value) override { running_ = value; }
  bool StopRequested() override { return stop_requested_; }
  void SetStopRequested(bool value) override { stop_requested_ = value; }
  void ProcessMessages() override;
  void MessageBox(const std::string& text, const std::string&, unsigned) override;
  void EntryWritten(int32_t number, int32_t count, int64_t size) override;
  bool ChoosesEntry(int32_t number, const std::string& name) override;
  bool GoesOnAfterFailure() override { return options_.keep_going; }
  CodePage NamesCodePage() override;
  void ReportFailure(const RunFailure& failure) override;
  void ReportMissingData(int32_t number, const std::string& name, int64_t missing) override;

  // After the run: takes the bar away, prints the summary line when one is
  // due and says where a stop left off.
  void Finish(RunOutcome outcome);
  const RunTally& tally() const { return tally_; }

 private:
  // A line on stderr, after the names so far and off the progress bar.
  void Tell(const std::string& line);
  bool OutputExists(const std::string& name) const;

  Disk& disk_;
  std::string archive_, shown_, out_dir_;
  const ExtractOptions& options_;
  EntryChooser& chooser_;
  const Directory& directory_;
  ProgressBar bar_;
  RunTally tally_;
  int32_t current_number_ = 0;
  std::string current_name_;
  bool running_ = false;
  bool stop_requested_ = false;
  bool interrupt_forwarded_ = false;
};

}  // namespace pbx::cli
