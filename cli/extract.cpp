// pbx extract: each archive unpacked by the extraction engine into its
// folder, with the terminal telling the engine's events.
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive/extract/extraction.h"
#include "archive/names/name_key.h"
#include "archive/extract/paths.h"
#include "archive/format/pbx_reader.h"
#include "cli/args.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/encoding.h"
#include "cli/extract_status.h"
#include "cli/max_fill_option.h"
#include "cli/interrupt.h"
#include "cli/messages.h"
#include "cli/output_disks.h"
#include "cli/entry_choice.h"
#include "cli/operand_archive.h"

namespace pbx::cli {

const char kExtractHelp[] =
    "Usage: pbx extract [OPTION...] ARCHIVE...\n"
    "Unpacks the entries of each ARCHIVE into files of their names, in\n"
    "directory order: by default into the archive's path without its\n"
    "extension (created when missing; its parent must exist). Names are\n"
    "decoded from CP932 (or as --encoding says) to UTF-8. ARCHIVE \"-\" is\n"
    "standard input (given once), and a named pipe is read as it is. One\n"
    "archive that fails does not stop the others.\n"
    "\n"
    "  -o, --output=DIR       with one ARCHIVE: unpack into DIR; with several:\n"
    "                         each into DIR/NAME, NAME the archive's file name\n"
    "                         without its extension\n"
    "  -i, --include=PATTERN  only the entries whose names match PATTERN\n"
    "  -x, --exclude=PATTERN  not the entries whose names match PATTERN\n"
    "                         (both repeatable; shell wildcards * ? [...],\n"
    "                         \\ before one for the character itself, as in\n"
    "                         tar; case-insensitive on Windows; an -i PATTERN\n"
    "                         that matches no entry is a failure)\n"
    "  -O, --to-stdout        the chosen entries' bytes to standard output, one\n"
    "                         after the other; nothing is written on the disk\n"
    "  -k, --keep-old-files   leave existing files alone: each is a failure of\n"
    "                         its entry, and the other entries are written\n"
    "      --skip-old-files   leave existing files alone quietly, counted in\n"
    "                         the summary\n"
    "      --keep-going       after an entry that cannot be written, go on with\n"
    "                         the next (the exit status still says it failed)\n" PBX_MAX_FILL_HELP
    "  -j, --jobs=N           write up to N files at once (default: one per\n"
    "                         processor; 1: one after the other); the entries\n"
    "                         are listed, replaced by later ones of their name\n"
    "                         and stopped in directory order all the same\n"
    "  -v, --verbose          list each entry's name as its turn comes (on\n"
    "                         stderr with -O), say so when a folder is made,\n"
    "                         and end with a summary; -vv also lists number and\n"
    "                         size\n"
    "  -q, --quiet            print failures only\n" PBX_ENCODING_HELP
    "\n"
    "By default an existing file of an entry's name is replaced: removed, and\n"
    "a new file made in its place, as tar does, never rewritten in place; a\n"
    "file the user may not write is refused. So two runs into one folder at\n"
    "once leave each file whole, as one archive or the other has it, and both\n"
    "finish (on Windows a run waits for a file that the other is writing); a\n"
    "run that fails on an entry removes its own incomplete file, never one\n"
    "that another run has put under that name since. In a folder that does not\n"
    "tell case apart, an entry that replaces the file of an earlier entry of\n"
    "another spelling is warned of. A failure is told in one line: the\n"
    "archive, or the entry's output path, number and name, and the reason. An\n"
    "entry that reaches past the end of the archive, or starts before it, is\n"
    "written with 0xFF for the bytes the archive lacks, as the window program\n"
    "writes it, up to --max-fill, and pbx warns about it (the first ten such\n"
    "entries one by one, the rest in one line). Archives that would unpack\n"
    "into one folder, and without -o an archive with no extension to take off\n"
    "for its folder, are usage errors. On a terminal stderr shows a progress\n"
    "bar, fitted to the terminal's width (not with -O to that terminal, where\n"
    "it would cover the entries' bytes).\n"
    "\n"
    "Ctrl-C, SIGTERM and SIGHUP (what timeout, systemd and a closed terminal\n"
    "send; on Windows also Ctrl-Break and closing the console window) start\n"
    "no further entry: those being written are completed, and pbx says the\n"
    "last entry of the unbroken run from the first; a second one ends pbx at\n"
    "once, as the signal does, after removing the files of the entries being\n"
    "written. A standard output that fails (-v or -O into a pipe whose\n"
    "reader has gone, a full disk) stops the run the same way.\n"
    "\n"
    "Exit status (the worst over all archives):\n"
    "  0    every chosen entry was written\n"
    "  1    a failure: an archive, a folder or an entry (the messages say\n"
    "       which), or an -i PATTERN that matched nothing\n"
    "  2    usage error\n"
    "  3    every chosen entry was written, but some with bytes the archive\n"
    "       lacks, or the archive's directory is damaged (pbx check tells\n"
    "       how)\n"
    "  129, 130, 143\n"
    "       stopped by SIGHUP, Ctrl-C or SIGTERM (128 + the signal's number; on\n"
    "       Windows 130 for every stop); the entries up to the one pbx names\n"
    "       are complete, and no other file was begun\n"
    "  141  stopped because standard output was closed (a pipe whose reader\n"
    "       ended), with the files as after Ctrl-C\n"
    "\n"
    "Messages are English, or Japanese where LANGUAGE, LC_ALL, LC_MESSAGES\n"
    "or LANG (the first one set) starts with \"ja\" (on Windows, without any\n"
    "of them, where the user interface is Japanese).\n";

namespace {

enum : int { kSkipOldFiles = 256, kKeepGoing };

const std::vector<OptionSpec> kOptions = {
    {"output", 'o', true},
    {"include", 'i', true},
    {"exclude", 'x', true},
    {"to-stdout", 'O', false},
    {"keep-old-files", 'k', false},
    {"skip-old-files", kSkipOldFiles, false},
    {"keep-going", kKeepGoing, false},
    {"verbose", 'v', false},
    {"quiet", 'q', false},
    kMaxFillSpec,
    {"jobs", 'j', true},
    kEncodingSpec,
};

// The most threads -j takes: far more than creating files can use, few
// enough that their stacks and buffers stay small.
constexpr int kMaxJobs = 64;

// The worse of two exit statuses: a stop (Ctrl-C, a signal, a closed
// pipe) ends all, a failure outweighs missing data, which outweighs success.
int Worse(int a, int b) {
  auto rank = [](int status) {
    return IsStopStatus(status)         ? 3
           : status == kExitFailure     ? 2
           : status == kExitDataMissing ? 1
                                        : 0;
  };
  return rank(b) > rank(a) ? b : a;
}

// damaged: the directory is one that check finds damaged, so that the
// files are not what the archive was meant to hold.
int ExitStatus(ExtractionOutcome outcome, const ExtractionTally& tally, bool damaged) {
  switch (outcome) {
    case ExtractionOutcome::kCompleted:
      if (tally.failed > 0) return kExitFailure;
      return tally.filled > 0 || damaged ? kExitDataMissing : kExitOk;
    case ExtractionOutcome::kStopped: return StopStatus();
    default: return kExitFailure;
  }
}

struct Plan {
  ExtractOptions options;
  int jobs = 1;
  std::string output;  // -o, or empty
  std::vector<std::string> archives;
};

// -j's N: a whole number from 1 to kMaxJobs.
std::optional<int> ParseJobs(const std::string& text) {
  if (text.empty() || text.size() > 3 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const int jobs = std::stoi(text);
  if (jobs < 1 || jobs > kMaxJobs) return std::nullopt;
  return jobs;
}

// One thread per processor: creating and closing files is the system's
// work, and each processor can do its share of it.
int DefaultJobs() {
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxJobs);
}

// Where an archive's entries go.
std::string OutputDirOf(const Plan& plan, const std::string& archive) {
  if (plan.output.empty()) return DefaultOutputDir(archive);
  if (plan.archives.size() == 1) return plan.output;
  const std::string name = archive == "-" ? "stdin" : DefaultOutputDir(LastComponent(archive));
  return *EntryOutputPath(plan.output, name);
}

// A folder as the file system tells it from others: its path with "." and
// ".." parts resolved, and on Windows compared as Windows compares names.
std::string FolderKey(const std::string& folder) {
  const std::filesystem::path path(std::u8string(folder.begin(), folder.end()));
  const std::u8string normal = path.lexically_normal().u8string();
  std::string key(normal.begin(), normal.end());
#ifdef _WIN32
  return SameNameKey(key);
#else
  return key;
#endif
}

// The first two archives of the batch that would unpack into one folder,
// the second one's files over the first's.
std::optional<std::pair<std::string, std::string>> SharedOutputDir(const Plan& plan) {
  std::map<std::string, std::string> taken;  // folder key, archive
  for (const std::string& archive : plan.archives) {
    const auto [it, fresh] = taken.emplace(FolderKey(OutputDirOf(plan, archive)), archive);
    if (!fresh) return std::make_pair(it->second, archive);
  }
  return std::nullopt;
}

// A folder, or nothing at all.
bool IsFolderOrMissing(Disk& disk, const std::string& path) {
  return !disk.Exists(path) || disk.IsFolder(path);
}

// An archive whose folder would be named after it, but whose name gives
// none: no extension to take off ("game"), or nothing before it (".pbx").
// One that cannot be opened anyway is better told so when it is tried.
bool HasNoFolderName(const Plan& plan, const std::string& archive) {
  if (archive == "-" || (!plan.output.empty() && plan.archives.size() == 1)) return false;
  const std::string name = LastComponent(archive);
  const std::string folder = DefaultOutputDir(name);
  return folder == name || LastComponent(folder).empty();
}

// The old form "extract ARCHIVE OUTDIR" is gone: without -o, a later
// operand that is a folder, or nothing at all, is taken for one.
int CheckOperands(Disk& disk, const Plan& plan) {
  if (plan.archives.empty())
    return UsageError(kExtractHelp, Text(Msg::kNeedsArchive, {{"command", "extract"}}));
  for (size_t k = 1; k < plan.archives.size() && plan.output.empty(); ++k) {
    const std::string& operand = plan.archives[k];
    if (operand != "-" && IsFolderOrMissing(disk, operand))
      return UsageError(kExtractHelp, Text(Msg::kOperandIsNoArchive, {{"operand", operand}}));
  }
  if (int usage = RefuseStdinTwice(kExtractHelp, plan.archives); usage >= 0) return usage;
  const bool from_stdin = std::count(plan.archives.begin(), plan.archives.end(), "-") > 0;
  if (from_stdin && plan.output.empty() && !plan.options.to_stdout)
    return UsageError(kExtractHelp, Text(Msg::kStdinHasNoName));
  if (plan.options.to_stdout) return -1;
  for (const std::string& archive : plan.archives) {
    if (HasNoFolderName(plan, archive) && !IsFolderOrMissing(disk, archive))
      return UsageError(kExtractHelp, Text(Msg::kNoExtension, {{"archive", archive}}));
  }
  if (const auto clash = SharedOutputDir(plan))
    return UsageError(kExtractHelp,
                      Text(Msg::kSharedFolder, {{"first", clash->first},
                                                {"second", clash->second},
                                                {"folder", OutputDirOf(plan, clash->first)}}));
  return -1;
}

ExistingFiles ExistingFilesOf(const ExtractOptions& options) {
  // Bytes that went out on stdout replace nothing.
  if (options.to_stdout) return ExistingFiles::kReplace;
  if (options.keep_old_files) return ExistingFiles::kKeep;
  if (options.skip_old_files) return ExistingFiles::kSkip;
  return ExistingFiles::kReplace;
}

// The archives of one command line, one after the other.
class Batch {
 public:
  Batch(Disk& disk, const Plan& plan, EntryChooser& chooser)
      : plan_(plan),
        chooser_(chooser),
        stdout_disk_(disk),
        disk_(plan.options.to_stdout ? stdout_disk_ : disk) {}

