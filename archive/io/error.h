// Why an operation failed: what was tried, on which file, and the reason,
// either the system's (an errno value on POSIX, a GetLastError code on
// Windows) or one the program found itself. The file layer, the reader and
// the writer all report with it; whoever shows the failure words it, the
// program's own reasons from the message catalog (catalog/catalog.h).
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace pbx {

enum class Operation {
  kNone,  // nothing failed
  kOpen,  // opening a file for reading
  kRead,
  kCreateDir,
  kCreate,  // creating or emptying an output file
  kWrite,
  kSync,
  kClose,
  kRemove,
  kReplace,  // putting a finished file in the place of another
  kName,     // forming an entry's output path from its name
};

// Reasons of the program's own, where no system call failed.
enum class Cause {
  kSystem,          // the system's reason: see Error::code
  kNotRegularFile,  // a directory, a device or a pipe where a file was wanted
  kIsDirectory,
  kIsOpenArchive,  // the file is an archive being read
  kNameEmpty,
  kNameLeavesFolder,  // "." or ".."
  kNameHasSeparator,  // a "/", or a "\\" character
  kNameHasColon,      // a drive or a stream on Windows
  kNameIsDevice,      // CON, NUL, COM1... on Windows
  kPathTooLong,       // longer than an entry's path may be
  kNotArchive,        // the file does not begin with the magic
  kDirectoryCut,      // the file ends inside its directory
  kTooManyEntries,
  kTooLarge,       // data past the 2 GiB that the offsets reach
  kSourceChanged,  // a file grew shorter while it was read
  kNotInCodePage,  // a name with characters that the names' code page lacks
  kNameTooLong,    // a name of more than 12 bytes in code page 932
  kInterrupted,
  kFillLimit,           // more bytes missing from the archive than may be filled
  kPastLargestArchive,  // more bytes than any archive's 32-bit offsets reach
};

struct Error {
  Operation operation = Operation::kNone;
  std::string path;
  Cause cause = Cause::kSystem;
  int code = 0;  // the system's error number when cause is kSystem

  // True when something failed, as std::error_code has it.
  explicit operator bool() const { return operation != Operation::kNone; }
};

// Whether the archive is at fault (it is no archive, or its directory is
// cut short or too long to read) rather than the system (a file that is
// missing, unreadable or a folder): the one answer for every front end.
inline bool IsArchiveFault(const Error& error) {
  return error.operation == Operation::kRead &&
         (error.cause == Cause::kNotArchive || error.cause == Cause::kDirectoryCut ||
          error.cause == Cause::kTooManyEntries);
}

// The error the system reports for the call that just failed (errno, or
// GetLastError), and a given one.
Error LastSystemError(Operation operation, const std::string& path);
Error SystemError(Operation operation, const std::string& path, int code);
Error OwnError(Operation operation, const std::string& path, Cause cause);

// Keeps reason in *error and gives nullptr: for the calls that give a
// pointer, or nothing and the reason.
inline std::nullptr_t Refuse(Error reason, Error* error) {
  *error = std::move(reason);
  return nullptr;
}

// True when a create that must make a new file found something there.
bool AlreadyExists(const Error& error);

}  // namespace pbx
