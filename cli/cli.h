// The subcommands of pbx and the little they share.
#pragma once

#include <string>
#include <vector>

#include "archive/disk.h"
#include "archive/pbx_reader.h"
#include "archive/pbx_writer.h"
#include "archive/utf8.h"  // PrintableName, for every command

namespace pbx::cli {

// Exit codes shared by every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// extract: every entry written, but some with bytes the archive lacks,
// written as 0xFF: the files are not what the game stored.
inline constexpr int kExitDataMissing = 3;
inline constexpr int kExitInterrupted = 130;  // 128 + SIGINT, as shells do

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

// How create and update put a new archive in place, in their help.
#define PBX_NEW_ARCHIVE_HELP                                                  \
  "The new archive is written beside the file it is to replace, under a\n"    \
  "temporary name (on Linux, under none), and takes that file's name only\n"  \
  "when complete, and on the disk where it replaces one: an error, Ctrl-C,\n" \
  "or on Linux even a killed pbx, leaves no part of it behind and the file\n" \
  "as it was. Except on Windows it keeps the mode of the file it replaces,\n" \
  "and its owner and group where the user may set them, and through a\n"      \
  "symbolic link it replaces the file that the link leads to: the link\n"     \
  "stays.\n"

// Shared by create and update (create.cpp): the files named in --files-from
// lists, and each file planned as an entry; false after telling why.
bool AddListedFiles(const std::vector<std::string>& lists, std::vector<std::string>* files);
bool PlanEntries(Disk& disk, const std::vector<std::string>& paths, std::vector<NewEntry>* entries);
// The line for WriteArchive's failure: a new file the folder refused is
// told as such, since the archive it was to replace is not at fault.
std::string WriteFailureLine(const Error& error);

}  // namespace pbx::cli
