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

  // copy_file_range, as cp does: the kernel moves the bytes. Only where
  // both sides stand at the same place within a page: elsewhere the kernel
  // copies slower than pread and write through a large buffer.
  CopyResult SystemCopy(OutputFile& out, int64_t offset, int64_t size) override {
    auto* posix_out = dynamic_cast<PosixOutputFile*>(&out);
    if (!posix_out || !kernel_copy_ || failed_ ||
        (offset - posix_out->position()) % kPageSize != 0)
      return {};
    CopyResult result;
    while (result.copied < size) {
      off_t in_off = static_cast<off_t>(offset + result.copied);
      const auto want = static_cast<size_t>(std::min<int64_t>(size - result.copied, 1 << 30));
      const ssize_t r = ::copy_file_range(fd_, &in_off, posix_out->fd(), nullptr, want, 0);
      if (r > 0) {
        result.copied += r;
        posix_out->Advance(r);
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

 private:
  int fd_;
  FileId id_;
  int64_t size_;
  ArchiveRegistry& open_archives_;
  bool failed_ = false;
  bool kernel_copy_ = true;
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
  // own archive, extracted next to it, must not destroy it. A symbolic link
  // in the way is replaced by the file, as tar does.
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override {
    int fd = ::open(path.c_str(), kOutputFlags, 0666);
    if (fd < 0 && errno == ELOOP && IsSymbolicLink(path) && ::unlink(path.c_str()) == 0)
      fd = ::open(path.c_str(), kOutputFlags | O_EXCL, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    !IsOpenArchive({st.st_dev, st.st_ino}) &&
                    (st.st_size == 0 || ::ftruncate(fd, 0) == 0);
    if (!ok) {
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
