// The file-system layer on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "archive/disk.h"

namespace pbx {

namespace {

constexpr int64_t kPageSize = 4096;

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

class PosixOutputFile : public OutputFile {
 public:
  explicit PosixOutputFile(int fd) : fd_(fd) {}
  ~PosixOutputFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Write(const void* data, size_t n) override {
    if (fd_ < 0 || !WriteAll(fd_, static_cast<const char*>(data), n)) return false;
    position_ += static_cast<int64_t>(n);
    return true;
  }
  bool Sync() override { return fd_ >= 0 && ::fsync(fd_) == 0; }
  bool Close() override {
    if (fd_ < 0) return false;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  int fd() const { return fd_; }
  int64_t position() const { return position_; }
  void Advance(int64_t n) { position_ += n; }

 private:
  int fd_;
  int64_t position_ = 0;  // bytes written so far
};

// Identifies a file whatever path names it.
struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileId&) const = default;
};

// The archives open now, so that no output file can truncate one of them.
using ArchiveRegistry = std::vector<FileId>;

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
bool IsOutputError(int error) {
  return error == ENOSPC || error == EFBIG || error == EDQUOT;
}

class PosixArchiveFile : public ArchiveFile {
 public:
  PosixArchiveFile(int fd, FileId id, int64_t size, ArchiveRegistry& open_archives)
      : fd_(fd), id_(id), size_(size), open_archives_(open_archives) {
    open_archives_.push_back(id_);
  }
  ~PosixArchiveFile() override { Close(); }

  int64_t ReadAt(void* data, size_t n, int64_t offset) override {
    if (failed_ || fd_ < 0) return -1;
    for (;;) {
      const ssize_t r = ::pread(fd_, data, n, static_cast<off_t>(offset));
      if (r >= 0) return r;
      if (errno == EINTR) continue;
      failed_ = true;
      return -1;
    }
  }

  int64_t Size() const override { return size_; }
  bool Failed() const override { return failed_; }

  bool Close() override {
    if (fd_ < 0) return false;
    const int fd = fd_;
    fd_ = -1;
    auto it = std::find(open_archives_.begin(), open_archives_.end(), id_);
    if (it != open_archives_.end()) open_archives_.erase(it);
    return ::close(fd) == 0;
  }

  // The kernel moves the bytes, never this process. Chosen by measurement
  // (bench/extract_bench.sh): copy_file_range, as cp does, for a range of
  // up to a pipe's worth and wherever both sides stand at the same place
  // within a page; elsewhere, for a large range, copy_file_range is slower
  // than even a copy through a buffer, and a pipe of our own beats both.
  CopyResult SystemCopy(OutputFile& out, int64_t offset, int64_t size) override {
    auto* posix_out = dynamic_cast<PosixOutputFile*>(&out);
    if (!posix_out || failed_) return {};
    const bool aligned = (offset - posix_out->position()) % kPageSize == 0;
    if ((aligned || size <= kPipeSize) && kernel_copy_)
      return KernelCopy(*posix_out, offset, size);
    if (splice_) return SpliceCopy(*posix_out, offset, size);
    return {};
  }

 private:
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
      if (IsOutputError(errno)) return {CopyResult::kWriteFailed, result.copied};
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
        failed_ = true;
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
      if (w <= 0) return DrainThroughBuffer(out, n);
      n -= static_cast<size_t>(w);
      out.Advance(w);
    }
    return true;
  }

  // The output refused a splice: the bytes already in the pipe go the
  // ordinary way, and so do later copies.
  bool DrainThroughBuffer(PosixOutputFile& out, size_t n) {
    if (errno != EINVAL) return false;
    splice_ = false;
    char buf[64 * 1024];
    while (n > 0) {
      const ssize_t r = ::read(pipe_.read_fd, buf, std::min(n, sizeof buf));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0 || !out.Write(buf, static_cast<size_t>(r))) return false;
      n -= static_cast<size_t>(r);
    }
    return true;
  }

  int fd_;
  FileId id_;
  int64_t size_;
  ArchiveRegistry& open_archives_;
  Pipe pipe_;
  bool failed_ = false;
  bool kernel_copy_ = true;
  bool splice_ = true;
};

bool IsHiddenName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  return base < path.size() && path[base] == '.';
}

// O_NONBLOCK: a FIFO must not hang the open. O_NOFOLLOW: a symbolic link
// is never written through.
constexpr int kOutputFlags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;

class PosixDisk : public Disk {
 public:
  std::unique_ptr<ArchiveFile> OpenArchive(const std::string& path) override {
    // A FIFO is refused below, like a directory, which opens fine here but
    // cannot be read. Regular files ignore O_NONBLOCK.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<PosixArchiveFile>(fd, FileId{st.st_dev, st.st_ino},
                                              st.st_size, open_archives_);
  }

  bool OutputDirExists(const std::string& path) override {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return true;
    return S_ISREG(st.st_mode) && !IsHiddenName(path);
  }

  bool CreateOutputDir(const std::string& path) override {
    return !path.empty() && ::mkdir(path.c_str(), 0777) == 0;
  }

  // Opened without O_TRUNC and emptied only once it is known to be an
  // ordinary file that is no archive being read: an entry named like its
  // own archive, extracted next to it, must not destroy it. Whatever the
  // output folder holds, nothing outside it changes: a symbolic link in the
  // way is replaced by the file, as tar does, and so is a file that shares
  // its data with another name (a hard link).
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override {
    int fd = ::open(path.c_str(), kOutputFlags, 0666);
    if (fd < 0 && errno == ELOOP && IsSymbolicLink(path) && ::unlink(path.c_str()) == 0)
      fd = ::open(path.c_str(), kOutputFlags | O_EXCL, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        IsOpenArchive({st.st_dev, st.st_ino})) {
      ::close(fd);
      return nullptr;
    }
    if (st.st_nlink > 1) {
      ::close(fd);
      if (::unlink(path.c_str()) != 0) return nullptr;
      return CreateNewFile(path);
    }
    if (st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<PosixOutputFile>(fd);
  }

  std::unique_ptr<OutputFile> CreateNewFile(const std::string& path) override {
    const int fd = ::open(path.c_str(), kOutputFlags | O_EXCL, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixOutputFile>(fd);
  }

  bool ReplaceFile(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0;
  }

  void RemoveFile(const std::string& path) override { ::unlink(path.c_str()); }

 private:
  static bool IsSymbolicLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  bool IsOpenArchive(FileId id) const {
    return std::find(open_archives_.begin(), open_archives_.end(), id) !=
           open_archives_.end();
  }

  ArchiveRegistry open_archives_;
};

}  // namespace

Disk& NativeDisk() {
  static PosixDisk disk;
  return disk;
}

}  // namespace pbx
