// pbx update: replaces entries of an archive by files of the same names,
// and appends others on request, through the library's archive writer;
// this file only reads the arguments and prints.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "archive/disk.h"
#include "archive/paths.h"
#include "archive/pbx_reader.h"
#include "archive/pbx_writer.h"
#include "cli/args.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/encoding.h"
#include "cli/interrupt.h"
#include "cli/messages.h"

namespace pbx::cli {

const char kUpdateHelp[] =
    "Usage: pbx update [-v] [--add] [-o NEW] [--files-from=LIST] ARCHIVE [FILE...]\n"
    "Replaces each entry of ARCHIVE named like one of the FILEs by that file.\n"
    "A FILE's entry name is its last path component, encoded as CP932 (or as\n"
    "--encoding says), as create names it. Every other entry keeps its bytes\n"
    "and its place; a kept entry with bytes the archive lacks gets them as\n"
    "extract writes them (0xFF), one with a negative size becomes empty. A\n"
    "FILE that no entry is named like is an error, and nothing is written,\n"
    "unless --add is given: then it is appended, in the order given. ARCHIVE\n"
    "is a file, not \"-\".\n"
    "\n" PBX_NEW_ARCHIVE_HELP
    "\n"
    "  -a, --add              append the FILEs that no entry is named like\n"
    "  -o, --output=NEW       write the updated archive to NEW and leave ARCHIVE\n"
    "                         alone\n"
    "  -v, --verbose          list each entry from a FILE on standard output as\n"
    "                         it is written, \"replaced NAME\" or \"added NAME\",\n"
    "                         in the archive's order (an error or Ctrl-C later\n"
    "                         still leaves ARCHIVE as it was)\n"
    "      --files-from=LIST  also take the FILEs named in LIST, one per line\n"
    "                         (UTF-8; \"-\" reads standard input), after those\n"
    "                         given as arguments\n" PBX_ENCODING_HELP
    "\n"
    "Exit status:\n"
    "  0    written\n"
    "  1    refused or failed; ARCHIVE (or NEW) is left as it was\n"
    "  2    usage error\n"
    "  130  interrupted by Ctrl-C; ARCHIVE (or NEW) is left as it was, and pbx\n"
    "       says so\n";

namespace {

// The archive, open, and its directory; nullptr after telling why not.
std::unique_ptr<ArchiveFile> OpenOld(Disk& disk, const std::string& path, Directory* dir) {
  Error error;
  std::unique_ptr<ArchiveFile> archive = disk.OpenArchive(path, &error);
  if (archive && !CheckMagic(*archive)) {
    error =
        archive->Failed() ? archive->error() : OwnError(Operation::kRead, path, Cause::kNotArchive);
    archive.reset();
  } else if (archive && !ReadDirectory(*archive, dir, &error)) {
    archive.reset();
  }
  if (!archive) Say(FailureLine(error));
  return archive;
}

// -v: "replaced NAME" for an entry of the old directory, "added NAME" for
// one after it.
EntryWritten ListChange(const std::vector<NewEntry>& entries, const Directory& dir) {
  return [&entries, &dir](const NewEntry& e) {
    const bool added = &e - entries.data() >= dir.count();
    Write(Stream::kOut, Text(added ? Msg::kAdded : Msg::kReplaced,
                             {{"name", PrintableName(LastComponent(e.source))}}) +
                            "\n");
  };
}

// After Ctrl-C, what the user most wants to know: nothing was lost.
void SayInterrupted(const std::string& target, bool in_place) {
  Say(NoteLine(target, in_place ? Msg::kInterruptedUnchanged : Msg::kInterruptedNothingWritten));
}

}  // namespace

int Update(Disk& disk, int argc, char** argv) {
  constexpr int kFilesFrom = 256;
  ParsedArgs args;
  if (int done = ParseCommandLine(argc, argv,
                                  {{"add", 'a', false},
                                   {"output", 'o', true},
                                   {"verbose", 'v', false},
                                   {"files-from", kFilesFrom, true},
                                   kEncodingSpec},
                                  kUpdateHelp, &args);
      done >= 0)
    return done;
  if (!ChooseNamesCodePage(args, kUpdateHelp)) return kExitUsage;
  const std::vector<std::string> lists = args.Values(kFilesFrom);
  const std::vector<std::string> outputs = args.Values('o');
  if (args.operands.empty() || (args.operands.size() < 2 && lists.empty()))
    return UsageError(kUpdateHelp, Text(Msg::kNeedsArchiveAndFiles, {{"command", "update"}}));
  if (outputs.size() > 1)
    return UsageError(kUpdateHelp, Text(Msg::kOneOutput, {{"command", "update"}}));
  const std::string& archive = args.operands[0];
  if (archive == "-")
    return UsageError(kUpdateHelp, Text(Msg::kStdinNotUpdated, {{"command", "update"}}));
  if (!outputs.empty() && outputs[0].empty())
    return UsageError(kUpdateHelp, Text(Msg::kEmptyOutput));
  std::vector<std::string> files(args.operands.begin() + 1, args.operands.end());
  if (!AddListedFiles(lists, &files)) return kExitFailure;

  Directory dir;
  const std::unique_ptr<ArchiveFile> old = OpenOld(disk, archive, &dir);
  if (!old) return kExitFailure;
  std::vector<NewEntry> planned;
  if (!PlanEntries(disk, files, &planned)) return kExitFailure;
  std::vector<size_t> added;
  const std::vector<NewEntry> entries = PlanUpdate(*old, dir, planned, &added);
  if (!args.Has('a') && !added.empty()) {
    for (size_t i : added)
      Say(NoteLine(files[i], Msg::kNoEntryNamed, {{"archive", PrintableName(archive)}}));
    return kExitFailure;
  }
  // WriteArchive closes the archive when it keeps entries of it; when it
  // keeps none, it must be closed here before the new file replaces it.
  if (std::none_of(entries.begin(), entries.end(), [](const NewEntry& e) { return e.kept_from; }) &&
      !old->Close()) {
    Say(FailureLine(old->error()));
    return kExitFailure;
  }

  CatchInterrupts();
  Error error;
  const std::string& target = outputs.empty() ? archive : outputs[0];
  if (WriteArchive(disk, target, entries, Interrupted, &error,
                   args.Has('v') ? ListChange(entries, dir) : nullptr))
    return kExitOk;
  if (error.cause == Cause::kInterrupted || Interrupted()) {
    SayInterrupted(target, outputs.empty());
    return kExitInterrupted;
  }
  Say(WriteFailureLine(error));
  return kExitFailure;
}

}  // namespace pbx::cli
