// The copy loop shared by both platforms' file layers and the archive
// writer, the sequential reads on top of positioned ones, and what the
// file layer does the same on every system.
#include <algorithm>
#include <memory>

#include "archive/disk.h"

namespace pbx {

namespace {

// Large enough that system calls do not dominate, small enough to stay in
// the processor's cache between the read and the write: a 1 GiB entry went
// 2.5 times faster through 128 KiB than through 1 MiB (Linux, ext4).
constexpr int64_t kCopyBlock = 128 << 10;

}  // namespace

size_t ArchiveFile::Read(void* data, size_t n) {
  size_t got = 0;
  while (got < n) {
    const int64_t r = ReadAt(static_cast<char*>(data) + got, n - got, position_);
    if (r <= 0) break;
    got += static_cast<size_t>(r);
    position_ += r;
  }
  return got;
}

CopyResult CopyRange(ArchiveFile& in, int64_t offset, int64_t size,
                     OutputFile& out) {
  if (size <= 0) return {};
  CopyResult result = in.SystemCopy(out, offset, size);
  if (result.status != CopyResult::kOk || result.copied == size) return result;
  const auto block = static_cast<size_t>(std::min(size - result.copied, kCopyBlock));
  const std::unique_ptr<char[]> buffer(new char[block]);
  while (result.copied < size) {
    const auto want = static_cast<size_t>(
        std::min<int64_t>(size - result.copied, static_cast<int64_t>(block)));
    const int64_t got = in.ReadAt(buffer.get(), want, offset + result.copied);
    if (got < 0) return {CopyResult::kReadFailed, result.copied};
    if (got == 0) break;  // the end of the file
    if (!out.Write(buffer.get(), static_cast<size_t>(got)))
      return {CopyResult::kWriteFailed, result.copied};
    result.copied += got;
  }
  return result;
}

bool Disk::FileSize(const std::string& path, int64_t* size, Error* error) {
  const std::unique_ptr<ArchiveFile> file = OpenArchive(path, error);
  if (!file) return false;
  *size = file->Size();
  if (file->Close()) return true;
  *error = file->error();
  return false;
}

}  // namespace pbx
