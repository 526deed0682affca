// pbx update: replaces entries of an archive by files of the same names,
// and appends others on request, through the library's archive writer;
// this file only reads the arguments and prints.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/io/disk.h"
#include "archive/extract/paths.h"
#include "archive/format/pbx_reader.h"
#include "archive/format/pbx_writer.h"
#include "cli/args.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/encoding.h"
#include "cli/extract_status.h"
#include "cli/max_fill_option.h"
#include "cli/interrupt.h"
#include "cli/messages.h"

namespace pbx::cli {

// The text handed to ParseCommandLine and UsageError. PBX_NEW_ARCHIVE_HELP, PBX_MAX_FILL_HELP and
// PBX_ENCODING_HELP are string literals joined in by concatenation.
const char kUpdateHelp[] =
    "Usage: pbx update [-v] [--add] [-o NEW] [--files-from=LIST] ARCHIVE [FILE...]\n"
    "Replaces each entry of ARCHIVE named like one of the FILEs by that file.\n"
    "A FILE's entry name is its last path component, encoded as CP932 (or as\n"
    "--encoding says), as create names it. Every other entry keeps its bytes\n"
    "and its place; a kept entry with bytes the archive lacks gets them as\n"
    "extract writes them (0xFF, up to --max-fill), one with a negative size\n"
    "becomes empty, and a directory that check finds damaged is warned of as\n"
    "extract warns of it. A FILE that no entry is named like is an error, and\n"
    "nothing is written, unless --add is given: then it is appended, in the\n"
    "order given. ARCHIVE is a file, not \"-\".\n"
    "\n" PBX_NEW_ARCHIVE_HELP
    "\n"
    "  -a, --add              append the FILEs that no entry is named like\n"
    "  -o, --output=NEW       write the updated archive to NEW and leave ARCHIVE\n"
    "                         alone\n"
    "  -v, --verbose          list each entry from a FILE on standard output as\n"
    "                         it is written, \"replaced NAME\" or \"added NAME\",\n"
    "                         in the archive's order (an error, a stop or a\n"
    "                         failed write of the list later still leaves\n"
    "                         ARCHIVE as it was)\n"
    "      --files-from=LIST  also take the FILEs named in LIST, one per line\n"
    "                         (UTF-8; \"-\" reads standard input), after those\n"
    "                         given as arguments\n" PBX_MAX_FILL_HELP PBX_ENCODING_HELP
    "\n"
    "Exit status:\n"
    "  0    written\n"
    "  1    refused or failed (ARCHIVE or NEW may not be written, an entry\n"
    "       lacks more bytes than --max-fill allows, a full disk, a failed\n"
    "       write of the list); ARCHIVE (or NEW) is left as it was, and pbx\n"
    "       says so\n"
    "  2    usage error\n"
    "  129, 130, 143\n"
    "       stopped by SIGHUP, Ctrl-C or SIGTERM (128 + the signal's number;\n"
    "       on Windows 130 for every stop); ARCHIVE (or NEW) is left as it\n"
    "       was, and pbx says so\n"
    "  141  stopped because standard output was closed (a pipe whose reader\n"
    "       ended); ARCHIVE (or NEW) is left as it was\n";

namespace {

// -v: "replaced NAME" for an entry of the old directory, "added NAME" for
// one after it.
EntryWritten ListChange(const std::vector<NewEntry>& entries, const Directory& dir) {
  // Captures entries and dir by reference, so both must outlive the write. In Update they belong
  // to update, which lives until WriteNewArchive returns.
  return [&entries, &dir](const NewEntry& e) {
    // &e - entries.data() is e's index, which holds only when the writer passes a reference into
    // this same vector. With 5 old entries, indexes 0 to 4 say "replaced" and 5 onward say
    // "added".
    const bool added = &e - entries.data() >= dir.count();
    // Shows the source file's last path component, the same part create uses for the entry name.
    Write(Stream::kOut, Text(added ? Msg::kAdded : Msg::kReplaced,
                             {{"name", PrintableName(LastComponent(e.source))}}) +
                            "\n");
  };
}

// The kept entry that lacks more bytes than the bound allows, told as
// extract tells it; false when there is none.
bool SayPastFillBound(const std::string& archive, const std::vector<NewEntry>& entries,
                      int64_t max_fill) {
  // past->entry is a zero-based index into entries, so the message numbers the entry from 1.
  const std::optional<FillExcess> past = FirstPastFillBound(entries, max_fill);
  if (!past) return false;
  const std::string label = Text(
      Msg::kEntryInArchive, {{"archive", PrintableName(archive)},
                             {"number", std::to_string(past->entry + 1)},
                             {"name", NameToUtf8(entries[past->entry].name, NamesCodePage())}});
  Say(NoteLine(label, Msg::kFillBeyondBound,
               {{"missing", SizeInWords(past->missing)}, {"bound", SizeInWords(max_fill)}}));
  return true;
}

}  // namespace

int WriteNewArchive(Disk& disk, const std::string& target, const std::vector<NewEntry>& entries,
                    int64_t max_fill, const EntryWritten& written) {
  // Read before writing, so the notes afterwards can tell an existing target left as it was from a
  // target never written.
  const bool existed = disk.Exists(target);
  Error error;
  // StopRequested is passed as the writer's stop check, and written is called with entries as they
  // are written.
  if (WriteArchive(disk, target, entries, StopRequested, &error, written, max_fill)) return kExitOk;
  // A stop by signal gets its own note and the signal's exit status instead of a failure line.
  if (Interrupted()) {
    Say(NoteLine(target, existed ? Msg::kInterruptedUnchanged : Msg::kInterruptedNothingWritten));
    return InterruptStatus();
  }
  // A failed standard output is told once, as pbx ends.
  if (!(error.cause == Cause::kInterrupted && OutputError() != 0)) Say(WriteFailureLine(error));
  if (existed) Say(NoteLine(target, Msg::kArchiveUnchanged));
  // A failed standard output exits with StopStatus rather than 1.
  return OutputError() != 0 ? StopStatus() : kExitFailure;
}

int Update(Disk& disk, int argc, char** argv) {
  // 256 lies beyond any char value, so this long-only option cannot clash with a short letter.
  constexpr int kFilesFrom = 256;
  ParsedArgs args;
  // A non-negative result means parsing already ended the command, through help or a usage error,
  // and that status is returned as is.
  if (int done = ParseCommandLine(argc, argv,
                                  {{"add", 'a', false},
                                   {"output", 'o', true},
                                   {"verbose", 'v', false},
                                   {"files-from", kFilesFrom, true},
                                   kMaxFillSpec,
                                   kEncodingSpec},
                                  kUpdateHelp, &args);
      done >= 0)
    return done;
  if (!ChooseNamesCodePage(args, kUpdateHelp)) return kExitUsage;
  const std::vector<std::string> lists = args.Values(kFilesFrom);
  const std::vector<std::string> outputs = args.Values('o');
  // The archive and at least one FILE are needed unless --files-from may supply them: "update A"
  // is refused, "update A --files-from=L" passes.
  if (args.operands.empty() || (args.operands.size() < 2 && lists.empty()))
    return UsageError(kUpdateHelp, Text(Msg::kNeedsArchiveAndFiles, {{"command", "update"}}));
  if (outputs.size() > 1)
    return UsageError(kUpdateHelp, Text(Msg::kOneOutput, {{"command", "update"}}));
  const std::string& archive = args.operands[0];
  // "-" is refused as ARCHIVE even when -o names another target.
  if (archive == "-")
    return UsageError(kUpdateHelp, Text(Msg::kStdinNotUpdated, {{"command", "update"}}));
  if (!outputs.empty() && outputs[0].empty())
    return UsageError(kUpdateHelp, Text(Msg::kEmptyOutput));
  // FILEs from the arguments come first and those from LIST after them; this is the order --add
  // appends in.
  std::vector<std::string> files(args.operands.begin() + 1, args.operands.end());
  if (!AddListedFiles(lists, &files)) return kExitFailure;

  int64_t max_fill = 0;
  if (!ChooseFillBound(args, kUpdateHelp, &max_fill)) return kExitUsage;

  ArchiveUpdate update;
  UpdateRefusal refusal;
  // Two failures are told apart below. update.old unset means ARCHIVE itself could not be opened.
  // planned false with old set means one or more FILEs were refused.
  const bool planned = PlanArchiveUpdate(disk, archive, files, NamesCodePage(), &update, &refusal);
  if (!update.old) {
    Say(FailureLine(refusal.open.error));
    return kExitFailure;
  }
  // The damage warning goes out once the directory is read, before any refusal of FILEs.
  Say(DamageWarning(DirectoryDamage(update.dir), archive));
  if (!planned) {
    SayPlanRefusals(files, refusal.files);
    return kExitFailure;
  }
  const std::vector<NewEntry>& entries = update.entries;
  // Without --add, each FILE that matches no entry gets a note and nothing is written.
  // update.added holds indexes into files.
  if (!args.Has('a') && !update.added.empty()) {
    for (size_t i : update.added)
      Say(NoteLine(files[i], Msg::kNoEntryNamed, {{"archive", PrintableName(archive)}}));
    return kExitFailure;
  }
  const std::string& target = outputs.empty() ? archive : outputs[0];
  // The fill bound is checked before anything is written. The old archive is closed, and an
  // existing target is reported as unchanged.
  if (SayPastFillBound(archive, entries, max_fill)) {
    update.old->Close();
    if (disk.Exists(target)) Say(NoteLine(target, Msg::kArchiveUnchanged));
    return kExitFailure;
  }
  // When releasing the old archive fails, the update stops before WriteNewArchive is reached.
  if (Error error; !ReleaseOldArchive(update, &error)) {
    Say(FailureLine(error));
    return kExitFailure;
  }

  // Ctrl-C is caught only now, after every refusal, just before the write that StopRequested can
  // stop.
  CatchFirstInterrupt();
  // Each line of -v goes out at once, so that a failed one is known (and
  // stops the update) before the new archive takes the old one's place.
  if (args.Has('v')) LineBufferOutput();
  // Without -v no callback is passed.
  return WriteNewArchive(disk, target, entries, max_fill,
                         args.Has('v') ? ListChange(entries, update.dir) : nullptr);
}

}  // namespace pbx::cli
