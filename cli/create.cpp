// pbx create: writes a PBX archive from files, through the library's
// archive writer; this file only reads the arguments and prints.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "archive/io/disk.h"
#include "archive/extract/paths.h"
#include "archive/format/pbx_format.h"
#include "archive/format/pbx_writer.h"
#include "cli/args.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/encoding.h"
#include "cli/interrupt.h"
#include "cli/messages.h"
#include "cli/output_disks.h"

namespace pbx::cli {

// ParseCommandLine prints this text for -h and --help, and UsageError prints it after a usage
// error.
const char kCreateHelp[] =
    "Usage: pbx create [--files-from=LIST] ARCHIVE [FILE...]\n"
    "Writes a PBX archive holding the FILEs, in the order given. Each entry\n"
    "is named after its file's last path component, encoded as CP932 (or as\n"
    "--encoding says); a name that does not encode, needs more than\n"
    "{name_bytes} bytes or is used twice is refused, and so are more than\n"
    "{max_entries} files and archives over 2 GiB. ARCHIVE \"-\" writes the\n"
    "archive to standard output, as tar -cf - does.\n"
    "\n" PBX_NEW_ARCHIVE_HELP
    "\n"
    "      --files-from=LIST  also take the FILEs named in LIST, one per line\n"
    "                         (UTF-8; \"-\" reads standard input), after those\n"
    "                         given as arguments\n" PBX_ENCODING_HELP
    "\n"
    "Exit status:\n"
    "  0    written\n"
    "  1    refused or failed (an existing ARCHIVE that may not be written, a\n"
    "       full disk); ARCHIVE is left as it was, and pbx says so\n"
    "  2    usage error\n"
    "  129, 130, 143\n"
    "       stopped by SIGHUP, Ctrl-C or SIGTERM (128 + the signal's number;\n"
    "       on Windows 130 for every stop); ARCHIVE is left as it was, and pbx\n"
    "       says so\n";

namespace {

// The lines of LIST (a file, or "-" for standard input); false when it
// cannot be read.
bool ReadList(const std::string& list, std::vector<std::string>* paths) {
  // For "-" this stream is never opened, and in refers to std::cin instead.
  std::ifstream file;
  if (list != "-") {
    // Built from a u8string so the UTF-8 bytes of the name are read as UTF-8, also where the
    // narrow encoding is not UTF-8.
    file.open(std::filesystem::path(std::u8string(list.begin(), list.end())), std::ios::binary);
    if (!file) return false;
  }
  std::istream& in = list == "-" ? std::cin : file;
  bool first = true;
  // first becomes false after the first line, so only the text's first line loses a byte order
  // mark.
  for (std::string line; std::getline(in, line); first = false) {
    // Windows editors may begin the text with a byte order mark and end
    // lines with a carriage return.
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines add no file, but a line of spaces is kept as a path.
    if (!line.empty()) paths->push_back(line);
  }
  // End of input sets eof and fail but not bad, so a normal end succeeds. Lines read before a read
  // error stay in paths.
  return !in.bad();
}

}  // namespace

// Only a create refused by the system gets its own line; every other failure goes through
// FailureLine.
std::string WriteFailureLine(const Error& error) {
  // The folder refused the new file, not the archive beside it.
  if (error.operation == Operation::kCreate && error.cause == Cause::kSystem)
    return "pbx: " + PrintableName(error.path) + ": " + Text(Msg::kCannotCreateNewArchive) + ": " +
           SystemErrorText(error.code, MessageLanguage()) + "\n";
  return FailureLine(error);
}

// Lists are read in order and append after the files already there. The first list that cannot be
// read stops the loop, leaving earlier lists' files appended.
bool AddListedFiles(const std::vector<std::string>& lists, std::vector<std::string>* files) {
  for (const std::string& list : lists) {
    if (!ReadList(list, files)) {
      Say(NoteLine(list, Msg::kCannotReadList));
      return false;
    }
  }
  return true;
}

void SayPlanRefusals(const std::vector<std::string>& paths,
                     const std::vector<PlanRefusal>& refusals) {
  // A refusal with an error is a failure to read a file. One without is a name clash, where file
  // and same_name_as index into paths.
  for (const PlanRefusal& refusal : refusals) {
    if (refusal.error)
      Say(FailureLine(refusal.error));
    else
      Say(NoteLine(paths[refusal.file], Msg::kSameNameAs,
                   {{"other", PrintableName(paths[refusal.same_name_as])}}));
  }
}

int Create(Disk& disk, int argc, char** argv) {
  // Above 255, so --files-from has no short letter.
  constexpr int kFilesFrom = 256;
  ParsedArgs args;
  if (int done = ParseCommandLine(argc, argv, {{"files-from", kFilesFrom, true}, kEncodingSpec},
                                  kCreateHelp, &args);
      done >= 0)
    return done;
  if (!ChooseNamesCodePage(args, kCreateHelp)) return kExitUsage;
  const std::vector<std::string> lists = args.Values(kFilesFrom);
  // ARCHIVE needs at least one FILE or a --files-from list: "pbx create a.pbx" is a usage error,
  // but "pbx create a.pbx --files-from=l" is not.
  if (args.operands.empty() || (args.operands.size() < 2 && lists.empty()))
    return UsageError(kCreateHelp, Text(Msg::kNeedsArchiveAndFiles, {{"command", "create"}}));
  // Operands after ARCHIVE come first, then the files from the lists.
  std::vector<std::string> files(args.operands.begin() + 1, args.operands.end());
  if (!AddListedFiles(lists, &files)) return kExitFailure;
  const std::string& archive = args.operands[0];
  // The count is checked before any file is planned.
  if (files.size() > static_cast<size_t>(kMaxEntries)) {
    Say(NoteLine(archive, Msg::kTooManyFiles, {{"number", std::to_string(files.size())}}));
    return kExitFailure;
  }
  std::vector<NewEntry> entries;
  std::vector<PlanRefusal> refusals;
  // On refusal every reason is told and nothing is written.
  if (!PlanEntries(disk, files, NamesCodePage(), &entries, &refusals)) {
    SayPlanRefusals(files, refusals);
    return kExitFailure;
  }

  // Interrupts are caught only now, after planning, just before anything is written.
  CatchFirstInterrupt();
  // to_stdout wraps disk and is used only when ARCHIVE is "-".
  StdoutArchiveDisk to_stdout(disk);
  return WriteNewArchive(archive == "-" ? to_stdout : disk, archive, entries);
}

}  // namespace pbx::cli