  // One archive, start to end; its exit status.
  int Run(const std::string& archive) {
    OperandArchive input;
    Error error;
    if (!input.Open(archive, &error)) {
      all_read_ = false;
      Say(FailureLine(error));
      return error.cause == Cause::kInterrupted ? InterruptStatus() : kExitFailure;
    }
    const std::string& path = input.path();
    ExtractStatus status(path, archive, plan_.archives.size() > 1, plan_.options);
    pbx::Extraction run(disk_, Settings(OutputDirOf(plan_, archive)), status);
    run.RunToEnd(path);
    all_read_ = all_read_ && status.read_directory();
    return ExitStatus(run.outcome(), run.tally(), status.damaged());
  }

  // Every archive so far was read as far as its directory: only then can
  // a pattern be said to match no entry.
  bool all_read() const { return all_read_; }

 private:
  ExtractionSettings Settings(std::string output_dir) {
    ExtractionSettings settings;
    settings.code_page = NamesCodePage();
    settings.output_dir = [dir = std::move(output_dir)] { return dir; };
    settings.chooses = [this](int32_t, const std::string& name) { return chooser_.Chooses(name); };
    settings.existing = ExistingFilesOf(plan_.options);
    settings.keep_going = plan_.options.keep_going;
    settings.max_fill = plan_.options.max_fill;
    // A closed standard output stops the run as a signal does: the names
    // or bytes it would take have nowhere to go.
    settings.stop_requested = [] { return StopRequested(); };
    // Standard output takes the entries one after the other.
    settings.jobs = plan_.options.to_stdout ? 1 : plan_.jobs;
    settings.hold_output_folder = true;
    return settings;
  }

