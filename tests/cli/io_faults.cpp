// Loaded into pbx with LD_PRELOAD by the I/O error tests: makes the system
// calls that move an entry's bytes fail with EIO, as a failing disk does,
// or refuses the kernel's copies as some file systems and kernels do.
//   PBX_FAIL_WRITES_TO=FILE    writes into FILE fail
//   PBX_FAIL_READS_OF=FILE     reads of FILE at PBX_FAIL_READS_FROM or
//                              later fail
//   PBX_FAIL_UNLINK_OF=FILE    removing FILE (by unlink, or unlinkat) fails
//                              with EACCES
//   PBX_REFUSE_COPY=EXDEV      copy_file_range fails so (or ENOSYS)
//   PBX_REFUSE_SPLICE=1        splice fails with EINVAL
//   PBX_REFUSE_TMPFILE=1       opening an unnamed file (O_TMPFILE) fails
//                              with EOPNOTSUPP, as on file systems
//                              without them
//   PBX_CALL_LOG=FILE          each call of these that moves bytes appends
//                              its name to FILE, once per name; so do
//                              an fstat of a file open for writing and
//                              an fstatat of a name (not of what a link
//                              at it leads to)
//   PBX_REFUSE_THREADS=1       no thread can be started (EAGAIN)
//   PBX_SHRINK=FILE:AT:TO      the first read of FILE at offset AT or later
//                              cuts FILE to TO bytes first, as another
//                              program might while pbx reads it
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::string PathOf(int fd) {
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  return n < 0 ? "" : std::string(path, static_cast<size_t>(n));
}

bool WriteFails(int fd) {
  const char* file = std::getenv("PBX_FAIL_WRITES_TO");
  return file && PathOf(fd) == file;
}

bool ReadFails(int fd, off_t offset) {
  const char* file = std::getenv("PBX_FAIL_READS_OF");
  const char* from = std::getenv("PBX_FAIL_READS_FROM");
  return file && PathOf(fd) == file && offset >= (from ? std::atoll(from) : 0);
}

// PBX_SHRINK, once: what the read of fd at offset finds is the file cut.
void MaybeShrink(int fd, off_t offset) {
  static std::atomic<bool> done{false};
  const char* setting = std::getenv("PBX_SHRINK");
  if (!setting || done) return;
  const std::string text = setting;
  const size_t second = text.rfind(':'), first = text.rfind(':', second - 1);
  if (first == std::string::npos || second == std::string::npos) return;
  if (PathOf(fd) != text.substr(0, first) || offset < std::atoll(text.c_str() + first + 1)) return;
  if (done.exchange(true)) return;
  ::truncate(text.substr(0, first).c_str(), std::atoll(text.c_str() + second + 1));
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

ssize_t Fail(int error = EIO) {
  errno = error;
  return -1;
}

// Notes that a call was used; each name once, so that the log stays short.
// pbx's threads call it at once.
void Log(const char* call) {
  static std::mutex mutex;
  const std::lock_guard<std::mutex> lock(mutex);
  static std::string logged;
  const char* file = std::getenv("PBX_CALL_LOG");
  if (!file || logged.find(std::string(call) + "\n") != std::string::npos) return;
  logged += std::string(call) + "\n";
  if (FILE* f = std::fopen(file, "a")) {
    std::fprintf(f, "%s\n", call);
    std::fclose(f);
  }
}

int RefusedCopy() {
  const char* refuse = std::getenv("PBX_REFUSE_COPY");
  if (!refuse) return 0;
  return std::strcmp(refuse, "ENOSYS") == 0 ? ENOSYS : EXDEV;
}

// open and open64 alike: the mode is there where the flags want one.
int Open(const char* call, const char* path, int flags, va_list args) {
  const mode_t mode =
      (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
  if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("PBX_REFUSE_TMPFILE"))
    return static_cast<int>(Fail(EOPNOTSUPP));
  return Next<int (*)(const char*, int, ...)>(call)(path, flags, mode);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t n) {
  if (WriteFails(fd)) return Fail();
  return Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, data, n);
}

int unlink(const char* path) {
  const char* file = std::getenv("PBX_FAIL_UNLINK_OF");
  if (file && std::strcmp(path, file) == 0) return static_cast<int>(Fail(EACCES));
  return Next<int (*)(const char*)>("unlink")(path);
}

int unlinkat(int dir_fd, const char* name, int flags) {
  const char* file = std::getenv("PBX_FAIL_UNLINK_OF");
  const std::string path = name[0] == '/' ? name : PathOf(dir_fd) + "/" + name;
  if (file && path == file) return static_cast<int>(Fail(EACCES));
  return Next<int (*)(int, const char*, int)>("unlinkat")(dir_fd, name, flags);
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = Open("open", path, flags, args);
  va_end(args);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = Open("open64", path, flags, args);
  va_end(args);
  return fd;
}

ssize_t pread(int fd, void* data, size_t n, off_t offset) {
  if (ReadFails(fd, offset)) return Fail();
  MaybeShrink(fd, offset);
  if (n >= 4096) Log("pread");
  return Next<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, data, n, offset);
}

ssize_t pread64(int fd, void* data, size_t n, off_t offset) {
  if (ReadFails(fd, offset)) return Fail();
  MaybeShrink(fd, offset);
  if (n >= 4096) Log("pread");
  return Next<ssize_t (*)(int, void*, size_t, off_t)>("pread64")(fd, data, n, offset);
}

ssize_t copy_file_range(int in, loff_t* in_off, int out, loff_t* out_off, size_t n,
                        unsigned flags) {
  if (WriteFails(out) || ReadFails(in, in_off ? *in_off : 0)) return Fail();
  if (const int refused = RefusedCopy()) return Fail(refused);
  if (in_off) MaybeShrink(in, *in_off);
  Log("copy_file_range");
  return Next<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>("copy_file_range")(
      in, in_off, out, out_off, n, flags);
}

ssize_t splice(int in, loff_t* in_off, int out, loff_t* out_off, size_t n, unsigned flags) {
  if (WriteFails(out) || (in_off && ReadFails(in, *in_off))) return Fail();
  if (in_off) MaybeShrink(in, *in_off);
  if (std::getenv("PBX_REFUSE_SPLICE")) return Fail(EINVAL);
  Log("splice");
  return Next<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>("splice")(
      in, in_off, out, out_off, n, flags);
}

// pbx has no reason to look at an output file that its create call made.
bool IsOpenForWriting(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

int fstat(int fd, struct stat* st) {
  if (IsOpenForWriting(fd)) Log("fstat of an output file");
  return Next<int (*)(int, struct stat*)>("fstat")(fd, st);
}

int fstat64(int fd, struct stat64* st) {
  if (IsOpenForWriting(fd)) Log("fstat of an output file");
  return Next<int (*)(int, struct stat64*)>("fstat64")(fd, st);
}

int fstatat(int dir_fd, const char* name, struct stat* st, int flags) {
  if (flags & AT_SYMLINK_NOFOLLOW) Log("fstatat of a name");
  return Next<int (*)(int, const char*, struct stat*, int)>("fstatat")(dir_fd, name, st, flags);
}

int fstatat64(int dir_fd, const char* name, struct stat64* st, int flags) {
  if (flags & AT_SYMLINK_NOFOLLOW) Log("fstatat of a name");
  return Next<int (*)(int, const char*, struct stat64*, int)>("fstatat64")(dir_fd, name, st, flags);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) {
  if (std::getenv("PBX_REFUSE_THREADS")) return EAGAIN;
  return Next<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>(
      "pthread_create")(thread, attributes, start, argument);
}

}  // extern "C"
