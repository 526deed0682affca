// "-" as ARCHIVE: standard input, as a file that the run can open by its
// path. On Linux a file redirected into pbx is taken as it is; anything
// else (a pipe) is spooled into a temporary file that the system removes
// when pbx ends, however it ends. Other systems spool everything into a
// temporary file that pbx removes when it is done with it. What is spooled
// is looked at as it comes: input that does not begin as an archive does,
// or is longer than any archive can be, is refused at once.
#pragma once

#include <string>

#include "archive/io/disk.h"
#include "archive/io/error.h"
#include "archive/format/pbx_reader.h"

namespace pbx::cli {

class StdinArchive {
 public:
  StdinArchive() = default;
  StdinArchive(const StdinArchive&) = delete;
  StdinArchive& operator=(const StdinArchive&) = delete;
  ~StdinArchive();

  // False with the reason when standard input cannot be read or spooled,
  // or Ctrl-C came in meanwhile.
  bool Open(Error* error);
  // The path that names it while this object lives.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
  std::string spool_name_;  // to remove at the end; empty where the system did
#endif
};

// The directory of an ARCHIVE operand, "-" for standard input, or a named
// pipe (OperandArchive), as LoadDirectory reads it; a failure names the
// operand as given.
bool LoadOperandDirectory(Disk& disk, const std::string& operand, Directory* dir, Error* error);

}  // namespace pbx::cli
