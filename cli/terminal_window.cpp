/*
 * Carries one extraction run's callbacks to the terminal. Before each entry the run calls
 * ChoosesEntry, which records the entry's number and name. It then reports through AppendListLine,
 * EntryWritten, ReportFailure and ReportMissingData, which print and count into tally_. Each line
 * told through Tell first erases the progress bar and flushes stdout, so the bar never sits inside
 * a message and listed names come out before it. Finish closes the run: it erases the bar, says
 * where a stop left off and prints a summary from tally_ and the bar's byte count and clock.
 */
#include "cli/terminal_window.h"

#include <cstdio>
#include <filesystem>

#include "archive/paths.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/encoding.h"
#include "cli/interrupt.h"
#include "cli/messages.h"

namespace pbx::cli {

namespace {

// Sums entry sizes for the bar's time estimate, counting a negative size as 0. An empty directory
// gives 0, which the bar takes as unknown, and it then goes by entries.
int64_t TotalBytes(const Directory& directory) {
  int64_t total = 0;
  for (const ArchiveEntry& e : directory.entries) total += e.Size > 0 ? e.Size : 0;
  return total;
}

}  // namespace

// The bar draws only when stderr is a terminal and -q is off.
TerminalWindow::TerminalWindow(Disk& disk, std::string archive, std::string shown,
                               std::string out_dir, const ExtractOptions& options,
                               EntryChooser& chooser, const Directory& directory)
    : disk_(disk),
      archive_(std::move(archive)),
      shown_(std::move(shown)),
      out_dir_(std::move(out_dir)),
      options_(options),
      chooser_(chooser),
      directory_(directory),
      bar_(IsTerminal(Stream::kErr) && !options.quiet, TotalBytes(directory)) {}

void TerminalWindow::AppendListLine(const std::string& line) {
  if (options_.verbosity == 0) return;
  std::string text = PrintableName(line);
  // current_number_ comes from ChoosesEntry. Before any entry is chosen it is 0, and the index
  // wraps to the largest size_t. The bound check below turns that away, as it does any index when
  // the directory is empty.
  const size_t index = static_cast<size_t>(current_number_ - 1);
  if (options_.verbosity > 1 && index < directory_.entries.size()) {
    // With -vv the number is right-aligned in 5 columns, then a space, the size right-aligned in
    // 11 columns, then two spaces; entry 3 of 1200 bytes gives "    3        1200  ".
    char columns[48];
    std::snprintf(columns, sizeof columns, "%5d %11d  ", current_number_,
                  directory_.entries[index].Size);
    text = columns + text;
  }
  // The bar goes off the line before the name, since both may share the terminal.
  bar_.Erase();
  // With -O the data have stdout to themselves.
  Write(options_.to_stdout ? Stream::kErr : Stream::kOut, text + "\n");
}

// A Ctrl-C is what a click on the stop button is in the window: the run
// is entered again and only notes the request.
void TerminalWindow::ProcessMessages() {
  // The flag is set before the nested call, so ProcessMessages reached again from inside that run,
  // with Interrupted() still true, does not enter it once more.
  if (Interrupted() && !interrupt_forwarded_) {
    interrupt_forwarded_ = true;
    RunExtraction(*this, disk_);
  }
}

// Every failure box follows its ReportFailure, which has said it all; the
// notice before the output folder is made is said with -v only.
void TerminalWindow::MessageBox(const std::string& text, const std::string&, unsigned) {
  // Any other text is dropped here, and with -O the folder notice is dropped as well.
  if (text != kMsgWillCreateDir || options_.to_stdout) return;
  if (options_.verbosity > 0 && !options_.quiet)
    Tell(NoteLine(out_dir_, "creating the folder", kMsgWillCreateDir));
}

// Remembers the name chosen last for the stop note in Finish, and hands the entry's number, count
// and size to the bar.
void TerminalWindow::EntryWritten(int32_t number, int32_t count, int64_t size) {
  ++tally_.written;
  tally_.last_number = number;
  tally_.last_name = current_name_;
  bar_.Update(number, count, size);
}

// Patterns decide first. --skip-old-files is checked only when writing files, not with -O. A
// refused or skipped entry leaves current_number_ and current_name_ at the previous chosen entry.
bool TerminalWindow::ChoosesEntry(int32_t number, const std::string& name) {
  if (!chooser_.Chooses(name)) return false;
  if (options_.skip_old_files && !options_.to_stdout && OutputExists(name)) {
    ++tally_.skipped;
    return false;
  }
  current_number_ = number;
  current_name_ = name;
  return true;
}

// Whether something has the entry's output name already. A name that
// would leave the folder is left to the run, which refuses it.
bool TerminalWindow::OutputExists(const std::string& name) const {
  // An empty name, "." or "..", or a name holding a separator (on Windows also a colon), counts as
  // absent here.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(kNativePathStyle == PathStyle::kWindows ? "/\\:" : "/") !=
          std::string::npos)
    return false;
  const std::optional<std::string> path = EntryOutputPath(out_dir_, name);
  std::error_code error;
  // symlink_status does not follow links, so a dangling link counts as existing. The path goes in
  // as UTF-8 through u8string. A query error yields a status for which exists() is false.
  return path && std::filesystem::exists(
                     std::filesystem::symlink_status(
                         std::filesystem::path(std::u8string(path->begin(), path->end())), error));
}

