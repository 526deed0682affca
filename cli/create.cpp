// pbx create: writes a PBX archive from files, through the library's
// archive writer; this file only reads the arguments and prints.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "archive/disk.h"
#include "archive/paths.h"
#include "archive/pbx_format.h"
#include "archive/pbx_writer.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/interrupt.h"

namespace pbx::cli {

const char kCreateHelp[] =
    "Usage: pbx create [--files-from=LIST] ARCHIVE [FILE...]\n"
    "Writes a PBX archive holding the FILEs, in the order given. Each entry\n"
    "is named after its file's last path component, encoded as CP932; a name\n"
    "that does not encode, needs more than 12 bytes or is used twice is\n"
    "refused, and so are more than 8191 files and archives over 2 GiB.\n"
    "The archive is written beside ARCHIVE under a temporary name and renamed\n"
    "to ARCHIVE only when complete; on any error or Ctrl-C it is removed.\n"
    "\n"
    "  --files-from=LIST   also take the FILEs named in LIST, one per line\n"
    "                      (UTF-8; \"-\" reads standard input), after those\n"
    "                      given as arguments\n"
    "\n"
    "Exit status: 0 written, 1 refused or failed, 2 usage error,\n"
    "130 interrupted.\n";

namespace {

constexpr char kFilesFrom[] = "--files-from=";

std::string ProblemText(EntryProblem problem, const std::string& path) {
  const std::string base = "'" + LastComponent(path) + "'";
  switch (problem) {
    case EntryProblem::kNone:
      return "";
    case EntryProblem::kCannotRead:
      return "cannot be read: missing, not a regular file, or no access";
    case EntryProblem::kNotCp932:
      return "the name " + base + " has characters CP932 lacks";
    case EntryProblem::kNameTooLong:
      return "the name " + base + " takes more than 12 bytes in CP932";
    case EntryProblem::kNameUnsafe:
      return "the name " + base + " cannot be extracted";
  }
  return "";
}

// Every file is planned; every refusal is printed.
bool PlanEntries(const std::vector<std::string>& paths, std::vector<NewEntry>* entries) {
  bool ok = true;
  std::map<std::string, std::string> used;  // name -> first path
  for (const std::string& path : paths) {
    NewEntry entry;
    std::string error = ProblemText(PlanEntry(NativeDisk(), path, &entry), path);
    if (error.empty()) {
      auto [it, inserted] = used.emplace(entry.name, path);
      if (!inserted) error = "same name as " + it->second;
    }
    if (!error.empty()) {
      Printf(Stream::kErr, "pbx create: %s: %s\n", path.c_str(), error.c_str());
      ok = false;
    }
    entries->push_back(entry);
  }
  return ok;
}

std::string WriteErrorText(const WriteResult& r) {
  switch (r.status) {
    case WriteResult::kOk:
      return "";
    case WriteResult::kTooLarge:
      return "the files hold more than 2 GiB";
    case WriteResult::kCannotCreate:
      return "cannot create a file beside " + r.path;
    case WriteResult::kCannotRead:
      return r.path + ": reading failed";
    case WriteResult::kSourceChanged:
      return r.path + ": changed while being read";
    case WriteResult::kCannotWrite:
      return "writing the archive failed";
    case WriteResult::kCannotReplace:
      return "cannot put the new archive in place of " + r.path;
    case WriteResult::kInterrupted:
      return "interrupted";
  }
  return "";
}

// The lines of LIST (a file, or "-" for standard input); false when it
// cannot be read.
bool ReadList(const std::string& list, std::vector<std::string>* paths) {
  std::ifstream file;
  if (list != "-") {
    file.open(std::filesystem::path(std::u8string(list.begin(), list.end())),
              std::ios::binary);
    if (!file) return false;
  }
  std::istream& in = list == "-" ? std::cin : file;
  bool first = true;
  for (std::string line; std::getline(in, line); first = false) {
    // Windows editors may begin the text with a byte order mark and end
    // lines with a carriage return.
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths->push_back(line);
  }
  return !in.bad();
}

}  // namespace

int Create(int argc, char** argv) {
  std::vector<std::string> lists;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(kFilesFrom, 0) == 0) lists.push_back(arg.substr(sizeof kFilesFrom - 1));
    else rest.push_back(argv[i]);
  }
  Args args = ParseArgs(static_cast<int>(rest.size()), rest.data(), {});
  if (args.help) {
    Write(Stream::kOut, kCreateHelp);
    return kExitOk;
  }
  if (!args.error.empty()) return UsageError(kCreateHelp, args.error);
  if (args.positional.empty() || (args.positional.size() < 2 && lists.empty()))
    return UsageError(kCreateHelp, "create takes ARCHIVE and at least one FILE");
  std::vector<std::string> files(args.positional.begin() + 1, args.positional.end());
  for (const std::string& list : lists) {
    if (!ReadList(list, &files)) {
      Printf(Stream::kErr, "pbx create: cannot read the list %s\n", list.c_str());
      return kExitFailure;
    }
  }
  if (files.size() > static_cast<size_t>(kMaxEntries)) {
    Printf(Stream::kErr, "pbx create: %zu files given, at most %d fit\n", files.size(),
           kMaxEntries);
    return kExitFailure;
  }
  std::vector<NewEntry> entries;
  if (!PlanEntries(files, &entries)) return kExitFailure;

  CatchInterrupts();
  const WriteResult result =
      WriteArchive(NativeDisk(), args.positional[0], entries, Interrupted);
  if (result.status == WriteResult::kOk) return kExitOk;
  if (result.status == WriteResult::kInterrupted || Interrupted()) return kExitInterrupted;
  Printf(Stream::kErr, "pbx create: %s\n", WriteErrorText(result).c_str());
  return kExitFailure;
}

}  // namespace pbx::cli
