// An ARCHIVE operand as a file the run can open by its path: an ordinary
// file as it is; standard input ("-") and a named pipe, which can be read
// only once and from the start, as StdinArchive keeps standard input.
#pragma once

#include <string>

#include "archive/io/error.h"
#include "cli/stdin_archive.h"

namespace pbx::cli {

// True for a named pipe (a FIFO), which pbx reads as it reads standard
// input; never on Windows, whose pipes have no names in its folders.
bool IsNamedPipe(const std::string& path);

class OperandArchive {
 public:
  // False with the reason when standard input or the pipe cannot be
  // opened, read or kept; the reason names the operand as given.
  bool Open(const std::string& operand, Error* error);
  // The path that names the archive while this object lives.
  const std::string& path() const { return path_; }

 private:
  StdinArchive kept_;
  std::string path_;
};

}  // namespace pbx::cli
