// pbx check: every problem of an archive, one per line.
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

namespace pbx::cli {

const char kCheckHelp[] =
    "Usage: pbx check [-i PATTERN]... [-x PATTERN]... ARCHIVE\n"
    "Reports every problem of ARCHIVE on stdout, one per line: a file that is\n"
    "no archive or ends inside its directory, too many entries, a first data\n"
    "offset below 16 or a directory that runs into the data, entries that\n"
    "start before the file or reach\n"
    "past its end, negative sizes, entries that overlap each other or the\n"
    "directory, names that extraction refuses (empty, \".\", \"..\", or with\n"
    "a \"/\" or \"\\\"), names that are no CP932 text, and names used\n"
    "twice.\n"
    "\n"
    "\n"
    "  -i, --include=PATTERN  only the problems of entries whose names match\n"
    "  -x, --exclude=PATTERN  not those of entries whose names match\n"
    "                       (as for extract; the directory's own problems\n"
    "                       are always told)\n"
    PBX_ENCODING_HELP
    "\n"
    "Exit status: 0 no problem, 1 problems found, the file cannot be read\n"
    "(the reason goes to stderr) or an -i PATTERN matched nothing, 2 usage\n"
    "error.\n";

namespace {

// A problem, and the entries it concerns (none for the directory's own).
struct Problem {
  std::string text;
  std::vector<size_t> entries;
};
using Problems = std::vector<Problem>;

int64_t EndOf(const ArchiveEntry& e) { return int64_t{e.Start} + e.Size; }

// The problems are data, in English whatever the user's language.
std::string EntryLabel(size_t index, const ArchiveEntry& entry) {
  return "entry " + std::to_string(index + 1) + " '" +
         PrintableName(NameToUtf8(entry.Name, NamesCodePage())) + "'";
}

void CheckFirstDataOffset(const Directory& dir, Problems* out) {
  const std::string offset = std::to_string(dir.first_data_offset);
  if (dir.first_data_offset < int64_t{kDirectoryPos}) {
    out->push_back({"directory: the first data offset " + offset +
                        " lies inside the header, which ends at offset " +
                        std::to_string(kDirectoryPos), {}});
  } else if (dir.RecordsEnd() > dir.first_data_offset) {
    out->push_back({"directory: its " + std::to_string(dir.count()) +
                        " records end at offset " + std::to_string(dir.RecordsEnd()) +
                        ", past the first data offset " + offset, {}});
  }
}

void CheckLayout(const Directory& dir, Problems* out) {
  CheckFirstDataOffset(dir, out);
  for (size_t i = 0; i < dir.entries.size(); ++i) {
    const ArchiveEntry& e = dir.entries[i];
    std::string label = EntryLabel(i, e);
    if (e.Size < 0) {
      out->push_back({label + ": negative size " + std::to_string(e.Size), {i}});
      continue;
    }
    if (e.Size == 0) continue;
    if (e.Start < 0) {
      out->push_back({label + ": starts before the file, at offset " + std::to_string(e.Start), {i}});
    } else if (e.Start < dir.RecordsEnd()) {
      out->push_back({label + ": starts at offset " + std::to_string(e.Start) +
                          ", inside the header or directory", {i}});
    }
    if (e.Start >= 0 && ExtentOf(e, dir.file_size).missing > 0) {
      out->push_back({label + ": ends at offset " + std::to_string(EndOf(e)) +
                          ", past the end of the file (" + std::to_string(dir.file_size) +
                          " bytes)", {i}});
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
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return dir.entries[a].Start < dir.entries[b].Start;
  });
  const ArchiveEntry* reach = nullptr;
  size_t reach_index = 0;
  for (size_t i : order) {
    const ArchiveEntry& e = dir.entries[i];
    if (reach && e.Start < EndOf(*reach)) {
      size_t a = std::min(i, reach_index), b = std::max(i, reach_index);
      out->push_back({EntryLabel(a, dir.entries[a]) + ": overlaps " + EntryLabel(b, dir.entries[b]),
                      {a, b}});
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
    std::string label = EntryLabel(i, e);
    if (e.Name.empty()) {
      out->push_back({label + ": empty name, extraction stops here", {i}});
    } else if (!IsSafeEntryName(e.Name, kNativePathStyle, NamesCodePage())) {
      out->push_back({label + ": name is not a plain file name, extraction stops here", {i}});
    } else if (!IsNameText(e.Name, NamesCodePage())) {
      out->push_back({label + ": name is no " + CodePageName(NamesCodePage()) +
                          " text; its file is named '" +
                          PrintableName(NameToUtf8(e.Name, NamesCodePage())) + "'", {i}});
    }
    auto [it, inserted] = first_use.emplace(e.Name, i);
    if (!inserted) {
      out->push_back({label + ": same name as entry " + std::to_string(it->second + 1) +
                          ", which it overwrites", {it->second, i}});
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

}  // namespace

int Check(Disk& disk, int argc, char** argv) {
  ParsedArgs args;
  std::vector<OptionSpec> options = kChooseOptions;
  options.push_back(kEncodingSpec);
  if (int done = ParseCommandLine(argc, argv, options, kCheckHelp, &args); done >= 0) return done;
  if (!ChooseNamesCodePage(args, kCheckHelp)) return kExitUsage;
  if (args.operands.size() != 1) return UsageError(kCheckHelp, "check takes one ARCHIVE");
  Directory dir;
  Error error;
  if (!LoadDirectory(disk, args.operands[0], &dir, &error)) {
    // A file that is no archive is the archive's problem; one that cannot
    // be opened or read is a failure.
    const bool problem = error.operation == Operation::kRead && error.cause != Cause::kSystem;
    if (problem) Write(Stream::kOut, args.operands[0] + ": " + error.Reason() + "\n");
    else Say(FailureLine(error));
    return kExitFailure;
  }
  EntryChooser chooser(args.Values('i'), args.Values('x'));
  const std::vector<bool> chosen = Chosen(dir, chooser);
  Problems problems;
  CheckLayout(dir, &problems);
  CheckOverlaps(dir, &problems);
  CheckNames(dir, &problems);
  bool found = false;
  for (const Problem& problem : problems) {
    if (!Concerns(problem, chosen)) continue;
    Write(Stream::kOut, problem.text + "\n");
    found = true;
  }
  const bool unmatched = SayUnmatched(chooser);
  return found || unmatched ? kExitFailure : kExitOk;
}

}  // namespace pbx::cli
