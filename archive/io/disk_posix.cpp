// The file-system layer on POSIX systems. Linux's own copy calls
// (copy_file_range, splice) are used where the kernel has them; every other
// POSIX system copies through a buffer.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "archive/io/disk.h"
#include "archive/extract/paths.h"
#include "archive/io/error.h"
#include "archive/io/open_archives.h"

namespace pbx {

namespace {

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

FileId IdOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// The files being written under a name, for RemoveFilesInFlight: a table
// of fixed size that a signal handler can read as it stands. A writer
// takes a free slot, fills it and then marks it ready; the handler reads
// ready slots only, and removes a name only where it names the file the
// slot tells of (the open file, or the identity noted), so that a slot
// given up and taken again while the handler reads it can cost nothing
// but a file of this program's that is itself being written.
class FilesInFlight {
 public:
  // The slot, or -1 when the table is full or the name too long: that
  // file is then only removed the usual way.
  int AddOpen(int dir, int fd, const char* name) { return Add(dir, fd, {}, name); }
  int AddClosed(int dir, const struct stat& st, const char* name) {
    return Add(dir, -1, IdOf(st), name);
  }
  void Drop(int slot) {
    if (slot >= 0) slots_[slot].state.store(kFree, std::memory_order_release);
  }

  // Only calls that are safe in a signal handler.
  void RemoveAll() {
    for (Slot& slot : slots_) {
      if (slot.state.load(std::memory_order_acquire) != kReady) continue;
      struct stat named, open;
      if (::fstatat(slot.dir, slot.name, &named, AT_SYMLINK_NOFOLLOW) != 0) continue;
      FileId id = slot.id;
      if (slot.fd >= 0) {
        if (::fstat(slot.fd, &open) != 0) continue;
        id = IdOf(open);
      }
      if (IdOf(named) == id) ::unlinkat(slot.dir, slot.name, 0);
    }
  }

 private:
  enum State : int { kFree, kFilling, kReady };
  struct Slot {
    std::atomic<int> state{kFree};
    int dir = AT_FDCWD;
    int fd = -1;
    FileId id;
    char name[PATH_MAX];
  };
  // Far more than are written at once: one file per writing thread (64
  // at most) and a new archive.
  static constexpr int kSlots = 128;

  int Add(int dir, int fd, FileId id, const char* name) {
    const size_t length = std::strlen(name);
    if (length >= PATH_MAX) return -1;
    for (int k = 0; k < kSlots; ++k) {
      int expected = kFree;
      Slot& slot = slots_[k];
      if (!slot.state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire))
        continue;
      slot.dir = dir;
      slot.fd = fd;
      slot.id = id;
      std::memcpy(slot.name, name, length + 1);
      slot.state.store(kReady, std::memory_order_release);
      return k;
    }
    return -1;
  }

