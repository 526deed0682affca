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

}  // namespace

std::unique_ptr<OutputFile> StdoutDisk::CreateOutputFile(const std::string&, Error*) {
  return std::make_unique<StdoutFile>();
}

}  // namespace pbx::cli
