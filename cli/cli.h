// The subcommands of pbx and the little they share.
#pragma once

#include <string>
#include <vector>

#include "archive/io/disk.h"
#include "archive/format/pbx_reader.h"
#include "archive/format/pbx_writer.h"
#include "archive/names/utf8.h"  // PrintableName, for every command

namespace pbx::cli {

// Exit codes shared by every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// extract: every entry written, but some with bytes the archive lacks,
// written as 0xFF: the files are not what the game stored.
inline constexpr int kExitDataMissing = 3;
inline constexpr int kExitInterrupted = 130;  // 128 + SIGINT, as shells do
// Standard output closed by its reader (a pipe into head): 128 + SIGPIPE,
// what the shell shows for a program that the signal ends.
inline constexpr int kExitOutputClosed = 141;

// A status of a run stopped from outside (a signal, a closed pipe): above
// 128, as a shell reports a program ended by a signal.
inline bool IsStopStatus(int status) { return status > 128; }

// What stopped the run when stop_requested said so: a signal
// (InterruptStatus), or a closed standard output (kExitOutputClosed), or
// another failure of standard output (kExitFailure).
int StopStatus();
// Whether a run should stop now: a signal came, or standard output failed.
bool StopRequested();

// Prints "pbx COMMAND: message" and the usage line on stderr; returns
// kExitUsage.
int UsageError(const char* usage, const std::string& message);

// Each command works on the files through disk.
int Extract(Disk& disk, int argc, char** argv);
int List(Disk& disk, int argc, char** argv);
int Check(Disk& disk, int argc, char** argv);
int Create(Disk& disk, int argc, char** argv);
int Update(Disk& disk, int argc, char** argv);

extern const char kExtractHelp[];
extern const char kListHelp[];
extern const char kCheckHelp[];
extern const char kCreateHelp[];
extern const char kUpdateHelp[];

// The damage that FindDirectoryDamage finds, in check's words.
std::vector<std::string> DirectoryDamage(const Directory& dir);
// The warning of extract and update about such damage, one line for the
// archive (named as shown); empty when the directory is sound.
std::string DamageWarning(const std::vector<std::string>& damage, const std::string& shown);

// How create and update put a new archive in place, in their help.
#define PBX_NEW_ARCHIVE_HELP                                                    \
  "The new archive is written beside the file it is to replace, under a\n"      \
  "temporary name (on Linux, under none), and takes that file's name only\n"    \
  "when complete, and on the disk where it replaces one: an error, Ctrl-C,\n"   \
  "SIGTERM, SIGHUP (a second one ends pbx at once), or on Linux even a\n"       \
  "killed pbx, leaves no part of it behind and the file as it was. A file\n"    \
  "that the user may not write (its mode, its owner, a read-only attribute\n"   \
  "or an access list on Windows) is refused before anything is written, as\n"   \
  "an open for writing would be, even where the folder would let pbx put\n"     \
  "another in its place. Except on Windows the new archive keeps the mode of\n" \
  "the file it replaces, and its owner and group where the user may set\n"      \
  "them, and through a symbolic link it replaces the file that the link\n"      \
  "leads to: the link stays.\n"

// Shared by create and update (update.cpp): writes the new archive at
// target (WriteArchive) and tells how it ended: a failure and that target
// is unchanged, or a stop; the exit status.
int WriteNewArchive(Disk& disk, const std::string& target, const std::vector<NewEntry>& entries,
                    int64_t max_fill = kUnlimitedFill, const EntryWritten& written = nullptr);

// Shared by create and update (create.cpp): the files named in --files-from
// lists (false after telling why), and the files PlanEntries refused, told.
bool AddListedFiles(const std::vector<std::string>& lists, std::vector<std::string>* files);
void SayPlanRefusals(const std::vector<std::string>& paths,
                     const std::vector<PlanRefusal>& refusals);
// The line for WriteArchive's failure: a new file the folder refused is
// told as such, since the archive it was to replace is not at fault.
std::string WriteFailureLine(const Error& error);

}  // namespace pbx::cli
