// pbx check: every problem of an archive, one per line, of one archive or
// several.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "archive/names.h"
#include "archive/paths.h"
#include "archive/pbx_reader.h"
#include "cli/args.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/encoding.h"
#include "cli/messages.h"
#include "cli/patterns.h"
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

// A problem, and the entries it concerns (none for the directory's own).
struct Problem {
  std::string text;
  std::vector<size_t> entries;
};
using Problems = std::vector<Problem>;

int64_t EndOf(const ArchiveEntry& e) { return int64_t{e.Start} + e.Size; }

std::string Label(size_t index, const ArchiveEntry& entry) {
  return EntryLabel(static_cast<int32_t>(index + 1), NameToUtf8(entry.Name, NamesCodePage()));
}

// A problem of entry i: its label, then the words of the message.
Problem EntryProblem(const Directory& dir, size_t i, Msg key, catalog::Args args) {
  args.push_back({"entry", Label(i, dir.entries[i])});
  return {Text(key, args), {i}};
}

// A first data offset inside the header gives no entries at all.
bool CheckFirstDataOffsetInHeader(const Directory& dir, Problems* out) {
  if (dir.first_data_offset >= int64_t{kDirectoryPos}) return false;
  out->push_back(
      {Text(Msg::kFirstOffsetInHeader, {{"offset", std::to_string(dir.first_data_offset)},
                                        {"header_end", std::to_string(kDirectoryPos)}}),
       {}});
  return true;
}

void CheckNegativeSize(const Directory& dir, size_t i, Problems* out) {
  out->push_back(
      EntryProblem(dir, i, Msg::kNegativeSize, {{"size", std::to_string(dir.entries[i].Size)}}));
}

void CheckFirstDataOffset(const Directory& dir, Problems* out) {
  const std::string offset = std::to_string(dir.first_data_offset);
  if (CheckFirstDataOffsetInHeader(dir, out)) {
  } else if (dir.RecordsEnd() > dir.first_data_offset) {
    out->push_back({Text(Msg::kRecordsPastData, {{"count", std::to_string(dir.count())},
                                                 {"end", std::to_string(dir.RecordsEnd())},
                                                 {"offset", offset}}),
                    {}});
  }
}

void CheckLayout(const Directory& dir, Problems* out) {
  CheckFirstDataOffset(dir, out);
  for (size_t i = 0; i < dir.entries.size(); ++i) {
    const ArchiveEntry& e = dir.entries[i];
    if (e.Size < 0) {
      CheckNegativeSize(dir, i, out);
      continue;
    }
    if (e.Size == 0) continue;
    const std::string start = std::to_string(e.Start);
    if (e.Start < 0) {
      out->push_back(EntryProblem(dir, i, Msg::kStartsBeforeFile, {{"start", start}}));
    } else if (e.Start < dir.RecordsEnd()) {
      out->push_back(EntryProblem(dir, i, Msg::kStartsInDirectory, {{"start", start}}));
    }
    if (e.Start >= 0 && ExtentOf(e, dir.file_size).missing > 0) {
      out->push_back(EntryProblem(
          dir, i, Msg::kEndsPastFile,
          {{"end", std::to_string(EndOf(e))}, {"size", std::to_string(dir.file_size)}}));
    }
  }
}

// Each entry is compared with the one reaching furthest among those that
// start before it, so n entries give at most n - 1 lines.
void CheckOverlaps(const Directory& dir, Problems* out) {
  std::vector<size_t> order;
  for (size_t i = 0; i < dir.entries.size(); ++i) {
    if (dir.entries[i].Size > 0) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return dir.entries[a].Start < dir.entries[b].Start; });
  const ArchiveEntry* reach = nullptr;
  size_t reach_index = 0;
  for (size_t i : order) {
    const ArchiveEntry& e = dir.entries[i];
    if (reach && e.Start < EndOf(*reach)) {
      size_t a = std::min(i, reach_index), b = std::max(i, reach_index);
      Problem overlap = EntryProblem(dir, a, Msg::kOverlaps, {{"other", Label(b, dir.entries[b])}});
      overlap.entries.push_back(b);
      out->push_back(std::move(overlap));
    }
    if (!reach || EndOf(e) > EndOf(*reach)) {
      reach = &e;
      reach_index = i;
    }
  }
}

void CheckNames(const Directory& dir, Problems* out) {
  std::map<std::string, size_t> first_use;
  for (size_t i = 0; i < dir.entries.size(); ++i) {
    const ArchiveEntry& e = dir.entries[i];
    if (e.Name.empty()) {
      out->push_back(EntryProblem(dir, i, Msg::kEmptyName, {}));
    } else if (!IsSafeEntryName(e.Name, kNativePathStyle, NamesCodePage())) {
      out->push_back(EntryProblem(dir, i, Msg::kNotPlainName, {}));
    } else if (!IsNameText(e.Name, NamesCodePage())) {
      out->push_back(EntryProblem(dir, i, Msg::kNameNotText,
                                  {{"file", PrintableName(NameToUtf8(e.Name, NamesCodePage()))}}));
    }
    auto [it, inserted] = first_use.emplace(e.Name, i);
    if (!inserted) {
      Problem twice =
          EntryProblem(dir, i, Msg::kSameNameAsEntry, {{"number", std::to_string(it->second + 1)}});
      twice.entries.insert(twice.entries.begin(), it->second);
      out->push_back(std::move(twice));
    }
  }
}

// Whether a problem concerns the chosen entries (or the whole archive).
bool Concerns(const Problem& problem, const std::vector<bool>& chosen) {
  if (problem.entries.empty()) return true;
  for (size_t i : problem.entries)
    if (chosen[i]) return true;
  return false;
}

// The problems of the chosen entries and of the directory itself.
std::vector<std::string> ProblemsOf(const Directory& dir, EntryChooser& chooser) {
  const std::vector<bool> chosen = Chosen(dir, chooser);
  Problems problems;
  CheckLayout(dir, &problems);
  CheckOverlaps(dir, &problems);
  CheckNames(dir, &problems);
  std::vector<std::string> told;
  for (const Problem& problem : problems)
    if (Concerns(problem, chosen)) told.push_back(problem.text);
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
  Problems problems;
  for (const DamageFinding& finding : FindDirectoryDamage(dir)) {
    if (finding.kind == DamageFinding::kFirstOffsetInHeader)
      CheckFirstDataOffsetInHeader(dir, &problems);
    else
      CheckNegativeSize(dir, finding.entry, &problems);
  }
  std::vector<std::string> lines;
  for (const Problem& problem : problems) lines.push_back(problem.text);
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
