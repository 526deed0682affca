#include "cli/stdin_archive.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "archive/format/pbx_format.h"
#include "cli/interrupt.h"
#include "cli/operand_archive.h"

#ifdef _WIN32
#include <windows.h>

#include "archive/names/win32_text.h"
#else
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace pbx::cli {

namespace {

constexpr size_t kSpoolBlock = 1 << 20;
const char kStdinName[] = "-";

// Looks at standard input as it is spooled, so that what cannot be an
// archive is refused at once rather than kept: the magic and the first
// data offset as soon as they arrive, and a size no directory can point
// past (its offsets are signed 32-bit numbers).
class SpoolWatch {
 public:
  // False with the reason once the bytes so far, and these n, cannot be
  // an archive.
  bool Take(const char* data, size_t n, Error* error) {
    if (head_size_ < sizeof head_) {
      const size_t more = std::min(n, sizeof head_ - head_size_);
      std::memcpy(head_ + head_size_, data, more);
      head_size_ += more;
      if (const std::optional<Cause> problem = HeadProblem(head_, head_size_))
        return Refuse(*problem, error);
    }
    total_ += static_cast<int64_t>(n);
    if (total_ > INT32_MAX) return Refuse(Cause::kPastLargestArchive, error);
    return true;
  }

 private:
  static bool Refuse(Cause cause, Error* error) {
    *error = OwnError(Operation::kRead, kStdinName, cause);
    return false;
  }

  unsigned char head_[kDirectoryPos] = {};
  size_t head_size_ = 0;
  int64_t total_ = 0;
};

}  // namespace

#ifdef _WIN32

StdinArchive::~StdinArchive() {
  if (handle_) CloseHandle(handle_);
}

// A temporary file deleted when its last handle closes; the run opens it a
// second time by its path, which the sharing allows.
bool StdinArchive::Open(Error* error) {
  wchar_t dir[MAX_PATH + 1], name[MAX_PATH + 1];
  if (!GetTempPathW(MAX_PATH + 1, dir) || !GetTempFileNameW(dir, L"pbx", 0, name)) {
    *error = LastSystemError(Operation::kCreate, "temporary file");
    return false;
  }
  path_ = Utf16ToUtf8(name);
  HANDLE file = CreateFileW(
      name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = LastSystemError(Operation::kCreate, path_);
    DeleteFileW(name);
    return false;
  }
  handle_ = file;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  std::vector<char> block(kSpoolBlock);
  SpoolWatch watch;
  for (;;) {
    if (Interrupted()) {
      *error = OwnError(Operation::kRead, kStdinName, Cause::kInterrupted);
      return false;
    }
    DWORD got = 0;
    if (!ReadFile(in, block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) break;  // the writer is done
      *error = LastSystemError(Operation::kRead, kStdinName);
      return false;
    }
    if (got == 0) break;
    if (!watch.Take(block.data(), got, error)) return false;
    DWORD written = 0;
    if (!WriteFile(file, block.data(), got, &written, nullptr) || written != got) {
      *error = LastSystemError(Operation::kWrite, path_);
      return false;
    }
  }
  return true;
}

#else

StdinArchive::~StdinArchive() {
  if (fd_ >= 0) ::close(fd_);
  if (!spool_name_.empty()) ::unlink(spool_name_.c_str());
}

namespace {

// Copies standard input into fd, the spool in folder.
bool Spool(int fd, const std::string& folder, Error* error) {
  std::vector<char> block(kSpoolBlock);
  SpoolWatch watch;
  for (;;) {
    if (Interrupted()) {
      *error = OwnError(Operation::kRead, kStdinName, Cause::kInterrupted);
      return false;
    }
    const ssize_t got = ::read(STDIN_FILENO, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = LastSystemError(Operation::kRead, kStdinName);
      return false;
    }
    if (got == 0) return true;
    if (!watch.Take(block.data(), static_cast<size_t>(got), error)) return false;
    for (ssize_t done = 0; done < got;) {
      const ssize_t w = ::write(fd, block.data() + done, static_cast<size_t>(got - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        *error = LastSystemError(Operation::kWrite, folder);
        return false;
      }
      done += w;
    }
  }
}

#ifdef __linux__
// Linux names every open file, whether it has a name or not.
std::string NameOfOpenFile(int fd) { return "/proc/self/fd/" + std::to_string(fd); }
#endif

}  // namespace

// On Linux the spool has no name from the start: nothing is left behind,
// whatever ends pbx, and the run reaches it through /proc/self/fd, as it
// reaches a file redirected into pbx. Other systems have no such names:
// there everything is spooled, and the spool keeps its name until pbx is
// done with it.
bool StdinArchive::Open(Error* error) {
#ifdef __linux__
  struct stat st;
  if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
    path_ = NameOfOpenFile(STDIN_FILENO);
    return true;
  }
#endif
  const char* tmp = std::getenv("TMPDIR");
  // Failures name the folder: the spool's own name is gone, or random.
  const std::string folder = tmp && *tmp ? tmp : "/tmp";
  std::string name = folder + "/pbx-stdin-XXXXXX";
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) {
    *error = LastSystemError(Operation::kCreate, folder);
    return false;
  }
#ifdef __linux__
  ::unlink(name.c_str());
  path_ = NameOfOpenFile(fd_);
#else
  path_ = spool_name_ = name;
#endif
  return Spool(fd_, folder, error);
}

#endif

bool LoadOperandDirectory(Disk& disk, const std::string& operand, Directory* dir, Error* error) {
  OperandArchive input;
  if (!input.Open(operand, error)) return false;
  if (input.path() == operand) return LoadDirectory(disk, operand, dir, error);
  if (LoadDirectory(disk, input.path(), dir, error)) return true;
  if (error->path == input.path()) error->path = operand;
  return false;
}

}  // namespace pbx::cli
