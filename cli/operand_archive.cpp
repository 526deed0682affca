#include "cli/operand_archive.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pbx::cli {

#ifdef _WIN32

bool IsNamedPipe(const std::string&) { return false; }

#else

bool IsNamedPipe(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

namespace {

// Keeps the pipe at path as standard input is kept: it stands in for
// standard input while StdinArchive reads it, and standard input is put
// back after.
bool KeepPipe(const std::string& path, StdinArchive& kept, Error* error) {
  const int pipe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (pipe < 0) {
    *error = LastSystemError(Operation::kOpen, path);
    return false;
  }
  const int stdin_copy = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  const bool swapped = ::dup2(pipe, STDIN_FILENO) >= 0;
  ::close(pipe);
  if (!swapped) {
    *error = LastSystemError(Operation::kRead, path);
    if (stdin_copy >= 0) ::close(stdin_copy);
    return false;
  }
  const bool ok = kept.Open(error);
  if (stdin_copy >= 0) {
    ::dup2(stdin_copy, STDIN_FILENO);
    ::close(stdin_copy);
  } else {
    ::close(STDIN_FILENO);  // there was none
  }
  if (!ok && error->path == "-") error->path = path;
  return ok;
}

}  // namespace

#endif

bool OperandArchive::Open(const std::string& operand, Error* error) {
  if (operand == "-") {
    if (!kept_.Open(error)) return false;
#ifndef _WIN32
  } else if (IsNamedPipe(operand)) {
    if (!KeepPipe(operand, kept_, error)) return false;
#endif
  } else {
    path_ = operand;
    return true;
  }
  path_ = kept_.path();
  return true;
}

}  // namespace pbx::cli