CodePage TerminalWindow::NamesCodePage() { return cli::NamesCodePage(); }

void TerminalWindow::ReportFailure(const RunFailure& failure) {
  Error error = failure.error;
  // Messages name the archive as given, "-" rather than the spool's path.
  if (error.path == archive_) error.path = shown_;
  const std::string label =
      failure.entry_number > 0 ? EntryLabel(failure.entry_number, failure.entry_name) : "";
  Tell(FailureLine(error, label));
  if (failure.cleanup) Tell(LeftoverLine(failure.cleanup));
  // Only entry failures under --keep-going count. A failure of the whole run (entry number 0) is
  // told but not counted.
  if (failure.entry_number > 0 && options_.keep_going) ++tally_.failed;
}

void TerminalWindow::ReportMissingData(int32_t number, const std::string& name, int64_t missing) {
  ++tally_.filled;
  if (!options_.quiet) Tell(MissingDataLine(number, name, missing));
}

void TerminalWindow::Finish(RunOutcome outcome) {
  bar_.Erase();
  if (options_.quiet) return;
  if (outcome == RunOutcome::kStopped) {
    Tell(NoteLine(shown_,
                  tally_.last_number > 0
                      ? "stopped after " + EntryLabel(tally_.last_number, tally_.last_name)
                      : "stopped before the first entry",
                  tally_.last_number > 0
                      ? EntryLabel(tally_.last_number, tally_.last_name) + " のあとで止めました"
                      : "最初のエントリの前で止めました"));
  }
  // The summary appears only for a completed run, and then only when something was skipped, failed
  // or filled, or -v was given.
  const bool eventful = tally_.skipped + tally_.failed + tally_.filled > 0;
  if (outcome != RunOutcome::kCompleted || !(eventful || options_.verbosity > 0)) return;
  char text[160];
  // Bytes are shown in MiB to one decimal: 3145728 bytes gives 3.0 MiB. snprintf cuts a line
  // longer than the buffer.
  std::snprintf(text, sizeof text,
                "written %d (%.1f MiB, %.2f s), skipped %d, filled with 0xFF %d, failed %d",
                tally_.written, bar_.bytes() / 1048576.0, bar_.seconds(), tally_.skipped,
                tally_.filled, tally_.failed);
  char japanese[200];
  std::snprintf(japanese, sizeof japanese,
                "%d 個書きました (%.1f MiB, %.2f 秒)。とばした %d 個、0xFF で埋めた %d 個、失敗 %d 個",
                tally_.written, bar_.bytes() / 1048576.0, bar_.seconds(), tally_.skipped,
                tally_.filled, tally_.failed);
  Tell(NoteLine(shown_, text, japanese));
}

void TerminalWindow::Tell(const std::string& line) {
  bar_.Erase();
  // stdout is flushed first, so names already listed come before this line on a shared terminal.
  std::fflush(stdout);
  Say(line);
}

}  // namespace pbx::cli