  const Plan& plan_;
  EntryChooser& chooser_;
  StdoutDisk stdout_disk_;
  Disk& disk_;
  bool all_read_ = true;
};

// Tells each -i pattern that matched no entry of any archive; true when
// there was one.
bool SayUnmatchedIn(const EntryChooser& chooser, size_t archives) {
  if (archives < 2) return SayUnmatched(chooser);
  const std::vector<std::string> unmatched = chooser.Unmatched();
  for (const std::string& pattern : unmatched)
    Say(NoteLine(pattern, Msg::kUnmatchedInArchives, {{"number", std::to_string(archives)}}));
  return !unmatched.empty();
}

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
  if (const auto outputs = args.Values('o'); !outputs.empty()) {
    if (outputs.back().empty()) return UsageError(kExtractHelp, Text(Msg::kEmptyOutput));
    plan.output = outputs.back();
  }
  if (!ChooseFillBound(args, kExtractHelp, &plan.options.max_fill)) return kExitUsage;
  plan.jobs = DefaultJobs();
  if (const auto jobs = args.Values('j'); !jobs.empty()) {
    const std::optional<int> n = ParseJobs(jobs.back());
    if (!n)
      return UsageError(kExtractHelp, Text(Msg::kBadJobs, {{"max", std::to_string(kMaxJobs)},
                                                           {"value", jobs.back()}}));
    plan.jobs = *n;
  }
  if (int usage = CheckOperands(disk, plan); usage >= 0) return usage;
  if (plan.options.verbosity > 0 && !plan.options.to_stdout) LineBufferOutput();

  EntryChooser chooser(args.Values('i'), args.Values('x'));
  if (!MakeOutputParent(disk, plan)) return kExitFailure;
  CatchFirstInterrupt();
  Batch batch(disk, plan, chooser);
  int status = kExitOk;
  std::vector<std::string> failed;
  for (const std::string& archive : plan.archives) {
    const int archive_status = batch.Run(archive);
    if (archive_status == kExitFailure) failed.push_back(archive);
    status = Worse(status, archive_status);
    if (IsStopStatus(status) || StopRequested()) break;
  }
  if (batch.all_read() && SayUnmatchedIn(chooser, plan.archives.size()))
    status = Worse(status, kExitFailure);
  if (plan.archives.size() > 1 && !failed.empty()) {
    std::string list;
    for (const std::string& archive : failed) list += (list.empty() ? "" : ", ") + archive;
    Say("pbx: " +
        Text(Msg::kArchivesFailed, {{"failed", std::to_string(failed.size())},
                                    {"total", std::to_string(plan.archives.size())},
                                    {"list", list}}) +
        "\n");
  }
  return status;
}

}  // namespace pbx::cli
