// pbx check: every problem of an archive, one per line, of one archive or
// several.
#include <cstdio>
#include <string>
#include <vector>

#include "archive/format/directory_findings.h"
#include "archive/names/names.h"
#include "archive/format/pbx_reader.h"
#include "catalog/findings.h"
#include "cli/args.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/encoding.h"
#include "cli/messages.h"
#include "cli/entry_choice.h"
#include "cli/stdin_archive.h"

namespace pbx::cli {

const char kCheckHelp[] =
    "Usage: pbx check [-q] [-i PATTERN]... [-x PATTERN]... ARCHIVE...\n"
    "Reports every problem of each ARCHIVE (\"-\" is standard input, once; a\n"
    "named pipe is read as it is) on stdout, one per line: a file that is no\n"
    "archive or ends inside its directory, too many entries, a first data\n"
    "offset below 16 or a directory that runs into the data, entries that\n"
    "start before the file or reach past its end, negative sizes, entries\n"
    "that overlap each other or the directory, names that extraction refuses\n"
    "(empty, \".\", \"..\", or with a \"/\" or \"\\\"), names that are no CP932\n"
    "text, and names used twice. An ARCHIVE without problems is told in one\n"
    "line, \"ARCHIVE: no problem found\". With several archives, each line\n"
    "begins with its archive's name and each archive ends with a verdict,\n"
    "\"ARCHIVE: no problem found\" or \"ARCHIVE: N problems found\".\n"
    "\n"
    "  -q, --quiet            say nothing of an ARCHIVE without problems\n"
    "  -i, --include=PATTERN  only the problems of entries whose names match\n"
    "  -x, --exclude=PATTERN  not those of entries whose names match\n"
    "                         (as for extract; the directory's own problems\n"
    "                         are always told)\n" PBX_ENCODING_HELP
    "\n"
    "Exit status:\n"
    "  0    no problem found\n"
    "  1    problems found in some ARCHIVE, a file cannot be read (the reason\n"
    "       goes to stderr), or an -i PATTERN matched nothing\n"
    "  2    usage error\n";

namespace {

// A finding in check's words.
std::string Told(const DirectoryFinding& finding, const Directory& dir) {
  const auto shown_name = [&dir](size_t i) {
    return PrintableName(NameToUtf8(dir.entries[i].Name, NamesCodePage()));
  };
  const auto [key, args] = catalog::FindingMessage(finding, dir, MessageLanguage(), shown_name);
  return Text(key, args);
}

// The problems of the chosen entries and of the directory itself.
std::vector<std::string> ProblemsOf(const Directory& dir, EntryChooser& chooser) {
  const std::vector<bool> chosen = Chosen(dir, chooser);
  std::vector<std::string> told;
  for (const DirectoryFinding& finding : CheckDirectory(dir, NamesCodePage()))
    if (finding.Concerns(chosen)) told.push_back(Told(finding, dir));
  return told;
}

std::string Verdict(size_t problems) {
  const std::string number = std::to_string(problems);
  if (problems == 0) return Text(Msg::kNoProblem);
  return Text(problems == 1 ? Msg::kOneProblem : Msg::kProblems, {{"number", number}});
}

// How check tells what it found.
struct Telling {
  bool several = false;  // archives: each line names its archive
  bool quiet = false;    // -q: nothing of an archive without problems
};

// What checking an archive came to.
enum class Finding { kSound, kProblems, kUnread };

// Checks one archive: its problems on stdout, each after prefix, then its
// verdict, with several archives or when it is sound. A file that is no
// archive is the archive's problem; one that cannot be opened or read is a
// failure.
Finding CheckArchive(Disk& disk, const std::string& archive, const Telling& telling,
                     EntryChooser& chooser) {
  const std::string name = PrintableName(archive) + ": ";
  const std::string prefix = telling.several ? name : "";
  Directory dir;
  Error error;
  if (!LoadOperandDirectory(disk, archive, &dir, &error)) {
    if (IsArchiveFault(error))
      Write(Stream::kOut, name + FailureWords(error) + "\n");
    else
      Say(FailureLine(error));
    return Finding::kUnread;
  }
  const std::vector<std::string> problems = ProblemsOf(dir, chooser);
  for (const std::string& problem : problems) Write(Stream::kOut, prefix + problem + "\n");
  if ((telling.several && !problems.empty()) || (problems.empty() && !telling.quiet))
    Write(Stream::kOut, name + Verdict(problems.size()) + "\n");
  return problems.empty() ? Finding::kSound : Finding::kProblems;
}

}  // namespace

std::vector<std::string> DirectoryDamage(const Directory& dir) {
  std::vector<std::string> lines;
  for (const DirectoryFinding& finding : FindDirectoryDamage(dir))
    lines.push_back(Told(finding, dir));
  return lines;
}

std::string DamageWarning(const std::vector<std::string>& damage, const std::string& shown) {
  if (damage.empty()) return "";
  std::string text = Text(Msg::kDamagedDirectory, {{"finding", damage.front()}});
  if (damage.size() > 1)
    text += Text(Msg::kMoreProblems,
                 {{"number", std::to_string(damage.size())}, {"command", "pbx check"}});
  return "pbx: " + PrintableName(shown) + ": " + text + "\n";
}

int Check(Disk& disk, int argc, char** argv) {
  ParsedArgs args;
  std::vector<OptionSpec> options = kChooseOptions;
  options.push_back({"quiet", 'q', false});
  options.push_back(kEncodingSpec);
  if (int done = ParseCommandLine(argc, argv, options, kCheckHelp, &args); done >= 0) return done;
  if (!ChooseNamesCodePage(args, kCheckHelp)) return kExitUsage;
  if (args.operands.empty())
    return UsageError(kCheckHelp, Text(Msg::kNeedsArchive, {{"command", "check"}}));
  if (int usage = RefuseStdinTwice(kCheckHelp, args.operands); usage >= 0) return usage;
  EntryChooser chooser(args.Values('i'), args.Values('x'));
  const Telling telling = {args.operands.size() > 1, args.Has('q')};
  bool clean = true, all_read = true;
  for (const std::string& archive : args.operands) {
    const Finding finding = CheckArchive(disk, archive, telling, chooser);
    clean = clean && finding == Finding::kSound;
    all_read = all_read && finding != Finding::kUnread;
  }
  // A pattern may match in an archive that could not be read.
  const bool unmatched = all_read && SayUnmatched(chooser);
  return clean && !unmatched ? kExitOk : kExitFailure;
}

}  // namespace pbx::cli
