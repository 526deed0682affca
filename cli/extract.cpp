// pbx extract: the extraction run of the window program, once per archive,
// with the terminal as its window.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/extraction_run.h"
#include "archive/paths.h"
#include "archive/pbx_reader.h"
#include "cli/args.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/encoding.h"
#include "cli/interrupt.h"
#include "cli/messages.h"
#include "cli/output_disks.h"
#include "cli/patterns.h"
#include "cli/stdin_archive.h"
#include "cli/terminal_window.h"

namespace pbx::cli {

const char kExtractHelp[] =
    "Usage: pbx extract [OPTION...] ARCHIVE...\n"
    "Unpacks the entries of each ARCHIVE into files of their names, in\n"
    "directory order: by default into the archive's path without its\n"
    "extension (created when missing; its parent must exist). Names are\n"
    "decoded from CP932 (or as --encoding says) to UTF-8. ARCHIVE \"-\" is\n"
    "standard input. One archive that fails does not stop the others.\n"
    "\n"
    "  -o, --output=DIR       with one ARCHIVE: unpack into DIR; with several:\n"
    "                         each into DIR/NAME, NAME the archive's file name\n"
    "                         without its extension\n"
    "  -i, --include=PATTERN  only the entries whose names match PATTERN\n"
    "  -x, --exclude=PATTERN  not the entries whose names match PATTERN\n"
    "                         (both repeatable; shell wildcards * ? [...],\n"
    "                         case-insensitive on Windows; an -i PATTERN that\n"
    "                         matches no entry is a failure)\n"
    "  -O, --to-stdout        the chosen entries' bytes to standard output, one\n"
    "                         after the other; nothing is written on the disk\n"
    "  -k, --keep-old-files   leave existing files alone: each is a failure of\n"
    "                         its entry\n"
    "      --skip-old-files   leave existing files alone quietly, counted in\n"
    "                         the summary\n"
    "      --keep-going       after an entry that cannot be written, go on with\n"
    "                         the next (the exit status still says it failed)\n"
    "  -v, --verbose          list each entry's name as its turn comes (on\n"
    "                         stderr with -O), say so when a folder is made,\n"
    "                         and end with a summary; -vv also lists number and\n"
    "                         size\n"
    "  -q, --quiet            print failures only\n"
    PBX_ENCODING_HELP
    "\n"
    "By default an existing file of an entry's name is emptied and\n"
    "rewritten, as the window program does. A failure is told in one line:\n"
    "the archive, or the entry's output path, number and name, and the\n"
    "reason. An entry that reaches past the end of the archive, or starts\n"
    "before it, is written with 0xFF for the bytes the archive lacks, as the\n"
    "window program writes it, and pbx warns about it. On a terminal stderr\n"
    "shows a progress bar, fitted to the terminal's width. Ctrl-C stops\n"
    "after the entry being written, which is completed; a second Ctrl-C\n"
    "ends pbx at once, possibly leaving that entry's file incomplete.\n"
    "\n"
    "Exit status (the worst over all archives):\n"
    "  0    every chosen entry was written\n"
    "  1    a failure: an archive, a folder or an entry (the messages say\n"
    "       which), or an -i PATTERN that matched nothing\n"
    "  2    usage error\n"
    "  3    every chosen entry was written, but some with bytes the archive\n"
    "       lacks\n"
    "  130  stopped by Ctrl-C; the entries listed so far are complete\n"
    "\n"
    "Messages are English, or Japanese where LANGUAGE, LC_ALL, LC_MESSAGES\n"
    "or LANG (the first one set) starts with \"ja\" (on Windows, without any\n"
    "of them, where the user interface is Japanese).\n";

namespace {

enum : int { kSkipOldFiles = 256, kKeepGoing };

const std::vector<OptionSpec> kOptions = {
    {"output", 'o', true},           {"include", 'i', true},   {"exclude", 'x', true},
    {"to-stdout", 'O', false},       {"keep-old-files", 'k', false},
    {"skip-old-files", kSkipOldFiles, false}, {"keep-going", kKeepGoing, false},
    {"verbose", 'v', false},         {"quiet", 'q', false},          kEncodingSpec,
};

// The worse of two exit statuses: a Ctrl-C ends all, a failure outweighs
// missing data, which outweighs success.
int Worse(int a, int b) {
  auto rank = [](int status) {
    return status == kExitInterrupted ? 3 : status == kExitFailure ? 2
                                          : status == kExitDataMissing ? 1 : 0;
  };
  return rank(b) > rank(a) ? b : a;
}

int ExitStatus(RunOutcome outcome, const RunTally& tally) {
  switch (outcome) {
    case RunOutcome::kCompleted:
      if (tally.failed > 0) return kExitFailure;
      return tally.filled > 0 ? kExitDataMissing : kExitOk;
    case RunOutcome::kStopped:
      return kExitInterrupted;
    default:
      return kExitFailure;
  }
}

struct Plan {
  ExtractOptions options;
  std::string output;  // -o, or empty
  std::vector<std::string> archives;
};

bool IsFolderOrMissing(const std::string& path) {
  std::error_code error;
  const auto status =
      std::filesystem::status(std::filesystem::path(std::u8string(path.begin(), path.end())), error);
  return !std::filesystem::exists(status) || std::filesystem::is_directory(status);
}

// The old form "extract ARCHIVE OUTDIR" is gone: without -o, a later
// operand that is a folder, or nothing at all, is taken for one.
int CheckOperands(const Plan& plan) {
  if (plan.archives.empty()) return UsageError(kExtractHelp, "extract takes at least one ARCHIVE");
  for (size_t k = 1; k < plan.archives.size() && plan.output.empty(); ++k) {
    const std::string& operand = plan.archives[k];
    if (operand != "-" && IsFolderOrMissing(operand))
      return UsageError(kExtractHelp, "'" + operand + "' is no archive; to unpack into a folder, use -o " + operand);
  }
  const bool from_stdin = std::count(plan.archives.begin(), plan.archives.end(), "-") > 0;
  if (from_stdin && plan.output.empty() && !plan.options.to_stdout)
    return UsageError(kExtractHelp, "standard input has no name to unpack into: use -o DIR or -O");
  return -1;
}

// Where an archive's entries go.
std::string OutputDirOf(const Plan& plan, const std::string& archive) {
  if (plan.output.empty()) return DefaultOutputDir(archive);
  if (plan.archives.size() == 1) return plan.output;
  const std::string name = archive == "-" ? "stdin" : DefaultOutputDir(LastComponent(archive));
  return *EntryOutputPath(plan.output, name);
}

class Extraction {
 public:
  Extraction(Disk& disk, const Plan& plan, EntryChooser& chooser)
      : plan_(plan), chooser_(chooser), disk_(Layer(disk, plan.options)) {}

