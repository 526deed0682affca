// What pbx extract shows of one archive's run: the names listed on stdout
// (stderr with -O), failures and warnings on stderr, a progress bar on a
// terminal, a summary at the end. The engine's events in, lines out.
#pragma once

#include <cstdint>
#include <string>

#include "archive/extract/extraction.h"
#include "cli/progress.h"

namespace pbx::cli {

struct ExtractOptions {
  int verbosity = 0;  // -v once or twice
  bool quiet = false;
  bool to_stdout = false;
  bool keep_going = false;
  bool keep_old_files = false;
  bool skip_old_files = false;
  int64_t max_fill = kUnlimitedFill;  // --max-fill
};

// A size as the warnings about fill give it: "12 bytes", "64 MiB".
std::string SizeInWords(int64_t bytes);

class ExtractStatus : public ExtractionObserver {
 public:
  // opened: the path the run opens; shown: how messages name the archive
  // ("-" for standard input). One of several archives: every line about
  // an entry names its archive too.
  ExtractStatus(std::string opened, std::string shown, bool one_of_several,
                const ExtractOptions& options);

  // The directory is one that check finds damaged.
  bool damaged() const { return damaged_; }
  // The run got as far as the archive's directory.
  bool read_directory() const { return read_directory_; }

  void DirectoryRead(const Directory& directory) override;
  void CreatingOutputDir(const std::string& path) override;
  void EntryStarted(const EntryTurn& turn) override;
  void EntryWritten(const EntryTurn& turn, int64_t bytes, int64_t missing) override;
  void EntryFailed(const EntryTurn& turn, const ExtractionFailure& failure) override;
  void EntryReplacedOtherSpelling(const EntryTurn& turn, int32_t earlier_number,
                                  const std::string& earlier) override;
  void RunFailed(const ExtractionFailure& failure) override;
  void Finished(ExtractionOutcome outcome, const ExtractionTally& tally) override;

 private:
  // A line on stderr, after the names so far and off the progress bar.
  void Tell(const std::string& line);
  void TellFailure(const ExtractionFailure& failure, const std::string& label);
  std::string Label(const EntryTurn& turn) const;

  std::string opened_, shown_;
  bool one_of_several_;
  const ExtractOptions& options_;
  bool damaged_ = false;
  bool read_directory_ = false;
  ProgressBar bar_;
  // Entries written with bytes the archive lacks beyond the ones warned
  // of in full, and those bytes.
  int32_t told_fills_ = 0;
  int32_t filled_untold_ = 0;
  int64_t fill_bytes_untold_ = 0;
};

}  // namespace pbx::cli
