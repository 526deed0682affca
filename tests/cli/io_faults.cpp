// Loaded into pbx with LD_PRELOAD by the I/O error tests: makes the system
// calls that move an entry's bytes fail with EIO, as a failing disk does.
//   PBX_FAIL_WRITES_TO=FILE    writes into FILE fail
//   PBX_FAIL_READS_OF=FILE     reads of FILE at PBX_FAIL_READS_FROM or
//                              later fail
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

ssize_t Fail() {
  errno = EIO;
  return -1;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t n) {
  if (WriteFails(fd)) return Fail();
  return Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, data, n);
}

ssize_t pread(int fd, void* data, size_t n, off_t offset) {
  if (ReadFails(fd, offset)) return Fail();
  return Next<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, data, n, offset);
}

ssize_t pread64(int fd, void* data, size_t n, off_t offset) {
  if (ReadFails(fd, offset)) return Fail();
  return Next<ssize_t (*)(int, void*, size_t, off_t)>("pread64")(fd, data, n, offset);
}

ssize_t copy_file_range(int in, loff_t* in_off, int out, loff_t* out_off, size_t n,
                        unsigned flags) {
  if (WriteFails(out) || ReadFails(in, in_off ? *in_off : 0)) return Fail();
  return Next<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>(
      "copy_file_range")(in, in_off, out, out_off, n, flags);
}

ssize_t splice(int in, loff_t* in_off, int out, loff_t* out_off, size_t n,
               unsigned flags) {
  if (WriteFails(out) || (in_off && ReadFails(in, *in_off))) return Fail();
  return Next<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>("splice")(
      in, in_off, out, out_off, n, flags);
}

}  // extern "C"