  Slot slots_[kSlots];
};

FilesInFlight g_files_in_flight;

class PosixOutputFile : public OutputFile {
 public:
  // A file with no name yet (O_TMPFILE).
  PosixOutputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // A file made as `name` in dir (AT_FDCWD: name is a path), a suffix of
  // path: noted as in flight until it is closed.
  PosixOutputFile(int fd, std::string path, int dir, const char* name)
      : fd_(fd),
        path_(std::move(path)),
        dir_(dir),
        name_at_(path_.size() - std::strlen(name)),
        in_flight_(g_files_in_flight.AddOpen(dir, fd, name)) {}
  ~PosixOutputFile() override {
    g_files_in_flight.Drop(in_flight_);
    if (fd_ >= 0) ::close(fd_);
  }
  bool Write(const void* data, size_t n) override {
    if (fd_ < 0) return FailWith(Operation::kWrite, EBADF);
    if (!WriteAll(fd_, static_cast<const char*>(data), n))
      return FailWith(Operation::kWrite, errno);
    position_ += static_cast<int64_t>(n);
    return true;
  }
  bool Sync() override {
    if (fd_ < 0) return FailWith(Operation::kSync, EBADF);
    return ::fsync(fd_) == 0 || FailWith(Operation::kSync, errno);
  }
  bool Close() override {
    if (fd_ < 0) return FailWith(Operation::kClose, EBADF);
    // Before the descriptor goes: a handler must never look at another
    // file that takes its number.
    g_files_in_flight.Drop(in_flight_);
    in_flight_ = -1;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || FailWith(Operation::kClose, errno);
  }
  // Two system calls, so asked only of a file given up: every file
  // written would pay them.
  bool StillUnderItsName() override {
    struct stat open, named;
    if (fd_ < 0 || name_at_ == std::string::npos || ::fstat(fd_, &open) != 0) return true;
    return ::fstatat(dir_, path_.c_str() + name_at_, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           IdOf(named) == IdOf(open);
  }
  // For the archive's system copies, which write here.
  bool FailWith(Operation operation, int code) { return Fail(SystemError(operation, path_, code)); }
  int fd() const { return fd_; }
  int64_t position() const { return position_; }
  void Advance(int64_t n) { position_ += n; }

 private:
  int fd_;
  std::string path_;
  int dir_ = AT_FDCWD;
  size_t name_at_ = std::string::npos;  // where the name in dir_ starts in path_
  int in_flight_ = -1;                  // its slot in g_files_in_flight
  int64_t position_ = 0;                // bytes written so far
};

#ifdef __linux__
constexpr int64_t kPageSize = 4096;
constexpr int64_t kPipeSize = 1 << 20;

// A pipe made when first needed, as large as the system lets it be.
struct Pipe {
  int read_fd = -1;
  int write_fd = -1;
  ~Pipe() { Close(); }
  bool Open() {
    if (read_fd >= 0) return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read_fd = fds[0];
    write_fd = fds[1];
    ::fcntl(write_fd, F_SETPIPE_SZ, static_cast<int>(kPipeSize));  // a hint
    return true;
  }
  void Close() {
    if (read_fd < 0) return;
    ::close(read_fd);
    ::close(write_fd);
    read_fd = write_fd = -1;
  }
};

// Errors of copy_file_range that are plainly the output's.
bool IsOutputError(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }
#endif  // __linux__

class PosixArchiveFile : public ArchiveFile {
 public:
  PosixArchiveFile(int fd, std::string path, FileId id, int64_t size, OpenArchives& open_archives)
      : ArchiveFile(std::move(path)), fd_(fd), size_(size), registration_(open_archives, id) {}
  ~PosixArchiveFile() override {
    if (fd_ >= 0) Close();
  }

  int64_t ReadAt(void* data, size_t n, int64_t offset) override {
    if (Failed()) return -1;
    if (fd_ < 0) return FailWith(EBADF);
    const int64_t got = Prefetch(data, n, offset);
    return got >= 0 ? got : FailWith(errno);
  }

  int64_t Prefetch(void* data, size_t n, int64_t offset) override {
    if (fd_ < 0) return -1;
    for (;;) {
      const ssize_t r = ::pread(fd_, data, n, static_cast<off_t>(offset));
      if (r >= 0 || errno != EINTR) return r;
    }
  }

  int64_t Size() const override { return size_; }

  // A descriptor of its own, for reads by position: the file's offset that
  // both share is never used.
  std::unique_ptr<ArchiveFile> Duplicate() override {
    const int fd = fd_ < 0 ? -1 : ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixArchiveFile>(fd, path(), registration_.id(), size_,
                                              registration_.registry());
  }

