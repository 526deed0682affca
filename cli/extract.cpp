// pbx extract: the extraction run of the window program, with the terminal
// as its window.
#include <chrono>
#include <cstdio>
#include <string>

#include "archive/extraction_run.h"
#include "archive/paths.h"
#include "cli/args.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/interrupt.h"
#include "cli/messages.h"

namespace pbx::cli {

const char kExtractHelp[] =
    "Usage: pbx extract [-v] ARCHIVE [OUTDIR]\n"
    "Unpacks every entry of ARCHIVE into a file of its name in OUTDIR, in\n"
    "directory order. OUTDIR defaults to ARCHIVE without its extension; when\n"
    "it does not exist it is created (its parent must exist). Names are\n"
    "decoded from CP932 to UTF-8. Messages go to stderr, and on a terminal\n"
    "stderr also shows a progress bar. A failure is told in one line: the\n"
    "archive, or the entry's output path, number and name, and the reason.\n"
    "An entry that reaches past the end of the archive, or starts before\n"
    "it, is written with 0xFF for the bytes the archive lacks, as the window\n"
    "program writes it, and pbx warns about it.\n"
    "\n"
    "  -v, --verbose   print each entry's name on stdout as its turn comes,\n"
    "                  and say so on stderr when OUTDIR is created\n"
    "\n"
    "Ctrl-C stops after the entry being written, which is completed; a\n"
    "second Ctrl-C ends pbx at once, possibly leaving that entry's file\n"
    "incomplete.\n"
    "\n"
    "Exit status:\n"
    "  0    every entry was written\n"
    "  1    the run ended with a failure (the message says which)\n"
    "  2    usage error\n"
    "  3    every entry was written, but some with bytes the archive lacks\n"
    "  130  stopped by Ctrl-C; the entries listed so far are complete\n"
    "\n"
    "Messages are English, or Japanese where LANGUAGE, LC_ALL, LC_MESSAGES\n"
    "or LANG (the first one set) starts with \"ja\" (on Windows, without any\n"
    "of them, where the user interface is Japanese).\n";

namespace {

double Now() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// "[#####     ] 003 / 010  1.5 MiB" on one terminal line, redrawn at most
// ten times a second.
class ProgressBar {
 public:
  explicit ProgressBar(bool enabled) : enabled_(enabled) {}

  void Update(int32_t number, int32_t count, int64_t size) {
    if (size > 0) bytes_ += size;
    if (!enabled_) return;
    double now = Now();
    if (number != count && now - last_draw_ < 0.1) return;
    last_draw_ = now;
    constexpr int kWidth = 30;
    int filled = count > 0 ? static_cast<int>(int64_t{kWidth} * number / count)
                           : kWidth;
    std::string bar(filled, '#');
    bar.resize(kWidth, ' ');
    Printf(Stream::kErr, "\r[%s]%s  %.1f MiB\033[K", bar.c_str(),
           ProgressText(number, count).c_str(), bytes_ / 1048576.0);
    shown_ = true;
  }

  // Takes the bar off the line before other output.
  void Erase() {
    if (!shown_) return;
    Write(Stream::kErr, "\r\033[K");
    shown_ = false;
  }

 private:
  bool enabled_;
  bool shown_ = false;
  double last_draw_ = -1;
  int64_t bytes_ = 0;
};

class TerminalWindow : public RunWindow {
 public:
  TerminalWindow(Disk& disk, std::string archive, std::string out_dir, bool verbose)
      : disk_(disk),
        archive_(std::move(archive)),
        out_dir_(std::move(out_dir)),
        verbose_(verbose),
        bar_(IsTerminal(Stream::kErr)) {}

  std::string InputPathText() override { return archive_; }
  std::string OutputDirText() override { return out_dir_; }

  void ClearList() override {}
  void AppendListLine(const std::string& line) override {
    if (!verbose_) return;
    bar_.Erase();
    Write(Stream::kOut, PrintableName(line) + "\n");
  }
  void SetActCaption(const std::string&) override {}
  void SetProgressText(const std::string&) override {}

  bool Running() override { return running_; }
  void SetRunning(bool value) override { running_ = value; }
  bool StopRequested() override { return stop_requested_; }
  void SetStopRequested(bool value) override { stop_requested_ = value; }

  // A Ctrl-C is what a click on the stop button is in the window: the run
  // is entered again and only notes the request.
  void ProcessMessages() override {
    if (Interrupted() && !interrupt_forwarded_) {
      interrupt_forwarded_ = true;
      RunExtraction(*this, disk_);
    }
  }

  // Every failure box follows its ReportFailure, which has said it all;
  // the notice before the output folder is made is said with -v only.
  void MessageBox(const std::string& text, const std::string&,
                  unsigned) override {
    if (text != kMsgWillCreateDir) return;
    if (verbose_) Tell(NoteLine(out_dir_, "creating the folder", kMsgWillCreateDir));
  }

  void ReportFailure(const RunFailure& failure) override {
    const std::string label =
        failure.entry_number > 0 ? EntryLabel(failure.entry_number, failure.entry_name) : "";
    Tell(FailureLine(failure.error, label));
    if (failure.cleanup) Tell(LeftoverLine(failure.cleanup));
  }

  void ReportMissingData(int32_t number, const std::string& name,
                         int64_t missing) override {
    Tell(MissingDataLine(number, name, missing));
    data_missing_ = true;
  }

  void EntryWritten(int32_t number, int32_t count, int64_t size) override {
    bar_.Update(number, count, size);
  }

  void Finish() { bar_.Erase(); }
  bool data_missing() const { return data_missing_; }

 private:
  Disk& disk_;
  std::string archive_;
  std::string out_dir_;
  bool verbose_;
  ProgressBar bar_;
  bool running_ = false;
  bool stop_requested_ = false;
  bool interrupt_forwarded_ = false;
  bool data_missing_ = false;

  // A line on stderr, after the names so far and off the progress bar.
  void Tell(const std::string& line) {
    bar_.Erase();
    std::fflush(stdout);
    Say(line);
  }
};

// A stop asked for during the last entry counts as completed: every entry
// was written.
int ExitCode(RunOutcome outcome, bool data_missing) {
  switch (outcome) {
    case RunOutcome::kCompleted:
      return data_missing ? kExitDataMissing : kExitOk;
    case RunOutcome::kStopped:
      return kExitInterrupted;
    default:
      return kExitFailure;
  }
}

}  // namespace

int Extract(Disk& disk, int argc, char** argv) {
  ParsedArgs args;
  if (int done = ParseCommandLine(argc, argv, {{"verbose", 'v', false}}, kExtractHelp, &args);
      done >= 0)
    return done;
  if (args.operands.empty() || args.operands.size() > 2)
    return UsageError(kExtractHelp, "extract takes ARCHIVE and maybe OUTDIR");
  const std::string& archive = args.operands[0];
  std::string out_dir = args.operands.size() == 2 ? args.operands[1] : DefaultOutputDir(archive);
  bool verbose = args.Has('v');
  if (verbose) LineBufferOutput();

  TerminalWindow window(disk, archive, out_dir, verbose);
  CatchFirstInterrupt();
  RunOutcome outcome = RunExtraction(window, disk);
  window.Finish();
  return ExitCode(outcome, window.data_missing());
}

}  // namespace pbx::cli
