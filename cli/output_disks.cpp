#include "cli/output_disks.h"

#include <cerrno>
#include <cstdio>

#include "cli/console.h"

namespace pbx::cli {

namespace {

// Standard output as an entry's file; failures are told as the output's
// ("-"). Binary on Windows: the console set-up makes it so.
class StdoutFile : public OutputFile {
 public:
  bool Write(const void* data, size_t n) override {
    if (std::fwrite(data, 1, n, stdout) == n) return true;
    return Failed();
  }
  bool Sync() override { return true; }
  bool Close() override {
    if (std::fflush(stdout) == 0) return true;
    return Failed();
  }

 private:
  bool Failed() {
    const int code = errno;
    NoteOutputError(code);
    return Fail(SystemError(Operation::kWrite, "-", code));
  }
};

// Standard output as a new archive: complete once flushed. What went out
// before a failure cannot be taken back; the failure is told.
class StdoutReplacement : public Replacement {
 public:
  OutputFile& file() override { return file_; }
  bool Commit(Error* error) override {
    if (file_.Close()) return true;
    *error = file_.error();
    return false;
  }

 private:
  StdoutFile file_;
};

}  // namespace

std::unique_ptr<Replacement> StdoutArchiveDisk::CreateReplacement(const std::string&, Error*) {
  return std::make_unique<StdoutReplacement>();
}

std::unique_ptr<OutputFile> StdoutDisk::CreateOutputFile(const std::string&, Error*) {
  return std::make_unique<StdoutFile>();
}

}  // namespace pbx::cli