  bool Close() override {
    if (fd_ < 0) return Fail(SystemError(Operation::kClose, path(), EBADF));
    const int fd = fd_;
    fd_ = -1;
    registration_.End();
    return ::close(fd) == 0 || Fail(LastSystemError(Operation::kClose, path()));
  }

#ifdef __linux__
  // The kernel moves the bytes, never this process. Chosen by measurement
  // (bench/extract_bench.sh): copy_file_range, as cp does, for a range of
  // up to a pipe's worth and wherever both sides stand at the same place
  // within a page; elsewhere, for a large range, copy_file_range is slower
  // than even a copy through a buffer, and a pipe of our own beats both.
  CopyResult SystemCopy(OutputFile& out, int64_t offset, int64_t size) override {
    auto* posix_out = dynamic_cast<PosixOutputFile*>(&out);
    if (!posix_out || Failed()) return {};
    const bool aligned = (offset - posix_out->position()) % kPageSize == 0;
    CopyResult result;
    if ((aligned || size <= kPipeSize) && kernel_copy_) {
      result = KernelCopy(*posix_out, offset, size);
      // Refused for these files or by this kernel: the rest goes the next way.
      if (kernel_copy_ || result.status != CopyResult::kOk) return result;
    }
    if (!splice_ || result.copied == size) return result;
    CopyResult rest = SpliceCopy(*posix_out, offset + result.copied, size - result.copied);
    rest.copied += result.copied;
    return rest;
  }
#endif  // __linux__

 private:
#ifdef __linux__
  CopyResult KernelCopy(PosixOutputFile& out, int64_t offset, int64_t size) {
    CopyResult result;
    while (result.copied < size) {
      off_t in_off = static_cast<off_t>(offset + result.copied);
      const auto want = static_cast<size_t>(std::min<int64_t>(size - result.copied, 1 << 30));
      const ssize_t r = ::copy_file_range(fd_, &in_off, out.fd(), nullptr, want, 0);
      if (r > 0) {
        result.copied += r;
        out.Advance(r);
        continue;
      }
      if (r == 0) break;  // the end of the archive
      if (errno == EINTR) continue;
      if (IsOutputError(errno)) {
        out.FailWith(Operation::kWrite, errno);
        return {CopyResult::kWriteFailed, result.copied};
      }
      // Not for these files (another file system, say), or an I/O error
      // that the buffered copy will pin on its side.
      kernel_copy_ = false;
      break;
    }
    return result;
  }

  // Pages of the archive go into the pipe by reference, and are copied
  // once, into the output file. Each side's failure is its own.
  CopyResult SpliceCopy(PosixOutputFile& out, int64_t offset, int64_t size) {
    if (!pipe_.Open()) return {};
    CopyResult result;
    while (result.copied < size) {
      loff_t in_off = offset + result.copied;
      const auto want = static_cast<size_t>(std::min<int64_t>(size - result.copied, kPipeSize));
      const ssize_t r = ::splice(fd_, &in_off, pipe_.write_fd, nullptr, want, SPLICE_F_MOVE);
      if (r == 0) break;  // the end of the archive
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && errno == EIO) {
        FailWith(errno);
        return {CopyResult::kReadFailed, result.copied};
      }
      if (r < 0) {
        splice_ = false;  // not for this file: copy through a buffer
        break;
      }
      if (!Drain(out, static_cast<size_t>(r))) {
        pipe_.Close();  // whatever it still holds is lost
        return {CopyResult::kWriteFailed, result.copied};
      }
      result.copied += r;
    }
    return result;
  }

  // Moves n bytes from the pipe into out.
  bool Drain(PosixOutputFile& out, size_t n) {
    while (n > 0) {
      const ssize_t w = ::splice(pipe_.read_fd, nullptr, out.fd(), nullptr, n, SPLICE_F_MOVE);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 && errno != EINVAL) return out.FailWith(Operation::kWrite, errno);
      if (w <= 0) return DrainThroughBuffer(out, n);
      n -= static_cast<size_t>(w);
      out.Advance(w);
    }
    return true;
  }

