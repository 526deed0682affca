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
  for (const ArchiveEntry& e : directory.entries) total += e.Size > 0 ? e.Size : 0;
  return total;
}

// "12 bytes", "512 KiB", "64 MiB", "2.0 GiB": whole units where the size
// is a whole number of them.
std::string SizeText(int64_t bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  double value = static_cast<double>(bytes);
  int unit = -1;
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  if (value == static_cast<double>(static_cast<int64_t>(value)))
    std::snprintf(text, sizeof text, "%lld %s", static_cast<long long>(value), kUnits[unit]);
  else
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

}  // namespace

ExtractStatus::ExtractStatus(std::string opened, std::string shown, const ExtractOptions& options)
    : opened_(std::move(opened)),
      shown_(std::move(shown)),
      options_(options),
      bar_(IsTerminal(Stream::kErr) && !options.quiet, 0) {}

void ExtractStatus::DirectoryRead(const Directory& directory) {
  bar_.SetTotalBytes(TotalBytes(directory));
}

void ExtractStatus::CreatingOutputDir(const std::string& path) {
  if (options_.verbosity > 0 && !options_.quiet && !options_.to_stdout)
    Tell(NoteLine(path, "creating the folder", "フォルダを作ります"));
}

void ExtractStatus::EntryStarted(const EntryTurn& turn) {
  if (options_.verbosity == 0) return;
  std::string text = PrintableName(turn.name);
  if (options_.verbosity > 1) {
    char columns[48];
    std::snprintf(columns, sizeof columns, "%5d %11d  ", turn.number, turn.entry->Size);
    text = columns + text;
  }
  bar_.Erase();
  // With -O the data have stdout to themselves.
  Write(options_.to_stdout ? Stream::kErr : Stream::kOut, text + "\n");
}

void ExtractStatus::EntryWritten(const EntryTurn& turn, int64_t bytes, int64_t missing) {
  bar_.Update(turn.number, turn.count, bytes);
  if (missing == 0 || options_.quiet) return;
  if (told_fills_ < kFillWarningsInFull) {
    ++told_fills_;
    Tell(MissingDataLine(turn.number, turn.name, missing));
  } else {
    ++filled_untold_;
    fill_bytes_untold_ += missing;
  }
}

void ExtractStatus::EntryFailed(const EntryTurn& turn, const ExtractionFailure& failure) {
  TellFailure(failure, EntryLabel(turn.number, turn.name));
}

void ExtractStatus::RunFailed(const ExtractionFailure& failure) { TellFailure(failure, ""); }

void ExtractStatus::TellFailure(const ExtractionFailure& failure, const std::string& label) {
  if (failure.error.cause == Cause::kFillLimit) {
    Tell(NoteLine(label, SizeText(failure.missing) + " of its bytes are missing from the archive; --max-fill allows " + SizeText(options_.max_fill),
                  SizeText(failure.missing) + " がアーカイブにありません。--max-fill で埋めてよいのは " + SizeText(options_.max_fill) + " までです"));
    return;
  }
  Error error = failure.error;
  if (error.path == opened_) error.path = shown_;
  Tell(FailureLine(error, label));
  if (failure.cleanup) Tell(LeftoverLine(failure.cleanup));
}

void ExtractStatus::Finished(ExtractionOutcome outcome, const ExtractionTally& tally) {
  bar_.Erase();
  if (options_.quiet) return;
  if (filled_untold_ > 0) {
    const std::string n = std::to_string(filled_untold_), bytes = SizeText(fill_bytes_untold_);
    Tell(NoteLine(shown_, "warning: " + n + " more entries lack " + bytes + " in all, written as 0xFF",
                  "警告: ほかに " + n + " 個のエントリで合わせて " + bytes + " がアーカイブになく、0xFF で埋めました"));
  }
  if (outcome == ExtractionOutcome::kStopped) {
    const bool any = tally.last_written > 0;
    const std::string last = any ? EntryLabel(tally.last_written, tally.last_written_name) : "";
    Tell(NoteLine(shown_, any ? "stopped after " + last : "stopped before the first entry",
                  any ? last + " のあとで止めました" : "最初のエントリの前で止めました"));
  }
  const bool eventful = tally.skipped + tally.failed + tally.filled > 0;
  if (outcome != ExtractionOutcome::kCompleted || !(eventful || options_.verbosity > 0)) return;
  char text[160];
  std::snprintf(text, sizeof text,
                "written %d (%.1f MiB, %.2f s), skipped %d, filled with 0xFF %d, failed %d",
                tally.written, tally.bytes / 1048576.0, bar_.seconds(), tally.skipped,
                tally.filled, tally.failed);
  char japanese[200];
  std::snprintf(japanese, sizeof japanese,
                "%d 個書きました (%.1f MiB, %.2f 秒)。とばした %d 個、0xFF で埋めた %d 個、失敗 %d 個",
                tally.written, tally.bytes / 1048576.0, bar_.seconds(), tally.skipped,
                tally.filled, tally.failed);
  Tell(NoteLine(shown_, text, japanese));
}

void ExtractStatus::Tell(const std::string& line) {
  bar_.Erase();
  std::fflush(stdout);
  Say(line);
}

}  // namespace pbx::cli