  // One archive, start to end; its exit status.
  int Run(const std::string& archive) {
    StdinArchive stdin_archive;
    std::string path = archive;
    if (archive == "-") {
      Error error;
      if (!stdin_archive.Open(&error)) {
        Say(FailureLine(error));
        return error.cause == Cause::kInterrupted ? kExitInterrupted : kExitFailure;
      }
      path = stdin_archive.path();
    }
    // The directory beforehand, for the bar's estimate and -vv: a failure
    // here is the run's to report.
    Directory directory;
    Error ignored;
    if (plan_.options.verbosity > 1 || IsTerminal(Stream::kErr))
      LoadDirectory(*disk_, path, &directory, &ignored);
    TerminalWindow window(*disk_, path, archive, OutputDirOf(plan_, archive), plan_.options,
                          chooser_, directory);
    const RunOutcome outcome = RunExtraction(window, *disk_);
    window.Finish(outcome);
    return ExitStatus(outcome, window.tally());
  }

 private:
  static std::unique_ptr<Disk> Layer(Disk& disk, const ExtractOptions& options) {
    if (options.to_stdout) return std::make_unique<StdoutDisk>(disk);
    if (options.keep_old_files) return std::make_unique<KeepOldFilesDisk>(disk);
    return std::make_unique<ForwardingDisk>(disk);
  }

  const Plan& plan_;
  EntryChooser& chooser_;
  std::unique_ptr<Disk> disk_;
};

// With several archives and -o, the folder that holds their folders.
bool MakeOutputParent(Disk& disk, const Plan& plan) {
  if (plan.output.empty() || plan.archives.size() < 2 || plan.options.to_stdout ||
      disk.OutputDirExists(plan.output))
    return true;
  Error error;
  if (disk.CreateOutputDir(plan.output, &error)) return true;
  Say(FailureLine(error));
  return false;
}

}  // namespace

int Extract(Disk& disk, int argc, char** argv) {
  ParsedArgs args;
  if (int done = ParseCommandLine(argc, argv, kOptions, kExtractHelp, &args); done >= 0)
    return done;
  if (!ChooseNamesCodePage(args, kExtractHelp)) return kExitUsage;
  Plan plan;
  plan.archives = args.operands;
  plan.options.verbosity = args.Count('v');
  plan.options.quiet = args.Has('q');
  plan.options.to_stdout = args.Has('O');
  plan.options.keep_old_files = args.Has('k');
  plan.options.skip_old_files = args.Has(kSkipOldFiles);
  plan.options.keep_going = args.Has(kKeepGoing);
  if (const auto outputs = args.Values('o'); !outputs.empty()) plan.output = outputs.back();
  if (int usage = CheckOperands(plan); usage >= 0) return usage;
  if (plan.options.verbosity > 0 && !plan.options.to_stdout) LineBufferOutput();

  EntryChooser chooser(args.Values('i'), args.Values('x'));
  if (!MakeOutputParent(disk, plan)) return kExitFailure;
  CatchFirstInterrupt();
  Extraction extraction(disk, plan, chooser);
  int status = kExitOk;
  std::vector<std::string> failed;
  for (const std::string& archive : plan.archives) {
    const int archive_status = extraction.Run(archive);
    if (archive_status == kExitFailure) failed.push_back(archive);
    status = Worse(status, archive_status);
    if (status == kExitInterrupted) break;
  }
  if (SayUnmatched(chooser)) status = Worse(status, kExitFailure);
  if (plan.archives.size() > 1 && !failed.empty()) {
    std::string list;
    for (const std::string& archive : failed) list += (list.empty() ? "" : ", ") + archive;
    Say("pbx: " + std::to_string(failed.size()) + " of " + std::to_string(plan.archives.size()) +
        (JapaneseMessages() ? " 個のアーカイブで失敗しました: " : " archives failed: ") + list + "\n");
  }
  return status;
}

}  // namespace pbx::cli