  // The output refused a splice: the bytes already in the pipe go the
  // ordinary way, and so do later copies.
  bool DrainThroughBuffer(PosixOutputFile& out, size_t n) {
    splice_ = false;
    char buf[64 * 1024];
    while (n > 0) {
      const ssize_t r = ::read(pipe_.read_fd, buf, std::min(n, sizeof buf));
      if (r < 0 && errno == EINTR) continue;
      // The pipe is this program's own: losing its bytes loses output.
      if (r <= 0) return out.FailWith(Operation::kWrite, r < 0 ? errno : EIO);
      if (!out.Write(buf, static_cast<size_t>(r))) return false;
      n -= static_cast<size_t>(r);
    }
    return true;
  }

  Pipe pipe_;
  bool kernel_copy_ = true;
  bool splice_ = true;
#endif  // __linux__

  int64_t FailWith(int code) {
    Fail(SystemError(Operation::kRead, path(), code));
    return -1;
  }

  int fd_;
  int64_t size_;
  OpenArchives::Registration registration_;
};

bool IsHiddenName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  return base < path.size() && path[base] == '.';
}

// O_NONBLOCK: a FIFO must not hang the open. O_NOFOLLOW: a symbolic link
// is never written through.
constexpr int kOutputFlags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;

// The file that a symbolic link at path leads to, or path itself (a broken
// link too: it is replaced itself).
std::string LinkTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string target = real;
  std::free(real);
  return target;
}

bool GiveOwner(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group) == 0; }

// The new file of a replacement gets the old one's mode, and its owner and
// group where this user may give them: both as root, the group where the
// user belongs to it. Otherwise the new file is the user's, as a copy
// would be, and none of this fails the replacement. The owner goes first,
// since a change of owner clears bits that the mode then sets again.
void TakeModeAndOwner(int fd, const struct stat& old) {
  if (!GiveOwner(fd, old.st_uid, old.st_gid)) GiveOwner(fd, static_cast<uid_t>(-1), old.st_gid);
  ::fchmod(fd, old.st_mode & 07777);
}

// A file may be replaced by one that this user may write: the rename
// needs only the folder's permission, which would let anyone with it
// replace, and take over, a file that is another's or read-only to them.
// Judged as an open for writing would be, with the effective ids; a file
// that is not there yet may be made.
bool MayReplace(const std::string& path, Error* error) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT) return true;
  switch (errno) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: *error = LastSystemError(Operation::kReplace, path); return false;
    default: return true;  // the replacement itself tells what is wrong
  }
}

#ifdef __linux__
// Links the open file fd under name; false with errno.
bool LinkOpenFile(int fd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  // Without /proc the file itself, which the system lets only a
  // privileged user link.
  return errno == ENOENT && ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// A new file that has no name while it is written, so that nothing of it
// is left in the folder whatever ends the program. Commit links it under
// a name of its own and renames that over the path: no file system links
// a file over another in one step.
class UnnamedReplacement : public Replacement {
 public:
  UnnamedReplacement(int fd, std::string path) : file_(fd, path), path_(std::move(path)) {}
  OutputFile& file() override { return file_; }
  bool Commit(Error* error) override {
    std::string temp;
    if (!Link(&temp, error)) return false;
    // Noted by identity, as the descriptor goes before the rename.
    struct stat st;
    const int in_flight = ::fstat(file_.fd(), &st) == 0
                              ? g_files_in_flight.AddClosed(AT_FDCWD, st, temp.c_str())
                              : -1;
    bool done = file_.Close();
    if (!done) Undo(temp, file_.error(), error);
    if (done && ::rename(temp.c_str(), path_.c_str()) != 0) {
      Undo(temp, LastSystemError(Operation::kReplace, path_), error);
      done = false;
    }
    g_files_in_flight.Drop(in_flight);
    return done;
  }

 private:
  bool Link(std::string* temp, Error* error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      *temp = TemporaryNameBeside(path_);
      if (LinkOpenFile(file_.fd(), *temp)) return true;
      if (errno != EEXIST) break;
    }
    *error = LastSystemError(Operation::kReplace, path_);
    return false;
  }
  static bool Undo(const std::string& temp, Error reason, Error* error) {
    ::unlink(temp.c_str());
    *error = std::move(reason);
    return false;
  }

  PosixOutputFile file_;
  std::string path_;
};

