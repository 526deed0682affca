/*
 * Turns the extraction engine's events for one archive into what the user sees. The directory's
 * byte total feeds the progress bar; each entry's turn may be listed on stdout, or on stderr with
 * -O; fill warnings go out one by one for the first ten and are counted after that; Finished
 * erases the bar and prints the summed fill line, the stop note and the summary. Warnings and
 * failures go through Tell, which first clears the bar and flushes stdout. The options are held by
 * reference, so the ExtractOptions passed in must outlive the status.
 */
#include "cli/extract_status.h"

#include <cstdio>

#include "cli/cli.h"
#include "cli/console.h"
#include "cli/messages.h"

namespace pbx::cli {

namespace {

// Entries lacking bytes that are warned of one by one; the rest are summed
// up in one line at the end, so that an archive cut short does not bury
// the terminal.
constexpr int32_t kFillWarningsInFull = 10;

int64_t TotalBytes(const Directory& directory) {
  int64_t total = 0;
  // A negative size counts as zero, so one bad entry cannot shrink the bar's total below the bytes
  // that will be written.
  for (const ArchiveEntry& e : directory.entries) total += e.Size > 0 ? e.Size : 0;
  return total;
}

// "12 bytes", "512 KiB", "64 MiB", "2.0 GiB": whole units where the size
// is a whole number of them; bytes in the messages' language.
std::string SizeText(int64_t bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024)
    return Text(bytes == 1 ? Msg::kSizeByte : Msg::kSizeBytes, {{"number", std::to_string(bytes)}});
  double value = static_cast<double>(bytes);
  // unit starts at -1 and each division by 1024 moves it up one. Example: 1536 bytes becomes 1.5
  // with unit 0, giving "1.5 KiB". The cap at TiB keeps larger sizes in TiB, for example "2048
  // TiB".
  int unit = -1;
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  // Only an exact whole value drops the decimal: 1065 bytes is about 1.04, which prints as "1.0
  // KiB".
  if (value == static_cast<double>(static_cast<int64_t>(value)))
    std::snprintf(text, sizeof text, "%lld %s", static_cast<long long>(value), kUnits[unit]);
  else
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

ExtractStatus::ExtractStatus(std::string opened, std::string shown, bool one_of_several,
                             const ExtractOptions& options)
    : opened_(std::move(opened)),
      shown_(std::move(shown)),
      one_of_several_(one_of_several),
      options_(options),
      // Not on the terminal that -O writes the entries to, as curl
      // keeps its meter off the terminal it writes to.
      bar_(IsTerminal(Stream::kErr) && !options.quiet &&
               !(options.to_stdout && IsTerminal(Stream::kOut)),
           0) {
  // With several archives the bar carries the archive's name, so the user can tell which run it
  // shows.
  if (one_of_several_) bar_.SetLabel(PrintableName(shown_));
}

std::string ExtractStatus::Label(const EntryTurn& turn) const {
  if (!one_of_several_) return EntryLabel(turn.number, turn.name);
  return Text(Msg::kEntryInArchive, {{"archive", PrintableName(shown_)},
                                     {"number", std::to_string(turn.number)},
                                     {"name", PrintableName(turn.name)}});
}

void ExtractStatus::DirectoryRead(const Directory& directory) {
  // This is set before the damage check so that Batch knows this archive's entries were all
  // offered to the chooser.
  read_directory_ = true;
  bar_.SetTotalBytes(TotalBytes(directory));
  const std::vector<std::string> damage = DirectoryDamage(directory);
  if (damage.empty()) return;
  damaged_ = true;
  if (options_.quiet) return;
  Tell(DamageWarning(damage, shown_));
}

void ExtractStatus::CreatingOutputDir(const std::string& path) {
  if (options_.verbosity > 0 && !options_.quiet && !options_.to_stdout)
    Tell(NoteLine(path, Msg::kCreatingFolder));
}

void ExtractStatus::EntryStarted(const EntryTurn& turn) {
  if (options_.verbosity == 0) return;
  std::string text = PrintableName(turn.name);
  if (options_.verbosity > 1) {
    char columns[48];
    // With -vv the entry's number and size go in fixed-width columns before the name, so the names
    // line up.
    std::snprintf(columns, sizeof columns, "%5d %11d  ", turn.number, turn.entry->Size);
    text = columns + text;
  }
  // The bar is erased first so that the listed name does not land on the bar's line.
  bar_.Erase();
  // With -O the data have stdout to themselves.
  Write(options_.to_stdout ? Stream::kErr : Stream::kOut, text + "\n");
}

void ExtractStatus::EntryWritten(const EntryTurn& turn, int64_t bytes, int64_t missing) {
  // The bar moves for every entry, including ones that warn about fill.
  bar_.Update(turn.number, turn.count, bytes);
  if (missing == 0 || options_.quiet) return;
  // Once ten entries have been warned about, each further one only adds to the counts that
  // Finished reports in one line.
  if (told_fills_ < kFillWarningsInFull) {
    ++told_fills_;
    Tell("pbx: " +
         Text(Msg::kMissingBytes, {{"entry", Label(turn)}, {"number", std::to_string(missing)}}) +
         "\n");
  } else {
    ++filled_untold_;
    fill_bytes_untold_ += missing;
  }
}

void ExtractStatus::EntryReplacedOtherSpelling(const EntryTurn& turn, int32_t earlier_number,
                                               const std::string& earlier) {
  if (options_.quiet) return;
  Tell("pbx: " +
       Text(Msg::kOtherSpelling,
            {{"entry", Label(turn)}, {"earlier", EntryLabel(earlier_number, earlier)}}) +
       "\n");
}

void ExtractStatus::EntryFailed(const EntryTurn& turn, const ExtractionFailure& failure) {
  // Passing the fill bound is reported as a note giving both sizes in words, and not as a failure
  // line.
  if (failure.error.cause == Cause::kFillLimit) {
    Tell(
        NoteLine(Label(turn), Msg::kFillBeyondBound,
                 {{"missing", SizeText(failure.missing)}, {"bound", SizeText(options_.max_fill)}}));
    return;
  }
  TellFailure(failure, Label(turn));
}

void ExtractStatus::RunFailed(const ExtractionFailure& failure) { TellFailure(failure, ""); }

void ExtractStatus::TellFailure(const ExtractionFailure& failure, const std::string& label) {
  Error error = failure.error;
  // A failure on the path the run opened is reported under the archive's name as the user gave it,
  // for example "-" for standard input.
  if (error.path == opened_) error.path = shown_;
  Tell(FailureLine(error, label));
  if (failure.cleanup) Tell(LeftoverLine(failure.cleanup));
}

void ExtractStatus::Finished(ExtractionOutcome outcome, const ExtractionTally& tally) {
  bar_.Erase();
  if (options_.quiet) return;
  if (filled_untold_ > 0) {
    Tell(NoteLine(
        shown_, Msg::kMoreEntriesMissBytes,
        {{"number", std::to_string(filled_untold_)}, {"size", SizeText(fill_bytes_untold_)}}));
  }
  if (outcome == ExtractionOutcome::kStopped) {
    Tell(tally.last_written > 0
             ? NoteLine(shown_, Msg::kStoppedAfter,
                        {{"entry", EntryLabel(tally.last_written, tally.last_written_name)}})
             : NoteLine(shown_, Msg::kStoppedBeforeFirst));
  }
  // A summary is printed only after a completed run, and only when something was skipped, failed,
  // filled or damaged, or when -v was given; a clean run without -v prints nothing here.
  const bool eventful = tally.skipped + tally.failed + tally.filled > 0 || damaged_;
  if (outcome != ExtractionOutcome::kCompleted || !(eventful || options_.verbosity > 0)) return;
  Tell(NoteLine(shown_, Msg::kSummary,
                {{"written", std::to_string(tally.written)},
                 {"mib", Fixed(tally.bytes / 1048576.0, 1)},
                 {"seconds", Fixed(bar_.seconds(), 2)},
                 {"skipped", std::to_string(tally.skipped)},
                 {"filled", std::to_string(tally.filled)},
                 {"failed", std::to_string(tally.failed)}}));
}

std::string SizeInWords(int64_t bytes) { return SizeText(bytes); }

// Flushing stdout first makes the names listed so far appear before this stderr line when both go
// to one terminal.
void ExtractStatus::Tell(const std::string& line) {
  bar_.Erase();
  std::fflush(stdout);
  Say(line);
}

}  // namespace pbx::cli