// nullptr where the file system has no unnamed files (O_TMPFILE), or the
// folder refuses one: the portable way then tells why, if it fails too.
std::unique_ptr<Replacement> UnnamedReplacementFor(const std::string& path) {
  const std::string dir = DirectoryPart(path);
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  return std::make_unique<UnnamedReplacement>(fd, path);
}
#else
std::unique_ptr<Replacement> UnnamedReplacementFor(const std::string&) { return nullptr; }
#endif

// Whether what has the name in dir may give way to a new file: an ordinary
// file that is no archive being read and that this user may write (as the
// system judges an open for writing: mode, ACLs, a read-only mount), or a
// symbolic link, which is replaced itself and never followed. A hard link
// loses this one name only, so nothing outside the folder changes.
bool MayReplace(int dir, const char* name, const std::string& path,
                const OpenArchives& open_archives, Error* error) {
  struct stat st;
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;  // gone meanwhile: the next create makes it
    *error = LastSystemError(Operation::kCreate, path);
    return false;
  }
  if (S_ISLNK(st.st_mode)) return true;
  if (S_ISDIR(st.st_mode)) {
    *error = SystemError(Operation::kCreate, path, EISDIR);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = OwnError(Operation::kCreate, path, Cause::kNotRegularFile);
    return false;
  }
  if (open_archives.Contains(IdOf(st))) {
    *error = OwnError(Operation::kCreate, path, Cause::kIsOpenArchive);
    return false;
  }
  if (::faccessat(dir, name, W_OK, AT_EACCESS) != 0) {
    *error = LastSystemError(Operation::kCreate, path);
    return false;
  }
  return true;
}

// Makes the file `name` in dir (AT_FDCWD: name is a path) exclusively, and
// where something has the name, puts a new file in its place: the old one
// is removed, then the new one created exclusively, as tar does. Each
// output file is a file of its own from its first byte, never an old one
// emptied and rewritten, so two runs writing one name at once each write
// their own file and the name ends with one of them whole. Rather than a
// new file renamed over the old one: on ext4 a rename over a file makes
// the system start writing the new one out at once, and replacing 8191
// files of 1-4 KiB so took 1.3 to 2.5 times the system time of removing
// them first (bench/extract_floor.c, both ways, on a busy machine whose
// disk left the wall-clock times undecided).
// Each failed exclusive create means another writer took the name in
// between; that writer's file is replaced in turn, a bounded number of
// times.
std::unique_ptr<OutputFile> CreateOrReplaceAt(int dir, const char* name, const std::string& path,
                                              const OpenArchives& open_archives, Error* error) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const int fd = ::openat(dir, name, kOutputFlags | O_EXCL, 0666);
    if (fd >= 0) return std::make_unique<PosixOutputFile>(fd, path, dir, name);
    if (errno != EEXIST) return Refuse(LastSystemError(Operation::kCreate, path), error);
    if (!MayReplace(dir, name, path, open_archives, error)) return nullptr;
    if (::unlinkat(dir, name, 0) != 0 && errno != ENOENT)
      return Refuse(LastSystemError(Operation::kRemove, path), error);
  }
  return Refuse(SystemError(Operation::kCreate, path, EEXIST), error);
}

bool SameFileAt(int dir, const char* a, const char* b) {
  struct stat st_a, st_b;
  return ::fstatat(dir, a, &st_a, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstatat(dir, b, &st_b, AT_SYMLINK_NOFOLLOW) == 0 && IdOf(st_a) == IdOf(st_b);
}

class PosixDisk;

// PosixDisk holding an output folder open (Disk::HoldingFolder).
class PosixFolderDisk : public Disk {
 public:
  PosixFolderDisk(PosixDisk& disk, int dir_fd, std::string prefix)
      : disk_(disk), dir_fd_(dir_fd), prefix_(std::move(prefix)) {}
  ~PosixFolderDisk() override { ::close(dir_fd_); }
  PosixFolderDisk(const PosixFolderDisk&) = delete;
  PosixFolderDisk& operator=(const PosixFolderDisk&) = delete;

  std::unique_ptr<ArchiveFile> OpenInput(const std::string& path, Error* error) override;
  bool OutputDirExists(const std::string& path) override;
  bool CreateOutputDir(const std::string& path, Error* error) override;
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path, Error* error) override;
  std::unique_ptr<OutputFile> CreateNewFile(const std::string& path, Error* error) override;
  bool ReplaceFile(const std::string& from, const std::string& to, Error* error) override;
  std::unique_ptr<Replacement> CreateReplacement(const std::string& path, Error* error) override;
  bool RemoveFile(const std::string& path, Error* error) override;
  bool Exists(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  bool FileSize(const std::string& path, int64_t* size, Error* error) override;

 private:
  // The name of a path directly in the folder, or nullptr for any other.
  const char* NameIn(const std::string& path) const {
    if (path.size() <= prefix_.size() || path.compare(0, prefix_.size(), prefix_) != 0)
      return nullptr;
    if (path.find('/', prefix_.size()) != std::string::npos) return nullptr;
    return path.c_str() + prefix_.size();
  }

  PosixDisk& disk_;
  const int dir_fd_;
  const std::string prefix_;  // EntryOutputPath(dir, "")
};

class PosixDisk : public Disk {
 public:
  std::unique_ptr<Disk> HoldingFolder(const std::string& dir) override {
    const std::optional<std::string> prefix = EntryOutputPath(dir, "");
    if (!prefix) return nullptr;
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixFolderDisk>(*this, fd, *prefix);
  }

  std::unique_ptr<ArchiveFile> OpenInput(const std::string& path, Error* error) override {
    // A FIFO is refused below, like a directory, which opens fine here but
    // cannot be read. Regular files ignore O_NONBLOCK.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Refuse(LastSystemError(Operation::kOpen, path), error);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      *error = LastSystemError(Operation::kOpen, path);
      ::close(fd);
      return nullptr;
    }
    if (!(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
      ::close(fd);
      return Refuse(OwnError(Operation::kOpen, path,
                             S_ISDIR(st.st_mode) ? Cause::kIsDirectory : Cause::kNotRegularFile),
                    error);
    }
    return std::make_unique<PosixArchiveFile>(fd, path, IdOf(st), st.st_size, open_archives_);
  }

  bool OutputDirExists(const std::string& path) override {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return true;
    return S_ISREG(st.st_mode) && !IsHiddenName(path);
  }

  bool CreateOutputDir(const std::string& path, Error* error) override {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    *error = LastSystemError(Operation::kCreateDir, path);
    return false;
  }

  // A new entry costs one call, the exclusive create; only a name that
  // something has already goes the long way.
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path, Error* error) override {
    return CreateOrReplaceAt(AT_FDCWD, path.c_str(), path, open_archives_, error);
  }

  std::unique_ptr<OutputFile> CreateNewFile(const std::string& path, Error* error) override {
    const int fd = ::open(path.c_str(), kOutputFlags | O_EXCL, 0666);
    if (fd < 0) return Refuse(LastSystemError(Operation::kCreate, path), error);
    return std::make_unique<PosixOutputFile>(fd, path, AT_FDCWD, path.c_str());
  }

  bool ReplaceFile(const std::string& from, const std::string& to, Error* error) override {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    *error = LastSystemError(Operation::kReplace, to);
    return false;
  }

  bool RemoveFile(const std::string& path, Error* error) override {
    if (::unlink(path.c_str()) == 0) return true;
    *error = LastSystemError(Operation::kRemove, path);
    return false;
  }

  bool Exists(const std::string& path) override {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }

  bool IsFolder(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  bool SameFile(const std::string& a, const std::string& b) override {
    return SameFileAt(AT_FDCWD, a.c_str(), b.c_str());
  }

  // One stat instead of an open, a stat and a close: what planning a new
  // archive of thousands of files costs. Whether the file can be read is
  // found out when it is copied.
  bool FileSize(const std::string& path, int64_t* size, Error* error) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      *error = LastSystemError(Operation::kOpen, path);
      return false;
    }
    if (!(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
      *error = OwnError(Operation::kOpen, path,
                        S_ISDIR(st.st_mode) ? Cause::kIsDirectory : Cause::kNotRegularFile);
      return false;
    }
    *size = st.st_size;
    return true;
  }

  std::unique_ptr<Replacement> CreateReplacement(const std::string& path, Error* error) override {
    const std::string target = LinkTarget(path);
    if (!MayReplace(target, error)) return nullptr;
    std::unique_ptr<Replacement> replacement = UnnamedReplacementFor(target);
    if (!replacement) replacement = Disk::CreateReplacement(target, error);
    struct stat old;
    // Both ways write into a PosixOutputFile.
    if (replacement && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
      TakeModeAndOwner(static_cast<PosixOutputFile&>(replacement->file()).fd(), old);
    return replacement;
  }

 private:
  OpenArchives open_archives_;
  friend class PosixFolderDisk;
};

std::unique_ptr<ArchiveFile> PosixFolderDisk::OpenInput(const std::string& path, Error* error) {
  return disk_.OpenInput(path, error);
}

bool PosixFolderDisk::OutputDirExists(const std::string& path) {
  return disk_.OutputDirExists(path);
}

bool PosixFolderDisk::CreateOutputDir(const std::string& path, Error* error) {
  return disk_.CreateOutputDir(path, error);
}

std::unique_ptr<OutputFile> PosixFolderDisk::CreateOutputFile(const std::string& path,
                                                              Error* error) {
  const char* name = NameIn(path);
  if (!name) return disk_.CreateOutputFile(path, error);
  return CreateOrReplaceAt(dir_fd_, name, path, disk_.open_archives_, error);
}

std::unique_ptr<OutputFile> PosixFolderDisk::CreateNewFile(const std::string& path, Error* error) {
  const char* name = NameIn(path);
  if (!name) return disk_.CreateNewFile(path, error);
  const int fd = ::openat(dir_fd_, name, kOutputFlags | O_EXCL, 0666);
  if (fd < 0) return Refuse(LastSystemError(Operation::kCreate, path), error);
  return std::make_unique<PosixOutputFile>(fd, path, dir_fd_, name);
}

bool PosixFolderDisk::ReplaceFile(const std::string& from, const std::string& to, Error* error) {
  return disk_.ReplaceFile(from, to, error);
}

std::unique_ptr<Replacement> PosixFolderDisk::CreateReplacement(const std::string& path,
                                                                Error* error) {
  return disk_.CreateReplacement(path, error);
}

bool PosixFolderDisk::RemoveFile(const std::string& path, Error* error) {
  const char* name = NameIn(path);
  if (!name) return disk_.RemoveFile(path, error);
  if (::unlinkat(dir_fd_, name, 0) == 0) return true;
  *error = LastSystemError(Operation::kRemove, path);
  return false;
}

bool PosixFolderDisk::Exists(const std::string& path) { return disk_.Exists(path); }

bool PosixFolderDisk::SameFile(const std::string& a, const std::string& b) {
  const char* name_a = NameIn(a);
  const char* name_b = NameIn(b);
  if (!name_a || !name_b) return disk_.SameFile(a, b);
  return SameFileAt(dir_fd_, name_a, name_b);
}

bool PosixFolderDisk::FileSize(const std::string& path, int64_t* size, Error* error) {
  return disk_.FileSize(path, size, error);
}

}  // namespace

Disk& NativeDisk() {
  static PosixDisk disk;
  return disk;
}

void RemoveFilesInFlight() { g_files_in_flight.RemoveAll(); }

void WaitForBusyOutputFiles(bool) {}

}  // namespace pbx
